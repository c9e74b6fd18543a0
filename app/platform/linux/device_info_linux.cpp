// Linux: the model is the canonical (fully qualified) name of the host name, or the plain host
// name when no canonical name is found; the brand is PRETTY_NAME of os-release.

#include <netdb.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/device_description.h"

namespace quelmor::platform {

namespace {

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return {};
  return name;
}

std::string fullyQualifiedHostName() {
  const std::string plain = hostName();
  if (plain.empty()) return {};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  if (getaddrinfo(plain.c_str(), nullptr, &hints, &found) != 0 || !found) return plain;
  std::string canonical = found->ai_canonname ? found->ai_canonname : "";
  freeaddrinfo(found);
  return canonical.empty() ? plain : canonical;
}

std::string readText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class LinuxDeviceInfo : public DeviceInfoProvider {
 public:
  DeviceDescription read() const override {
    std::string release = readText("/etc/os-release");
    if (release.empty()) release = readText("/usr/lib/os-release");
    return DeviceDescription{fullyQualifiedHostName(), osReleasePrettyName(release)};
  }
};

}  // namespace

std::unique_ptr<DeviceInfoProvider> platformDeviceInfoProvider() {
  return std::make_unique<LinuxDeviceInfo>();
}

}  // namespace quelmor::platform
