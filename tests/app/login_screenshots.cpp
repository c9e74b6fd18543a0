// Renders the login screen at 500 x 700 into PNG files (scripts/screenshots.sh): fresh, with the
// empty-PIN message, with the side menu open and "More" expanded, and with the reactivation
// question.

#include <QApplication>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QtTest>

#include <cstdio>

#include "client/login/login_screen.h"
#include "client/login/side_menu.h"
#include "core/assets/asset_loader.h"
#include "reusables/constants.h"
#include "reusables/media_size.h"
#include "reusables/question_dialog.h"
#include "reusables/question_sign.h"
#include "reusables/reusable_form_field.h"

using namespace quelmor;
using namespace quelmor::login;

namespace {

// The screen is re-parented to the returned window, so raw pointers to it stay valid only while
// the caller keeps the unique_ptr. A window that is not exposed in time is reported on stderr and
// still returned.
std::unique_ptr<QWidget> windowWith(QWidget* screen) {
  auto window = std::make_unique<QWidget>();
  window->setFixedSize(kWindowWidth, kWindowHeight);
  setContentAreaWindow(window.get());
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  screen->setParent(window.get());
  layout->addWidget(screen);
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) std::fprintf(stderr, "window not exposed\n");
  return window;
}

// Pending events run first, so layout and repaint work queued by the caller's last change is in
// the picture.
bool save(QWidget* window, const QString& file) {
  QApplication::processEvents();
  const bool ok = window->grab().save(file);
  std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: login_screenshots ASSET_ROOT OUTPUT_DIR\n");
    return 2;
  }
  AssetLoader::instance().setRoot(argv[1]);
  const QString out = QString::fromLocal8Bit(argv[2]);

  // The &= below always calls save, so one failed file does not stop the later pictures; it only
  // turns the exit code into 1.
  bool ok = true;
  auto* screen = new LoginScreen({}, [] {
    return User{"4829173650", "ACT", AppState::active, "Windows 11 Pro", "PC-01"};
  });
  auto window = windowWith(screen);
  QTest::qWait(20);  // the version arrives
  ok &= save(window.get(), out + "/login.png");

  screen->pinField()->setFocus();
  // Typing 5 and deleting it leaves the field empty but edited, which brings up the message that
  // the untouched field in login.png does not show.
  QTest::keyClick(screen->pinField(), Qt::Key_5);
  QTest::keyClick(screen->pinField(), Qt::Key_Backspace);
  ok &= save(window.get(), out + "/login-empty-pin.png");

  screen->openSideMenu();
  SideMenu* menu = screen->sideMenu();
  // The slide position is set directly, so the picture does not depend on how far an animation has
  // run.
  menu->setSlide(1.0);
  menu->setMoreExpanded(true);
  ok &= save(window.get(), out + "/login-side-menu.png");
  menu->closeMenu();
  QApplication::processEvents();

  auto* question = Constants::kConfirmReactivationDialog(screen, [] {}).data();
  // Moves the animation clock to kSlideMs instead of waiting, so the dialog is not caught halfway.
  question->slideAnimation()->setCurrentTime(QuestionDialog::kSlideMs);
  question->sign()->settle();
  ok &= save(window.get(), out + "/login-confirm-reactivation.png");
  question->closeOnce();
  return ok ? 0 : 1;
}
