#pragma once
// The short description of this PC that activation sends to the token service and keeps in the
// token record: the computer's name (`model`) and the operating system's product name (`brand`).
// Each platform reads it its own way; a value that cannot be read is empty text, never a failure.

#include <memory>
#include <string>
#include <string_view>

namespace quelmor::platform {

struct DeviceDescription {
  std::string model;  // the fully qualified computer name
  std::string brand;  // the operating system's product name

  bool operator==(const DeviceDescription&) const = default;
};

class DeviceInfoProvider {
 public:
  virtual ~DeviceInfoProvider() = default;
  // Reads the description afresh (it may block briefly on a name lookup: call it off the UI
  // thread).
  virtual DeviceDescription read() const = 0;
};

// Windows: GetComputerNameExW(ComputerNameDnsFullyQualified) and the registry's ProductName.
// Linux: the canonical name of the host name and PRETTY_NAME of os-release.
std::unique_ptr<DeviceInfoProvider> platformDeviceInfoProvider();

// Windows keeps "Windows 10 ..." as ProductName on Windows 11; builds above 21999 are Windows 11,
// so there every "10" of the name becomes "11".
std::string windowsProductName(std::string_view productName, unsigned long buildNumber);

// The PRETTY_NAME value of an os-release text (quotes removed), or empty text.
std::string osReleasePrettyName(std::string_view osRelease);

}  // namespace quelmor::platform
