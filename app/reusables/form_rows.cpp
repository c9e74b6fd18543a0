#include "reusables/form_rows.h"

#include <QBoxLayout>
#include <QLabel>

#include "reusables/brand.h"
#include "reusables/media_size.h"
#include "reusables/surface.h"
#include "reusables/text_label.h"

namespace quelmor {

namespace {
// The line remembers its colour: the palette alone may be replaced by a style.
const char* const kColourProperty = "dividerColour";
}  // namespace

QLabel* fieldLabel(const QString& text, const QColor& colour, QWidget* parent) {
  return textLabel(text, sizedFont(kDeviceHeight(parent, 50), 500), colour, parent);
}

QWidget* divider(const QColor& colour, QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  setDividerColour(line, colour);
  return line;
}

void setDividerColour(QWidget* divider, const QColor& colour) {
  fillBackground(divider, colour);
  divider->setProperty(kColourProperty, colour);
}

QColor dividerColour(const QWidget* divider) {
  return divider->property(kColourProperty).value<QColor>();
}

QWidget* addFieldRow(QBoxLayout* column, const QString& label, const QColor& labelColour,
                     QWidget* field, int labelGap) {
  QWidget* parent = field->parentWidget();
  column->addWidget(fieldLabel(label, labelColour, parent));
  column->addSpacing(labelGap);
  column->addWidget(field);
  QWidget* line = divider(brandColor(), parent);
  column->addWidget(line);
  return line;
}

QLabel* errorLabel(const QString& text, QWidget* parent) {
  QLabel* label = textLabel(text, sizedFont(kDeviceHeight(parent, 60)), errorRed(), parent);
  label->setAccessibleName(text);
  label->setVisible(false);
  return label;
}

CheckedFieldRow addCheckedFieldRow(QBoxLayout* column, const QString& label,
                                   const QColor& labelColour, QWidget* field, int labelGap,
                                   const QString& errorText) {
  CheckedFieldRow row;
  row.line = addFieldRow(column, label, labelColour, field, labelGap);
  row.error = errorLabel(errorText, field->parentWidget());
  column->addWidget(row.error);
  return row;
}

}  // namespace quelmor
