// The development bank's side of the protocol: the known-answer envelopes, the checks a bank
// makes on each endpoint, one-time passwords checked by internet banking, and the test controls.

#include <gtest/gtest.h>

#include <memory>

#include <httplib.h>

#include "bank_client.h"
#include "core/assets/asset_loader.h"
#include "core/model/enc_api_model.h"
#include "core/services/encryption_service.h"
#include "core/services/hashing.h"
#include "core/services/totp_services.h"
#include "core/utils/date_time.h"
#include "devbank_process.h"
#include "temp_dir.h"

namespace quelmor::testing {
namespace {

namespace fs = std::filesystem;

const char* kActivate = "/api/ManageToken/Activate";
const char* kSetPin = "/api/ManageToken/SetPin";
const char* kLogin = "/api/ManageToken/Login";
const char* kReactivate = "/api/ManageToken/Reactivate";
const char* kGenerateOtp = "/api/ManageTokenOTP/GenerateOtp";

nlohmann::ordered_json vectorJson(const std::string& name) {
  return nlohmann::ordered_json::parse(readFileBytes(fs::path(QUELMOR_VECTORS_DIR) / name));
}

// One bank per test, with a client for it.
class DevbankProtocol : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  void start() {
    bank_ = std::make_unique<DevbankProcess>(tmp_ / "bank");
    client_ = std::make_unique<BankClient>(bank_->port(), tmp_ / "bank");
  }

  struct Enrolment {
    std::string serial;
    std::string code;
    std::string pin = "135792";
  };

  // Serial number from the generator, registered on the portal, activated.
  Enrolment activate() {
    Enrolment e;
    Otpmodel generated =
        TOTPServices::generateFrom(client_->secrets(), DateTime::nowUtc().unixMillis(), 10);
    e.serial = generated.oTP;
    e.code = client_->registerSerial(e.serial);
    auto reply = client_->call(kActivate, activateFields(e.serial, e.code, generated.milliSecondSinceEpoch));
    EXPECT_TRUE(reply.signatureValid);
    EXPECT_EQ(reply.record->statusCode, 200) << reply.record->body;
    return e;
  }

  Enrolment enrol() {
    Enrolment e = activate();
    auto reply = client_->call(kSetPin, {{"SerialNumber", e.serial}, {"Password", e.pin},
                                         {"ActivationCode", e.code}});
    EXPECT_EQ(reply.record->statusCode, 200) << reply.record->body;
    return e;
  }

  ServiceReply login(const Enrolment& e, const std::string& pin) {
    return client_->call(kLogin, {{"SerialNumber", e.serial}, {"Password", pin},
                                  {"ActivationCode", e.code}, {"AppVersion", "1.1.0"},
                                  {"DeviceType", "Windows"}});
  }

  std::string authCode(const Enrolment& e) {
    auto reply = login(e, e.pin);
    EXPECT_EQ(reply.record->statusCode, 200) << reply.record->body;
    return nlohmann::json::parse(reply.record->body).at("authCode").get<std::string>();
  }

  static TextMap activateFields(const std::string& serial, const std::string& code, std::int64_t ms) {
    return {{"SerialNumber", serial}, {"ActivationCode", code}, {"Brand", "Windows 11 Pro"},
            {"Model", "PC-01"}, {"Date", "2026-03-05 14:07:09.123"}, {"DeviceType", "PC"},
            {"MilliSecondSinceEpoch", std::to_string(ms)}};
  }

  TempDir tmp_;
  std::unique_ptr<DevbankProcess> bank_;
  std::unique_ptr<BankClient> client_;
};

// ---- known-answer envelopes -------------------------------------------------------------------

class DevbankVectors : public DevbankProtocol {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_ / "bank" / "assets" / "assets");
    fs::copy_file(fs::path(QUELMOR_VECTORS_DIR) / "info.txt",
                  tmp_ / "bank" / "assets" / "assets" / "info.txt");
    start();
  }
};

