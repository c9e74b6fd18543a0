#include "client/login/login_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "base/overloaded.h"
#include "client/login/login_icons.h"
#include "client/login/side_menu.h"
#include "reusables/brand.h"
#include "reusables/constants.h"
#include "reusables/error_dialog.h"
#include "reusables/first_focus.h"
#include "reusables/form_rows.h"
#include "reusables/media_size.h"
#include "reusables/reusable_button.h"
#include "reusables/reusable_form_field.h"
#include "reusables/surface.h"
#include "reusables/text_label.h"
#include "reusables/title_bar.h"
#include "shell/routes/app_router.h"

Q_LOGGING_CATEGORY(lcLoginScreen, "quelmor.login.screen")

namespace quelmor::login {

const char* const LoginScreen::kEmptyPinMessage = "Pin can not be empty";

namespace {

// The menu button answers Enter and Return like Space, as the other controls do.
class MenuButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      click();
      event->accept();
      return;
    }
    QToolButton::keyPressEvent(event);
  }
};

}  // namespace

QString LoginScreen::footerText(const QString& appVersion) {
  return QStringLiteral("Norvane PC Token version ") + appVersion;
}

LoginScreen::LoginScreen(LoginCubit::Dependencies dependencies, QWidget* parent)
    : QWidget(parent), cubit_(new LoginCubit(std::move(dependencies), this)) {
  setObjectName(QStringLiteral("loginScreen"));
  paintSurface(this);

  try {
    record_ = cubit_->readRecord();
  } catch (const std::exception& e) {
    // The entry screen shows the error screen when the store cannot be read, so this is only
    // reached when the store went away later; the bank then refuses the empty fields.
    qCWarning(lcLoginScreen) << "the token record could not be read:" << e.what();
  }
  connect(cubit_, &LoginCubit::stateChanged, this, &LoginScreen::handleState);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Title bar: the menu button stands where a back control would.
  menuButton_ = new MenuButton(this);
  menuButton_->setObjectName(QStringLiteral("menuButton"));
  menuButton_->setIcon(menuIcon(brandColor()));
  menuButton_->setIconSize(QSize(24, 24));
  menuButton_->setFixedSize(48, 48);
  menuButton_->setAutoRaise(true);
  // Flat like the rest of the title bar; the keyboard focus shows as a light round tint.
  menuButton_->setStyleSheet(
      QStringLiteral("QToolButton { border: none; border-radius: 24px; background: transparent; }"
                     " QToolButton:focus, QToolButton:hover { background: %1; }"
                     " QToolButton:pressed { background: %2; }")
          .arg(styleColor(brandFocusTint()), styleColor(brandPressedTint())));
  menuButton_->setFocusPolicy(Qt::StrongFocus);
  menuButton_->setCursor(Qt::PointingHandCursor);
  menuButton_->setAccessibleName(QStringLiteral("Open menu"));
  menuButton_->setAccessibleDescription(
      QStringLiteral("Portal links and reactivation of this device"));
  menuButton_->setToolTip(QStringLiteral("Menu"));
  connect(menuButton_, &QToolButton::clicked, this, &LoginScreen::openSideMenu);
  titleBar_ = new TitleBar(QStringLiteral("Log In"), kDeviceHeight(this, 50), menuButton_, 4,
                           px(kDeviceWidth(this, 10)), this);
  titleBar_->setObjectName(QStringLiteral("loginTitleBar"));
  column->addWidget(titleBar_);

  // The form, inset by a tenth of the width on both sides.
  const int side = px(kDeviceWidth(this, 10));
  auto* form = new QVBoxLayout();
  form->setContentsMargins(side, 0, side, 0);
  form->setSpacing(0);
  form->addSpacing(px(kDeviceHeight(this, 14)));

  TextFieldConfig serialConfig;
  serialConfig.label = QStringLiteral("Enter your Serial Number");
  serialConfig.enabled = false;
  serialConfig.keyboardType = KeyboardType::name;
  serialField_ = new ReusableTextFormField(serialConfig, this);
  serialField_->setObjectName(QStringLiteral("serialField"));
  // Read by a screen reader as its name and its value, the number.
  serialField_->setAccessibleName(QStringLiteral("Serial Number"));
  serialField_->setAccessibleDescription(QStringLiteral("The serial number of this PC"));
  serialField_->setText(QString::fromStdString(record_.serialNumber.value_or("")));
  const int labelGap = px(kDeviceHeight(this, 100));
  addFieldRow(form, QStringLiteral("Serial Number:"), themeOnSurface(), serialField_, labelGap);

  form->addSpacing(px(kDeviceHeight(this, 25)));
  TextFieldConfig pinConfig;
  pinConfig.label = QStringLiteral("Enter your PIN");
  pinConfig.keyboardType = KeyboardType::phone;
  pinConfig.digitsOnly = true;
  pinConfig.obscure = true;
  pinConfig.onChange = [this](const QString& text) { onPinChanged(text); };
  pinConfig.onComplete = [this] {
    if (loginButton_->hasAction()) submit();
  };
  pinField_ = new ReusableTextFormField(pinConfig, this);
  pinField_->setObjectName(QStringLiteral("pinField"));
  pinField_->setAccessibleName(QStringLiteral("PIN"));
  pinField_->setAccessibleDescription(QStringLiteral("Enter your PIN, digits only"));
  pinDivider_ = addFieldRow(form, QStringLiteral("PIN :"), themeOnSurface(), pinField_, labelGap);
  pinDivider_->setObjectName(QStringLiteral("pinDivider"));
  pinError_ = textLabel(QString::fromUtf8(kEmptyPinMessage),
                        sizedFont(kDeviceHeight(this, 58), 400), errorRed(), this);
  pinError_->setObjectName(QStringLiteral("pinError"));
  pinError_->setContentsMargins(0, 4, 0, 0);
  // Keeps its place while hidden, so the button does not jump when the message comes and goes.
  QSizePolicy keepPlace = pinError_->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  pinError_->setSizePolicy(keepPlace);
  form->addWidget(pinError_);

  form->addSpacing(px(kDeviceHeight(this, 14)));
  loginButton_ = new ReusableButton(QStringLiteral("Log In"), nullptr, brandColor(),
                                    ReusableButton::formWidth(this, side), this);
  loginButton_->setObjectName(QStringLiteral("loginButton"));
  loginButton_->setAccessibleName(QStringLiteral("Log In"));
  form->addWidget(loginButton_, 0, Qt::AlignHCenter);
  column->addLayout(form);
  column->addStretch(1);

  footer_ = textLabel(footerText(QString()), sizedFont(kDeviceHeight(this, 60), 400),
                      themeOnSurfaceVariant(), this);
  footer_->setObjectName(QStringLiteral("loginFooter"));
  footer_->setTextFormat(Qt::PlainText);
  footer_->setAccessibleDescription(QStringLiteral("The version of this program"));
  footer_->setAlignment(Qt::AlignCenter);
  footer_->setContentsMargins(0, 0, 0, px(kDeviceHeight(this, 40)));
  column->addWidget(footer_);

  setTabOrder(menuButton_, pinField_);
  setTabOrder(pinField_, loginButton_);
  focusOnFirstShow(this, pinField_);

  emptyPin_ = true;
  firstLoad_ = true;
  refresh();
  // Not waited for: the footer gets the version when it has been read.
  QMetaObject::invokeMethod(this, &LoginScreen::getFullAppVersion, Qt::QueuedConnection);
}

