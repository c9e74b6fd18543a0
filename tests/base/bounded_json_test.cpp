// Reading JSON from outside with a depth limit: what the program's documents need passes, a text
// nested beyond the limit is refused while it is read (also when it is hundreds of thousands of
// levels deep), and the models of the service's answers refuse such texts as unreadable.

#include <gtest/gtest.h>

#include <string>

#include "base/bounded_json.h"
#include "protocol/model/api_response.h"
#include "protocol/model/enc_api_model.h"
#include "protocol/model/login_body.h"
#include "protocol/model/otp_answer.h"
#include "protocol/services/message_signer.h"

namespace quelmor {
namespace {

// `depth` arrays and objects inside each other, alternating, around the number 1.
std::string nested(std::size_t depth) {
  std::string open, close;
  for (std::size_t i = 0; i < depth; ++i) {
    open += i % 2 == 0 ? "[" : "{\"k\":";
    close.insert(0, i % 2 == 0 ? "]" : "}");
  }
  return open + "1" + close;
}

TEST(BoundedJson, NestingUpToTheLimitIsReadAndBeyondItIsRefused) {
  const nlohmann::json atLimit = parseBoundedJson(nested(kMaxJsonDepth));
  ASSERT_FALSE(atLimit.is_discarded());
  EXPECT_EQ(atLimit.dump(), nested(kMaxJsonDepth));
  EXPECT_TRUE(parseBoundedJson(nested(kMaxJsonDepth + 1)).is_discarded());
  EXPECT_TRUE(parseBoundedJson(R"({"a":1,"b":)" + nested(kMaxJsonDepth) + "}").is_discarded());
  EXPECT_FALSE(parseBoundedJson(nested(3), 3).is_discarded());
  EXPECT_TRUE(parseBoundedJson(nested(4), 3).is_discarded());
}

TEST(BoundedJson, DepthIsCountedPerPathNotInAll) {
  // Many siblings at a shallow depth are not deep.
  std::string wide = "[";
  for (int i = 0; i < 10000; ++i) wide += (i ? "," : "") + nested(kMaxJsonDepth - 1);
  wide += "]";
  EXPECT_FALSE(parseBoundedJson(wide).is_discarded());
}

TEST(BoundedJson, AHugelyDeepTextIsRefusedWithoutHarm) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_TRUE(parseBoundedJson(deep).is_discarded());
  EXPECT_TRUE(parseBoundedJson(std::string(200000, '{')).is_discarded());
}

TEST(BoundedJson, WhatIsNotOneJsonDocumentIsRefused) {
  for (const char* text : {"", "{", "{} {}", "[1,]", "nul", "{\"a\":1} x", "\xff"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(parseBoundedJson(text).is_discarded());
  }
  EXPECT_EQ(parseBoundedJson(R"( {"a":[1,"x",null,true,2.5]} )")["a"][1], "x");
}

TEST(BoundedJson, TheAnswersModelsRefuseDeepTexts) {
  const std::string deepMember = nested(kMaxJsonDepth);  // one more level inside the object
  EXPECT_THROW(ApiResponse::fromJsonText(R"({"StatusCode":200,"Body":"b","Hash":"h","x":)" +
                                         deepMember + "}"),
               ApiResponseError);
  EXPECT_THROW(
      EncApiModel::fromJsonText(R"({"value":"v","tag":"t","date":"2024-01-01T00:00:00Z","x":)" +
                                deepMember + "}"),
      EnvelopeError);
  EXPECT_THROW(readLoginBody(R"({"authCode":"A1","x":)" + deepMember + "}"), LoginBodyError);
  // Shallow enough, the same documents are read.
  EXPECT_NO_THROW(ApiResponse::fromJsonText(R"({"StatusCode":200,"Body":"b","Hash":"h","x":[1]})"));
  EXPECT_EQ(readLoginBody(R"({"authCode":"A1","x":[[1]]})").authCode, "A1");
}

TEST(BoundedJson, AnOtpBodyWithAValidityThatIsNoValueIsRefusedUnsigned) {
  // An array or object where a validity belongs is refused before anything writes it out again to
  // sign it.
  OtpAnswerInput input;
  input.serialNumber = "0123456789";
  input.activationCode = "9876543210";
  input.localHalf = "1234";
  const MessageSigner signer("key");
  for (const char* validity : {"[30]", R"({"s":30})", "[[[[[[[[1]]]]]]]]"}) {
    SCOPED_TRACE(validity);
    input.body =
        std::string(R"({"date":"2024-05-02T01:00:00","OTP":"AB12","Hash":"x","expiryMinutes":1,)") +
        R"("expirySeconds":)" + validity + "}";
    EXPECT_THROW(readOtpAnswer(input, signer), OtpAnswerError);
  }
  input.body =
      R"({"date":"2024-05-02T01:00:00","OTP":"AB12","Hash":"x","expiryMinutes":1,"expirySeconds":)" +
      nested(kMaxJsonDepth) + "}";
  EXPECT_THROW(readOtpAnswer(input, signer), OtpAnswerError);
}

}  // namespace
}  // namespace quelmor
