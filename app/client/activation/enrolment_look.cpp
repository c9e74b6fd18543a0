/*
 * Builds the labels and the one-pixel line of the enrolment forms; setDividerColour paints the
 * line through its palette and also stores the colour as a property, which dividerColour reads
 * back.
 */
#include "client/activation/enrolment_look.h"

#include <QLabel>

#include "reusables/brand.h"
#include "reusables/media_size.h"

namespace quelmor::enrolment {

namespace {
const char* const kColourProperty = "dividerColour";
}

QLabel* fieldLabel(const QString& text, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(sizedFont(kDeviceHeight(parent, 50), 500));
  setTextColour(label, colour);
  return label;
}

QWidget* divider(const QColor& colour, QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  // Without this Qt does not fill a plain child widget with its palette's Window colour, and the
  // line would stay invisible.
  line->setAutoFillBackground(true);
  setDividerColour(line, colour);
  return line;
}

void setDividerColour(QWidget* divider, const QColor& colour) {
  QPalette palette = divider->palette();
  palette.setColor(QPalette::Window, colour);
  divider->setPalette(palette);
  divider->setProperty(kColourProperty, colour);
}

// A widget that never went through setDividerColour lacks the property and gives an invalid
// QColor.
QColor dividerColour(const QWidget* divider) {
  return divider->property(kColourProperty).value<QColor>();
}

QLabel* errorLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(sizedFont(kDeviceHeight(parent, 60)));
  setTextColour(label, errorRed());
  label->setAccessibleName(text);
  label->setVisible(false);
  return label;
}

}  // namespace quelmor::enrolment
