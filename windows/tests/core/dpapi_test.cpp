// The Data Protection API layer: a round trip for the current user, and the errors of a blob
// that cannot be unprotected.

#include <gtest/gtest.h>

#include "platform/windows/dpapi_protection.h"

namespace quelmor::platform {
namespace {

TEST(DpapiDataProtection, RoundTripsForTheCurrentUser) {
  std::vector<std::string> debug;
  DpapiDataProtection dpapi([&](const std::string& line) { debug.push_back(line); });
  std::string plain = R"({"key":"NpJ75h9BFx5636F_YOh0qVgY99WmcwtJJwlip0XcHxs="})";
  std::string blob = dpapi.protect(plain);
  EXPECT_GT(blob.size(), plain.size());
  EXPECT_EQ(blob.find("NpJ75h9B"), std::string::npos);
  EXPECT_EQ(dpapi.unprotect(blob), plain);
  EXPECT_EQ(dpapi.unprotect(dpapi.protect("")), "");
  EXPECT_TRUE(debug.empty());  // LocalFree succeeded every time
}

TEST(DpapiDataProtection, BlobsThatCannotBeUnprotectedFailWithTheLastError) {
  DpapiDataProtection dpapi([](const std::string&) {});
  std::string blob = dpapi.protect("secret");
  std::string damaged = blob;
  damaged[damaged.size() - 5] = static_cast<char>(damaged[damaged.size() - 5] ^ 0x40);
  for (const std::string& bad : {std::string("not a blob at all"), damaged, std::string()}) {
    try {
      dpapi.unprotect(bad);
      ADD_FAILURE() << "unprotect should fail";
    } catch (const DataProtectionError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Failure on CryptUnprotectData()", 0), 0u) << e.what();
      EXPECT_NE(e.code(), 0u);
    }
  }
}

}  // namespace
}  // namespace quelmor::platform
