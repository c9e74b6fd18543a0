#pragma once
// Windows: reads ProxyEnable and ProxyServer of the current user's Internet Settings
// (HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings).

#include "platform/internet_settings.h"

namespace quelmor::platform {

class RegistryProxyReader : public InternetSettingsSource {
 public:
  // The key below HKEY_CURRENT_USER to read; tests point it at a key of their own.
  static constexpr const wchar_t* kInternetSettingsKey =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

  explicit RegistryProxyReader(const wchar_t* subKey = kInternetSettingsKey) : subKey_(subKey) {}

  // ProxyEnable is read as an integer (REG_DWORD or REG_QWORD), ProxyServer as a string
  // (REG_SZ or REG_EXPAND_SZ, not expanded) converted to UTF-8. A missing key, a missing value
  // or a value of another type is left empty.
  InternetSettingsValues read() const override;

 private:
  const wchar_t* subKey_;
};

}  // namespace quelmor::platform
