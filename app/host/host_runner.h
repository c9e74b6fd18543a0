#pragma once
// Runs the program inside an existing QApplication: start-up, then the event loop. When start-up
// fails it shows one message box saying what failed and answers a non-zero exit code.

#include <QString>

#include <exception>

#include "application/main.h"

class QApplication;

namespace quelmor {

// The exit code after a failed start-up.
inline constexpr int kStartupFailedExitCode = 1;

// The words of the message box for a start-up failure: what failed, without internals.
QString startupFailureText(const std::exception& failure);

// Start-up with `options`; on success runs the event loop and returns its exit code.
int runHost(QApplication& application, const StartupOptions& options);

}  // namespace quelmor
