#include "platform/windows/registry_proxy_reader.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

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

std::optional<std::string> readString(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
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

}  // namespace

InternetSettingsValues RegistryProxyReader::read() const {
  OpenKey key(subKey_);
  if (!key.get()) return {};
  return InternetSettingsValues{readInteger(key.get(), L"ProxyEnable"),
                                readString(key.get(), L"ProxyServer")};
}

std::unique_ptr<InternetSettingsSource> platformInternetSettingsSource() {
  return std::make_unique<RegistryProxyReader>();
}

}  // namespace quelmor::platform
