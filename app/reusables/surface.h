#pragma once
// The white surface every screen stands on, and the scrolling body of the form screens.

#include <QColor>
#include <QString>

class QBoxLayout;
class QWidget;

namespace quelmor {

// Fills the widget's background with `colour` (its own, not inherited from the window).
void fillBackground(QWidget* widget, const QColor& color);
// Fills the widget's background with the theme's surface colour (white).
void paintSurface(QWidget* widget);

// Adds to `root` a frameless scroll area named `name` that stretches to the rest of the screen and
// returns the white body inside it. The body scrolls when the window is too small for it; the
// area itself takes no focus, so Tab goes straight to the body's controls.
QWidget* addScrollBody(QBoxLayout* root, QWidget* screen, const QString& name);

}  // namespace quelmor
