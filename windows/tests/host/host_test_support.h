#pragma once
// Helpers of the host tests: pumping this thread's messages until something holds, and the
// per-user registry values the host reads.

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace quelmor::host::test {

// Dispatches this thread's messages until `done` holds or a generous bound runs out (a safety
// net against hanging, not a timing check); returns whether `done` held.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

inline constexpr const wchar_t* kPersonalize =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Sets (or, with nothing, deletes) a value under HKEY_CURRENT_USER\key.
inline void setUserDword(const wchar_t* key, const wchar_t* name, std::optional<DWORD> value) {
  HKEY handle = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
  if (value) {
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value),
                   sizeof(DWORD));
  } else {
    RegDeleteValueW(handle, name);
  }
  RegCloseKey(handle);
}

inline void setUserText(const wchar_t* key, const wchar_t* name, const std::wstring& text) {
  HKEY handle = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
  RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
}

// The folder of this test program, where quelmor.exe and its libraries lie too.
inline std::wstring programFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

}  // namespace quelmor::host::test
