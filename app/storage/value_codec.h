#pragma once
// The store's value encoding: one type-tag byte and its payload, little-endian throughout.
// Tags: 0 absent, 1 integer (as an 8-byte double), 2 double, 3 boolean, 4 text, and 32 + type id
// for the record types whose adapters are registered. The other built-in tags (lists, maps,
// dates, big integers) are reserved; this program writes none of them and refuses to read them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

namespace quelmor::storage {

// The bytes do not hold what the format requires. Texts of the format itself are constants below.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kNotEnoughBytes = "Not enough bytes available.";

enum ValueTag : std::uint8_t {
  kTagAbsent = 0,
  kTagInteger = 1,
  kTagDouble = 2,
  kTagBoolean = 3,
  kTagText = 4,
  kFirstCustomTag = 32,
};
inline constexpr int kMaxTypeId = 223;

// An object of a registered record type (a User, an AppState).
struct CustomObject {
  std::uint8_t typeId;
  std::type_index type;
  std::shared_ptr<void> object;

  template <typename T>
  static CustomObject of(std::uint8_t typeId, std::shared_ptr<T> object) {
    return {typeId, std::type_index(typeid(T)), std::move(object)};
  }
  // The object when it is a T, else nullptr.
  template <typename T>
  T* as() const {
    return type == std::type_index(typeid(T)) ? static_cast<T*>(object.get()) : nullptr;
  }
};

using Value = std::variant<std::monostate, std::int64_t, double, bool, std::string, CustomObject>;

class BinaryReader;
class BinaryWriter;

// Reads and writes the payload of one record type. Two adapters are equal when they are of the
// same class; an adapter's hash is the hash of its type id.
class TypeAdapter {
 public:
  virtual ~TypeAdapter() = default;
  virtual std::uint8_t typeId() const = 0;
  virtual std::type_index type() const = 0;
  virtual std::shared_ptr<void> read(BinaryReader& reader) const = 0;
  virtual void write(BinaryWriter& writer, const void* object) const = 0;

  bool operator==(const TypeAdapter& other) const { return typeid(*this) == typeid(other); }
  std::size_t hash() const { return std::hash<int>{}(typeId()); }
};

// An adapter for objects of type T.
template <typename T>
class TypedAdapter : public TypeAdapter {
 public:
  virtual T readObject(BinaryReader& reader) const = 0;
  virtual void writeObject(BinaryWriter& writer, const T& object) const = 0;

  std::type_index type() const final { return std::type_index(typeid(T)); }
  std::shared_ptr<void> read(BinaryReader& reader) const final {
    return std::make_shared<T>(readObject(reader));
  }
  void write(BinaryWriter& writer, const void* object) const final {
    writeObject(writer, *static_cast<const T*>(object));
  }
};

// The registered adapters, by type id and by type.
class AdapterRegistry {
 public:
  // Registering an equal adapter again changes nothing; another adapter for a type id or type that
  // is taken, or a type id above 223, is an error.
  void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);
  const TypeAdapter* byTypeId(std::uint8_t typeId) const;
  const TypeAdapter* byType(std::type_index type) const;

 private:
  std::map<std::uint8_t, std::shared_ptr<const TypeAdapter>> byId_;
};

class BinaryReader {
 public:
  BinaryReader(const std::uint8_t* data, std::size_t size, const AdapterRegistry& adapters)
      : data_(data), size_(size), adapters_(adapters) {}

  std::size_t remaining() const { return size_ - position_; }
  std::size_t position() const { return position_; }

  std::uint8_t readByte();
  std::uint32_t readUint32();
  double readDouble();
  std::string readBytes(std::size_t count);
  // One value: its tag, then its payload.
  Value readValue();

 private:
  void require(std::size_t count) const;

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  int depth_ = 0;  // values inside values (a record's fields); bounded against hostile input
  const AdapterRegistry& adapters_;
};

class BinaryWriter {
 public:
  BinaryWriter(std::vector<std::uint8_t>& out, const AdapterRegistry& adapters)
      : out_(out), adapters_(adapters) {}

  void writeByte(std::uint8_t value);
  void writeUint32(std::uint32_t value);
  void writeDouble(double value);
  void writeBytes(const void* data, std::size_t size);
  // One value: its tag, then its payload. Objects need a registered adapter.
  void writeValue(const Value& value);

 private:
  std::vector<std::uint8_t>& out_;
  const AdapterRegistry& adapters_;
};

// A frame's plain value: the one value at the start of the bytes (anything after it is not read).
Value decodeValue(const std::uint8_t* data, std::size_t size, const AdapterRegistry& adapters);
std::vector<std::uint8_t> encodeValue(const Value& value, const AdapterRegistry& adapters);

}  // namespace quelmor::storage
