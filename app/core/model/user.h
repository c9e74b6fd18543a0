#pragma once
// The single persisted enrolment record and its enrolment state.

#include <optional>
#include <string>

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

}  // namespace quelmor
