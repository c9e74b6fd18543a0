/*
 * Turns one value into tagged bytes and back. Decoding walks a reader over the input, and the tag
 * picks the payload to read; encoding visits the value and appends to a byte vector. For record
 * types both sides hand over to an adapter from the registry, which gets the same reader or writer
 * and can call back into it for its fields. Adapters must therefore be registered before values of
 * their types are coded.
 */
#include "storage/value_codec.h"

#include <cstring>

#include "base/little_endian.h"

namespace quelmor::storage {

namespace {
// The program's records hold values one level deep; this leaves ample room.
constexpr int kMaxNesting = 32;
}  // namespace

void AdapterRegistry::registerAdapter(std::shared_ptr<const TypeAdapter> adapter) {
  // The tag is 32 plus the type id, so 223 gives 255, the largest value a tag byte holds.
  if (adapter->typeId() > kMaxTypeId) {
    throw std::invalid_argument("Type ids run from 0 to 223, not " +
                                std::to_string(adapter->typeId()) + ".");
  }
  if (auto it = byId_.find(adapter->typeId()); it != byId_.end()) {
    // Equality compares only the adapters' classes, so the instance registered first stays and the
    // new one is dropped.
    if (*it->second == *adapter) return;
    throw std::invalid_argument("Another adapter is registered for type id " +
                                std::to_string(adapter->typeId()) + ".");
  }
  // The writer finds adapters by type, so one type under two ids would leave its tag ambiguous.
  if (byType(adapter->type()) != nullptr) {
    throw std::invalid_argument("Another adapter is registered for this type.");
  }
  byId_.emplace(adapter->typeId(), std::move(adapter));
}

const TypeAdapter* AdapterRegistry::byTypeId(std::uint8_t typeId) const {
  auto it = byId_.find(typeId);
  return it == byId_.end() ? nullptr : it->second.get();
}

// The map is keyed by id, so this is a linear scan; registerAdapter lets at most one entry match.
const TypeAdapter* AdapterRegistry::byType(std::type_index type) const {
  for (const auto& [id, adapter] : byId_) {
    if (adapter->type() == type) return adapter.get();
  }
  return nullptr;
}

void BinaryReader::require(std::size_t count) const {
  // Comparing with what remains, not adding to the position, cannot overflow, and a failed check
  // leaves the position unmoved.
  if (count > remaining()) throw FormatError(kNotEnoughBytes);
}

std::uint8_t BinaryReader::readByte() {
  require(1);
  return data_[position_++];
}

std::uint32_t BinaryReader::readUint32() {
  require(4);
  const std::uint8_t* p = data_ + position_;
  position_ += 4;
  return base::loadLittleEndian<std::uint32_t>(p);
}

double BinaryReader::readDouble() {
  require(8);
  std::uint64_t bits = base::loadLittleEndian<std::uint64_t>(data_ + position_);
  position_ += 8;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string BinaryReader::readBytes(std::size_t count) {
  // Checked before the string is allocated, so a huge length in a short input costs no memory.
  require(count);
  std::string out(reinterpret_cast<const char*>(data_ + position_), count);
  position_ += count;
  return out;
}

Value BinaryReader::readValue() {
  std::uint8_t tag = readByte();
  switch (tag) {
    case kTagAbsent:
      return std::monostate{};
    case kTagInteger: {
      // Integers are kept as doubles in this format.
      double value = readDouble();
      // Written as a negated range so that NaN is refused too; the bounds lie inside the int64
      // range, which keeps the cast defined. A fraction is cut off: 2.7 becomes 2.
      if (!(value >= -9.2e18 && value <= 9.2e18)) throw FormatError("Integer value out of range.");
      return static_cast<std::int64_t>(value);
    }
    case kTagDouble:
      return readDouble();
    case kTagBoolean:
      return readByte() != 0;
    case kTagText:
      return readBytes(readUint32());
    default:
      break;
  }
  // Tags 5 to 31 end here. Above them, tag 40 means type id 8.
  if (tag < kFirstCustomTag) {
    throw FormatError("Unsupported value tag " + std::to_string(tag) + ".");
  }
  auto typeId = static_cast<std::uint8_t>(tag - kFirstCustomTag);
  const TypeAdapter* adapter = adapters_.byTypeId(typeId);
  if (adapter == nullptr) {
    throw FormatError("Unknown type id " + std::to_string(typeId) +
                      ": no adapter is registered for it.");
  }
  // Counts the objects still open in this reader: with 32 open, a further one inside them is
  // refused before its adapter runs.
  if (depth_ >= kMaxNesting) throw FormatError("Values are nested too deeply.");
  ++depth_;
  // The destructor lowers the depth even when the adapter throws, so sibling objects do not add
  // up.
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  return CustomObject{typeId, adapter->type(), adapter->read(*this)};
}

void BinaryWriter::writeByte(std::uint8_t value) { out_.push_back(value); }

void BinaryWriter::writeUint32(std::uint32_t value) {
  std::uint8_t bytes[4];
  base::storeLittleEndian(bytes, value);
  writeBytes(bytes, sizeof bytes);
}

void BinaryWriter::writeDouble(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  std::uint8_t bytes[8];
  base::storeLittleEndian(bytes, bits);
  writeBytes(bytes, sizeof bytes);
}

// The data must not lie inside the output vector itself, which may reallocate as it grows.
void BinaryWriter::writeBytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out_.insert(out_.end(), bytes, bytes + size);
}

void BinaryWriter::writeValue(const Value& value) {
  struct Visitor {
    BinaryWriter& w;
    void operator()(std::monostate) const { w.writeByte(kTagAbsent); }
    void operator()(std::int64_t v) const {
      w.writeByte(kTagInteger);
      w.writeDouble(static_cast<double>(v));
    }
    void operator()(double v) const {
      w.writeByte(kTagDouble);
      w.writeDouble(v);
    }
    void operator()(bool v) const {
      w.writeByte(kTagBoolean);
      w.writeByte(v ? 1 : 0);
    }
    // "hi" becomes seven bytes: tag 4, length 2 in four bytes, then the two characters. The length
    // is checked before the tag is written.
    void operator()(const std::string& v) const {
      if (v.size() > 0xFFFFFFFFu) throw std::length_error("text too long for the store");
      w.writeByte(kTagText);
      w.writeUint32(static_cast<std::uint32_t>(v.size()));
      w.writeBytes(v.data(), v.size());
    }
    void operator()(const CustomObject& v) const {
      // The tag comes from the adapter found by type; the object's own typeId is not consulted.
      const TypeAdapter* adapter = w.adapters_.byType(v.type);
      if (adapter == nullptr) {
        throw std::invalid_argument("No adapter is registered for the type of this value.");
      }
      w.writeByte(static_cast<std::uint8_t>(kFirstCustomTag + adapter->typeId()));
      adapter->write(w, v.object.get());
    }
  };
  std::visit(Visitor{*this}, value);
}

Value decodeValue(const std::uint8_t* data, std::size_t size, const AdapterRegistry& adapters) {
  BinaryReader reader(data, size, adapters);
  return reader.readValue();
}

std::vector<std::uint8_t> encodeValue(const Value& value, const AdapterRegistry& adapters) {
  // The output is local, so a throw midway hands the caller no partial bytes.
  std::vector<std::uint8_t> out;
  BinaryWriter writer(out, adapters);
  writer.writeValue(value);
  return out;
}

}  // namespace quelmor::storage
