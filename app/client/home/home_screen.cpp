#include "client/home/home_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "base/overloaded.h"
#include "client/app_update/app_update_cubit.h"
#include "client/app_update/app_update_screen.h"
#include "client/home/home_cubit.h"
#include "reusables/brand.h"
#include "reusables/constants.h"
#include "reusables/error_dialog.h"
#include "reusables/first_focus.h"
#include "reusables/media_size.h"
#include "reusables/optional_update_dialog.h"
#include "reusables/reusable_button.h"
#include "reusables/secret_label.h"
#include "reusables/selectable_label.h"
#include "reusables/surface.h"
#include "reusables/text_label.h"
#include "reusables/title_bar.h"
#include "shell/locator/locator.h"
#include "shell/platform/app_lifecycle.h"
#include "shell/routes/app_router.h"
#include "shell/services/copy_service.h"
#include "transport/service_exchange.h"

Q_LOGGING_CATEGORY(lcHome, "quelmor.home")

namespace quelmor::home {

namespace {

// A stopwatch: a ring with a crown on top and a hand pointing up-right.
class TimerIcon : public QWidget {
 public:
  TimerIcon(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Time left"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = width();
    QPen pen(themeOnSurface(), s * 0.09, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QPointF centre(s / 2, s * 0.56);
    const double radius = s * 0.36;
    painter.drawEllipse(centre, radius, radius);
    painter.drawLine(QPointF(s * 0.38, s * 0.08), QPointF(s * 0.62, s * 0.08));
    painter.drawLine(QPointF(s * 0.5, s * 0.08), QPointF(s * 0.5, s * 0.2));
    painter.drawLine(centre, QPointF(centre.x(), centre.y() - radius * 0.6));
    painter.drawLine(QPointF(s * 0.82, s * 0.2), QPointF(s * 0.88, s * 0.26));
  }
};

QFrame* greyBox(QWidget* parent, double radius) {
  auto* box = new QFrame(parent);
  box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: %3px; }")
                         .arg(QStringLiteral("greyBox"), boxGrey().name())
                         .arg(radius));
  box->setObjectName(QStringLiteral("greyBox"));
  return box;
}

// The password and the countdown: selectable text in the Tab chain, read by a screen reader as
// its value; the description says what the value is.
QLabel* selectableText(QLabel* label, double pixelSize, const QString& purpose) {
  label->setAlignment(Qt::AlignCenter);
  label->setFont(sizedFont(pixelSize, 500));
  setTextColor(label, themeOnSurface());
  label->setAccessibleDescription(purpose);
  return label;
}

}  // namespace

