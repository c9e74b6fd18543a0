#pragma once
// The six native plug-ins, registered with the engine in a fixed order, each under its own name.

#include <vector>

#include "platform/engine/quelmor_engine.h"

namespace quelmor::host {

struct PluginEntry {
  const char* registrationName;
  QuelmorPluginRegisterFunction registerWith;
};

// In registration order: secure store, vector animation, screen information, system tray, URL
// launching, window control.
const std::vector<PluginEntry>& plugins();

void registerPlugins(QuelmorEngineRef engine);

}  // namespace quelmor::host
