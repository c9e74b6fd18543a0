#include "storage/box_frame.h"

#include <stdexcept>

namespace quelmor::storage {

namespace {

constexpr std::uint8_t kIntegerKey = 0;
constexpr std::uint8_t kTextKey = 1;

std::uint32_t readUint32At(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void storeUint32At(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void writeKey(BinaryWriter& writer, const BoxKey& key) {
  if (const auto* integer = std::get_if<std::uint32_t>(&key)) {
    writer.writeByte(kIntegerKey);
    writer.writeUint32(*integer);
    return;
  }
  const auto& text = std::get<std::string>(key);
  if (text.size() > 255) throw std::invalid_argument("A text key has at most 255 bytes.");
  writer.writeByte(kTextKey);
  writer.writeByte(static_cast<std::uint8_t>(text.size()));
  writer.writeBytes(text.data(), text.size());
}

BoxKey readKey(BinaryReader& reader) {
  switch (reader.readByte()) {
    case kIntegerKey:
      return reader.readUint32();
    case kTextKey:
      return reader.readBytes(reader.readByte());
    default:
      throw FormatError(kUnsupportedKeyType);
  }
}

}  // namespace

std::vector<std::uint8_t> encodeFrame(const BoxKey& key, const Value* value,
                                      const BoxCipher& cipher, const AdapterRegistry& adapters,
                                      const std::array<std::uint8_t, BoxCipher::kIvSize>* iv) {
  std::vector<std::uint8_t> frame;
  frame.reserve(4096);
  BinaryWriter writer(frame, adapters);
  writer.writeUint32(0);  // the length, stored once known
  writeKey(writer, key);
  if (value != nullptr) {
    auto plain = encodeValue(*value, adapters);
    auto encrypted = iv ? cipher.encrypt(plain, *iv) : cipher.encrypt(plain);
    writer.writeBytes(encrypted.data(), encrypted.size());
  }
  auto length = static_cast<std::uint32_t>(frame.size() + 4);
  storeUint32At(frame.data(), length);
  writer.writeUint32(BoxCipher::crc32(cipher.keyChecksum(), frame.data(), frame.size()));
  return frame;
}

std::optional<Frame> readFrame(const std::uint8_t* file, std::size_t fileSize, std::uint64_t offset,
                               const BoxCipher& cipher, const AdapterRegistry& adapters) {
  if (offset > fileSize || fileSize - offset < 4) return std::nullopt;
  std::size_t left = fileSize - static_cast<std::size_t>(offset);
  const std::uint8_t* p = file + offset;
  std::uint32_t length = readUint32At(p);
  if (length < 8 || length > left) return std::nullopt;
  std::uint32_t checksum = readUint32At(p + length - 4);
  if (checksum != BoxCipher::crc32(cipher.keyChecksum(), p, length - 4)) return std::nullopt;

  BinaryReader reader(p + 4, length - 8, adapters);
  Frame frame;
  frame.key = readKey(reader);
  frame.offset = offset;
  frame.length = length;
  if (reader.remaining() > 0) {
    auto plain = cipher.decrypt(p + 4 + reader.position(), reader.remaining());
    frame.value = decodeValue(plain.data(), plain.size(), adapters);
  }
  return frame;
}

FrameScan scanFrames(const std::uint8_t* file, std::size_t fileSize, const BoxCipher& cipher,
                     const AdapterRegistry& adapters) {
  FrameScan scan;
  while (scan.goodBytes < fileSize) {
    auto frame = readFrame(file, fileSize, scan.goodBytes, cipher, adapters);
    if (!frame) {
      scan.recovered = true;
      break;
    }
    scan.goodBytes += frame->length;
    scan.frames.push_back(std::move(*frame));
  }
  return scan;
}

}  // namespace quelmor::storage
