#include <windows.h>

#include "plugin_channel.h"

namespace quelmor::plugins {

nlohmann::json Failure(const std::string& error) { return {{"ok", false}, {"error", error}}; }

namespace {

void Handle(const char*, const uint8_t* message, size_t size, QuelmorReplyRef reply,
            void* user_data) {
  const auto& methods = *static_cast<const MethodTable*>(user_data);
  nlohmann::json answer;
  nlohmann::json request = nlohmann::json::parse(message, message + size, nullptr, false);
  if (!request.is_object() || !request.contains("method") || !request["method"].is_string()) {
    answer = Failure("message is not an object with a method");
  } else if (auto method = methods.find(request["method"].get<std::string>());
             method == methods.end()) {
    answer = Failure("unknown method " + request["method"].get<std::string>());
  } else {
    try {
      answer = method->second(request);
    } catch (const std::exception& error) {
      answer = Failure(error.what());
    }
  }
  const std::string text = answer.dump();
  QuelmorMessengerRespond(reply, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

void ServeChannel(QuelmorPluginRegistrarRef registrar, const char* channel, MethodTable methods) {
  auto* table = new MethodTable(std::move(methods));  // lives as long as the process
  QuelmorMessengerSetHandler(QuelmorPluginRegistrarGetMessenger(registrar), channel, &Handle,
                             table);
}

HWND TopLevelWindowOf(QuelmorPluginRegistrarRef registrar) {
  QuelmorViewRef view = QuelmorPluginRegistrarGetView(registrar);
  if (!view) return nullptr;
  HWND child = reinterpret_cast<HWND>(QuelmorViewGetNativeWindow(view));
  HWND root = child ? GetAncestor(child, GA_ROOT) : nullptr;
  return root == child ? nullptr : root;
}

}  // namespace quelmor::plugins
