/*
 * Shows a waiting page in a stacked layout and later swaps it for one screen picked by the stored
 * state. The constructor builds the page and queues readState, which calls the reader, has the
 * router build the screen and announces it with screenChosen.
 */
#include "client/entry_point/entry_point_screen.h"

#include <QLoggingCategory>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "protocol/services/database_services.h"
#include "reusables/circular_progress_indicator.h"
#include "reusables/surface.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"

namespace quelmor {

Q_LOGGING_CATEGORY(lcEntry, "quelmor.entry")

EntryPointScreen::EntryPointScreen(StateReader reader, QWidget* parent)
    : QWidget(parent), reader_(reader ? std::move(reader) : StateReader(&readStoredAppState)) {
  setObjectName(QStringLiteral("entryPointScreen"));
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);

  auto* waiting = new QWidget(this);
  waiting->setObjectName(QStringLiteral("entryPointWaiting"));
  paintSurface(waiting);
  auto* centre = new QVBoxLayout(waiting);
  indicator_ = new CircularProgressIndicator(waiting);
  centre->addWidget(indicator_, 0, Qt::AlignCenter);
  stack_->addWidget(waiting);

  // Queued, so the first picture is always the indicator even when the store answers at once.
  QMetaObject::invokeMethod(this, &EntryPointScreen::readState, Qt::QueuedConnection);
}

std::optional<AppState> EntryPointScreen::readStoredAppState() {
  return locator().get<DatabaseService>().getData().appState;
}

void EntryPointScreen::readState() {
  // Stays empty when the reader throws, so a failed read and a missing state both fall through to
  // the error screen.
  std::optional<AppState> state;
  try {
    state = reader_();
  } catch (const std::exception& e) {
    qCWarning(lcEntry) << "the stored state could not be read:" << e.what();
  }

  AppRouter& router = appRouter();
  if (state == AppState::active) {
    shown_ = router.buildScreen(LoginRoute());
  } else if (state == AppState::inActive) {
    shown_ = router.buildScreen(LandingRoute());
  } else {
    shown_ = router.buildScreen(ErrorRoute());
  }
  shown_->setParent(this);
  // Added behind the waiting page, which therefore keeps index 0 for the removal below.
  stack_->addWidget(shown_);
  stack_->setCurrentWidget(shown_);
  reading_ = false;
  // The indicator is done; its page goes with it.
  if (QWidget* waiting = stack_->widget(0); waiting && waiting != shown_) {
    stack_->removeWidget(waiting);
    waiting->deleteLater();
  }
  // The indicator is a child of the page being deleted, so the pointer would dangle.
  indicator_ = nullptr;
  // Comes last, so receivers already find isReading() false and shownScreen() set.
  emit screenChosen(shown_);
}

}  // namespace quelmor
