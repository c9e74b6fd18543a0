// One-time passwords at the development bank: the issued half's signed body, and internet
// banking's check of the woven password.

#include <gtest/gtest.h>

#include "devbank_fixture.h"

namespace quelmor::test {
namespace {

namespace fs = std::filesystem;

struct IssuedOtp {
  std::string password;
  nlohmann::json body;
};

class DevbankOtp : public DevbankProtocol {
 protected:
  IssuedOtp generate(const Enrolment& e, const std::string& auth) {
    Otpmodel local =
        TOTPServices::generateFrom(bank_.client().secrets(), DateTime::nowUtc().unixMillis(), 4);
    ServiceReply reply = bank_.client().call(
        kGenerateOtp,
        {{"SerialNumber", e.serial},
         {"ActivationCode", e.code},
         {"MilliSecondSinceEpoch", std::to_string(local.milliSecondSinceEpoch)}},
        "Bearer " + auth);
    EXPECT_EQ(reply.http.status, 200) << reply.http.body;
    EXPECT_TRUE(reply.signatureValid);
    EXPECT_EQ(reply.record->statusCode, 200);
    IssuedOtp out;
    out.body = nlohmann::json::parse(reply.record->body);
    const std::string issued = out.body["OTP"].get<std::string>();
    EXPECT_EQ(issued.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      out.password += local.oTP[i];
      out.password += issued[i];
    }
    return out;
  }

  bool check(const Enrolment& e, const std::string& password) {
    auto reply = bank_.client().postJson("/ib/check", {{"serial", e.serial}, {"otp", password}});
    EXPECT_EQ(reply.status, 200);
    return reply.json().at("valid").get<bool>();
  }
};

TEST_F(DevbankOtp, TheBodyIsSignedOverTheIssuedHalfValidityDateAndToken) {
  Enrolment e = enrol();
  bank_.client().controls({{"otpValiditySeconds", 90}});
  IssuedOtp otp = generate(e, authCode(e));
  EXPECT_EQ(otp.body["expiryMinutes"], 1);
  EXPECT_EQ(otp.body["expirySeconds"], 30);
  auto date = DateTime::parseIso8601(otp.body["date"].get<std::string>());
  ASSERT_TRUE(date);
  TextMap map{{"SerialNumber", e.serial},
              {"ActivationCode", e.code},
              {"Key", bank_.client().signatureKey()},
              {"OTP", otp.body["OTP"].get<std::string>()},
              {"ExpirySeconds", "30"},
              {"ExpiryMinutes", "1"},
              {"Date", date->toDayMonthYear()}};
  EXPECT_EQ(otp.body["Hash"].get<std::string>(), Hashing::createSignature(map));
}

TEST_F(DevbankOtp, InternetBankingAcceptsTheWovenPasswordOnce) {
  Enrolment e = enrol();
  IssuedOtp otp = generate(e, authCode(e));
  std::string wrong = otp.password;
  wrong[0] = wrong[0] == '0' ? '1' : '0';  // a wrong local half
  EXPECT_FALSE(check(e, wrong));
  EXPECT_TRUE(check(e, otp.password));
  EXPECT_FALSE(check(e, otp.password));  // used up
}

TEST_F(DevbankOtp, AnExpiredPasswordIsRefused) {
  Enrolment e = enrol();
  bank_.client().controls({{"otpValiditySeconds", 0}});
  IssuedOtp otp = generate(e, authCode(e));
  EXPECT_FALSE(check(e, otp.password));
}

TEST_F(DevbankOtp, UnknownExpiredOrForeignAuthCodesAreHttp401) {
  Enrolment e = enrol();
  Enrolment other = enrol();
  const std::string otherAuth = authCode(other);
  bank_.client().controls({{"authCodeValiditySeconds", 0}});
  const std::string expired = authCode(e);
  TextMap fields{
      {"SerialNumber", e.serial}, {"ActivationCode", e.code}, {"MilliSecondSinceEpoch", "5"}};
  for (const std::string& header : {std::string(), std::string("Bearer unknown"),
                                    "Bearer " + expired, "Bearer " + otherAuth, otherAuth}) {
    SCOPED_TRACE(header);
    EXPECT_EQ(bank_.client().call(kGenerateOtp, fields, header).http.status, 401);
  }
}

// ---- test controls ----------------------------------------------------------------------------

}  // namespace
}  // namespace quelmor::test
