// The wiped buffer for secrets: it cannot be copied by accident, and the bytes it held are gone
// from its own memory after destruction, a move or a clear, and from a string it took over. The
// paths that carry a PIN or a key hand it on in this type.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

#include "base/secure_buffer.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/hashing.h"
#include "storage/key_file_text.h"

namespace quelmor {
namespace {

static_assert(!std::is_copy_constructible_v<SecureBuffer>);
static_assert(!std::is_copy_assignable_v<SecureBuffer>);
static_assert(std::is_nothrow_move_constructible_v<SecureBuffer>);
static_assert(std::is_nothrow_move_assignable_v<SecureBuffer>);
// The texts that hold a PIN, the signature key or the store key come back in the wiped type.
static_assert(std::is_same_v<decltype(Hashing::signedText(TextMap{})), SecureBuffer>);
static_assert(std::is_same_v<decltype(EncryptionService::plaintextOf(TextMap{})), SecureBuffer>);
static_assert(std::is_same_v<storage::KeyFileEntries::value_type::second_type, SecureBuffer>);

// A PIN is short enough to live inside the object itself (no heap block), which is exactly
// where a plain string would leave it behind.
constexpr std::string_view kPin = "482916";

bool holds(const unsigned char* memory, std::size_t size, std::string_view secret) {
  auto* begin = reinterpret_cast<const char*>(memory);
  return std::search(begin, begin + size, secret.begin(), secret.end()) != begin + size;
}

// Raw memory for one buffer, so its bytes can be read after the buffer is gone.
struct Slot {
  alignas(SecureBuffer) unsigned char memory[sizeof(SecureBuffer)] = {};
  SecureBuffer* make(std::string_view text) {
    return new (memory) SecureBuffer(SecureBuffer::copyOf(text));
  }
  bool holds(std::string_view secret) const {
    return quelmor::holds(memory, sizeof memory, secret);
  }
};

TEST(SecureBuffer, DestructionWipesTheBytesItHeld) {
  Slot slot;
  SecureBuffer* buffer = slot.make(kPin);
  ASSERT_TRUE(slot.holds(kPin));  // the PIN sits in the object: the check below can fail
  buffer->~SecureBuffer();
  EXPECT_FALSE(slot.holds(kPin));
}

TEST(SecureBuffer, MovingLeavesNothingInTheSource) {
  {
    Slot slot;
    SecureBuffer* source = slot.make(kPin);
    SecureBuffer target(std::move(*source));
    EXPECT_EQ(target.view(), kPin);
    EXPECT_TRUE(source->empty());
    EXPECT_FALSE(slot.holds(kPin));
    source->~SecureBuffer();
  }
  {
    Slot slot;
    SecureBuffer* source = slot.make(kPin);
    SecureBuffer target = SecureBuffer::copyOf("old");
    target = std::move(*source);
    EXPECT_EQ(target.view(), kPin);
    EXPECT_FALSE(slot.holds(kPin));
    source->~SecureBuffer();
  }
}

TEST(SecureBuffer, AssigningOverWipesTheOldBytes) {
  Slot slot;
  SecureBuffer* buffer = slot.make(kPin);
  *buffer = SecureBuffer::copyOf("x");
  EXPECT_FALSE(slot.holds(kPin));
  buffer->~SecureBuffer();
}

TEST(SecureBuffer, ClearWipesAndEmpties) {
  Slot slot;
  SecureBuffer* buffer = slot.make(kPin);
  buffer->clear();
  EXPECT_TRUE(buffer->empty());
  EXPECT_FALSE(slot.holds(kPin));
  buffer->~SecureBuffer();
}

TEST(SecureBuffer, TakingOverAStringWipesTheString) {
  // Short (inside the string object) and long (in its heap block, which the string keeps).
  for (std::string secret : {std::string(kPin), std::string(200, 'k') + "store-key"}) {
    std::string source = secret;
    const char* block = source.data();
    std::size_t capacity = source.capacity();
    SecureBuffer buffer(std::move(source));
    EXPECT_EQ(buffer.view(), secret);
    EXPECT_TRUE(source.empty());
    ASSERT_EQ(source.data(), block);  // the same memory is still the string's own
    EXPECT_FALSE(holds(reinterpret_cast<const unsigned char*>(block), capacity, secret));
    EXPECT_FALSE(holds(reinterpret_cast<const unsigned char*>(&source), sizeof source, kPin));
  }
}

TEST(SecureBuffer, TakingOverBytesWipesTheVector) {
  std::vector<std::uint8_t> key(32);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xA0 + i);
  const std::vector<std::uint8_t> expected = key;
  const std::uint8_t* block = key.data();
  SecureBuffer buffer(std::move(key));
  ASSERT_EQ(buffer.size(), 32u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.bytes()));
  EXPECT_TRUE(key.empty());
  EXPECT_TRUE(std::all_of(block, block + 32, [](std::uint8_t b) { return b == 0; }));
}

TEST(SecureBuffer, CloneIsAnIndependentCopy) {
  SecureBuffer original = SecureBuffer::copyOf(kPin);
  SecureBuffer copy = original.clone();
  original.clear();
  EXPECT_EQ(copy.view(), kPin);
  EXPECT_TRUE(original.empty());
}

TEST(SecureBuffer, GrowsAndHandsAPlainCopyToAnInterface) {
  SecureBuffer text;
  for (int i = 0; i < 100; ++i) text.append("Password=482916&");  // several reallocations
  EXPECT_EQ(text.size(), 1600u);
  std::size_t seen = text.withStringCopy([](const std::string& copy) { return copy.size(); });
  EXPECT_EQ(seen, 1600u);
  EXPECT_EQ(text.view().substr(0, 16), "Password=482916&");
}

}  // namespace
}  // namespace quelmor
