// libFuzzer target for the box file reader and the value decoder.
//
// The first input byte picks what the rest is:
//   0  a whole data file: frames are scanned as at open (length, checksum, key, value)
//   1  a plain value: decoded; a User that decodes must encode and decode back to itself
//   2  a frame body (key and encrypted value): given a valid length and checksum, so the key
//      reader and the decryption are reached
//   3  a plain value put into a real frame (encrypted under the fuzzing key), then scanned
// Errors the format defines (FormatError) are fine; crashes, sanitizer reports and a failed
// round trip are findings.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/model/user.h"
#include "storage/box_frame.h"
#include "storage/box_index.h"

namespace {

using namespace quelmor;

const storage::AdapterRegistry& adapters() {
  static const auto* registry = [] {
    auto* r = new storage::AdapterRegistry();
    r->registerAdapter(std::make_shared<UserAdapter>());
    r->registerAdapter(std::make_shared<AppStateAdapter>());
    return r;
  }();
  return *registry;
}

const storage::BoxCipher& cipher() {
  static const storage::BoxCipher c(std::vector<std::uint8_t>(32, 0x5a));
  return c;
}

void scan(const std::vector<std::uint8_t>& file) {
  auto result = storage::scanFrames(file.data(), file.size(), cipher(), adapters());
  if (result.goodBytes > file.size()) std::abort();
  storage::BoxIndex index;
  for (auto& frame : result.frames) index.apply(std::move(frame));
}

void roundTrip(const std::uint8_t* data, std::size_t size) {
  auto value = storage::decodeValue(data, size, adapters());
  auto* object = std::get_if<storage::CustomObject>(&value);
  const User* user = object ? object->as<User>() : nullptr;
  if (!user) return;
  auto encoded = storage::encodeValue(value, adapters());
  auto again = storage::decodeValue(encoded.data(), encoded.size(), adapters());
  if (*std::get<storage::CustomObject>(again).as<User>() != *user) std::abort();
}

std::vector<std::uint8_t> withChecksum(const std::uint8_t* body, std::size_t size) {
  std::vector<std::uint8_t> frame(4);
  frame.insert(frame.end(), body, body + size);
  auto length = static_cast<std::uint32_t>(frame.size() + 4);
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<std::uint8_t>(length >> (8 * i));
  auto crc = storage::BoxCipher::crc32(cipher().keyChecksum(), frame.data(), frame.size());
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t mode = data[0] % 4;
  ++data;
  --size;
  try {
    switch (mode) {
      case 0:
        scan(std::vector<std::uint8_t>(data, data + size));
        break;
      case 1:
        roundTrip(data, size);
        break;
      case 2:
        scan(withChecksum(data, size));
        break;
      case 3: {
        std::vector<std::uint8_t> body = {0, 0, 0, 0, 0};  // integer key 0
        std::array<std::uint8_t, 16> iv{};
        auto encrypted = cipher().encrypt(std::vector<std::uint8_t>(data, data + size), iv);
        body.insert(body.end(), encrypted.begin(), encrypted.end());
        scan(withChecksum(body.data(), body.size()));
        break;
      }
    }
  } catch (const storage::FormatError&) {
  }
  return 0;
}
