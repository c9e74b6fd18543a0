// The record's plain values: byte-exact encoding and the read rules of the adapters.

#include <gtest/gtest.h>

#include "base/crypto_bytes.h"
#include "protocol/model/user.h"
#include "storage/value_codec.h"
#include "storage_test_support.h"
#include "vectors.h"

namespace quelmor {
namespace {

using storage::FormatError;

// Checks the stored form of values in both directions through storage::encodeValue and
// storage::decodeValue. Vector files drive the record tests, while bytes written out here cover
// tags, scalars, nesting and adapter registration. A value begins with a tag byte; for a custom
// type it is the type id plus 32, so AppState (id 0) has 32 and User (id 1) has 33. This helper
// throws a plain runtime_error when the bytes decode to something other than a User, which the
// FormatError handlers do not catch, so a wrong type cannot pass as an expected decoding failure.
User decodeUser(const std::vector<std::uint8_t>& plain) {
  auto adapters = test::recordAdapters();
  auto value = storage::decodeValue(plain.data(), plain.size(), *adapters);
  auto* object = std::get_if<storage::CustomObject>(&value);
  if (!object || !object->as<User>()) throw std::runtime_error("not a User value");
  return *object->as<User>();
}

TEST(UserPayload, EncodesVectorRecordsByteExact) {
  auto vectors = test::readVectorJson("user_payload.json");
  auto adapters = test::recordAdapters();
  for (const auto& c : vectors["encode"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    User user = test::userFromJson(c["user"]);
    auto plain = storage::encodeValue(toStoreValue(user), *adapters);
    EXPECT_EQ(toHexLower(plain), c["plain_hex"].get<std::string>());
    EXPECT_EQ(plain.size(), c["length"].get<std::size_t>());
    // Reading it back gives the record (an absent state reads as inActive).
    User expected = user;
    if (!expected.appState) expected.appState = AppState::inActive;
    EXPECT_EQ(decodeUser(plain), expected);
  }
}

TEST(UserPayload, DecodesVectorCasesOrFails) {
  auto vectors = test::readVectorJson("user_payload.json");
  for (const auto& c : vectors["decode"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    auto plain = test::hexBytes(c["plain_hex"].get<std::string>());
    if (c.contains("error")) {
      try {
        decodeUser(plain);
        ADD_FAILURE() << "decoding should fail";
      } catch (const FormatError& e) {
        // A string gives the exact message to expect; any other value of "error" only requires
        // that decoding fails with FormatError.
        if (c["error"].is_string()) {
          EXPECT_EQ(std::string(e.what()), c["error"].get<std::string>());
        }
      }
      continue;
    }
    EXPECT_EQ(decodeUser(plain), test::userFromJson(c["user"]));
  }
}

TEST(UserPayload, SeedIs29BytesAndWritesAllFiveIndices) {
  auto adapters = test::recordAdapters();
  auto plain = storage::encodeValue(toStoreValue(User::seed()), *adapters);
  ASSERT_EQ(plain.size(), 29u);
  EXPECT_EQ(plain[0], 33);  // tag of type id 1
  EXPECT_EQ(plain[1], 5);   // field count
  // The indices 0..4 in order, each followed by its value.
  std::vector<std::size_t> indexOffsets = {2, 8, 14, 17, 23};
  // An index byte plus a five-byte value takes 6 bytes, and the state takes 3 (index, tag, value).
  // That gives 2, 8, 14, 17 and 23, and the last value ends at 29, the full size.
  for (std::size_t i = 0; i < indexOffsets.size(); ++i) EXPECT_EQ(plain[indexOffsets[i]], i);
  EXPECT_EQ(plain[15], 32);  // AppState tag
  EXPECT_EQ(plain[16], 1);   // inActive
}

TEST(AppStateAdapter, ReadsOneAsInactiveAndEveryOtherByteAsActive) {
  auto adapters = test::recordAdapters();
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    std::vector<std::uint8_t> plain = {32, static_cast<std::uint8_t>(byte)};
    auto value = storage::decodeValue(plain.data(), plain.size(), *adapters);
    auto* state = std::get<storage::CustomObject>(value).as<AppState>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(*state, byte == 1 ? AppState::inActive : AppState::active) << byte;
  }
  // Writing produces only 0 or 1, so a stored 7 reads as active and goes back as 0.
  EXPECT_EQ(storage::encodeValue(toStoreValue(AppState::active), *adapters),
            (std::vector<std::uint8_t>{32, 0}));
  EXPECT_EQ(storage::encodeValue(toStoreValue(AppState::inActive), *adapters),
            (std::vector<std::uint8_t>{32, 1}));
  EXPECT_STREQ(appStateText(AppState::active), "AppState.active");
  EXPECT_STREQ(appStateText(AppState::inActive), "AppState.inActive");
}

TEST(ValueCodec, RejectsUnregisteredAndReservedTagsAndShortInput) {
  auto adapters = test::recordAdapters();
  // Hex 22 is 34, which is 32 plus the unregistered id 2. The last two inputs stop early: a string
  // that announces 3 bytes but has one, and a number with 3 of its 8 bytes.
  struct Case {
    const char* hex;
    const char* error;
  } cases[] = {
      {"22", "Unknown type id 2: no adapter is registered for it."},
      {"05", "Unsupported value tag 5."},
      {"10", "Unsupported value tag 16."},
      {"", "Not enough bytes available."},
      {"0403000000ab", "Not enough bytes available."},
      {"01000000", "Not enough bytes available."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    auto bytes = test::hexBytes(c.hex);
    try {
      storage::decodeValue(bytes.data(), bytes.size(), *adapters);
      ADD_FAILURE() << "should fail";
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(ValueCodec, ReadsBuiltInScalars) {
  // The registry is empty on purpose: built-in values must decode without an adapter.
  storage::AdapterRegistry none;
  auto decode = [&](const std::string& hex) {
    auto bytes = test::hexBytes(hex);
    return storage::decodeValue(bytes.data(), bytes.size(), none);
  };
  // Integers are stored as little-endian doubles: these eight bytes are 0x4014000000000000, which
  // is 5.0, and come back as an int64.
  EXPECT_EQ(std::get<std::int64_t>(decode("010000000000001440")), 5);
  EXPECT_EQ(std::get<double>(decode("02000000000000f83f")), 1.5);
  // The byte is 2, so true is not limited to the value 1.
  EXPECT_EQ(std::get<bool>(decode("0302")), true);
  // The length counts UTF-8 bytes, not characters: 2 for this single letter.
  EXPECT_EQ(std::get<std::string>(decode("0402000000c3a9")), "\xc3\xa9");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(decode("00")));
}

TEST(ValueCodec, BoundsNestingOfRecords) {
  auto adapters = test::recordAdapters();
  // A User whose field 0 is a User whose field 0 is a User ... far deeper than any record.
  std::vector<std::uint8_t> plain;
  // Each triple is a User tag, a field count of 1 and index 0, so the next triple is that field's
  // value. The closing 0 is a null, which leaves no byte short. Without a limit, these 3001 bytes
  // would decide how deep the reader recurses.
  for (int i = 0; i < 1000; ++i) plain.insert(plain.end(), {33, 1, 0});
  plain.push_back(0);
  EXPECT_THROW(storage::decodeValue(plain.data(), plain.size(), *adapters), FormatError);
}

TEST(TypeAdapters, EqualByClassHashedByTypeIdAndRegisteredOncePerId) {
  UserAdapter user1, user2;
  AppStateAdapter state;
  EXPECT_TRUE(user1 == user2);
  EXPECT_FALSE(user1 == static_cast<const storage::TypeAdapter&>(state));
  EXPECT_EQ(user1.hash(), std::hash<int>{}(1));
  EXPECT_EQ(state.hash(), std::hash<int>{}(0));

  storage::AdapterRegistry registry;
  registry.registerAdapter(std::make_shared<UserAdapter>());
  // This is a separate instance, so registration has to compare classes and not pointers.
  EXPECT_NO_THROW(registry.registerAdapter(std::make_shared<UserAdapter>()));  // same class again
  class OtherAdapter : public storage::TypedAdapter<int> {
   public:
    // The same id as UserAdapter but another class. Accepting it would leave tag 33 with two
    // possible readers.
    std::uint8_t typeId() const override { return 1; }
    int readObject(storage::BinaryReader& r) const override { return r.readByte(); }
    void writeObject(storage::BinaryWriter& w, const int& v) const override {
      w.writeByte(static_cast<std::uint8_t>(v));
    }
  };
  EXPECT_THROW(registry.registerAdapter(std::make_shared<OtherAdapter>()), std::invalid_argument);
}

}  // namespace
}  // namespace quelmor
