#pragma once
// The single persisted enrolment record and its enrolment state, with the record store's
// adapters that write and read them.

#include <optional>
#include <string>

#include "storage/value_codec.h"

namespace quelmor {

// Declaration order is the stored order: active = 0, inActive = 1.
enum class AppState { active = 0, inActive = 1 };

// "AppState.active" / "AppState.inActive".
const char* appStateText(AppState state);

struct User {
  std::optional<std::string> serialNumber;
  std::optional<std::string> activationCode;
  std::optional<AppState> appState;
  std::optional<std::string> brand;
  std::optional<std::string> model;

  // The record a new store starts with: four empty texts and inActive.
  static User seed();

  bool operator==(const User&) const = default;
};

// Overwrites the record's texts (the activation code among them) and empties them: for a copy of
// the record that a request keeps until its outcome, before its memory is given back.
void wipeTexts(User& user) noexcept;

// Store type id 0: one byte, 0 for active and 1 for inActive. Reading: 1 is inActive, every other
// byte is active.
class AppStateAdapter : public storage::TypedAdapter<AppState> {
 public:
  static constexpr std::uint8_t kTypeId = 0;
  std::uint8_t typeId() const override { return kTypeId; }
  AppState readObject(storage::BinaryReader& reader) const override;
  void writeObject(storage::BinaryWriter& writer, const AppState& state) const override;
};

// Store type id 1: the field count 5, then each field index 0 to 4 followed by its value
// (serialNumber, activationCode, appState, brand, model; absent values included).
// Reading keeps the last value of a repeated index, ignores unknown indices, and gives inActive
// when index 2 is missing or absent; a value of the wrong type at a known index is an error.
class UserAdapter : public storage::TypedAdapter<User> {
 public:
  static constexpr std::uint8_t kTypeId = 1;
  std::uint8_t typeId() const override { return kTypeId; }
  User readObject(storage::BinaryReader& reader) const override;
  void writeObject(storage::BinaryWriter& writer, const User& user) const override;
};

// The store values of a record and of a state (tags 33 and 32).
storage::Value toStoreValue(const User& user);
storage::Value toStoreValue(AppState state);

}  // namespace quelmor
