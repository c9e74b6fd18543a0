#pragma once
// What the screenshot programs share: their main function, a window like the program's that
// shows one screen (the screen tests use it too), and saving what it shows to a PNG file.

#include <QApplication>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>

#include "protocol/config/asset_loader.h"
#include "reusables/media_size.h"

namespace quelmor::test {

// The main function of a screenshot program: the application, the program's two arguments
// ASSET_ROOT OUTPUT_DIR read (the asset loader then reads from ASSET_ROOT), and `render` writing
// the pictures into OUTPUT_DIR. Exits with 0 when every picture was written, 1 when one was not,
// and 2 on a wrong call.
inline int screenshotMain(int argc, char** argv, const char* program,
                          const std::function<bool(const QString& out)>& render) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ASSET_ROOT OUTPUT_DIR\n", program);
    return 2;
  }
  AssetLoader::instance().setRoot(argv[1]);
  return render(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}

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
