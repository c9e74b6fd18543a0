#pragma once
// What the screenshot programs share: a window like the program's that shows one screen, and
// saving what it shows to a PNG file.

#include <QApplication>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <cstdio>
#include <memory>

#include "reusables/media_size.h"

namespace quelmor::test {

// A 500 x 700 window holding `screen` (which it takes over), shown and exposed.
inline std::unique_ptr<QWidget> windowWith(QWidget* screen) {
  auto window = std::make_unique<QWidget>();
  window->setFixedSize(kWindowWidth, kWindowHeight);
  setContentAreaWindow(window.get());
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  screen->setParent(window.get());
  layout->addWidget(screen);
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) std::fprintf(stderr, "window not exposed\n");
  return window;
}

// Saves what the window shows after pending events; says on standard output what it wrote.
inline bool save(QWidget* window, const QString& file) {
  QApplication::processEvents();
  const bool ok = window->grab().save(file);
  std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
  return ok;
}

}  // namespace quelmor::test
