#pragma once
// Where the keyboard goes when a screen appears: its first field (or its main button), so that a
// customer can type at once instead of pressing Tab until something takes the focus. Without it
// the window hands the focus to the first control in the Tab chain (a back arrow, a menu button)
// or to nothing.

class QWidget;

namespace quelmor {

// Gives `first` the keyboard focus when `screen` is shown for the first time. Later showings
// (a screen pushed over it and popped again) leave the focus where it was.
void focusOnFirstShow(QWidget* screen, QWidget* first);

}  // namespace quelmor
