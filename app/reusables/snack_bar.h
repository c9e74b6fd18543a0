#pragma once
// A transient message bar along the bottom of the window: white text on dark grey, shown for a
// given time and then removed. It takes no input and leaves the screen usable.

#include <QLabel>

namespace quelmor {

class SnackBar : public QLabel {
  Q_OBJECT

 public:
  // Shows `text` at the bottom of the window of `context` for `durationMs`.
  static SnackBar* showOver(QWidget* context, const QString& text, int durationMs);

  static constexpr int kHeight = 48;
  static QColor backgroundColor() { return QColor(0x32, 0x32, 0x32); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SnackBar(QWidget* window, const QString& text);
  void place();
};

}  // namespace quelmor
