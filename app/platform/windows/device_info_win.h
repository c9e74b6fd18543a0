#pragma once
// Windows: the model is the computer's fully qualified DNS name, the brand is the registry's
// ProductName under HKLM, corrected to Windows 11 for builds above 21999.

#include <optional>

#include "platform/device_description.h"

namespace quelmor::platform::win {

inline constexpr const wchar_t* kCurrentVersionKey =
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// GetComputerNameExW(ComputerNameDnsFullyQualified) in UTF-8; empty when the query fails.
std::string fullyQualifiedComputerName();
// The build number from RtlGetVersion, else from "CurrentBuildNumber" of the key; nothing when
// neither answers.
std::optional<unsigned long> buildNumber(const wchar_t* currentVersionKey = kCurrentVersionKey);

class WindowsDeviceInfo : public DeviceInfoProvider {
 public:
  // Reads ProductName from `key` below `root` (tests point it at a key of their own).
  explicit WindowsDeviceInfo(void* root = nullptr, const wchar_t* key = kCurrentVersionKey)
      : root_(root), key_(key) {}
  DeviceDescription read() const override;

 private:
  void* root_;  // an HKEY; nullptr means HKEY_LOCAL_MACHINE
  const wchar_t* key_;
};

}  // namespace quelmor::platform::win
