// Prints the version text the program would show, read from this executable's own version
// resource (app_version_probe.rc), or "error: ..." when it cannot be read.
#include <cstdio>
#include <exception>

#include "platform/package_info.h"

int main() {
  try {
    std::printf("%s", quelmor::platform::platformPackageInfo()->version().c_str());
    return 0;
  } catch (const std::exception& e) {
    std::printf("error: %s", e.what());
    return 1;
  }
}
