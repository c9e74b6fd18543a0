#pragma once
// A start-up measuring aid of quelmor.exe, off unless the environment variable QUELMOR_FIRST_FRAME
// is set, reporting like the Linux program (app/host/first_paint_probe.h): once the window is
// shown and the engine has drawn a frame into it, one line
//     quelmor-first-frame MONOTONIC_NS
// goes to standard output (the steady clock in nanoseconds); "exit" then also closes the window.

#include <cstdint>
#include <string>

namespace quelmor::host {

enum class FirstFrameMode { off, report, reportAndExit };

// Unset or empty: off; "exit": report and exit; any other value: report.
FirstFrameMode FirstFrameModeFrom(const std::string& value);
FirstFrameMode FirstFrameModeFromEnvironment();

// The line written for a frame at `monotonic_ns`.
std::string FirstFrameLine(std::int64_t monotonic_ns);

// Writes the line for now to standard output and flushes it.
void WriteFirstFrameLine();

}  // namespace quelmor::host