TEST_F(DevbankVectors, DecryptsAndVerifiesEveryVectorRequestAndAnswersWithAVerifiableEnvelope) {
  auto vectors = vectorJson("envelope.json");
  struct Expected {
    const char* path;
    int http;
    const char* body;  // the signed refusal a bank gives these unknown tokens
  };
  const std::map<std::string, Expected> byName = {
      {"Activate", {kActivate, 200, "Invalid serial number"}},
      {"SetPin, microseconds in the date", {kSetPin, 200, "This token is not activated"}},
      {"Login", {kLogin, 200, "Unknown token, please activate this device again"}},
      {"GenerateOtp just after midnight UTC", {kGenerateOtp, 401, nullptr}},
      {"escaping: quote, backslash, slash, non-ASCII", {kReactivate, 200, "Unknown token"}},
  };
  // The vector serial number is not the generator's code for its timestamp.
  ASSERT_NE(TOTPServices::generateFrom(client_->secrets(), 1714644672345, 10).oTP, "0123456789");

  for (const auto& request : vectors["requests"]) {
    const std::string name = request["name"].get<std::string>();
    SCOPED_TRACE(name);
    const Expected& expected = byName.at(name);
    ASSERT_EQ(client_->postJson("/devbank/reset", nlohmann::json::object()).status, 200);
    ServiceReply reply = client_->open(
        client_->postRaw(expected.path, request["envelope"].get<std::string>()));
    ASSERT_EQ(reply.http.status, expected.http) << reply.http.body;
    if (expected.body) {
      ASSERT_TRUE(reply.record) << reply.plaintext;
      EXPECT_TRUE(reply.signatureValid);
      EXPECT_EQ(reply.record->statusCode, 400);
      EXPECT_EQ(reply.record->body, expected.body);
      EXPECT_EQ(reply.http.contentType, "application/json");
    }
    // What the bank decrypted is exactly the vector's plaintext.
    auto received = client_->get("/devbank/requests").json();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["path"], expected.path);
    EXPECT_EQ(received[0]["plaintext"].get<std::string>(), request["plaintext"].get<std::string>());
  }
}

TEST_F(DevbankVectors, AnswersAreTheVectorRecordsForTheSameStatusAndBody) {
  auto vectors = vectorJson("envelope.json");
  for (const char* name : {"Z", "no zone: date as written", "login body (JSON text inside Body)"}) {
    SCOPED_TRACE(name);
    const nlohmann::ordered_json* vector = nullptr;
    for (const auto& r : vectors["responses"]) {
      if (r["name"] == name) vector = &r;
    }
    ASSERT_NE(vector, nullptr);
    const auto& record = (*vector)["api_response"];
    client_->controls({{"refuse",
                        {{"statusCode", record["StatusCode"]}, {"body", record["Body"]}}}});
    ServiceReply reply =
        client_->call(kReactivate, {{"SerialNumber", "0123456789"}, {"ActivationCode", "1"}});
    ASSERT_TRUE(reply.record);
    EXPECT_EQ(reply.plaintext, (*vector)["plaintext"].get<std::string>());
    EXPECT_EQ(reply.record->hash, record["Hash"].get<std::string>());
  }
}

TEST_F(DevbankVectors, TheVectorBodySignatureIsTheOneTheBankWouldMake) {
  // The bank signs OTP bodies over the same map; with the vector key its signed text matches.
  const auto vectors = vectorJson("otp.json");
  ASSERT_FALSE(vectors["body_signature"].empty());
  for (const auto& c : vectors["body_signature"]) {
    TextMap map;
    for (const auto& pair : c["signature_pairs"]) map[pair[0].get<std::string>()] = pair[1].get<std::string>();
    EXPECT_EQ(map["Key"], client_->signatureKey());
    EXPECT_EQ(Hashing::createSignature(map), c["hash"].get<std::string>());
  }
}

// ---- the checks of each endpoint --------------------------------------------------------------

TEST_F(DevbankProtocol, EnvelopesThatCannotBeReadAreBadRequests) {
  const std::vector<std::string> bodies = {
      "not json", R"({"value":"AAAA","date":"2024-05-02T10:11:12.345Z"})",
      R"({"value":"AAAA","tag":"AAAAAAAAAAAAAAAAAAAAAA==","date":"2024-05-02T10:11:12.345Z"})"};
  for (const std::string& body : bodies) {
    EXPECT_EQ(client_->postRaw(kLogin, body).status, 400) << body;
  }
}

