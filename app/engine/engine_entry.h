#pragma once
// What the Qt engine runs inside its view: by default the application's entry `main`, started
// with the project's assets and with the window options sent to the window-control plug-in.

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct QuelmorEngineState;

namespace quelmor::engine {

// The project as the engine keeps it, paths resolved against the executable's folder.
struct EngineLaunch {
  std::filesystem::path assetsFolder;
  std::filesystem::path icuDataFile;
  std::filesystem::path applicationLibrary;
  std::vector<std::string> arguments;
};

// Builds the root widget of the view, or throws; `engine` is the running engine (for messages).
using EngineEntry = std::function<std::unique_ptr<QWidget>(QuelmorEngineState& engine)>;

// The application's entry: start-up (which throws StartupFailure) with the engine's assets.
std::unique_ptr<QWidget> runApplicationEntry(QuelmorEngineState& engine);

// Replaces the entry for the engines created afterwards (tests); empty restores the default.
void setEngineEntry(EngineEntry entry);
const EngineEntry& engineEntry();

// Sends a UTF-8 message to a plug-in's channel; returns whether a plug-in serves it, and puts
// its answer in `reply` when given.
bool sendToChannel(QuelmorEngineState& engine, const std::string& channel,
                   const std::string& message, std::string* reply = nullptr);

}  // namespace quelmor::engine
