// Renders the login screen at 500 x 700 into PNG files (scripts/screenshots.sh): fresh, with the
// empty-PIN message, with the side menu open and "More" expanded, and with the reactivation
// question.

#include <QApplication>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QtTest>

#include "client/login/login_screen.h"
#include "client/login/side_menu.h"
#include "reusables/constants.h"
#include "reusables/media_size.h"
#include "reusables/question_dialog.h"
#include "reusables/question_sign.h"
#include "reusables/reusable_form_field.h"
#include "screenshot_window.h"

using namespace quelmor;
using namespace quelmor::login;

namespace {

using test::save;
using test::windowWith;

// Writes the pictures into the folder `out`; false when one could not be written.
bool render(const QString& out) {
  bool ok = true;
  LoginCubit::Dependencies deps;
  deps.readRecord = [] {
    return User{"4829173650", "ACT", AppState::active, "Windows 11 Pro", "PC-01"};
  };
  auto* screen = new LoginScreen(deps);
  auto window = windowWith(screen);
  QTest::qWait(20);  // the version arrives
  ok &= save(window.get(), out + "/login.png");

  screen->pinField()->setFocus();
  QTest::keyClick(screen->pinField(), Qt::Key_5);
  QTest::keyClick(screen->pinField(), Qt::Key_Backspace);
  ok &= save(window.get(), out + "/login-empty-pin.png");

  screen->openSideMenu();
  SideMenu* menu = screen->sideMenu();
  menu->setSlide(1.0);
  menu->setMoreExpanded(true);
  ok &= save(window.get(), out + "/login-side-menu.png");
  menu->closeMenu();
  QApplication::processEvents();

  auto* question = Constants::kConfirmReactivationDialog(screen, [] {}).data();
  question->slideAnimation()->setCurrentTime(QuestionDialog::kSlideMs);
  question->sign()->settle();
  ok &= save(window.get(), out + "/login-confirm-reactivation.png");
  question->closeOnce();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  return test::screenshotMain(argc, argv, "login_screenshots", render);
}
