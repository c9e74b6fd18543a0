#include "platform/windows/registry_proxy_reader.h"

#include <windows.h>
#include <winhttp.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/windows/win_text.h"

namespace quelmor::platform {

namespace {

// Closes the key however the reading ends.
class OpenKey {
 public:
  explicit OpenKey(const wchar_t* subKey) {
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

std::optional<std::int64_t> readInteger(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  unsigned char data[8] = {};
  DWORD size = sizeof(data);
  if (RegQueryValueExW(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type == REG_DWORD && size == 4) {
    DWORD value = 0;
    memcpy(&value, data, 4);
    return static_cast<std::int64_t>(value);
  }
  if (type == REG_QWORD && size == 8) {
    std::int64_t value = 0;
    memcpy(&value, data, 8);
    return value;
  }
  return std::nullopt;
}

std::optional<std::string> toUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                                   static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      result.data(), length, nullptr, nullptr);
  return result;
}

// Longer values are not a proxy setting anyone wrote by hand; they are read as absent.
constexpr DWORD kMaxValueBytes = 64 * 1024;

std::optional<std::string> readString(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  if (size > kMaxValueBytes) return std::nullopt;
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  DWORD bufferSize = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                       &bufferSize) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The stored string may or may not carry its terminating zero; stop at the first one.
  std::size_t chars = bufferSize / sizeof(wchar_t);
  std::wstring text(buffer.data(), chars);
  if (std::size_t zero = text.find(L'\0'); zero != std::wstring::npos) text.resize(zero);
  return toUtf8(text);
}

// "Automatically detect settings": the flags of the binary value DefaultConnectionSettings
// below Connections (a version, a counter, then the flags; bit 0x08 is automatic detection).
bool readAutoDetect(const std::wstring& subKey) {
  OpenKey key((subKey + L"\\Connections").c_str());
  if (!key.get()) return false;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), L"DefaultConnectionSettings", nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      type != REG_BINARY || size < 12 || size > kMaxValueBytes) {
    return false;
  }
  std::vector<BYTE> data(size);
  if (RegQueryValueExW(key.get(), L"DefaultConnectionSettings", nullptr, &type, data.data(),
                       &size) != ERROR_SUCCESS ||
      size < 12) {
    return false;
  }
  DWORD flags = 0;
  memcpy(&flags, data.data() + 8, 4);
  return (flags & 0x08) != 0;
}

// A WinHTTP handle closed however the resolution ends.
class WinHttpHandle {
 public:
  explicit WinHttpHandle(HINTERNET handle) : handle_(handle) {}
  ~WinHttpHandle() {
    if (handle_) WinHttpCloseHandle(handle_);
  }
  WinHttpHandle(const WinHttpHandle&) = delete;
  WinHttpHandle& operator=(const WinHttpHandle&) = delete;
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

// One WinHttpGetProxyForUrl call; nothing when it fails (no script found, unreachable, failing).
std::optional<ScriptProxyAnswer> resolve(HINTERNET session, const std::wstring& url,
                                         WINHTTP_AUTOPROXY_OPTIONS options) {
  WINHTTP_PROXY_INFO info = {};
  if (!WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
    // A script behind an authenticating server: try once more with the user's logon.
    if (GetLastError() != ERROR_WINHTTP_LOGIN_FAILURE) return std::nullopt;
    options.fAutoLogonIfChallenged = TRUE;
    info = {};
    if (!WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) return std::nullopt;
  }
  ScriptProxyAnswer answer;
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy) {
    answer.direct = false;
    // Bounded: a script can answer a long list, only its first entry is used.
    answer.proxies = win::toUtf8(std::wstring_view(info.lpszProxy).substr(0, 4096));
  }
  if (info.lpszProxy) GlobalFree(info.lpszProxy);
  if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
  return answer;
}

}  // namespace

InternetSettingsValues RegistryProxyReader::read() const {
  OpenKey key(subKey_.c_str());
  if (!key.get()) return {};
  InternetSettingsValues values{readInteger(key.get(), L"ProxyEnable"),
                                readString(key.get(), L"ProxyServer")};
  values.proxyOverride = readString(key.get(), L"ProxyOverride");
  values.autoConfigUrl = readString(key.get(), L"AutoConfigURL");
  values.autoDetect = readAutoDetect(subKey_);
  return values;
}

std::optional<ScriptProxyAnswer> RegistryProxyReader::proxyFromScript(
    const InternetSettingsValues& values, const std::string& url) const {
  // No proxy for the script's own download, so the resolution depends on nothing of ours.
  WinHttpHandle session(WinHttpOpen(L"quelmor", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.get()) return std::nullopt;
  // A script server or a detection that does not answer must not hold up the start for long.
  WinHttpSetTimeouts(session.get(), 5000, 5000, 5000, 5000);
  const std::wstring target = win::toWide(url);

  // As Windows does: automatic detection first, then the configured script.
  if (values.autoDetect) {
    WINHTTP_AUTOPROXY_OPTIONS options = {};
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    if (auto answer = resolve(session.get(), target, options)) return answer;
  }
  if (values.autoConfigUrl && !values.autoConfigUrl->empty()) {
    const std::wstring script = win::toWide(*values.autoConfigUrl);
    WINHTTP_AUTOPROXY_OPTIONS options = {};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
    if (auto answer = resolve(session.get(), target, options)) return answer;
  }
  return std::nullopt;
}

std::unique_ptr<InternetSettingsSource> platformInternetSettingsSource() {
  return std::make_unique<RegistryProxyReader>();
}

}  // namespace quelmor::platform
