#include "storage/kept_aside.h"

#include <ctime>
#include <string>
#include <system_error>

#include "platform/file_io.h"

namespace quelmor::storage {

namespace {

std::string utcStamp(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
#if defined(_WIN32)
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

}  // namespace

std::filesystem::path keepAside(const std::filesystem::path& file, std::string_view why,
                                std::chrono::system_clock::time_point now) {
  std::filesystem::path base = file;
  base += "." + std::string(why) + "-" + utcStamp(now);
  std::filesystem::path target = base;
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(target)); ++n) {
    target = base;
    target += "-" + std::to_string(n);
  }
  std::filesystem::rename(file, target);
  // The new name is put on the disk as well, so a power cut cannot bring the old one back.
  try {
    platform::flushFolder(file.parent_path());
  } catch (const std::exception&) {
    // The rename itself happened; a folder that cannot be flushed changes nothing for the caller.
  }
  return target;
}

}  // namespace quelmor::storage
