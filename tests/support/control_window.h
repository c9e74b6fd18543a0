#pragma once
// A 500 x 700 window standing in for the program's window, with a column for the controls, and
// small helpers of the controls' tests.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "reusables/media_size.h"

namespace quelmor::test {

struct ControlWindow {
  QWidget widget;
  QVBoxLayout* column;

  ControlWindow() {
    widget.setFixedSize(500, 700);
    setContentAreaWindow(&widget);
    column = new QVBoxLayout(&widget);
  }
  void show() {
    widget.show();
    widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
  }
};

inline QColor pixelAt(QWidget* widget, QPoint point) {
  return widget->grab().toImage().pixelColor(point);
}

inline void paste(QLineEdit* field, const QString& text) {
  QApplication::clipboard()->setText(text);
  field->paste();
}

}  // namespace quelmor::test
