#include "platform/windows/device_info_win.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/windows/win_text.h"

namespace quelmor::platform::win {

namespace {

// A REG_SZ value, or nothing when the key or the value is missing or of another type.
std::optional<std::wstring> readString(HKEY root, const wchar_t* key, const wchar_t* name) {
  DWORD size = 0;
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, buffer.data(), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(buffer.data());
}

// RtlGetVersion tells the true build even to programs without a compatibility manifest.
std::optional<unsigned long> rtlBuildNumber() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return std::nullopt;
  auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (!rtlGetVersion) return std::nullopt;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (rtlGetVersion(&info) != 0) return std::nullopt;
  return info.dwBuildNumber;
}

}  // namespace

std::string fullyQualifiedComputerName() {
  DWORD size = 0;
  GetComputerNameExW(ComputerNameDnsFullyQualified, nullptr, &size);
  if (size == 0) return {};
  std::vector<wchar_t> buffer(size + 1, L'\0');
  size = static_cast<DWORD>(buffer.size());
  if (!GetComputerNameExW(ComputerNameDnsFullyQualified, buffer.data(), &size)) return {};
  return toUtf8(std::wstring_view(buffer.data(), size));
}

std::optional<unsigned long> buildNumber(const wchar_t* currentVersionKey) {
  if (auto build = rtlBuildNumber()) return build;
  auto text = readString(HKEY_LOCAL_MACHINE, currentVersionKey, L"CurrentBuildNumber");
  if (!text || text->empty()) return std::nullopt;
  wchar_t* end = nullptr;
  const unsigned long value = std::wcstoul(text->c_str(), &end, 10);
  if (end == text->c_str() || *end != L'\0') return std::nullopt;
  return value;
}

DeviceDescription WindowsDeviceInfo::read() const {
  HKEY root = root_ ? static_cast<HKEY>(root_) : HKEY_LOCAL_MACHINE;
  const std::string product = toUtf8(readString(root, key_, L"ProductName").value_or(L""));
  return DeviceDescription{fullyQualifiedComputerName(),
                           windowsProductName(product, buildNumber().value_or(0))};
}

}  // namespace quelmor::platform::win

namespace quelmor::platform {

std::unique_ptr<DeviceInfoProvider> platformDeviceInfoProvider() {
  return std::make_unique<win::WindowsDeviceInfo>();
}

}  // namespace quelmor::platform
