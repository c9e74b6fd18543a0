// Renders the home screen at 500 x 700 into PNG files for looking at them
// (scripts/screenshots.sh): idle, with an OTP and a running countdown, the failure dialog, and
// the optional-update dialog.

#include <QApplication>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtTest>

#include <cstdio>

#include "client/home/home_cubit.h"
#include "client/home/home_screen.h"
#include "reusables/constants.h"
#include "reusables/error_dialog.h"
#include "reusables/error_sign.h"
#include "reusables/info_sign.h"
#include "reusables/media_size.h"
#include "reusables/optional_update_dialog.h"
#include "screenshot_window.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"
#include "shell/services/copy_service.h"

using namespace quelmor;
using namespace quelmor::home;

namespace {

// A ticker that never ticks by itself: the picture shows the countdown where the program
// shows it after a few seconds.
class StillTicker : public Ticker {
 public:
  // The period is ignored; time moves when render() calls tick().
  void start(std::chrono::milliseconds) override { active_ = true; }
  void stop() override { active_ = false; }
  bool isActive() const override { return active_; }
  void tick() { emit ticked(); }

 private:
  bool active_ = false;
};

using test::save;
using test::windowWith;

// Writes the pictures into the folder `out`; false when one could not be written.
bool render(const QString& out) {
  // Both services are registered before the first screen is built, as the screens look them up in
  // the registry. The factories run on first use.
  locator().registerLazySingleton<AppRouter>([] { return std::make_unique<AppRouter>(); });
  locator().registerLazySingleton<CopyService>([] { return std::make_unique<CopyService>(); });

  bool ok = true;
  {
    // Filled in when the cubit asks for its ticker. The factory captures it by reference, so it is
    // declared before the window and outlives it.
    StillTicker* ticker = nullptr;
    HomeCubit::Dependencies deps;
    deps.countdownTicker = [&] {
      auto made = std::make_unique<StillTicker>();
      ticker = made.get();
      return made;
    };
    auto* screen =
        new HomeScreen(QStringLiteral(R"({"authCode":"A","updateAvailable":"NO"})"), deps);
    auto window = windowWith(screen);
    QTest::qWait(20);
    // With &= a picture that fails does not stop the later ones, yet the result stays false.
    ok &= save(window.get(), out + "/home-idle.png");

    emit screen->homeCubit()->stateChanged(GeneratedOtp{QStringLiteral("4K7Q1B9Z"), 1, 30});
    // Seven ticks from 01:30 put 01:23 in the picture.
    for (int i = 0; i < 7; ++i) ticker->tick();
    ok &= save(window.get(), out + "/home-otp.png");
    // A validity of 90 seconds ends at tick 91, so after 7 + 91 = 98 ticks the password is hidden
    // again before the failure is shown.
    for (int i = 0; i < 91; ++i) ticker->tick();

    emit screen->homeCubit()->stateChanged(GeneratingOtp{});
    emit screen->homeCubit()->stateChanged(GenerateOtpFailed{
        QStringLiteral("200"), QStringLiteral("Server Not reachable please try again later")});
    QTest::qWait(20);
    for (ErrorDialog* dialog : window->findChildren<ErrorDialog*>()) {
      // Moves the slide to its end and settles the sign, so the picture does not depend on how far
      // the animation got.
      dialog->slideAnimation()->setCurrentTime(ErrorDialog::kSlideMs);
      dialog->sign()->settle();
    }
    ok &= save(window.get(), out + "/home-failure-dialog.png");
  }
  {
    auto* screen = new HomeScreen(QStringLiteral(
        R"({"authCode":"A","updateAvailable":"YES","UpdateMessage":"Version 1.2 is ready: faster sign-in and fixes for Windows 11."})"));
    auto window = windowWith(screen);
    // The dialog opens some time after the screen. The result is not used, since the branch below
    // handles a dialog that did not appear.
    QTest::qWaitFor([screen] { return !screen->updateDialog().isNull(); }, 2000);
    if (OptionalUpdateDialog* dialog = screen->updateDialog()) {
      // Half of the animation time, to show the card while it is still growing.
      dialog->scaleAnimation()->setCurrentTime(OptionalUpdateDialog::kScaleMs / 2);
      ok &= save(window.get(), out + "/home-update-dialog-opening.png");
      dialog->scaleAnimation()->setCurrentTime(OptionalUpdateDialog::kScaleMs);
      // Lets the event loop finish what the end of the animation sets off before the sign is
      // settled and the picture taken.
      QTest::qWait(20);
      dialog->sign()->settle();
      ok &= save(window.get(), out + "/home-update-dialog.png");
    } else {
      // Says why the pictures are missing and makes the whole run count as failed.
      std::fprintf(stderr, "the update dialog did not open\n");
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  return test::screenshotMain(argc, argv, "home_screenshots", render);
}
