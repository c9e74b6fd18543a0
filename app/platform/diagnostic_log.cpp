#include "platform/diagnostic_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/file_io.h"

namespace quelmor::platform {

namespace {

struct LogState {
  std::mutex mutex;
  File file;  // File::Mode::appendPrivate: the user's alone, never through a link
  std::filesystem::path path;
  std::string version;
  std::uintmax_t size = 0;
  std::uintmax_t maxBytes = kDiagnosticLogMaxBytes;
};

LogState& state() {
  static LogState* log = new LogState;  // never destroyed: lines may come while the process ends
  return *log;
}

std::string timeStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &utc);
  char full[40];
  std::snprintf(full, sizeof(full), "%s.%03dZ", text, static_cast<int>(millis));
  return full;
}

void closeLocked(LogState& log) {
  try {
    log.file.close();
  } catch (const FileError&) {
  }
}

// Under the lock. A line that cannot be written is dropped: the program runs on without it.
void writeLocked(LogState& log, std::string_view line) {
  std::string entry = timeStamp();
  entry += ' ';
  entry += line;
  entry += '\n';
  try {
    log.file.writeAt(log.size, entry.data(), entry.size());  // appended whatever the offset
    log.size += entry.size();
  } catch (const FileError&) {
  }
}

// Through the File layer: created the user's alone (or narrowed to that), never through a link.
bool openLocked(LogState& log) {
  try {
    log.file = File::open(log.path, File::Mode::appendPrivate);
    log.size = log.file.size();
  } catch (const FileError&) {
    closeLocked(log);
    return false;
  }
  return true;
}

// Under the lock: past the cap, the file becomes quelmor.log.1 and a new one begins. The names
// move (a rename replaces whatever is at quelmor.log.1, a link included, and never writes what
// it names); nothing is opened through a link.
void rotateIfFullLocked(LogState& log) {
  if (log.size < log.maxBytes) return;
  closeLocked(log);
  std::filesystem::path old = log.path;
  old += ".1";
  try {
    replaceFile(log.path, old);
  } catch (const FileError&) {
    std::error_code error;
    std::filesystem::remove(log.path, error);  // never grow past the cap
  }
  if (openLocked(log)) writeLocked(log, "quelmor " + log.version + " diagnostic log continued");
}

}  // namespace

bool diagnosticLogSwitchedOn(const std::filesystem::path& folder) {
  const char* variable = std::getenv(kDiagnosticLogVariable);
  if (variable && std::string_view(variable) == "1") return true;
  std::error_code error;
  return std::filesystem::is_regular_file(folder / kDiagnosticLogSwitchFile, error);
}

bool startDiagnosticLog(const std::filesystem::path& folder, std::string_view version,
                        std::uintmax_t maxBytes) {
  LogState& log = state();
  std::lock_guard lock(log.mutex);
  closeLocked(log);
  try {
    createPrivateFolders(folder);
  } catch (const std::exception&) {
    return false;
  }
  log.path = folder / kDiagnosticLogFile;
  log.version = std::string(version);
  log.maxBytes = maxBytes;
  if (!openLocked(log)) return false;
  rotateIfFullLocked(log);
  if (!log.file.isOpen()) return false;
  writeLocked(log, "quelmor " + log.version + " diagnostic log started");
  return true;
}

bool diagnosticLogRunning() {
  LogState& log = state();
  std::lock_guard lock(log.mutex);
  return log.file.isOpen();
}

void writeDiagnosticLine(std::string_view line) {
  LogState& log = state();
  std::lock_guard lock(log.mutex);
  if (!log.file.isOpen()) return;
  writeLocked(log, line);
  rotateIfFullLocked(log);
}

void stopDiagnosticLog() {
  LogState& log = state();
  std::lock_guard lock(log.mutex);
  closeLocked(log);
}

}  // namespace quelmor::platform