HomeScreen::HomeScreen(QString loginBody, HomeCubit::Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      loginBody_(std::move(loginBody)),
      displayedOtp_(hiddenOtp()),
      tickerFactory_(dependencies.countdownTicker
                         ? dependencies.countdownTicker
                         : TickerFactory([] { return std::make_unique<TimerTicker>(); })) {
  homeCubit_ = new HomeCubit(std::move(dependencies), this);
  appUpdateCubit_ = new update::AppUpdateCubit(this);
  setObjectName(QStringLiteral("homeScreen"));
  setAccessibleName(QStringLiteral("One time password"));
  paintSurface(this);
  const double W = kDeviceWidth(this, 1);
  const double H = kDeviceHeight(this, 1);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Title bar without a back control.
  column->addWidget(new TitleBar(QStringLiteral("OTP"), 18, {}, W / 25, this));

  column->addSpacing(px(H / 25));
  QLabel* heading = textLabel(QStringLiteral("One time password"), sizedFont(H / 40, 600),
                              themeOnSurface(), this);
  heading->setObjectName(QStringLiteral("homeHeading"));
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);

  column->addSpacing(px(H / 60));
  QLabel* instruction = paragraphLabel(QString::fromLatin1(kInstruction), sizedFont(H / 60),
                                       secondaryTextGrey(), this);
  instruction->setObjectName(QStringLiteral("homeInstruction"));
  auto* instructionRow = new QHBoxLayout();
  instructionRow->setContentsMargins(px(W / 15), 0, px(W / 15), 0);
  instructionRow->addWidget(instruction);
  column->addLayout(instructionRow);

  // The OTP box and the countdown box.
  column->addSpacing(px(H / 25));
  auto* boxes = new QHBoxLayout();
  boxes->setSpacing(px(W / 30));
  boxes->addStretch(1);
  QFrame* otpBox = greyBox(this, H / 100);
  otpBox->setFixedSize(px(W / 2), px(H / 9));
  auto* otpColumn = new QVBoxLayout(otpBox);
  otpColumn->setContentsMargins(0, 0, 0, 0);
  // The password stays selectable; every copy of it is concealed.
  otpText_ = selectableText(new SecretLabel(displayedOtp_, otpBox), H / 25,
                            QStringLiteral("One time password; stars while none is shown"));
  otpText_->setObjectName(QStringLiteral("otpText"));
  otpColumn->addWidget(otpText_, 0, Qt::AlignCenter);
  boxes->addWidget(otpBox);

  QFrame* countdownBox = greyBox(this, H / 100);
  countdownBox->setFixedSize(px(W / 4), px(H / 9));
  auto* countdownColumn = new QVBoxLayout(countdownBox);
  countdownColumn->setContentsMargins(0, px(H / 100), 0, px(H / 100));
  countdownColumn->setSpacing(2);
  countdownColumn->addStretch(1);
  countdownColumn->addWidget(new TimerIcon(px(H / 25), countdownBox), 0, Qt::AlignHCenter);
  countdownText_ =
      selectableText(new SelectableLabel(formatDuration(remaining_), countdownBox), H / 40,
                     QStringLiteral("Time left, minutes and seconds, before the one "
                                    "time password is hidden"));
  countdownText_->setObjectName(QStringLiteral("countdownText"));
  countdownColumn->addWidget(countdownText_, 0, Qt::AlignHCenter);
  countdownColumn->addStretch(1);
  boxes->addWidget(countdownBox);
  boxes->addStretch(1);
  column->addLayout(boxes);

  column->addSpacing(px(H / 15));
  generate_ =
      new ReusableButton(QStringLiteral("Generate OTP"), {}, brandColor(), W - W / 15, this);
  generate_->setObjectName(QStringLiteral("generateOtpButton"));
  column->addWidget(generate_, 0, Qt::AlignHCenter);
  column->addSpacing(px(H / 50));
  logOut_ = new ReusableButton(
      QStringLiteral("Log out"), [this] { leaveToLogin(); }, brandColor(), W - W / 15, this);
  logOut_->setObjectName(QStringLiteral("logOutButton"));
  column->addWidget(logOut_, 0, Qt::AlignHCenter);
  column->addStretch(1);
  focusOnFirstShow(this, generate_);

  connect(homeCubit_, &HomeCubit::stateChanged, this,
          qOverload<const HomeState&>(&HomeScreen::handleState));
  connect(appUpdateCubit_, &update::AppUpdateCubit::stateChanged, this,
          qOverload<const update::AppUpdateState&>(&HomeScreen::handleState));
  connect(&AppLifecycle::instance(), &AppLifecycle::paused, this, &HomeScreen::onPaused);
  refresh();
}

HomeScreen::~HomeScreen() {
  if (ticker_) ticker_->stop();
  closeOwnLayers();
}

void HomeScreen::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (updateChecked_) return;
  updateChecked_ = true;
  // Right after the first frame: read the login body once.
  QMetaObject::invokeMethod(this, &HomeScreen::checkUpdateOnce, Qt::QueuedConnection);
}

void HomeScreen::checkUpdateOnce() { appUpdateCubit_->checkUpdate(loginBody_); }

