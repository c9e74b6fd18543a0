#pragma once
// A plug-in's channel: decodes each message as a JSON object, runs the plug-in's method table and
// answers with a JSON object ({"ok": false, "error": ...} for an unknown method or bad input).

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <windows.h>

#include <nlohmann/json.hpp>

#include "platform/engine/quelmor_engine.h"

namespace quelmor::plugins {

using Method = std::function<nlohmann::json(const nlohmann::json& message)>;
using MethodTable = std::map<std::string, Method>;

nlohmann::json failure(const std::string& error);

// Installs `methods` as the handler of `channel`; the table lives as long as the process.
void serveChannel(QuelmorPluginRegistrarRef registrar, const char* channel, MethodTable methods);

// Installs a handler of `channel` that answers every message with {"ok": false, "error": reason}
// without reading it (a message it will not serve is never parsed or copied).
void refuseChannel(QuelmorPluginRegistrarRef registrar, const char* channel, const char* reason);

// The top-level window that holds the registrar's view (none before the host has parented it).
HWND topLevelWindowOf(QuelmorPluginRegistrarRef registrar);

// `text` in UTF-16 for the wide Win32 functions; nothing when it is not valid UTF-8.
std::optional<std::wstring> utf16FromUtf8(const std::string& text);

}  // namespace quelmor::plugins
