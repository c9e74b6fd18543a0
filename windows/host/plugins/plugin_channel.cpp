#include <windows.h>

#include <limits>

#include "plugin_channel.h"

namespace quelmor::plugins {

nlohmann::json failure(const std::string& error) { return {{"ok", false}, {"error", error}}; }

namespace {

void handleMessage(const char*, const uint8_t* message, size_t size, QuelmorReplyRef reply,
                   void* userData) {
  const auto& methods = *static_cast<const MethodTable*>(userData);
  nlohmann::json answer;
  nlohmann::json request = nlohmann::json::parse(message, message + size, nullptr, false);
  if (!request.is_object() || !request.contains("method") || !request["method"].is_string()) {
    answer = failure("message is not an object with a method");
  } else if (auto method = methods.find(request["method"].get<std::string>());
             method == methods.end()) {
    answer = failure("unknown method " + request["method"].get<std::string>());
  } else {
    try {
      answer = method->second(request);
    } catch (const std::exception& error) {
      answer = failure(error.what());
    }
  }
  const std::string text = answer.dump();
  QuelmorMessengerRespond(reply, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void refuseMessage(const char*, const uint8_t*, size_t, QuelmorReplyRef reply, void* userData) {
  const auto& answer = *static_cast<const std::string*>(userData);
  QuelmorMessengerRespond(reply, reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
}

}  // namespace

void refuseChannel(QuelmorPluginRegistrarRef registrar, const char* channel, const char* reason) {
  auto* answer = new std::string(failure(reason).dump());  // lives as long as the process
  QuelmorMessengerSetHandler(QuelmorPluginRegistrarGetMessenger(registrar), channel, &refuseMessage,
                             answer);
}

void serveChannel(QuelmorPluginRegistrarRef registrar, const char* channel, MethodTable methods) {
  auto* table = new MethodTable(std::move(methods));  // lives as long as the process
  QuelmorMessengerSetHandler(QuelmorPluginRegistrarGetMessenger(registrar), channel, &handleMessage,
                             table);
}

HWND topLevelWindowOf(QuelmorPluginRegistrarRef registrar) {
  QuelmorViewRef view = QuelmorPluginRegistrarGetView(registrar);
  if (!view) return nullptr;
  HWND child = reinterpret_cast<HWND>(QuelmorViewGetNativeWindow(view));
  HWND root = child ? GetAncestor(child, GA_ROOT) : nullptr;
  return root == child ? nullptr : root;
}

std::optional<std::wstring> utf16FromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The conversion counts in int: a longer text is refused rather than cut short.
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

}  // namespace quelmor::plugins