void HomeScreen::handleState(const update::AppUpdateState& state) {
  std::visit(Overloaded{
                 [this](const update::UpdateAvailable& available) {
                   authCode_ = available.authCode;
                   updateDialog_ = Constants::showOptionalAppUpdateDialog(
                       this, [] { appRouter().push(AppUpdateRoute(false)); },
                       available.updateMessage);
                 },
                 [this](const update::UpdateNotAvailable& none) { authCode_ = none.authCode; },
                 [](const update::UpdateCheckFailed& failed) {
                   // No update offer and no auth code: OTP requests carry an empty one and the
                   // service decides.
                   qCInfo(lcHome) << "login body not read:" << failed.reason;
                 },
                 [](const update::AppUpdateInitState&) {},
             },
             state);
}

void HomeScreen::generatePressed() {
  if (isOtpShown_ || leaving_) return;
  homeCubit_->generateOtp(authCode_);
}

void HomeScreen::handleState(const HomeState& state) {
  if (leaving_) return;  // e.g. the Error that follows a "401": dropped with the screen
  // Busy exactly while the request runs.
  overlay_.follow(std::holds_alternative<GeneratingOtp>(state));
  std::visit(Overloaded{
                 [this](const GeneratedOtp& generated) {
                   displayedOtp_ = generated.otp;
                   locator().get<CopyService>().copySecretToClipboard(generated.otp);
                   remaining_ = std::chrono::minutes(generated.expiryMinutes) +
                                std::chrono::seconds(generated.expirySeconds);
                   isOtpShown_ = true;
                   startTimer();
                   // Generate OTP is disabled now; the focus goes to the password, so a screen
                   // reader reads it and Tab leads on to the countdown and the buttons.
                   otpText_->setFocus(Qt::OtherFocusReason);
                 },
                 [this](const GenerateOtpFailed& failed) {
                   if (failed.code == QLatin1String(kCodeUnauthorized)) {
                     leaveToLogin();
                     return;
                   }
                   errorDialogs_ << showRequestFailedDialog(this, failed.message);
                 },
                 [this](const Error&) { errorDialogs_ << showNetworkErrorDialog(this); },
                 [](const auto&) {},
             },
             state);
  if (leaving_) return;
  refresh();
}

void HomeScreen::startTimer() {
  refresh();
  ticker_ = tickerFactory_();
  connect(ticker_.get(), &Ticker::ticked, this, &HomeScreen::tick);
  ticker_->start(std::chrono::seconds(1));
}

void HomeScreen::tick() {
  // The test comes before the decrement: N seconds show N ... 00:00, then the OTP is hidden.
  if (std::chrono::duration_cast<std::chrono::seconds>(remaining_).count() < 1) {
    displayedOtp_ = hiddenOtp();
    isOtpShown_ = false;
    if (ticker_) ticker_->stop();
  } else {
    remaining_ -= std::chrono::seconds(1);
  }
  refresh();
}

void HomeScreen::refresh() {
  otpText_->setText(displayedOtp_);
  countdownText_->setText(formatDuration(remaining_));
  generate_->setAction(isOtpShown_ ? ReusableButton::Action{}
                                   : ReusableButton::Action([this] { generatePressed(); }));
  update();
}

void HomeScreen::onPaused() {
  if (!locator().isRegistered<AppRouter>()) return;
  // A pause ends the signed-in session, with the update screen above it too; only a running
  // installer is left alone: the program closes when it has finished, and the installer's own
  // window taking the focus must not pull the screen from under it.
  const auto* update = qobject_cast<const update::AppUpdateScreen*>(appRouter().currentScreen());
  if (update && update->isInstalling()) return;
  leaveToLogin();
}

void HomeScreen::leaveToLogin() {
  if (leaving_) return;
  leaving_ = true;
  if (ticker_) ticker_->stop();
  closeOwnLayers();
  // Screens pushed over this one (the update screen) go first, so that the login screen takes
  // this screen's place.
  while (appRouter().currentScreen() != this && appRouter().pop()) {
  }
  appRouter().replace(LoginRoute());
}

void HomeScreen::closeOwnLayers() {
  overlay_.follow(false);
  if (updateDialog_) updateDialog_->closeOnce();
  for (const QPointer<ErrorDialog>& dialog : errorDialogs_) {
    if (dialog) dialog->closeOnce();
  }
  errorDialogs_.clear();
}

}  // namespace quelmor::home
