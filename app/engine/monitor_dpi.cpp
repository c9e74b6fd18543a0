/*
 * Turns a native monitor handle into a DPI, falling from one source to the next so that the caller
 * gets a number even when a lookup fails. Outside Windows the handle is ignored.
 */
#include "engine/monitor_dpi.h"

#include <QGuiApplication>
#include <QScreen>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quelmor::engine {

namespace {

unsigned dpiOfScreen(const QScreen* screen) {
  // A ratio of 1.5 gives 144; a null screen counts as 1.0 and gives 96.
  return static_cast<unsigned>(qRound(96 * (screen ? screen->devicePixelRatio() : 1.0)));
}

#ifdef _WIN32
// Shcore.dll's GetDpiForMonitor, looked up once: it is missing before Windows 8.1.
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

GetDpiForMonitorFunction getDpiForMonitor() {
  // The initialiser runs once, so a failed lookup is remembered as null too. The library is never
  // freed, which keeps the function pointer valid.
  static const GetDpiForMonitorFunction function = [] {
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return shcore ? reinterpret_cast<GetDpiForMonitorFunction>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  return function;
}

// Qt names its screens on Windows by the monitor's device name (\\.\DISPLAY1).
const QScreen* screenOf(HMONITOR monitor) {
  MONITORINFOEXW info{};
  // GetMonitorInfoW tells by cbSize that it was given the larger structure with szDevice, so this
  // must be set before the call.
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(monitor, &info)) return nullptr;
  const QString device = QString::fromWCharArray(info.szDevice);
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == device) return screen;
  }
  return nullptr;
}
#endif

}  // namespace

unsigned dpiForMonitor(QuelmorNativeMonitor monitor) {
#ifdef _WIN32
  if (monitor) {
    const auto handle = reinterpret_cast<HMONITOR>(monitor);
    UINT x = 0;
    UINT y = 0;
    if (GetDpiForMonitorFunction get = getDpiForMonitor();
        get && SUCCEEDED(get(handle, kEffectiveDpi, &x, &y)) && x > 0) {
      return x;
    }
    if (const QScreen* screen = screenOf(handle)) return dpiOfScreen(screen);
  }
#else
  (void)monitor;
#endif
  return dpiOfScreen(QGuiApplication::primaryScreen());
}

}  // namespace quelmor::engine
