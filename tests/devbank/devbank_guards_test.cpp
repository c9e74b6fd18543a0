// The development bank's guards: PIN setup once, lock-out after wrong PINs, the test controls'
// token and content type, and bounded bodies and records.

#include <gtest/gtest.h>

#include "devbank_fixture.h"

namespace quelmor::test {
namespace {

namespace fs = std::filesystem;

TEST_F(DevbankProtocol, PinSetupIsRefusedForATokenThatHasAPinUntilItIsReactivated) {
  Enrolment e = enrol();
  // The serial number and the activation code are stored on the PC: they alone must not replace
  // the customer's PIN.
  ServiceReply again = bank_.client().call(
      kSetPin, {{"SerialNumber", e.serial}, {"Password", "246810"}, {"ActivationCode", e.code}});
  ASSERT_TRUE(again.record);
  EXPECT_TRUE(again.signatureValid);
  EXPECT_NE(again.record->statusCode, 200);
  EXPECT_NE(again.record->body.find("already set"), std::string::npos) << again.record->body;
  EXPECT_EQ(login(e, e.pin).record->statusCode, 200);     // the old PIN still holds
  EXPECT_EQ(login(e, "246810").record->statusCode, 400);  // the new one was not taken

  ASSERT_EQ(bank_.client()
                .call(kReactivate, {{"SerialNumber", e.serial}, {"ActivationCode", e.code}})
                .record->statusCode,
            200);
  EXPECT_EQ(
      bank_.client()
          .call(kSetPin,
                {{"SerialNumber", e.serial}, {"Password", "246810"}, {"ActivationCode", e.code}})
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
  bank_.stop();
  bank_.start();
  EXPECT_EQ(login(e, e.pin).record->body, "Token locked, contact your help desk");

  // Reactivation unlocks: the token is enrolled again with a new PIN.
  ASSERT_EQ(bank_.client()
                .call(kReactivate, {{"SerialNumber", e.serial}, {"ActivationCode", e.code}})
                .record->statusCode,
            200);
  ASSERT_EQ(bank_.client()
                .call(kSetPin,
                      {{"SerialNumber", e.serial}, {"Password", e.pin}, {"ActivationCode", e.code}})
                .record->statusCode,
            200);
  EXPECT_EQ(login(e, e.pin).record->statusCode, 200);
}

TEST_F(DevbankProtocol, TestControlsNeedTheTokenAndAJsonBody) {
  const std::string token = bank_.client().controlToken();
  ASSERT_GE(token.size(), 32u);
  auto modeOf = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; };
  EXPECT_EQ(modeOf(bank_.dataDir() / "control-token"),
            fs::perms::owner_read | fs::perms::owner_write);

  // What a page in a local browser could send: no token header, a simple content type. One
  // connection per request: the bank closes a connection whose request it refused.
  auto browser = [&] {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", bank_.port());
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
      {"wrong token",
       {{"X-Devbank-Token", std::string(token.size(), '0')}},
       "application/json",
       403},
      {"token, text/plain", {{"X-Devbank-Token", token}}, "text/plain", 415},
      {"token, form", {{"X-Devbank-Token", token}}, "application/x-www-form-urlencoded", 415},
      {"token, JSON", {{"X-Devbank-Token", token}}, "application/json; charset=utf-8", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = browser()->Post("/devbank/controls", c.headers,
                                 R"({"updateMessage":"from a page"})", c.contentType.c_str());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    bool changed = bank_.client().get("/devbank/controls").json()["updateMessage"] == "from a page";
    EXPECT_EQ(changed, c.status == 200);
    bank_.client().postJson("/devbank/reset", nlohmann::json::object());
  }
  // Reading the recorded requests (PINs, activation codes) needs the token as well.
  auto read = browser()->Get("/devbank/requests");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 403);
  EXPECT_EQ(read->body.find("Password"), std::string::npos);
}

// The portals' POSTs: what a page in a local browser could send without the bank's leave (a
// plain form, or a request under another host name that a rebinding DNS points at 127.0.0.1)
// registers nothing and checks nothing.
TEST_F(DevbankProtocol, PortalPostsTakeJsonSentToTheBanksOwnAddressOnly) {
  const std::string port = std::to_string(bank_.port());
  struct Case {
    const char* name;
    std::string host;
    std::string contentType;
    std::string body;
    int status;
  } cases[] = {
      {"form from a page", "127.0.0.1:" + port, "application/x-www-form-urlencoded",
       "serial=0123456789", 415},
      {"text from a page", "127.0.0.1:" + port, "text/plain", R"({"serial":"0123456789"})", 415},
      {"no content type", "127.0.0.1:" + port, "", R"({"serial":"0123456789"})", 415},
      {"another host name", "attacker.example:" + port, "application/json",
       R"({"serial":"0123456789"})", 421},
      {"another port", "127.0.0.1:1", "application/json", R"({"serial":"0123456789"})", 421},
      {"no port", "localhost", "application/json", R"({"serial":"0123456789"})", 421},
      {"JSON to localhost", "LocalHost:" + port, "application/json; charset=utf-8",
       R"({"serial":"0123456789"})", 200},
      {"JSON to 127.0.0.1", "127.0.0.1:" + port, "application/json", R"({"serial":"1234567890"})",
       200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::SSLClient browser("127.0.0.1", bank_.port());
    browser.enable_server_certificate_verification(false);
    httplib::Headers headers{{"Host", c.host}};
    auto reply = browser.Post("/ssp/register", headers, c.body, c.contentType.c_str());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status) << reply->body;
    EXPECT_EQ(reply->body.find("activationCode") != std::string::npos, c.status == 200);
    auto check = browser.Post("/ib/check", headers, R"({"serial":"0123456789","otp":"1A2B3C4D"})",
                              c.contentType.c_str());
    ASSERT_TRUE(check);
    EXPECT_EQ(check->status, c.status) << check->body;
  }
}

TEST_F(DevbankProtocol, BodiesAreBoundedRecordsAreBoundedAndErrorsTellNothingInside) {
  auto tooLarge = bank_.client().postRaw(kLogin, std::string(64 * 1024 + 1, 'x'));
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_EQ(bank_.client().postRaw(kLogin, std::string(64 * 1024, ' ')).status,
            400);  // at the limit

  auto notEnvelope = bank_.client().postRaw(kLogin, R"({"value": 5})");
  EXPECT_EQ(notEnvelope.status, 400);
  EXPECT_EQ(notEnvelope.body.find("json"), std::string::npos) << notEnvelope.body;
  EXPECT_EQ(notEnvelope.body.find("type_error"), std::string::npos) << notEnvelope.body;

  Enrolment e = enrol();
  for (int i = 0; i < 105; ++i) login(e, e.pin);
  auto received = bank_.client().get("/devbank/requests").json();
  ASSERT_EQ(received.size(), 100u);  // the latest 100
  EXPECT_NE(received.back()["plaintext"].get<std::string>().find(e.pin), std::string::npos);
}

}  // namespace
}  // namespace quelmor::test
