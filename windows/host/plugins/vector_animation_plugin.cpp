// Vector animation: the dialogs' animated headers are drawn by the application itself; this
// plug-in answers which header kinds this platform can animate.

#include <windows.h>

#include "plugin_channel.h"
#include "quelmor_plugins.h"

extern "C" void VectorAnimationPluginRegisterWithRegistrar(QuelmorPluginRegistrarRef registrar) {
  using namespace quelmor::plugins;
  serveChannel(
      registrar, QUELMOR_CHANNEL_VECTOR_ANIMATION,
      {
          {"kinds",
           [](const nlohmann::json&) {
             return nlohmann::json{{"ok", true}, {"kinds", {"error", "information", "question"}}};
           }},
      });
}
