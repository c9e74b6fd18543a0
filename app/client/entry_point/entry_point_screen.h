#pragma once
// The screen of the initial route. It shows a progress indicator on a white surface while it reads
// the stored enrolment state once, asynchronously, and then shows in its own place (without
// navigating) the login screen for `active`, the landing screen for `inActive`, and the error
// screen when there is no state or the read fails.

#include <QWidget>

#include <functional>
#include <optional>

#include "protocol/model/user.h"

class QStackedLayout;

namespace quelmor {

class CircularProgressIndicator;

class EntryPointScreen : public QWidget {
  Q_OBJECT

 public:
  // Reads the state; may throw. The default asks the registry's DatabaseService for its record.
  using StateReader = std::function<std::optional<AppState>()>;

  explicit EntryPointScreen(StateReader reader = {}, QWidget* parent = nullptr);

  // Whether the read is still pending (the indicator is shown).
  bool isReading() const { return reading_; }
  CircularProgressIndicator* progressIndicator() const { return indicator_; }
  // The screen chosen after the read, or nullptr while reading.
  QWidget* shownScreen() const { return shown_; }

  // The state as the registry's record store holds it.
  static std::optional<AppState> readStoredAppState();

 signals:
  void screenChosen(QWidget* screen);

 private:
  void readState();

  StateReader reader_;
  QStackedLayout* stack_;
  CircularProgressIndicator* indicator_;
  QWidget* shown_ = nullptr;
  bool reading_ = true;
};

}  // namespace quelmor
