// The record encoding builds and behaves the same on Windows.

#include <gtest/gtest.h>

#include "base/hex.h"
#include "protocol/model/user.h"

namespace quelmor {
namespace {

// Encodes two User records and compares the bytes, as lower-case hex, with fixed strings, so a
// platform difference in byte order or integer width would show; the adapters for User and
// AppState are registered before the first encoding.
TEST(UserPayloadWindows, SeedAndActiveRecordEncodeAsOnLinux) {
  storage::AdapterRegistry adapters;
  adapters.registerAdapter(std::make_shared<UserAdapter>());
  adapters.registerAdapter(std::make_shared<AppStateAdapter>());
  EXPECT_EQ(toHexLower(storage::encodeValue(toStoreValue(User::seed()), adapters)),
            "2105000400000000010400000000022001030400000000040400000000");
  User active{"0123456789", "9876543210", AppState::active, "Windows 11 Pro", "PC-01"};
  auto plain = storage::encodeValue(toStoreValue(active), adapters);
  EXPECT_EQ(toHexLower(plain),
            "210500040a0000003031323334353637383901040a0000003938373635343332313002200003040e0000"
            "0057696e646f77732031312050726f04040500000050432d3031");
  // Checks the way back as well: the bytes just compared must decode to an equal User.
  auto back = storage::decodeValue(plain.data(), plain.size(), adapters);
  EXPECT_EQ(*std::get<storage::CustomObject>(back).as<User>(), active);
}

}  // namespace
}  // namespace quelmor
