// Screen information: the displays with their areas and DPI, for the window facility's queries.

#include <windows.h>

#include "plugin_channel.h"
#include "quelmor_plugins.h"

namespace quelmor::plugins {
namespace {

unsigned monitorDpi(HMONITOR monitor) {
  // shcore's GetDpiForMonitor exists from Windows 8.1 on; looked up so that the library loads
  // everywhere. A system library comes from System32 only, never from a folder on the search path.
  using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  auto get = shcore ? reinterpret_cast<GetDpiForMonitorFunction>(
                          reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                    : nullptr;
  UINT x = 0, y = 0;
  if (get && SUCCEEDED(get(monitor, 0, &x, &y)) && x) return x;
  return 96;
}

nlohmann::json rectJson(const RECT& r) {
  return {{"x", r.left}, {"y", r.top}, {"width", r.right - r.left}, {"height", r.bottom - r.top}};
}

BOOL CALLBACK addScreen(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  reinterpret_cast<nlohmann::json*>(list)->push_back(
      {{"frame", rectJson(info.rcMonitor)},
       {"visibleFrame", rectJson(info.rcWork)},
       {"primary", (info.dwFlags & MONITORINFOF_PRIMARY) != 0},
       {"dpi", monitorDpi(monitor)}});
  return TRUE;
}

}  // namespace
}  // namespace quelmor::plugins

extern "C" void ScreenInfoPluginRegisterWithRegistrar(QuelmorPluginRegistrarRef registrar) {
  using namespace quelmor::plugins;
  serveChannel(registrar, QUELMOR_CHANNEL_SCREEN_INFO,
               {
                   {"screens",
                    [](const nlohmann::json&) {
                      nlohmann::json screens = nlohmann::json::array();
                      EnumDisplayMonitors(nullptr, nullptr, &addScreen,
                                          reinterpret_cast<LPARAM>(&screens));
                      return nlohmann::json{{"ok", true}, {"screens", screens}};
                    }},
                   {"cursor",
                    [](const nlohmann::json&) {
                      POINT p{};
                      GetCursorPos(&p);
                      return nlohmann::json{{"ok", true}, {"x", p.x}, {"y", p.y}};
                    }},
               });
}
