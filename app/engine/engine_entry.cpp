#include "engine/engine_entry.h"

#include <QTimer>

#include <nlohmann/json.hpp>

#include "application/main.h"
#include "engine/engine_state.h"
#include "reusables/media_size.h"

namespace quelmor::engine {

namespace {

EngineEntry& currentEntry() {
  static EngineEntry entry;
  return entry;
}

// The window options of start-up, applied to the host's window through the window-control
// plug-in once the event loop runs (the plug-ins are registered after the view exists).
void sendWindowOptions(QuelmorEngineState& engine, AppWindow& window) {
  // The screens take their sizes from the window's content area when they are built (right after
  // this): the root has the content size from the start, as the host's window will have.
  window.setFixedSize(kWindowWidth, kWindowHeight);
  QTimer::singleShot(0, &window, [&engine] {
    const nlohmann::json options = {{"method", "applyOptions"},
                                    {"width", kWindowWidth},
                                    {"height", kWindowHeight},
                                    {"title", AppWindow::kTitle},
                                    {"resizable", false}};
    if (!sendToChannel(engine, "quelmor/window_control", options.dump())) return;
    sendToChannel(engine, "quelmor/window_control", R"({"method":"show"})");
    sendToChannel(engine, "quelmor/window_control", R"({"method":"focus"})");
  });
}

}  // namespace

std::unique_ptr<QWidget> runApplicationEntry(QuelmorEngineState& engine) {
  StartupOptions options;
  options.assetRoot = engine.launch.assetsFolder;
  options.applyWindowOptions = [&engine](AppWindow& window) { sendWindowOptions(engine, window); };
  return quelmor::main(options);
}

void setEngineEntry(EngineEntry entry) { currentEntry() = std::move(entry); }

const EngineEntry& engineEntry() {
  static const EngineEntry fallback = &runApplicationEntry;
  return currentEntry() ? currentEntry() : fallback;
}

bool sendToChannel(QuelmorEngineState& engine, const std::string& channel,
                   const std::string& message, std::string* reply) {
  auto collect = [](const uint8_t* data, size_t size, void* out) {
    if (out) static_cast<std::string*>(out)->assign(reinterpret_cast<const char*>(data), size);
  };
  return QuelmorMessengerSend(&engine.messenger, channel.c_str(),
                              reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                              collect, reply) != 0;
}

}  // namespace quelmor::engine