TEST_F(DevbankProtocol, RequestsWithAWrongSignatureAreRefused) {
  Enrolment e = enrol();
  TextMap fields = signRequest({{"SerialNumber", e.serial}, {"ActivationCode", e.code}},
                               client_->signatureKey());
  fields["Hash"][0] = fields["Hash"][0] == 'a' ? 'b' : 'a';
  EncApiModel envelope = EncryptionService::encryptAt(client_->secrets(), fields, DateTime::nowUtc());
  ServiceReply reply = client_->open(client_->postRaw(kReactivate, envelope.toJson()));
  ASSERT_TRUE(reply.record);
  EXPECT_TRUE(reply.signatureValid);
  EXPECT_EQ(reply.record->statusCode, 400);
  EXPECT_EQ(reply.record->body, "Invalid request signature");
  // Still enrolled: the forged reactivation changed nothing.
  EXPECT_EQ(login(e, e.pin).record->statusCode, 200);
}

TEST_F(DevbankProtocol, ActivationChecksTheSerialNumberAndTheIssuedCode) {
  Otpmodel generated = TOTPServices::generateFrom(client_->secrets(), 1770000000000, 10);
  const std::string code = client_->registerSerial(generated.oTP);
  const std::string otherCode = client_->registerSerial("0000000001");
  ASSERT_EQ(client_->registerSerial(generated.oTP), code);  // registering again: same code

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
    ServiceReply reply = client_->call(kActivate, c.fields);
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
      {"five digits", {{"SerialNumber", e.serial}, {"Password", "12345"}, {"ActivationCode", e.code}}, 400},
      {"letters", {{"SerialNumber", e.serial}, {"Password", "12345a"}, {"ActivationCode", e.code}}, 400},
      {"wrong code", {{"SerialNumber", e.serial}, {"Password", e.pin}, {"ActivationCode", "0000000000"}}, 400},
      {"accepted", {{"SerialNumber", e.serial}, {"Password", e.pin}, {"ActivationCode", e.code}}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(client_->call(kSetPin, c.fields).record->statusCode, c.status);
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
  ServiceReply reply = client_->call(kReactivate, {{"SerialNumber", e.serial}, {"ActivationCode", e.code}});
  EXPECT_EQ(reply.record->statusCode, 200);
  EXPECT_EQ(login(e, e.pin).record->statusCode, 400);
  EXPECT_EQ(client_->call(kGenerateOtp, {{"SerialNumber", e.serial}, {"ActivationCode", e.code},
                                         {"MilliSecondSinceEpoch", "1"}}, "Bearer " + auth)
                .http.status,
            401);
}

// ---- one-time passwords -----------------------------------------------------------------------

struct IssuedOtp {
  std::string password;
  nlohmann::json body;
};

class DevbankOtp : public DevbankProtocol {
 protected:
  IssuedOtp generate(const Enrolment& e, const std::string& auth) {
    Otpmodel local = TOTPServices::generateFrom(client_->secrets(), DateTime::nowUtc().unixMillis(), 4);
    ServiceReply reply = client_->call(
        kGenerateOtp, {{"SerialNumber", e.serial}, {"ActivationCode", e.code},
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
    auto reply = client_->postJson("/ib/check", {{"serial", e.serial}, {"otp", password}});
    EXPECT_EQ(reply.status, 200);
    return reply.json().at("valid").get<bool>();
  }
};

TEST_F(DevbankOtp, TheBodyIsSignedOverTheIssuedHalfValidityDateAndToken) {
  Enrolment e = enrol();
  client_->controls({{"otpValiditySeconds", 90}});
  IssuedOtp otp = generate(e, authCode(e));
  EXPECT_EQ(otp.body["expiryMinutes"], 1);
  EXPECT_EQ(otp.body["expirySeconds"], 30);
  auto date = DateTime::parseIso8601(otp.body["date"].get<std::string>());
  ASSERT_TRUE(date);
  TextMap map{{"SerialNumber", e.serial},
              {"ActivationCode", e.code},
              {"Key", client_->signatureKey()},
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
  client_->controls({{"otpValiditySeconds", 0}});
  IssuedOtp otp = generate(e, authCode(e));
  EXPECT_FALSE(check(e, otp.password));
}

TEST_F(DevbankOtp, UnknownExpiredOrForeignAuthCodesAreHttp401) {
  Enrolment e = enrol();
  Enrolment other = enrol();
  const std::string otherAuth = authCode(other);
  client_->controls({{"authCodeValiditySeconds", 0}});
  const std::string expired = authCode(e);
  TextMap fields{{"SerialNumber", e.serial}, {"ActivationCode", e.code}, {"MilliSecondSinceEpoch", "5"}};
  for (const std::string& header : {std::string(), std::string("Bearer unknown"), "Bearer " + expired,
                                    "Bearer " + otherAuth, otherAuth}) {
    SCOPED_TRACE(header);
    EXPECT_EQ(client_->call(kGenerateOtp, fields, header).http.status, 401);
  }
}

// ---- test controls ----------------------------------------------------------------------------

TEST_F(DevbankProtocol, ForcedAndOptionalUpdatesAreAnsweredAtLogin) {
  Enrolment e = enrol();
  client_->controls({{"updateMessage", "Version 1.2 is out"}});
  auto body = nlohmann::json::parse(login(e, e.pin).record->body);
  EXPECT_EQ(body["updateAvailable"], "YES");
  EXPECT_EQ(body["UpdateMessage"], "Version 1.2 is out");

  client_->controls({{"forceUpdate", true}});
  ServiceReply forced = login(e, e.pin);
  EXPECT_TRUE(forced.signatureValid);
  EXPECT_EQ(forced.record->statusCode, 426);
}

TEST_F(DevbankProtocol, ControlsShapeEveryServiceAnswer) {
  Enrolment e = enrol();
  const std::size_t receivedBefore = client_->get("/devbank/requests").json().size();
  const TextMap fields{{"SerialNumber", "0000000000"}, {"ActivationCode", "0"}};

  client_->controls({{"breakSignature", true}});
  ServiceReply broken = client_->call(kReactivate, fields);
  ASSERT_TRUE(broken.record);
  EXPECT_FALSE(broken.signatureValid);

  client_->controls({{"breakSignature", false}, {"garbleAnswer", true}});
  ServiceReply garbled = client_->call(kReactivate, fields);
  EXPECT_EQ(garbled.http.status, 200);
  EXPECT_THROW(EncApiModel::fromJsonText(garbled.http.body), EnvelopeError);

  client_->controls({{"garbleAnswer", false}, {"corruptAnswer", true}});
  ServiceReply corrupt = client_->call(kReactivate, fields);
  EXPECT_EQ(corrupt.http.status, 200);
  EXPECT_EQ(corrupt.plaintext, "error");

  client_->controls({{"corruptAnswer", false}, {"refuse", {{"statusCode", 503}, {"body", "Closed"}}}});
  ServiceReply refused = client_->call(kReactivate, fields);
  EXPECT_TRUE(refused.signatureValid);
  EXPECT_EQ(refused.record->statusCode, 503);
  EXPECT_EQ(refused.record->body, "Closed");

  for (int status : {201, 401, 500}) {
    client_->controls({{"refuse", nullptr}, {"httpStatus", status}});
    EXPECT_EQ(client_->call(kReactivate, fields).http.status, status);
  }
  // Reset brings back normal answers; the decrypted requests were recorded meanwhile.
  EXPECT_EQ(client_->get("/devbank/requests").json().size(), receivedBefore + 7);
  client_->postJson("/devbank/reset", nlohmann::json::object());
  EXPECT_EQ(login(e, e.pin).record->statusCode, 200);
  auto received = client_->get("/devbank/requests").json();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_NE(received[0]["plaintext"].get<std::string>().find("\"Password\":\"135792\""), std::string::npos);
}

TEST_F(DevbankProtocol, BadControlValuesAreRefused) {
  for (const nlohmann::json& patch :
       {nlohmann::json{{"httpStatus", 99}}, nlohmann::json{{"forceUpdate", "yes"}},
        nlohmann::json{{"otpValiditySeconds", -1}}, nlohmann::json{{"refuse", {{"body", "x"}}}},
        nlohmann::json{{"noSuchControl", 1}}}) {
    EXPECT_EQ(client_->postJson("/devbank/controls", patch).status, 400) << patch.dump();
  }
  EXPECT_EQ(client_->get("/devbank/controls").json()["httpStatus"], 0);
}

TEST_F(DevbankProtocol, ServesTheInstallerWithOrWithoutItsLength) {
  EXPECT_EQ(client_->get("/api/ManageToken/UpdateInstaller").status, 404);
  std::string installer(100000, '\0');
  for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 7);
  ASSERT_EQ(client_->put("/devbank/installer", installer).status, 200);
  for (bool unknownLength : {false, true}) {
    client_->controls({{"installerLengthUnknown", unknownLength}});
    auto reply = client_->get("/api/ManageToken/UpdateInstaller");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, installer);
  }
}

TEST_F(DevbankProtocol, PortalPagesAndRegistration) {
  auto ssp = client_->get("/ssp/");
  EXPECT_EQ(ssp.status, 200);
  EXPECT_NE(ssp.body.find("/ssp/register"), std::string::npos);
  auto ib = client_->get("/ib/");
  EXPECT_EQ(ib.status, 200);
  EXPECT_NE(ib.body.find("/ib/check"), std::string::npos);

  auto code = client_->postJson("/ssp/register", {{"serial", "0123456789"}});
  ASSERT_EQ(code.status, 200);
  std::string activation = code.json()["activationCode"].get<std::string>();
  EXPECT_EQ(activation.size(), 10u);
  for (const nlohmann::json& bad : {nlohmann::json{{"serial", "123"}}, nlohmann::json{{"serial", "012345678a"}},
                                    nlohmann::json{{"serial", 123}}, nlohmann::json::array()}) {
    EXPECT_EQ(client_->postJson("/ssp/register", bad).status, 400) << bad.dump();
  }
  EXPECT_EQ(client_->postJson("/ib/check", {{"serial", "0123456789"}}).status, 400);
}

}  // namespace
}  // namespace quelmor::testing

