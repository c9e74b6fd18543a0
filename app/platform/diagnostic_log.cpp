#include "platform/diagnostic_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/file_io.h"

namespace quelmor::platform {

namespace {

struct LogState {
  std::mutex mutex;
  std::ofstream file;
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

// Under the lock.
void writeLocked(LogState& log, std::string_view line) {
  std::string entry = timeStamp();
  entry += ' ';
  entry += line;
  entry += '\n';
  log.file.write(entry.data(), static_cast<std::streamsize>(entry.size()));
  log.file.flush();
  log.size += entry.size();
}

bool openLocked(LogState& log) {
  log.file.open(log.path, std::ios::binary | std::ios::app);
  if (!log.file) return false;
  std::error_code error;
  const auto size = std::filesystem::file_size(log.path, error);
  log.size = error ? 0 : size;
  return true;
}

// Under the lock: past the cap, the file becomes quelmor.log.1 and a new one begins.
void rotateIfFullLocked(LogState& log) {
  if (log.size < log.maxBytes) return;
  log.file.close();
  std::filesystem::path old = log.path;
  old += ".1";
  std::error_code error;
  std::filesystem::remove(old, error);
  std::filesystem::rename(log.path, old, error);
  if (error) std::filesystem::remove(log.path, error);  // never grow past the cap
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
  if (log.file.is_open()) log.file.close();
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
  if (!log.file.is_open()) return false;
  writeLocked(log, "quelmor " + log.version + " diagnostic log started");
  return true;
}

bool diagnosticLogRunning() {
  LogState& log = state();
  std::lock_guard lock(log.mutex);
  return log.file.is_open();
}

void writeDiagnosticLine(std::string_view line) {
  LogState& log = state();
  std::lock_guard lock(log.mutex);
  if (!log.file.is_open()) return;
  writeLocked(log, line);
  rotateIfFullLocked(log);
}

void stopDiagnosticLog() {
  LogState& log = state();
  std::lock_guard lock(log.mutex);
  if (log.file.is_open()) log.file.close();
}

}  // namespace quelmor::platform
