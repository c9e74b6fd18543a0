#pragma once
// Pieces of look that the activation and PIN setup screens share: the field labels, the line
// under a field that turns red on an error, and the red error text below it.

#include <QColor>
#include <QString>

#include <cmath>

class QLabel;
class QWidget;

namespace quelmor::enrolment {

inline int px(double value) { return static_cast<int>(std::lround(value)); }

// The platform's standard mid grey.
inline QColor midGrey() { return QColor(0x9E, 0x9E, 0x9E); }

// A field's label in medium weight.
QLabel* fieldLabel(const QString& text, const QColor& colour, QWidget* parent);
// A one-pixel line across the column.
QWidget* divider(const QColor& colour, QWidget* parent);
void setDividerColour(QWidget* divider, const QColor& colour);
QColor dividerColour(const QWidget* divider);
// Red text under a divider, hidden until the screen shows it.
QLabel* errorLabel(const QString& text, QWidget* parent);

}  // namespace quelmor::enrolment