namespace quelmor::testing {
namespace {

// ---- a careful bank ------------------------------------------------------------------------------

TEST_F(DevbankProtocol, PinSetupIsRefusedForATokenThatHasAPinUntilItIsReactivated) {
  Enrolment e = enrol();
  // The serial number and the activation code are stored on the PC: they alone must not replace
  // the customer's PIN.
  ServiceReply again = client_->call(
      kSetPin, {{"SerialNumber", e.serial}, {"Password", "246810"}, {"ActivationCode", e.code}});
  ASSERT_TRUE(again.record);
  EXPECT_TRUE(again.signatureValid);
  EXPECT_NE(again.record->statusCode, 200);
  EXPECT_NE(again.record->body.find("already set"), std::string::npos) << again.record->body;
  EXPECT_EQ(login(e, e.pin).record->statusCode, 200);     // the old PIN still holds
  EXPECT_EQ(login(e, "246810").record->statusCode, 400);  // the new one was not taken

  ASSERT_EQ(client_->call(kReactivate, {{"SerialNumber", e.serial}, {"ActivationCode", e.code}})
                .record->statusCode,
            200);
  EXPECT_EQ(client_->call(kSetPin, {{"SerialNumber", e.serial}, {"Password", "246810"},
                                    {"ActivationCode", e.code}})
                .record->statusCode,
            200);
  EXPECT_EQ(login(e, "246810").record->statusCode, 200);
}

TEST_F(DevbankProtocol, FiveWrongPinsInARowLockTheTokenUntilItIsReactivated) {
  Enrolment e = enrol();
  // A right PIN before the fifth wrong one clears the count.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(login(e, "000000").record->body, "Invalid PIN");
  EXPECT_EQ(login(e, e.pin).record->statusCode, 200);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(login(e, "000000").record->body, "Invalid PIN") << i;
  ServiceReply fifth = login(e, "000000");
  EXPECT_NE(fifth.record->statusCode, 200);
  EXPECT_EQ(fifth.record->body, "Token locked, contact your help desk");
  // Locked: the right PIN is refused too, also after a restart of the bank.
  EXPECT_EQ(login(e, e.pin).record->body, "Token locked, contact your help desk");
  bank_.reset();
  start();
  EXPECT_EQ(login(e, e.pin).record->body, "Token locked, contact your help desk");

  // Reactivation unlocks: the token is enrolled again with a new PIN.
  ASSERT_EQ(client_->call(kReactivate, {{"SerialNumber", e.serial}, {"ActivationCode", e.code}})
                .record->statusCode,
            200);
  ASSERT_EQ(client_->call(kSetPin, {{"SerialNumber", e.serial}, {"Password", e.pin},
                                    {"ActivationCode", e.code}})
                .record->statusCode,
            200);
  EXPECT_EQ(login(e, e.pin).record->statusCode, 200);
}

TEST_F(DevbankProtocol, TestControlsNeedTheTokenAndAJsonBody) {
  const std::string token = client_->controlToken();
  ASSERT_GE(token.size(), 32u);
  auto modeOf = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; };
  EXPECT_EQ(modeOf(tmp_ / "bank" / "control-token"),
            fs::perms::owner_read | fs::perms::owner_write);

