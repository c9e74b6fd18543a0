#pragma once
// Windows: reads the proxy values of the current user's Internet Settings
// (HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings) and asks
// WinHTTP's own automatic proxy resolution when a configuration script or detection is set.

#include <string>

#include "platform/internet_settings.h"

namespace quelmor::platform {

class RegistryProxyReader : public InternetSettingsSource {
 public:
  // The key below HKEY_CURRENT_USER to read; tests point it at a key of their own.
  static constexpr const wchar_t* kInternetSettingsKey =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

  explicit RegistryProxyReader(const wchar_t* subKey = kInternetSettingsKey) : subKey_(subKey) {}

  // ProxyEnable is read as an integer (REG_DWORD or REG_QWORD); ProxyServer, ProxyOverride and
  // AutoConfigURL as strings (REG_SZ or REG_EXPAND_SZ, not expanded, at most 64 KiB) converted to
  // UTF-8; automatic detection from the flags of Connections\DefaultConnectionSettings. A missing
  // key, a missing value or a value of another type is left empty.
  InternetSettingsValues read() const override;

  // WinHttpGetProxyForUrl for `url`: automatic detection (DHCP, DNS) when switched on, then the
  // AutoConfigURL script; WinHTTP downloads and runs the script itself.
  std::optional<ScriptProxyAnswer> proxyFromScript(const InternetSettingsValues& values,
                                                   const std::string& url) const override;

 private:
  std::wstring subKey_;
};

}  // namespace quelmor::platform
