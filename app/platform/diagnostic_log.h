#pragma once
// The help desk's diagnostic log: an opt-in file copy of the developer log, with a time stamp on
// every line and the program's version at its top. Off unless switched on, by the environment
// variable QUELMOR_DIAGNOSTIC_LOG=1 or by a file named "diagnostic-log.on" in the log folder.
// The log folder is the user's local application data (Windows: the company and product
// folders under %LOCALAPPDATA%, then "logs"; Linux: $XDG_STATE_HOME/quelmor/logs, by default
// ~/.local/state/quelmor/logs).
// The file "quelmor.log" is capped: past the cap it becomes "quelmor.log.1" (replacing the one
// before) and a new file begins, so the log never takes more than twice the cap. Each file is
// opened through the File layer (File::Mode::appendPrivate): the user's alone (0600 on Linux, a
// protected owner-only access list on Windows) and never through a link; rotation renames, it
// never writes through a link.
// Only what the developer log says goes in (of Qt's categories, the program's own "quelmor.*" and
// warnings of the others: application/diagnostic_logging.cpp), and the developer log never carries
// a secret.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quelmor::platform {

inline constexpr const char* kDiagnosticLogVariable = "QUELMOR_DIAGNOSTIC_LOG";
inline constexpr const char* kDiagnosticLogSwitchFile = "diagnostic-log.on";
inline constexpr const char* kDiagnosticLogFile = "quelmor.log";
inline constexpr std::uintmax_t kDiagnosticLogMaxBytes = 1024 * 1024;

// The platform's log folder (not created). Throws FolderError when it cannot be determined.
std::filesystem::path diagnosticLogFolder();

// True when the environment variable is "1" or the switch file exists in folder.
bool diagnosticLogSwitchedOn(const std::filesystem::path& folder);

// Opens folder/quelmor.log for appending (the folder is made, private to the user) and writes its
// first line with the version. False when it cannot be opened; the program runs on without it.
bool startDiagnosticLog(const std::filesystem::path& folder, std::string_view version,
                        std::uintmax_t maxBytes = kDiagnosticLogMaxBytes);
bool diagnosticLogRunning();
// One line, after a UTC time stamp with milliseconds; nothing when the log is not running.
// Safe from any thread.
void writeDiagnosticLine(std::string_view line);
// Closes the log (tests).
void stopDiagnosticLog();

}  // namespace quelmor::platform
