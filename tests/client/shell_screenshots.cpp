// Renders the landing screen, the error screen and the error dialog at 500 x 700 into PNG files,
// for looking at them (scripts/screenshots.sh).

#include <QApplication>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include "client/error/error_screen.h"
#include "client/landing/landing_screen.h"
#include "client/route_screens.h"
#include "reusables/brand.h"
#include "reusables/constants.h"
#include "reusables/error_dialog.h"
#include "reusables/error_sign.h"
#include "reusables/media_size.h"
#include "reusables/progress_overlay.h"
#include "reusables/reusable_button.h"
#include "reusables/reusable_form_field.h"
#include "router_window.h"
#include "screenshot_window.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"

using namespace quelmor;

namespace {

using test::save;
using test::windowWith;

// Writes the pictures into the folder `out`; false when one could not be written.
bool render(const QString& out) {
  // Done once, before the first screen is built, and it serves all the blocks below.
  test::registerRoutedAppRouter();

  bool ok = true;
  {
    auto window = windowWith(new LandingScreen());
    // `&=` does not stop at a failure: the remaining pictures are still written, and one failed
    // save makes the final result false.
    ok &= save(window.get(), out + "/landing.png");

    auto* dialog =
        Constants::kErrorDialogue(window.get(), "Please check your connectivity ", "Network Error")
            .data();
    // Jumps to the end of the slide instead of waiting for it, so the picture does not depend on
    // timing; the sign is brought to its end state the same way.
    dialog->slideAnimation()->setCurrentTime(ErrorDialog::kSlideMs);
    dialog->sign()->settle();
    ok &= save(window.get(), out + "/error-dialog.png");
    // Closed before the overlay is opened, because both are shown over the same window.
    dialog->closeOnce();

    auto* overlay = ProgressOverlay::showOver(window.get());
    ok &= save(window.get(), out + "/progress-overlay.png");
    overlay->dismiss();
  }
  {
    auto* screen = new ErrorScreen();
    auto window = windowWith(screen);
    // The screen starts at opacity 0, so without this jump to the end the picture could come out
    // blank or half faded.
    screen->fadeAnimation()->setCurrentTime(ErrorScreen::kFadeMs);
    ok &= save(window.get(), out + "/error-screen.png");
  }
  {
    // The shared controls on a tinted page: empty, filled, masked and disabled fields; enabled,
    // disabled and white buttons.
    auto* page = new QWidget();
    // A child widget does not paint its palette's window colour unless this is set.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0xEF, 0xE3, 0xEE));
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(18);
    column->addWidget(new ReusableTextFormField(
        TextFieldConfig{"Activation Code", {}, KeyboardType::phone, true, false, {}, {}}));
    // Differs from the field above in its label and in the fifth value, true here, which masks the
    // text.
    auto* filled = new ReusableTextFormField(
        TextFieldConfig{"Enter your PIN", {}, KeyboardType::phone, true, true, {}, {}});
    filled->setText("123456");
    column->addWidget(filled);
    auto* serial = new ReusableTextFormField(
        TextFieldConfig{"Enter your Serial Number", false, {}, false, false, {}, {}});
    serial->setText("4829173650");
    column->addWidget(serial);
    // Without the alignment the layout would be free to stretch the button across the column.
    column->addWidget(new ReusableButton(
                          "Next", [] {}, brandColor()),
                      0, Qt::AlignHCenter);
    // An empty callback disables the button; the other two pass a lambda that does nothing but
    // still counts as a callback.
    column->addWidget(new ReusableButton("Confirm", {}, brandColor()), 0, Qt::AlignHCenter);
    column->addWidget(new ReusableButton(
                          "Reactivate", [] {}, Qt::white, 200),
                      0, Qt::AlignHCenter);
    // Takes up the height left over, so the controls stay together at the top.
    column->addStretch(1);
    auto window = windowWith(page);
    ok &= save(window.get(), out + "/controls.png");
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  return test::screenshotMain(argc, argv, "shell_screenshots", render);
}
