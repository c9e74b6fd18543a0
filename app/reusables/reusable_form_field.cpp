/*
 * Filters each edit, reports the user's changes to the configured callbacks and paints the label
 * as a placeholder. An edit passes the InputFilter first, so the signal handlers see text that is
 * already cleaned. `lastText_` holds the last known text and lets the field tell a real change
 * from an edit whose characters were all refused.
 */
#include "reusables/reusable_form_field.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>

#include "reusables/brand.h"
#include "reusables/media_size.h"

namespace quelmor {

namespace {
bool accepted(QChar c, bool digitsOnly) {
  // Compares with ASCII bounds on purpose: QChar::isDigit would also let through the digits of
  // other scripts.
  if (digitsOnly) return c >= QLatin1Char('0') && c <= QLatin1Char('9');
  return c != QLatin1Char('\n') && c != QLatin1Char('\r');
}
}  // namespace

QString InputFilter::filtered(const QString& text, bool digitsOnly) {
  QString kept;
  kept.reserve(text.size());
  for (QChar c : text) {
    if (accepted(c, digitsOnly)) kept += c;
  }
  return kept;
}

QValidator::State InputFilter::validate(QString& input, int& position) const {
  // Drop refused characters and move the cursor back by those that stood before it.
  QString kept;
  kept.reserve(input.size());
  // For "12a3" in a digits-only field with the cursor at 3, the "a" at index 2 is dropped, leaving
  // "123" and the cursor at 2. Characters refused at or after the cursor do not move it.
  int newPosition = position;
  for (int i = 0; i < input.size(); ++i) {
    if (accepted(input.at(i), digitsOnly_)) {
      kept += input.at(i);
    } else if (i < position) {
      --newPosition;
    }
  }
  input = kept;
  position = newPosition;
  // Since the input has been cleaned in place, the answer is always Acceptable. QLineEdit
  // withholds returnPressed from input that is not, so even an empty field can call onComplete.
  return Acceptable;
}

ReusableTextFormField::ReusableTextFormField(TextFieldConfig config, QWidget* parent)
    : QLineEdit(parent), config_(std::move(config)) {
  setValidator(new InputFilter(config_.digitsOnly, this));
  setEchoMode(config_.obscure ? QLineEdit::Password : QLineEdit::Normal);
  setInputMethodHints(keyboardType() == KeyboardType::phone ? Qt::ImhDialableCharactersOnly
                                                            : Qt::ImhNone);
  setFrame(false);
  setAccessibleName(config_.label);

  const bool enabled = config_.enabled.value_or(true);
  setEnabled(enabled);
  setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);

  // Relies on textEdited arriving before textChanged: in the other order `lastText_` would already
  // equal the new text and onChange would never run.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (text == lastText_) return;  // a refused character left the text as it was
    lastText_ = text;
    if (config_.onChange) config_.onChange(text);
  });
  // Also follows setText, which emits no textEdited. Without it, typing "1" again after the
  // program had cleared the field would look like no change.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { lastText_ = text; });
  connect(this, &QLineEdit::returnPressed, this, [this] {
    if (config_.onComplete) config_.onComplete();
  });
  applyLook();
}

KeyboardType ReusableTextFormField::keyboardType() const {
  return config_.keyboardType.value_or(KeyboardType::name);
}

void ReusableTextFormField::applyLook() {
  const int inset = px(kDeviceWidth(this, 34.2857142857));
  const int slot = px(kDeviceHeight(this, 38.1118012422));
  const int slotRightMargin = px(kDeviceWidth(this, 82.2857142857));
  const int slotVerticalMargin = px(kDeviceHeight(this, 175.314285714));
  const int verticalInset = px(kDeviceHeight(this, 87.6571428571));

  QFont textFont = font();
  textFont.setPixelSize(16);
  setFont(textFont);
  // The right end keeps an empty icon slot next to the text inset.
  setTextMargins(0, 0, 0, 0);
  setStyleSheet(QStringLiteral("QLineEdit { background: %4; border: none;"
                               " padding: %1px %2px %1px %3px; color: %5; }"
                               " QLineEdit:disabled { color: %6; }")
                    .arg(verticalInset)
                    .arg(inset + slot + slotRightMargin)
                    .arg(inset)
                    .arg(styleColor(fieldBackground()), styleColor(themeOnSurface()),
                         styleColor(disabledFieldText())));
  // Measured after the font is set, since the field must fit the 16-pixel text plus its padding.
  // The minimum height is the largest of this, the icon slot with its margins, and a share of the
  // device height.
  const int textHeight = fontMetrics().height() + 2 * verticalInset;
  setMinimumHeight(std::max(
      {textHeight, slot + 2 * slotVerticalMargin, px(kDeviceHeight(this, 87.6571428571))}));
}

void ReusableTextFormField::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (!text().isEmpty()) return;
  // The label stays inside the empty field, in its own smaller size, and never floats above it.
  QPainter painter(this);
  painter.setFont(sizedFont(kDeviceHeight(this, 67.4285714286)));
  painter.setPen(isEnabled() ? themeOnSurfaceVariant() : disabledFieldLabel());
  QStyleOptionFrame option;
  initStyleOption(&option);
  // Asking the style for the contents rectangle includes the style sheet's padding, so the label
  // starts where typed text would.
  QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  area.adjust(2, 0, 0, 0);  // where the text cursor starts
  painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, config_.label);
}

}  // namespace quelmor
