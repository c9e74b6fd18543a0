#include "storage/box_frame.h"

#include <stdexcept>

#include "base/little_endian.h"

namespace quelmor::storage {

namespace {

constexpr std::uint8_t kIntegerKey = 0;
constexpr std::uint8_t kTextKey = 1;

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
  base::storeLittleEndian<std::uint32_t>(frame.data(), length);
  writer.writeUint32(BoxCipher::crc32(cipher.keyChecksum(), frame.data(), frame.size()));
  return frame;
}

std::optional<Frame> readFrame(const std::uint8_t* file, std::size_t fileSize, std::uint64_t offset,
                               const BoxCipher& cipher, const AdapterRegistry& adapters,
                               FrameDrop* why) {
  auto drop = [why](FrameDrop reason) -> std::optional<Frame> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (offset > fileSize || fileSize - offset < 4) return drop(FrameDrop::shortTail);
  std::size_t left = fileSize - static_cast<std::size_t>(offset);
  const std::uint8_t* p = file + offset;
  std::uint32_t length = base::loadLittleEndian<std::uint32_t>(p);
  if (length < 8) return drop(FrameDrop::badLength);
  if (length > left) return drop(FrameDrop::pastEnd);
  std::uint32_t checksum = base::loadLittleEndian<std::uint32_t>(p + length - 4);
  if (checksum != BoxCipher::crc32(cipher.keyChecksum(), p, length - 4)) {
    return drop(FrameDrop::checksum);
  }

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
                     const AdapterRegistry& adapters, FrameReporter* reporter) {
  FrameScan scan;
  while (scan.goodBytes < fileSize) {
    FrameDrop why{};
    auto frame = readFrame(file, fileSize, scan.goodBytes, cipher, adapters, &why);
    if (!frame) {
      scan.recovered = true;
      if (reporter) reporter->framesDropped(why, scan.goodBytes, fileSize - scan.goodBytes);
      break;
    }
    scan.goodBytes += frame->length;
    scan.frames.push_back(std::move(*frame));
  }
  return scan;
}

}  // namespace quelmor::storage
