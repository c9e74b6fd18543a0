#pragma once
// The rows of the form screens (activation, PIN setup, sign-in): a field's label, the field, the
// one-pixel line under it that turns red while the field is in error, and the red message below.

#include <QColor>
#include <QString>

class QBoxLayout;
class QLabel;
class QWidget;

namespace quelmor {

// A field's label in medium weight.
QLabel* fieldLabel(const QString& text, const QColor& color, QWidget* parent);

// A one-pixel line across the column.
QWidget* divider(const QColor& color, QWidget* parent);
void setDividerColor(QWidget* divider, const QColor& color);
QColor dividerColor(const QWidget* divider);

// Adds one row to `column`: the label, `labelGap` pixels, `field` and a line in the brand colour
// under it. Returns the line, which the screen turns red while the field is in error.
QWidget* addFieldRow(QBoxLayout* column, const QString& label, const QColor& labelColor,
                     QWidget* field, int labelGap);

// Red text under a line, hidden until the screen shows it.
QLabel* errorLabel(const QString& text, QWidget* parent);

// A row whose field the screen checks: the row of addFieldRow, then `errorText` under its line,
// hidden until the screen shows it.
struct CheckedFieldRow {
  QWidget* line;
  QLabel* error;
};
CheckedFieldRow addCheckedFieldRow(QBoxLayout* column, const QString& label,
                                   const QColor& labelColor, QWidget* field, int labelGap,
                                   const QString& errorText);

}  // namespace quelmor
