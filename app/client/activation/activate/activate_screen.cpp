#include "client/activation/activate/activate_screen.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "base/overloaded.h"
#include "client/activation/activate/activate_cubit.h"
#include "reusables/brand.h"
#include "reusables/constants.h"
#include "reusables/error_dialog.h"
#include "reusables/first_focus.h"
#include "reusables/form_rows.h"
#include "reusables/media_size.h"
#include "reusables/reusable_button.h"
#include "reusables/reusable_form_field.h"
#include "reusables/selectable_label.h"
#include "reusables/surface.h"
#include "reusables/text_label.h"
#include "reusables/title_bar.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"
#include "shell/services/copy_service.h"

namespace quelmor::activate {

const char* const ActivateScreen::kTitle = "Generate Serial Key";
const char* const ActivateScreen::kInstruction =
    "Enter the serial Number on the self-service web page or contact your help desk to recive "
    "Activation Code.Click Reactivate if you are asked to generate a new Serial Number";
const char* const ActivateScreen::kInvalidCode = "Invalid Activation Code";
const char* const ActivateScreen::kNoSerialTitle = "No Serial Number";
const char* const ActivateScreen::kNoSerialMessage =
    "This PC could not make a serial number. Please restart the app or contact your help desk.";

ActivateScreen::ActivateScreen(ActivateCubit::Dependencies dependencies, QWidget* parent)
    : QWidget(parent), cubit_(new ActivateCubit(std::move(dependencies), this)) {
  setObjectName(QStringLiteral("activateScreen"));
  paintSurface(this);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  titleBar_ = new TitleBar(
      QString::fromUtf8(kTitle), 18, [] { appRouter().pop(); }, 16, this);
  root->addWidget(titleBar_);

  QWidget* body = addScrollBody(root, this, QStringLiteral("activateBody"));

  const int side = px(kDeviceWidth(this, 20));
  const int gap = px(kDeviceHeight(this, 50));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(side, gap, side, gap);
  column->setSpacing(0);

  instruction_ = textLabel(QString::fromUtf8(kInstruction), sizedFont(kDeviceHeight(this, 60)),
                           midGrey(), body);
  instruction_->setObjectName(QStringLiteral("instructionLabel"));
  instruction_->setWordWrap(true);
  column->addWidget(instruction_);
  column->addSpacing(2 * gap);

  // In the Tab chain so that a keyboard and screen-reader user reaches it; read as the number
  // itself, its purpose in the description.
  serial_ = new SelectableLabel(QString(), body);
  serial_->setObjectName(QStringLiteral("serialLabel"));
  serial_->setFont(sizedFont(15));
  serial_->setMinimumHeight(serial_->fontMetrics().height() + 8);
  setTextColor(serial_, themeOnSurface());
  serial_->setAccessibleDescription(
      QStringLiteral("Serial Number of this PC, copied to the clipboard; register it with the "
                     "bank to receive the activation code"));
  addFieldRow(column, QStringLiteral("Serial Number"), themeOnSurface(), serial_, gap / 2);
  column->addSpacing(2 * gap);

  TextFieldConfig field;
  field.label = QStringLiteral("Activation Code");
  field.keyboardType = KeyboardType::phone;
  field.digitsOnly = true;
  field.obscure = false;
  field.onChange = [this](const QString& text) { cubit_->validateInput(text); };
  field.onComplete = [this] {
    if (canGoNext()) next();
  };
  codeField_ = new ReusableTextFormField(field, body);
  codeField_->setObjectName(QStringLiteral("activationCodeField"));
  codeField_->setAccessibleDescription(
      QStringLiteral("The 10-digit activation code from the bank; Enter activates"));
  const CheckedFieldRow codeRow =
      addCheckedFieldRow(column, QStringLiteral("Activation Code :"), themeOnSurface(), codeField_,
                         gap / 2, QString::fromUtf8(kInvalidCode));
  codeDivider_ = codeRow.line;
  codeDivider_->setObjectName(QStringLiteral("activationCodeDivider"));
  invalidCode_ = codeRow.error;
  invalidCode_->setObjectName(QStringLiteral("invalidCodeLabel"));
  column->addSpacing(2 * gap);

  next_ = new ReusableButton(QStringLiteral("Next"), {}, brandColor(), std::nullopt, body);
  next_->setObjectName(QStringLiteral("nextButton"));
  next_->setAccessibleName(QStringLiteral("Next"));
  next_->setAccessibleDescription(
      QStringLiteral("Activates this PC with the serial number and the activation code"));
  column->addWidget(next_, 0, Qt::AlignHCenter);
  column->addSpacing(gap);
  reactivate_ = new ReusableButton(
      QStringLiteral("Reactivate"), [this] { reactivateSerial(); }, Qt::white,
      kDeviceWidth(this, 4), body);
  reactivate_->setObjectName(QStringLiteral("reactivateButton"));
  reactivate_->setAccessibleName(QStringLiteral("Reactivate"));
  reactivate_->setAccessibleDescription(
      QStringLiteral("Makes a new serial number and empties the activation code"));
  column->addWidget(reactivate_, 0, Qt::AlignHCenter);
  column->addStretch(1);

  setTabOrder(serial_, codeField_);
  setTabOrder(codeField_, next_);
  setTabOrder(next_, reactivate_);
  setTabOrder(reactivate_, titleBar_->backButton());
  focusOnFirstShow(this, codeField_);

  connect(cubit_, &ActivateCubit::stateChanged, this, &ActivateScreen::handleState);
  refresh();
  // Every visit starts with a fresh serial number.
  cubit_->generateSerial();
}

ActivateScreen::~ActivateScreen() = default;

bool ActivateScreen::showsInvalidCode() const {
  return !isValidCode_ && !codeField_->text().isEmpty();
}

bool ActivateScreen::canGoNext() const {
  return isValidCode_ && !codeField_->text().isEmpty() && !shownSerial_.isEmpty() &&
         !std::holds_alternative<Activating>(cubit_->state());
}

void ActivateScreen::next() { cubit_->activate(codeField_->text()); }

void ActivateScreen::reactivateSerial() {
  cubit_->generateSerial();
  codeField_->clear();
  refresh();
}

void ActivateScreen::handleState(const ActivateState& state) {
  // What the state changes on the screen, then the redraw, then what it tells the customer.
  std::visit(Overloaded{
                 [this](const GeneratedSerialNumber& generated) {
                   // Shown, and copied once: each new serial number arrives as one state.
                   shownSerial_ = QString::fromStdString(generated.serial);
                   locator().get<CopyService>().copyToClipboard(shownSerial_);
                 },
                 [this](const InValidActivationCode&) { isValidCode_ = false; },
                 [this](const ValidActivationCode&) { isValidCode_ = true; },
                 [](const ActivationSucced&) { appRouter().replace(SetPinRoute()); },
                 [](const auto&) {},
             },
             state);
  refresh();
  // Busy exactly while the request runs; the overlay goes up over the redrawn screen.
  overlay_.follow(std::holds_alternative<Activating>(state));
  std::visit(Overloaded{
                 [this](const SerialNumberFailed&) {
                   Constants::kErrorDialogue(this, QString::fromUtf8(kNoSerialMessage),
                                             QString::fromUtf8(kNoSerialTitle));
                 },
                 [this](const ActivationFailed& failed) {
                   showRequestFailedDialog(this, QString::fromStdString(failed.message));
                 },
                 [this](const Error&) { showNetworkErrorDialog(this); },
                 [](const auto&) {},
             },
             state);
}

void ActivateScreen::refresh() {
  serial_->setText(shownSerial_);
  const bool invalid = showsInvalidCode();
  setDividerColor(codeDivider_, invalid ? errorRed() : brandColor());
  invalidCode_->setVisible(invalid);
  next_->setAction(canGoNext() ? ReusableButton::Action([this] { next(); })
                               : ReusableButton::Action{});
}

}  // namespace quelmor::activate
