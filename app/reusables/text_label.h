#pragma once
// The labels the screens and dialogs are written with: a text in a given font and colour.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace quelmor {

// `text` in `font` and `colour`, as a single line.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

// The same, centred and wrapped over as many lines as the width leaves (headings, messages).
QLabel* paragraphLabel(const QString& text, const QFont& font, const QColor& color,
                       QWidget* parent);

}  // namespace quelmor
