#include "plugin_registrant.h"

#include "plugins/quelmor_plugins.h"

namespace quelmor::host {

const std::vector<PluginEntry>& plugins() {
  static const std::vector<PluginEntry> entries = {
      {"SecureStorePlugin", &SecureStorePluginRegisterWithRegistrar},
      {"VectorAnimationPlugin", &VectorAnimationPluginRegisterWithRegistrar},
      {"ScreenInfoPlugin", &ScreenInfoPluginRegisterWithRegistrar},
      {"SystemTrayPlugin", &SystemTrayPluginRegisterWithRegistrar},
      {"UrlLauncherPlugin", &UrlLauncherPluginRegisterWithRegistrar},
      {"WindowControlPlugin", &WindowControlPluginRegisterWithRegistrar},
  };
  return entries;
}

void registerPlugins(QuelmorEngineRef engine) {
  for (const PluginEntry& plugin : plugins()) {
    plugin.registerWith(QuelmorEngineGetRegistrarForPlugin(engine, plugin.registrationName));
  }
}

}  // namespace quelmor::host
