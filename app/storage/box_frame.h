#pragma once
// Frames of a box data file. A frame is: its length L (4 bytes, the whole frame), the key, the
// encrypted value (nothing in a deletion frame) and a CRC-32 over everything before it, continued
// from the key checksum. Keys are an integer (kind 0, 4 bytes) or a text (kind 1, length byte and
// UTF-8 bytes).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "storage/box_cipher.h"
#include "storage/box_reporter.h"
#include "storage/value_codec.h"

namespace quelmor::storage {

// Integer keys sort before text keys.
using BoxKey = std::variant<std::uint32_t, std::string>;

inline constexpr const char* kUnsupportedKeyType =
    "Unsupported key type. Frame might be corrupted.";

struct Frame {
  BoxKey key;
  std::optional<Value> value;  // nothing in a deletion frame
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
};

// The bytes of one frame. A value of nullptr makes a deletion frame. iv is drawn at random unless
// given (tests reproduce known frames with it).
std::vector<std::uint8_t> encodeFrame(
    const BoxKey& key, const Value* value, const BoxCipher& cipher, const AdapterRegistry& adapters,
    const std::array<std::uint8_t, BoxCipher::kIvSize>* iv = nullptr);

// The frame at offset of a file's bytes, or nothing when it is not good: fewer than 4 bytes left,
// a length below 8 or past the end, or a checksum that does not match (then *why, when given,
// says which). A good frame whose key kind, padding or value cannot be read throws FormatError.
[[nodiscard]] std::optional<Frame> readFrame(const std::uint8_t* file, std::size_t fileSize,
                                             std::uint64_t offset, const BoxCipher& cipher,
                                             const AdapterRegistry& adapters,
                                             FrameDrop* why = nullptr);

// All good frames from the start, stopping at the first frame that is not good; the reporter,
// when given, is told why and how many bytes are dropped.
struct FrameScan {
  std::vector<Frame> frames;
  std::uint64_t goodBytes = 0;  // where the good frames end: the length the file is cut back to
  bool recovered = false;       // a frame was not good
};
[[nodiscard]] FrameScan scanFrames(const std::uint8_t* file, std::size_t fileSize,
                                   const BoxCipher& cipher, const AdapterRegistry& adapters,
                                   FrameReporter* reporter = nullptr);

}  // namespace quelmor::storage
