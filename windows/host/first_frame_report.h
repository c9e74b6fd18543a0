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
FirstFrameMode firstFrameModeFrom(const std::string& value);
FirstFrameMode firstFrameModeFromEnvironment();

// The line written for a frame at `monotonicNs`.
std::string firstFrameLine(std::int64_t monotonicNs);

// Writes the line for now to standard output and flushes it.
void writeFirstFrameLine();

}  // namespace quelmor::host
