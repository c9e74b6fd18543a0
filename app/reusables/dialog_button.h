#pragma once
// The buttons of the card dialogs: 40 high, rounded, borderless, the label in medium weight,
// and a darker line around the one that has the keyboard focus so the keyboard user sees where
// Enter goes. Read by a screen reader by its label.

#include <QColor>
#include <QString>

class QPushButton;
class QWidget;

namespace quelmor {

QPushButton* dialogButton(const QString& label, const QColor& fill, const QColor& text,
                          const QColor& focusLine, QWidget* parent);

// White text on `fill`, with the focus line in a darker shade of the fill.
QPushButton* dialogButton(const QString& label, const QColor& fill, QWidget* parent);

}  // namespace quelmor
