#pragma once
// The registration functions of the six native plug-ins, each exported by its own library.

#include "platform/engine/quelmor_engine.h"

#if defined(QUELMOR_PLUGIN_IMPLEMENTATION)
#define QUELMOR_PLUGIN_EXPORT __declspec(dllexport)
#else
#define QUELMOR_PLUGIN_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

QUELMOR_PLUGIN_EXPORT void SecureStorePluginRegisterWithRegistrar(
    QuelmorPluginRegistrarRef registrar);
QUELMOR_PLUGIN_EXPORT void VectorAnimationPluginRegisterWithRegistrar(
    QuelmorPluginRegistrarRef registrar);
QUELMOR_PLUGIN_EXPORT void ScreenInfoPluginRegisterWithRegistrar(
    QuelmorPluginRegistrarRef registrar);
QUELMOR_PLUGIN_EXPORT void SystemTrayPluginRegisterWithRegistrar(
    QuelmorPluginRegistrarRef registrar);
QUELMOR_PLUGIN_EXPORT void UrlLauncherPluginRegisterWithRegistrar(
    QuelmorPluginRegistrarRef registrar);
QUELMOR_PLUGIN_EXPORT void WindowControlPluginRegisterWithRegistrar(
    QuelmorPluginRegistrarRef registrar);

#ifdef __cplusplus
}  // extern "C"
#endif

// The channel of each plug-in. Messages and replies are UTF-8 JSON objects: a message names its
// "method"; a reply holds "ok" and, on failure, "error".
#define QUELMOR_CHANNEL_SECURE_STORE "quelmor/secure_store"
#define QUELMOR_CHANNEL_VECTOR_ANIMATION "quelmor/vector_animation"
#define QUELMOR_CHANNEL_SCREEN_INFO "quelmor/screen_info"
#define QUELMOR_CHANNEL_SYSTEM_TRAY "quelmor/system_tray"
#define QUELMOR_CHANNEL_URL_LAUNCHER "quelmor/url_launcher"
#define QUELMOR_CHANNEL_WINDOW_CONTROL "quelmor/window_control"
