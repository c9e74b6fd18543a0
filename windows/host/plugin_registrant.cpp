#include "plugin_registrant.h"

#include "plugins/quelmor_plugins.h"

namespace quelmor::host {

const std::vector<PluginEntry>& Plugins() {
  static const std::vector<PluginEntry> plugins = {
      {"SecureStorePlugin", &SecureStorePluginRegisterWithRegistrar},
      {"VectorAnimationPlugin", &VectorAnimationPluginRegisterWithRegistrar},
      {"ScreenInfoPlugin", &ScreenInfoPluginRegisterWithRegistrar},
      {"SystemTrayPlugin", &SystemTrayPluginRegisterWithRegistrar},
      {"UrlLauncherPlugin", &UrlLauncherPluginRegisterWithRegistrar},
      {"WindowControlPlugin", &WindowControlPluginRegisterWithRegistrar},
  };
  return plugins;
}

void RegisterPlugins(QuelmorEngineRef engine) {
  for (const PluginEntry& plugin : Plugins()) {
    plugin.register_with(QuelmorEngineGetRegistrarForPlugin(engine, plugin.registration_name));
  }
}

}  // namespace quelmor::host
