/*
 * Builds form rows from a label, the field, a one-pixel line and, for checked fields, a hidden
 * message. New widgets take the field's parent as theirs, and the caller's column layout places
 * them from top to bottom. The line and the message are handed back so that the screen can
 * recolour or show them later.
 */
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
const char* const kColorProperty = "dividerColor";
}  // namespace

// At a content height of 700 this gives 700 / 50 = 14 pixels.
QLabel* fieldLabel(const QString& text, const QColor& color, QWidget* parent) {
  return textLabel(text, sizedFont(kDeviceHeight(parent, 50), 500), color, parent);
}

QWidget* divider(const QColor& color, QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  setDividerColor(line, color);
  return line;
}

// Change a line's colour through here: painting and property are set together, and dividerColor
// reads only the property.
void setDividerColor(QWidget* divider, const QColor& color) {
  fillBackground(divider, color);
  divider->setProperty(kColorProperty, color);
}

// A widget that never went through setDividerColor yields an invalid colour.
QColor dividerColor(const QWidget* divider) {
  return divider->property(kColorProperty).value<QColor>();
}

QWidget* addFieldRow(QBoxLayout* column, const QString& label, const QColor& labelColor,
                     QWidget* field, int labelGap) {
  // The field should already have its parent when the row is added, since the label and line are
  // created as its siblings.
  QWidget* parent = field->parentWidget();
  column->addWidget(fieldLabel(label, labelColor, parent));
  column->addSpacing(labelGap);
  column->addWidget(field);
  QWidget* line = divider(brandColor(), parent);
  column->addWidget(line);
  return line;
}

QLabel* errorLabel(const QString& text, QWidget* parent) {
  QLabel* label = textLabel(text, sizedFont(kDeviceHeight(parent, 60)), errorRed(), parent);
  label->setAccessibleName(text);
  // Hidden explicitly, so that showing the screen does not reveal it. A hidden label takes no room
  // in the layout, so rows below move down when it appears.
  label->setVisible(false);
  return label;
}

CheckedFieldRow addCheckedFieldRow(QBoxLayout* column, const QString& label,
                                   const QColor& labelColor, QWidget* field, int labelGap,
                                   const QString& errorText) {
  CheckedFieldRow row;
  row.line = addFieldRow(column, label, labelColor, field, labelGap);
  row.error = errorLabel(errorText, field->parentWidget());
  column->addWidget(row.error);
  return row;
}

}  // namespace quelmor