  // What a page in a local browser could send: no token header, a simple content type. One
  // connection per request: the bank closes a connection whose request it refused.
  auto browser = [&] {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", bank_->port());
    client->enable_server_certificate_verification(false);
    return client;
  };
  struct Case {
    const char* name;
    httplib::Headers headers;
    std::string contentType;
    int status;
  } cases[] = {
      {"no token, text/plain", {}, "text/plain", 403},
      {"no token, JSON", {}, "application/json", 403},
      {"wrong token", {{"X-Devbank-Token", std::string(token.size(), '0')}}, "application/json", 403},
      {"token, text/plain", {{"X-Devbank-Token", token}}, "text/plain", 415},
      {"token, form", {{"X-Devbank-Token", token}}, "application/x-www-form-urlencoded", 415},
      {"token, JSON", {{"X-Devbank-Token", token}}, "application/json; charset=utf-8", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = browser()->Post("/devbank/controls", c.headers, R"({"updateMessage":"from a page"})",
                              c.contentType.c_str());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    bool changed = client_->get("/devbank/controls").json()["updateMessage"] == "from a page";
    EXPECT_EQ(changed, c.status == 200);
    client_->postJson("/devbank/reset", nlohmann::json::object());
  }
  // Reading the recorded requests (PINs, activation codes) needs the token as well.
  auto read = browser()->Get("/devbank/requests");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 403);
  EXPECT_EQ(read->body.find("Password"), std::string::npos);
}

TEST_F(DevbankProtocol, BodiesAreBoundedRecordsAreBoundedAndErrorsTellNothingInside) {
  auto tooLarge = client_->postRaw(kLogin, std::string(64 * 1024 + 1, 'x'));
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_EQ(client_->postRaw(kLogin, std::string(64 * 1024, ' ')).status, 400);  // at the limit

  auto notEnvelope = client_->postRaw(kLogin, R"({"value": 5})");
  EXPECT_EQ(notEnvelope.status, 400);
  EXPECT_EQ(notEnvelope.body.find("json"), std::string::npos) << notEnvelope.body;
  EXPECT_EQ(notEnvelope.body.find("type_error"), std::string::npos) << notEnvelope.body;

  Enrolment e = enrol();
  for (int i = 0; i < 105; ++i) login(e, e.pin);
  auto received = client_->get("/devbank/requests").json();
  ASSERT_EQ(received.size(), 100u);  // the latest 100
  EXPECT_NE(received.back()["plaintext"].get<std::string>().find(e.pin), std::string::npos);
}

}  // namespace
}  // namespace quelmor::testing
