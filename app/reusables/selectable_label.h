#pragma once
// Selectable text that a keyboard user reaches with Tab: plain text (never markup), selectable by
// mouse and keyboard, and a ring in the brand colour around it while it has the keyboard focus.
// Its accessible name is its text, so a screen reader reads the value; say what the value is in
// the accessible description.

#include <QLabel>

namespace quelmor {

class SelectableLabel : public QLabel {
  Q_OBJECT

 public:
  explicit SelectableLabel(const QString& text = QString(), QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quelmor