LoginScreen::~LoginScreen() {
  // The menu lives on the window, which outlives this screen (the overlay goes with overlay_).
  if (menu_) menu_->deleteLater();
}

QLabel* LoginScreen::titleLabel() const { return titleBar_->titleLabel(); }

void LoginScreen::getFullAppVersion() {
  try {
    appVersion_ = QString::fromStdString(cubit_->getFullAppVersion());
  } catch (const std::exception& e) {
    qCWarning(lcLoginScreen) << "the version could not be read:" << e.what();
    return;
  }
  footer_->setText(footerText(appVersion_));
}

void LoginScreen::openSideMenu() {
  if (menu_ && !menu_->isClosing()) return;
  menu_ = new SideMenu(this);
  connect(menu_, &SideMenu::sspChosen, this, [this] { cubit_->launchPages(RedirctUri::ssp); });
  connect(menu_, &SideMenu::ibChosen, this, [this] { cubit_->launchPages(RedirctUri::ib); });
  connect(menu_, &SideMenu::reactivateChosen, this, [this] {
    QPointer<LoginCubit> cubit = cubit_;
    const User record = record_;
    Constants::kConfirmReactivationDialog(this, [cubit, record] {
      if (cubit) cubit->reactivate(record);
    });
  });
}

void LoginScreen::onPinChanged(const QString& text) {
  firstLoad_ = false;
  cubit_->validatePin(text);
  refresh();  // the button follows the field even when the state did not change
}

void LoginScreen::submit() { cubit_->login(pinField_->text(), record_); }

void LoginScreen::emptyPinField() {
  // Not a change by the user (the field reports only edits): no PIN check, firstLoad unchanged.
  pinField_->clear();
  emptyPin_ = true;
}

void LoginScreen::handleState(const LoginState& state) {
  // 1. Only InvalidPin marks the PIN as empty.
  emptyPin_ = std::holds_alternative<InvalidPin>(state);
  // 2. Busy exactly while a request runs.
  overlay_.follow(std::holds_alternative<LogInProgress>(state) ||
                  std::holds_alternative<ReactivateInProgeress>(state));
  // 3. What the state itself asks for.
  std::visit(Overloaded{
                 [this](const LogInSucced& s) {
                   emptyPinField();
                   refresh();
                   appRouter().replace(HomeRoute(s.body));
                 },
                 [this](const LogInFailed& s) {
                   emptyPinField();
                   showRequestFailedDialog(this, s.message);
                 },
                 [this](const ReactivateSucced&) {
                   emptyPinField();
                   refresh();
                   appRouter().replace(LandingRoute());
                 },
                 [this](const ReactivateFailed& s) {
                   emptyPinField();
                   showRequestFailedDialog(this, s.message);
                 },
                 [this](const Error&) {
                   emptyPinField();
                   showNetworkErrorDialog(this);
                 },
                 [](const auto&) {},
             },
             state);
  refresh();
}

void LoginScreen::refresh() {
  const bool showEmptyPin = emptyPin_ && !firstLoad_;
  pinError_->setVisible(showEmptyPin);
  setDividerColor(pinDivider_, showEmptyPin ? errorRed() : brandColor());
  if (pinField_->text().isEmpty()) {
    loginButton_->setAction(nullptr);
  } else if (!loginButton_->hasAction()) {
    loginButton_->setAction([this] { submit(); });
  }
}

}  // namespace quelmor::login
