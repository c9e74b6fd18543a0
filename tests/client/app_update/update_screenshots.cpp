// Renders the update screen at 500 x 700 into PNG files, for looking at it
// (scripts/screenshots.sh): forced and optional mode, while downloading, and after a failed
// download with its snack bar.

#include <QApplication>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QtTest>

#include "client/app_update/app_update_screen.h"
#include "reusables/media_size.h"
#include "screenshot_window.h"

using namespace quelmor;
using update::AppUpdateScreen;

namespace {

using test::save;
using test::windowWith;

// A screen that has faded in completely.
AppUpdateScreen* settledScreen(bool forced) {
  auto* screen = new AppUpdateScreen(forced);
  screen->fadeAnimation()->setCurrentTime(AppUpdateScreen::kFadeMs);
  return screen;
}

// Writes the pictures into the folder `out`; false when one could not be written.
bool render(const QString& out) {
  bool ok = true;
  {
    auto window = windowWith(settledScreen(true));
    ok &= save(window.get(), out + "/update-forced.png");
  }
  {
    auto* screen = settledScreen(false);
    auto window = windowWith(screen);
    ok &= save(window.get(), out + "/update-optional.png");
    // The states the flow emits while a download runs, and after one failed.
    emit screen->cubit()->stateChanged(update::InstallerDownloading{0.4});
    ok &= save(window.get(), out + "/update-downloading.png");
    emit screen->cubit()->stateChanged(update::InstallerDownloadFailed{});
    ok &= save(window.get(), out + "/update-download-failed.png");
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  return test::screenshotMain(argc, argv, "update_screenshots", render);
}
