/*
 * Keeps one replaceable close action for the process and runs the default Qt shutdown when none is
 * set.
 */
#include "shell/platform/application_closer.h"

#include <QApplication>

namespace quelmor {

namespace {

ApplicationCloser& currentCloser() {
  static ApplicationCloser closer;
  return closer;
}

void closeQtWindows() {
  QApplication::closeAllWindows();
  QCoreApplication::quit();
}

}  // namespace

void setApplicationCloser(ApplicationCloser closer) { currentCloser() = std::move(closer); }

void closeApplication() {
  // An empty std::function tests false; calling it would throw std::bad_function_call.
  if (currentCloser()) {
    currentCloser()();
  } else {
    closeQtWindows();
  }
}

}  // namespace quelmor
