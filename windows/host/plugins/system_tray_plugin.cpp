// System tray: registered for the platform's window facility; the application's own code shows
// no tray icon, so the channel only reports whether the shell offers a notification area.

#include <windows.h>

#include "plugin_channel.h"
#include "quelmor_plugins.h"

extern "C" void SystemTrayPluginRegisterWithRegistrar(QuelmorPluginRegistrarRef registrar) {
  using namespace quelmor::plugins;
  serveChannel(registrar, QUELMOR_CHANNEL_SYSTEM_TRAY,
               {
                   {"available",
                    [](const nlohmann::json&) {
                      HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
                      return nlohmann::json{{"ok", true}, {"available", tray != nullptr}};
                    }},
               });
}
