// Renders the activation screen (empty, invalid code, overlay up) and the PIN setup screen (weak
// PIN, mismatch, Confirm enabled) at 500 x 700 into PNG files (scripts/screenshots.sh).

#include <QApplication>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <thread>

#include "application/locator_setup.h"
#include "client/activation/activate/activate_cubit.h"
#include "client/activation/activate/activate_screen.h"
#include "client/activation/set_pin/set_pin_screen.h"
#include "client/route_screens.h"
#include "platform/device_description.h"
#include "protocol/config/asset_loader.h"
#include "reusables/media_size.h"
#include "reusables/progress_overlay.h"
#include "reusables/reusable_form_field.h"
#include "screenshot_window.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"

using namespace quelmor;
using activate::ActivateScreen;
using setpin::SetPinScreen;
using test::save;

namespace {

// A device reader that takes its time, so the progress overlay stays up for the picture.
class SlowDevice : public platform::DeviceInfoProvider {
 public:
  platform::DeviceDescription read() const override {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return {"PC-01.example.local", "Windows 11 Pro"};
  }
};

// Writes the pictures into the folder `out`; false when one could not be written.
bool render(const QString& out) {
  // The program's pictures, and the test vectors' secrets for the serial number.
  QTemporaryDir root;
  // The copy reads from the loader's present root, so it must run before setRoot below points the
  // loader at the temporary folder.
  std::filesystem::copy(AssetLoader::instance().root() / "assets",
                        root.path().toStdString() + "/assets",
                        std::filesystem::copy_options::recursive);
  // The copied assets may already hold an info.txt; without overwrite_existing the copy would
  // throw on it.
  std::filesystem::copy_file(QUELMOR_TEST_DATA "/vectors/info.txt",
                             root.path().toStdString() + "/assets/info.txt",
                             std::filesystem::copy_options::overwrite_existing);
  AssetLoader::instance().setRoot(root.path().toStdString());
  setUpLocator();
  AppRouter& router = locator().get<AppRouter>();
  registerRouteScreens(router);
  // Set after registerRouteScreens so that this builder, with the slow device, is the one used for
  // ActivateRoute.
  router.setScreenBuilder(ActivateRoute::kName, [](const RouteArgs&) {
    activate::ActivateCubit::Dependencies slow;
    slow.device = std::make_shared<SlowDevice>();
    return new ActivateScreen(slow);
  });

  QWidget window;
  window.setFixedSize(kWindowWidth, kWindowHeight);
  setContentAreaWindow(&window);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* outlet = new QStackedWidget(&window);
  layout->addWidget(outlet);
  router.attach(outlet);
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);

  // Each result is folded in with &=, so one picture that fails to save makes the run fail but the
  // remaining pictures are still taken.
  bool ok = true;
  router.push(ActivateRoute());
  auto* activate = qobject_cast<ActivateScreen*>(router.currentScreen());
  // The serial number arrives from the event loop some time after the screen is built; the wait
  // lets it appear before the first picture.
  QTest::qWaitFor([activate] { return !activate->shownSerial().isEmpty(); }, 5000);
  ok &= save(&window, out + "/activate-empty.png");
  // Nine digits, one short of a full code, bring up the invalid-code message; the 9 typed below
  // completes the ten.
  QTest::keyClicks(activate->codeField(), "012345678");
  ok &= save(&window, out + "/activate-invalid-code.png");
  QTest::keyClick(activate->codeField(), '9');
  // Started on the cubit directly instead of through a button. The device read sleeps for two
  // seconds, and the picture is taken within that time.
  activate->cubit()->activate(activate->codeField()->text());
  ok &= save(&window, out + "/activate-overlay.png");

  // The activation is still running here, so the overlay is taken down by hand before the route
  // changes.
  activate->progressOverlay()->dismiss();
  router.replace(SetPinRoute());
  // Deferred deletes otherwise wait for the event loop; delivering them now removes objects
  // released by the route change before the next screen is used.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* setPin = qobject_cast<SetPinScreen*>(router.currentScreen());
  QTest::keyClicks(setPin->newPinField(), "123456");
  ok &= save(&window, out + "/setpin-weak.png");
  setPin->newPinField()->clear();
  QTest::keyClicks(setPin->newPinField(), "258036");
  // Five of the six digits of 258036 show the mismatch; the final 6 typed below makes both fields
  // equal and enables Confirm.
  QTest::keyClicks(setPin->confirmPinField(), "25803");
  ok &= save(&window, out + "/setpin-mismatch.png");
  QTest::keyClick(setPin->confirmPinField(), '6');
  ok &= save(&window, out + "/setpin-confirm-enabled.png");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  return test::screenshotMain(argc, argv, "enrol_screenshots", render);
}
