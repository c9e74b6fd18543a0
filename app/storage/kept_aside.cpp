#include "storage/kept_aside.h"

#include <ctime>
#include <string>
#include <system_error>

#include "platform/file_io.h"

namespace quelmor::storage {

namespace {

// How many names one keepAside tries ("-2" to "-1000" after the first) before it gives up.
constexpr int kMostSuffixes = 1000;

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

std::filesystem::path keepAside(
    const std::filesystem::path& file, std::string_view why,
    std::chrono::system_clock::time_point now,
    const std::function<void(const std::filesystem::path&)>& beforeRename) {
  std::filesystem::path base = file;
  base += "." + std::string(why) + "-" + utcStamp(now);
  // No look for a free name first: a name taken between the look and the rename would be
  // replaced. Each name is tried with a rename that refuses to replace, and a taken one moves on
  // to the next suffix.
  for (int n = 1; n <= kMostSuffixes; ++n) {
    std::filesystem::path target = base;
    if (n > 1) target += "-" + std::to_string(n);
    if (beforeRename) beforeRename(target);
    if (!platform::renameWithoutReplacing(file, target)) continue;
    // The new name is put on the disk as well, so a power cut cannot bring the old one back.
    try {
      platform::flushFolder(file.parent_path());
    } catch (const std::exception&) {
      // The rename itself happened; a folder that cannot be flushed changes nothing for the
      // caller.
    }
    return target;
  }
  std::string message = "cannot keep ";
  message += platform::pathText(file);
  message += " aside: ";
  message += platform::pathText(base);
  message += " and the next " + std::to_string(kMostSuffixes - 1) + " names are taken";
  throw platform::FileError(message);
}

}  // namespace quelmor::storage
