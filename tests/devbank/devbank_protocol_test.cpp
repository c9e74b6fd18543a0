// The development bank's checks on each endpoint (envelopes, signatures, enrolment, PIN, login,
// reactivation, updates) and the test controls that shape its answers.

#include <gtest/gtest.h>

#include "devbank_fixture.h"

namespace quelmor::test {
namespace {

namespace fs = std::filesystem;

TEST_F(DevbankProtocol, EnvelopesThatCannotBeReadAreBadRequests) {
  const std::vector<std::string> bodies = {
      "not json", R"({"value":"AAAA","date":"2024-05-02T10:11:12.345Z"})",
      R"({"value":"AAAA","tag":"AAAAAAAAAAAAAAAAAAAAAA==","date":"2024-05-02T10:11:12.345Z"})"};
  for (const std::string& body : bodies) {
    EXPECT_EQ(bank_.client().postRaw(kLogin, body).status, 400) << body;
  }
}

TEST_F(DevbankProtocol, RequestsWithAWrongSignatureAreRefused) {
  Enrolment e = enrol();
  TextMap fields = signRequest({{"SerialNumber", e.serial}, {"ActivationCode", e.code}},
                               bank_.client().signatureKey());
  fields["Hash"][0] = fields["Hash"][0] == 'a' ? 'b' : 'a';
  EncApiModel envelope =
      EncryptionService::encryptAt(bank_.client().secrets(), fields, DateTime::nowUtc());
  ServiceReply reply = bank_.client().open(bank_.client().postRaw(kReactivate, envelope.toJson()));
  ASSERT_TRUE(reply.record);
  EXPECT_TRUE(reply.signatureValid);
  EXPECT_EQ(reply.record->statusCode, 400);
  EXPECT_EQ(reply.record->body, "Invalid request signature");
  // Still enrolled: the forged reactivation changed nothing.
  EXPECT_EQ(login(e, e.pin).record->statusCode, 200);
}

TEST_F(DevbankProtocol, ActivationChecksTheSerialNumberAndTheIssuedCode) {
  Otpmodel generated = TOTPServices::generateFrom(bank_.client().secrets(), 1770000000000, 10);
  const std::string code = bank_.client().registerSerial(generated.oTP);
  const std::string otherCode = bank_.client().registerSerial("0000000001");
  ASSERT_EQ(bank_.client().registerSerial(generated.oTP), code);  // registering again: same code

  struct Case {
    const char* name;
    TextMap fields;
    std::int64_t status;
    std::string body;
  };
  TextMap missingDate = activateFields(generated.oTP, code, generated.milliSecondSinceEpoch);
  missingDate.erase("Date");
  TextMap badMillis = activateFields(generated.oTP, code, generated.milliSecondSinceEpoch);
  badMillis["MilliSecondSinceEpoch"] = "12x";
  const std::vector<Case> cases = {
      {"code of another timestamp",
       activateFields(generated.oTP, code, generated.milliSecondSinceEpoch + 1), 400,
       "Invalid serial number"},
      {"timestamp not a number", badMillis, 400, "MilliSecondSinceEpoch is not a whole number"},
      {"code issued for another serial",
       activateFields(generated.oTP, otherCode, generated.milliSecondSinceEpoch), 400,
       "Invalid activation code"},
      {"missing field", missingDate, 400, "Missing field Date"},
      {"accepted", activateFields(generated.oTP, code, generated.milliSecondSinceEpoch), 200,
       "Token activated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceReply reply = bank_.client().call(kActivate, c.fields);
    ASSERT_TRUE(reply.record);
    EXPECT_TRUE(reply.signatureValid);
    EXPECT_EQ(reply.record->statusCode, c.status);
    EXPECT_EQ(reply.record->body, c.body);
  }
}

TEST_F(DevbankProtocol, PinSetupAndLoginCheckTheEnrolmentAndThePin) {
  Enrolment e = activate();
  // Before a PIN is set the token cannot log in.
  EXPECT_EQ(login(e, e.pin).record->body, "No PIN is set for this token");
  struct Case {
    const char* name;
    TextMap fields;
    std::int64_t status;
  };
  const std::vector<Case> cases = {
      {"five digits",
       {{"SerialNumber", e.serial}, {"Password", "12345"}, {"ActivationCode", e.code}},
       400},
      {"letters",
       {{"SerialNumber", e.serial}, {"Password", "12345a"}, {"ActivationCode", e.code}},
       400},
      {"wrong code",
       {{"SerialNumber", e.serial}, {"Password", e.pin}, {"ActivationCode", "0000000000"}},
       400},
      {"accepted",
       {{"SerialNumber", e.serial}, {"Password", e.pin}, {"ActivationCode", e.code}},
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bank_.client().call(kSetPin, c.fields).record->statusCode, c.status);
  }
  ServiceReply wrong = login(e, "000000");
  EXPECT_EQ(wrong.record->statusCode, 400);
  EXPECT_EQ(wrong.record->body, "Invalid PIN");
  ServiceReply right = login(e, e.pin);
  ASSERT_EQ(right.record->statusCode, 200);
  auto body = nlohmann::json::parse(right.record->body);
  EXPECT_TRUE(body["authCode"].is_string());
  EXPECT_EQ(body["updateAvailable"], "NO");
}

TEST_F(DevbankProtocol, ReactivationEndsTheEnrolmentAndItsSessions) {
  Enrolment e = enrol();
  std::string auth = authCode(e);
  ServiceReply reply =
      bank_.client().call(kReactivate, {{"SerialNumber", e.serial}, {"ActivationCode", e.code}});
  EXPECT_EQ(reply.record->statusCode, 200);
  EXPECT_EQ(login(e, e.pin).record->statusCode, 400);
  EXPECT_EQ(bank_.client()
                .call(kGenerateOtp,
                      {{"SerialNumber", e.serial},
                       {"ActivationCode", e.code},
                       {"MilliSecondSinceEpoch", "1"}},
                      "Bearer " + auth)
                .http.status,
            401);
}

TEST_F(DevbankProtocol, ForcedAndOptionalUpdatesAreAnsweredAtLogin) {
  Enrolment e = enrol();
  bank_.client().controls({{"updateMessage", "Version 1.2 is out"}});
  auto body = nlohmann::json::parse(login(e, e.pin).record->body);
  EXPECT_EQ(body["updateAvailable"], "YES");
  EXPECT_EQ(body["UpdateMessage"], "Version 1.2 is out");

  bank_.client().controls({{"forceUpdate", true}});
  ServiceReply forced = login(e, e.pin);
  EXPECT_TRUE(forced.signatureValid);
  EXPECT_EQ(forced.record->statusCode, 426);
}

TEST_F(DevbankProtocol, ControlsShapeEveryServiceAnswer) {
  Enrolment e = enrol();
  const std::size_t receivedBefore = bank_.client().get("/devbank/requests").json().size();
  const TextMap fields{{"SerialNumber", "0000000000"}, {"ActivationCode", "0"}};

  bank_.client().controls({{"breakSignature", true}});
  ServiceReply broken = bank_.client().call(kReactivate, fields);
  ASSERT_TRUE(broken.record);
  EXPECT_FALSE(broken.signatureValid);

  bank_.client().controls({{"breakSignature", false}, {"garbleAnswer", true}});
  ServiceReply garbled = bank_.client().call(kReactivate, fields);
  EXPECT_EQ(garbled.http.status, 200);
  EXPECT_THROW(EncApiModel::fromJsonText(garbled.http.body), EnvelopeError);

  bank_.client().controls({{"garbleAnswer", false}, {"corruptAnswer", true}});
  ServiceReply corrupt = bank_.client().call(kReactivate, fields);
  EXPECT_EQ(corrupt.http.status, 200);
  EXPECT_EQ(corrupt.plaintext, "error");

  bank_.client().controls(
      {{"corruptAnswer", false}, {"refuse", {{"statusCode", 503}, {"body", "Closed"}}}});
  ServiceReply refused = bank_.client().call(kReactivate, fields);
  EXPECT_TRUE(refused.signatureValid);
  EXPECT_EQ(refused.record->statusCode, 503);
  EXPECT_EQ(refused.record->body, "Closed");

  for (int status : {201, 401, 500}) {
    bank_.client().controls({{"refuse", nullptr}, {"httpStatus", status}});
    EXPECT_EQ(bank_.client().call(kReactivate, fields).http.status, status);
  }
  // Reset brings back normal answers; the decrypted requests were recorded meanwhile.
  EXPECT_EQ(bank_.client().get("/devbank/requests").json().size(), receivedBefore + 7);
  bank_.client().postJson("/devbank/reset", nlohmann::json::object());
  EXPECT_EQ(login(e, e.pin).record->statusCode, 200);
  auto received = bank_.client().get("/devbank/requests").json();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_NE(received[0]["plaintext"].get<std::string>().find("\"Password\":\"135792\""),
            std::string::npos);
}

TEST_F(DevbankProtocol, BadControlValuesAreRefused) {
  for (const nlohmann::json& patch :
       {nlohmann::json{{"httpStatus", 99}}, nlohmann::json{{"forceUpdate", "yes"}},
        nlohmann::json{{"otpValiditySeconds", -1}}, nlohmann::json{{"refuse", {{"body", "x"}}}},
        nlohmann::json{{"noSuchControl", 1}}}) {
    EXPECT_EQ(bank_.client().postJson("/devbank/controls", patch).status, 400) << patch.dump();
  }
  EXPECT_EQ(bank_.client().get("/devbank/controls").json()["httpStatus"], 0);
}

TEST_F(DevbankProtocol, ServesTheInstallerWithOrWithoutItsLength) {
  // Until a test sets one, the bank serves its own signed development installer (a PE file).
  auto builtIn = bank_.client().get("/api/ManageToken/UpdateInstaller");
  EXPECT_EQ(builtIn.status, 200);
  EXPECT_EQ(builtIn.body.substr(0, 2), "MZ");
  std::string installer(100000, '\0');
  for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 7);
  ASSERT_EQ(bank_.client().put("/devbank/installer", installer).status, 200);
  for (bool unknownLength : {false, true}) {
    bank_.client().controls({{"installerLengthUnknown", unknownLength}});
    auto reply = bank_.client().get("/api/ManageToken/UpdateInstaller");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, installer);
  }
}

TEST_F(DevbankProtocol, PortalPagesAndRegistration) {
  auto ssp = bank_.client().get("/ssp/");
  EXPECT_EQ(ssp.status, 200);
  EXPECT_NE(ssp.body.find("/ssp/register"), std::string::npos);
  auto ib = bank_.client().get("/ib/");
  EXPECT_EQ(ib.status, 200);
  EXPECT_NE(ib.body.find("/ib/check"), std::string::npos);

  auto code = bank_.client().postJson("/ssp/register", {{"serial", "0123456789"}});
  ASSERT_EQ(code.status, 200);
  std::string activation = code.json()["activationCode"].get<std::string>();
  EXPECT_EQ(activation.size(), 10u);
  for (const nlohmann::json& bad :
       {nlohmann::json{{"serial", "123"}}, nlohmann::json{{"serial", "012345678a"}},
        nlohmann::json{{"serial", 123}}, nlohmann::json::array()}) {
    EXPECT_EQ(bank_.client().postJson("/ssp/register", bad).status, 400) << bad.dump();
  }
  EXPECT_EQ(bank_.client().postJson("/ib/check", {{"serial", "0123456789"}}).status, 400);
}

}  // namespace
}  // namespace quelmor::test
