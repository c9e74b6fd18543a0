// The successful login answer's body against the known-answer cases: the auth code, the update
// offer, and every body that must be refused.

#include <gtest/gtest.h>

#include "protocol/model/login_body.h"
#include "vectors.h"

namespace quelmor {
namespace {

TEST(LoginBody, ReadsEveryVectorCaseOrRefusesIt) {
  const auto cases = test::readVectorJson("loginbody.json")["cases"];
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const std::string body = c["body"].get<std::string>();
    SCOPED_TRACE(body);
    if (c.contains("error")) {
      EXPECT_THROW(readLoginBody(body), LoginBodyError);
      continue;
    }
    const LoginBody read = readLoginBody(body);
    const auto& expected = c["expected"];
    EXPECT_EQ(read.authCode, expected["authCode"].get<std::string>());
    if (expected["state"] == "UpdateAvailable") {
      ASSERT_TRUE(read.updateMessage.has_value());
      EXPECT_EQ(*read.updateMessage, expected["updateMessage"].get<std::string>());
    } else {
      EXPECT_EQ(expected["state"], "UpdateNotAvailable");
      EXPECT_FALSE(read.updateMessage.has_value());
    }
  }
}

}  // namespace
}  // namespace quelmor
