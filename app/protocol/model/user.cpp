#include "protocol/model/user.h"

#include <map>
#include <memory>

#include "base/secure_buffer.h"

namespace quelmor {

namespace {

using storage::FormatError;
using storage::Value;

enum FieldIndex : std::uint8_t {
  kSerialNumber = 0,
  kActivationCode = 1,
  kAppState = 2,
  kBrand = 3,
  kModel = 4,
};
constexpr std::uint8_t kFieldCount = 5;

[[noreturn]] void wrongType(std::uint8_t index) {
  throw FormatError("User field " + std::to_string(index) + " holds a value of the wrong type.");
}

Value textValue(const std::optional<std::string>& text) {
  if (text) return *text;
  return std::monostate{};
}

std::optional<std::string> textField(const std::map<std::uint8_t, Value>& fields,
                                     std::uint8_t index) {
  auto it = fields.find(index);
  if (it == fields.end() || std::holds_alternative<std::monostate>(it->second)) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
  wrongType(index);
}

AppState stateField(const std::map<std::uint8_t, Value>& fields) {
  auto it = fields.find(kAppState);
  if (it == fields.end() || std::holds_alternative<std::monostate>(it->second)) {
    return AppState::inActive;
  }
  if (const auto* object = std::get_if<storage::CustomObject>(&it->second)) {
    if (const auto* state = object->as<AppState>()) return *state;
  }
  wrongType(kAppState);
}

}  // namespace

const char* appStateText(AppState state) {
  return state == AppState::active ? "AppState.active" : "AppState.inActive";
}

User User::seed() { return User{"", "", AppState::inActive, "", ""}; }

void wipeTexts(User& user) noexcept {
  for (std::optional<std::string>* text :
       {&user.serialNumber, &user.activationCode, &user.brand, &user.model}) {
    if (*text) wipeString(**text);
  }
}

AppState AppStateAdapter::readObject(storage::BinaryReader& reader) const {
  return reader.readByte() == 1 ? AppState::inActive : AppState::active;
}

void AppStateAdapter::writeObject(storage::BinaryWriter& writer, const AppState& state) const {
  writer.writeByte(state == AppState::inActive ? 1 : 0);
}

User UserAdapter::readObject(storage::BinaryReader& reader) const {
  std::uint8_t count = reader.readByte();
  std::map<std::uint8_t, Value> fields;
  for (std::uint8_t i = 0; i < count; ++i) {
    std::uint8_t index = reader.readByte();
    fields[index] = reader.readValue();  // a repeated index keeps its last value
  }
  User user;
  user.serialNumber = textField(fields, kSerialNumber);
  user.activationCode = textField(fields, kActivationCode);
  user.appState = stateField(fields);
  user.brand = textField(fields, kBrand);
  user.model = textField(fields, kModel);
  return user;
}

void UserAdapter::writeObject(storage::BinaryWriter& writer, const User& user) const {
  writer.writeByte(kFieldCount);
  writer.writeByte(kSerialNumber);
  writer.writeValue(textValue(user.serialNumber));
  writer.writeByte(kActivationCode);
  writer.writeValue(textValue(user.activationCode));
  writer.writeByte(kAppState);
  writer.writeValue(user.appState ? toStoreValue(*user.appState) : Value(std::monostate{}));
  writer.writeByte(kBrand);
  writer.writeValue(textValue(user.brand));
  writer.writeByte(kModel);
  writer.writeValue(textValue(user.model));
}

Value toStoreValue(const User& user) {
  return storage::CustomObject::of(UserAdapter::kTypeId, std::make_shared<User>(user));
}

Value toStoreValue(AppState state) {
  return storage::CustomObject::of(AppStateAdapter::kTypeId, std::make_shared<AppState>(state));
}

}  // namespace quelmor
