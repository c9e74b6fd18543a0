// The GenerateOtp answer's body against the known-answer cases and the cases around them: the
// weave of the two halves, the date form the body signature covers, and what a body must carry
// before it becomes a password.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/text_map.h"
#include "protocol/model/otp_answer.h"
#include "protocol/services/hashing.h"
#include "protocol/services/message_signer.h"
#include "vectors.h"

namespace quelmor {
namespace {

constexpr const char* kSignatureKey = "DEV-SAMPLE-signature-key-not-secret";
const MessageSigner kSigner{kSignatureKey};

TEST(OtpWeave, FollowsEveryVectorCase) {
  const auto cases = test::readVectorJson("otp.json")["weave"];
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string local = c["local"].get<std::string>();
    const std::string issued = c["issued"].get<std::string>();
    SCOPED_TRACE(local + " / " + issued);
    if (c.contains("error")) {
      EXPECT_THROW(weave(local, issued), OtpAnswerError);
    } else {
      EXPECT_EQ(weave(local, issued), c["otp"].get<std::string>());
    }
  }
}

TEST(OtpWeave, CountsCharactersNotBytes) {
  EXPECT_EQ(weave("1234", "ÄBÇD"), "1Ä2B3Ç4D");
  EXPECT_EQ(weave("1234", "A😀CD"), "1A2😀3C4D");        // outside the 16-bit plane: still one
  EXPECT_THROW(weave("1234", "ÄÄÄ"), OtpAnswerError);  // 6 bytes, 3 characters
  EXPECT_THROW(weave("1234", "AB"), OtpAnswerError);   // 2 characters
}

TEST(OtpSignedDate, FollowsEveryVectorCaseAndTheZoneRule) {
  struct Case {
    std::string text;
    std::string signedAs;
  };
  std::vector<Case> cases = {
      {"2024-12-31T22:30:00-05:00", "01/01/2025"},  // a negative offset crosses into a new year
      {"2024-05-02T23:59:59.999999Z", "02/05/2024"},
  };
  // Held in a local: a range over a member of a temporary would outlive the temporary.
  const auto vectors = test::readVectorJson("otp.json");
  for (const auto& c : vectors["body_date"]) {
    cases.push_back({c["date"].get<std::string>(), c["ddmmyyyy"].get<std::string>()});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(signedDateOf(c.text), c.signedAs);
  }
  EXPECT_THROW(signedDateOf("02/05/2024"), OtpAnswerError);
  EXPECT_THROW(signedDateOf(""), OtpAnswerError);
}

OtpAnswerInput inputFor(const nlohmann::ordered_json& vector, std::string body) {
  OtpAnswerInput input;
  input.body = std::move(body);
  input.serialNumber = vector["SerialNumber"].get<std::string>();
  input.activationCode = vector["ActivationCode"].get<std::string>();
  input.localHalf = "2468";
  return input;
}

TEST(OtpAnswer, EverySignedVectorBodyBecomesAPassword) {
  const auto cases = test::readVectorJson("otp.json")["body_signature"];
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c["body"].get<std::string>());
    const OtpAnswer answer = readOtpAnswer(inputFor(c, c["body"].get<std::string>()), kSigner);
    const auto* woven = std::get_if<WovenOtp>(&answer);
    ASSERT_NE(woven, nullptr);
    EXPECT_EQ(woven->password, weave("2468", c["OTP"].get<std::string>()));
    EXPECT_EQ(woven->expiryMinutes, c["expiryMinutes"].get<int>());
    EXPECT_EQ(woven->expirySeconds, c["expirySeconds"].get<int>());
  }
}

// A vector body changed by `change`, then signed again over its own values.
std::string resigned(const nlohmann::ordered_json& vector, void (*change)(nlohmann::json& body)) {
  nlohmann::json body = nlohmann::json::parse(vector["body"].get<std::string>());
  change(body);
  auto text = [&](const char* key) {
    return body[key].is_string() ? body[key].get<std::string>() : body[key].dump();
  };
  TextMap signature;
  signature["SerialNumber"] = vector["SerialNumber"].get<std::string>();
  signature["ActivationCode"] = vector["ActivationCode"].get<std::string>();
  signature["Key"] = kSignatureKey;
  signature["OTP"] = body["OTP"].get<std::string>();
  signature["ExpirySeconds"] = text("expirySeconds");
  signature["ExpiryMinutes"] = text("expiryMinutes");
  signature["Date"] = signedDateOf(body["date"].get<std::string>());
  body["Hash"] = Hashing::createSignature(signature);
  return body.dump();
}

TEST(OtpAnswer, ASignatureThatDiffersIsNotAPassword) {
  const auto vector = test::readVectorJson("otp.json")["body_signature"][0];
  nlohmann::json body = nlohmann::json::parse(vector["body"].get<std::string>());
  const std::string validBody = body.dump();

  nlohmann::json otherHalf = body;
  otherHalf["OTP"] = "9999";  // the issued half changed after signing
  nlohmann::json noHash = body;
  noHash.erase("Hash");
  OtpAnswerInput otherSerial = inputFor(vector, validBody);
  otherSerial.serialNumber = "0123456780";

  for (const OtpAnswerInput& input :
       {inputFor(vector, otherHalf.dump()), inputFor(vector, noHash.dump()), otherSerial}) {
    SCOPED_TRACE(input.body);
    EXPECT_TRUE(std::holds_alternative<BodySignatureDiffers>(readOtpAnswer(input, kSigner)));
  }
}

TEST(OtpAnswer, UnusableBodiesAreErrors) {
  const auto vector = test::readVectorJson("otp.json")["body_signature"][0];
  const std::vector<std::string> bodies = {
      "not json",
      "[1, 2]",
      R"({"OTP":"4821","Hash":"x","expiryMinutes":1,"expirySeconds":30})",  // no date
      R"({"date":5,"OTP":"4821","Hash":"x","expiryMinutes":1,"expirySeconds":30})",
      R"({"date":"yesterday","OTP":"4821","Hash":"x","expiryMinutes":1,"expirySeconds":30})",
      R"({"date":"2024-05-02T01:00:00","OTP":4821,"Hash":"x","expiryMinutes":1,"expirySeconds":30})",
      // Signed right, but the values cannot be used.
      resigned(vector, [](nlohmann::json& b) { b["OTP"] = "482"; }),
      resigned(vector, [](nlohmann::json& b) { b["OTP"] = "48210"; }),
      resigned(vector, [](nlohmann::json& b) { b["expirySeconds"] = "30"; }),
      resigned(vector, [](nlohmann::json& b) { b["expiryMinutes"] = 1.5; }),
      resigned(vector, [](nlohmann::json& b) { b["expiryMinutes"] = 4294967296LL; }),
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    EXPECT_THROW(readOtpAnswer(inputFor(vector, body), kSigner), OtpAnswerError);
  }
}

TEST(OtpAnswer, ResigningAnUnchangedBodyStillReads) {
  // The helper above signs exactly as the service does: unchanged, its body is a password.
  const auto vector = test::readVectorJson("otp.json")["body_signature"][0];
  const OtpAnswer answer =
      readOtpAnswer(inputFor(vector, resigned(vector, [](nlohmann::json&) {})), kSigner);
  EXPECT_TRUE(std::holds_alternative<WovenOtp>(answer));
}

}  // namespace
}  // namespace quelmor
