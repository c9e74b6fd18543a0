#ifndef QUELMOR_PLATFORM_ENGINE_QUELMOR_ENGINE_H_
#define QUELMOR_PLATFORM_ENGINE_QUELMOR_ENGINE_H_
// The user-interface engine as the host sees it: a C interface with opaque handles, so that the
// host (plain Win32, no Qt) and the engine (the application library) share no C++ types.
//
// Ownership: the host owns the view controller; the view controller owns the engine it was
// created with; the engine owns everything of the application. Every call happens on the host's
// one thread, and every callback arrives on it.

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(QUELMOR_ENGINE_IMPLEMENTATION)
#define QUELMOR_ENGINE_EXPORT __declspec(dllexport)
#else
#define QUELMOR_ENGINE_EXPORT __declspec(dllimport)
#endif
#else
#define QUELMOR_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QuelmorEngineState* QuelmorEngineRef;
typedef struct QuelmorViewControllerState* QuelmorViewControllerRef;
typedef struct QuelmorViewState* QuelmorViewRef;
typedef struct QuelmorMessengerState* QuelmorMessengerRef;
typedef struct QuelmorPluginRegistrarState* QuelmorPluginRegistrarRef;
typedef struct QuelmorReplyState* QuelmorReplyRef;

// A native window handle: an HWND on Windows, an X11 window id on Linux.
typedef uintptr_t QuelmorNativeWindow;
// A native monitor handle: an HMONITOR on Windows.
typedef uintptr_t QuelmorNativeMonitor;

// What the host hands to the engine. Paths are UTF-8, relative to the executable's folder
// unless absolute; the arguments are UTF-8 texts, `argument_count` of them.
typedef struct {
  size_t struct_size;  // sizeof(QuelmorProject), so that the layout can grow
  const char* assets_path;
  const char* icu_data_path;  // kept for the layout; the Qt engine needs no ICU data file
  const char* application_library_path;
  int argument_count;
  const char* const* arguments;
} QuelmorProject;

// A top-level window message as the host received it (Windows: HWND, UINT, WPARAM, LPARAM).
typedef struct {
  QuelmorNativeWindow window;
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
} QuelmorWindowMessage;

typedef void (*QuelmorVoidCallback)(void* user_data);

// A message for a channel; answer it once with QuelmorMessengerRespond (an unanswered message
// answers empty when the handler returns).
typedef void (*QuelmorMessageHandler)(const char* channel, const uint8_t* message, size_t size,
                                      QuelmorReplyRef reply, void* user_data);
typedef void (*QuelmorReplyHandler)(const uint8_t* reply, size_t size, void* user_data);

// A plug-in's registration function, exported by each plug-in library.
typedef void (*QuelmorPluginRegisterFunction)(QuelmorPluginRegistrarRef registrar);

// The engine for a project, or NULL. The engine runs the application's entry when its view
// controller is created.
QUELMOR_ENGINE_EXPORT QuelmorEngineRef QuelmorEngineCreate(const QuelmorProject* project);
// Destroys an engine that was never given to a view controller.
QUELMOR_ENGINE_EXPORT void QuelmorEngineDestroy(QuelmorEngineRef engine);

QUELMOR_ENGINE_EXPORT QuelmorMessengerRef QuelmorEngineGetMessenger(QuelmorEngineRef engine);
QUELMOR_ENGINE_EXPORT QuelmorPluginRegistrarRef
QuelmorEngineGetRegistrarForPlugin(QuelmorEngineRef engine, const char* plugin_name);

// A view controller of `width` x `height` physical pixels that takes ownership of `engine`, or
// NULL when the view cannot be made (the engine is then destroyed).
QUELMOR_ENGINE_EXPORT QuelmorViewControllerRef QuelmorViewControllerCreate(int width, int height,
                                                                           QuelmorEngineRef engine);
// Shuts down the view and its engine.
QUELMOR_ENGINE_EXPORT void QuelmorViewControllerDestroy(QuelmorViewControllerRef controller);
QUELMOR_ENGINE_EXPORT QuelmorEngineRef
QuelmorViewControllerGetEngine(QuelmorViewControllerRef controller);
QUELMOR_ENGINE_EXPORT QuelmorViewRef
QuelmorViewControllerGetView(QuelmorViewControllerRef controller);
QUELMOR_ENGINE_EXPORT void QuelmorViewControllerForceRedraw(QuelmorViewControllerRef controller);
// Returns 1 and sets `result` when the engine consumed the message, else 0.
QUELMOR_ENGINE_EXPORT int QuelmorViewControllerHandleTopLevelWindowMessage(
    QuelmorViewControllerRef controller, const QuelmorWindowMessage* message, intptr_t* result);

// The native window into which the engine draws; the host makes it its child content.
QUELMOR_ENGINE_EXPORT QuelmorNativeWindow QuelmorViewGetNativeWindow(QuelmorViewRef view);

// Runs `callback` once, on the host's thread, after the engine has drawn its next frame.
QUELMOR_ENGINE_EXPORT void QuelmorEngineSetNextFrameCallback(QuelmorEngineRef engine,
                                                             QuelmorVoidCallback callback,
                                                             void* user_data);
QUELMOR_ENGINE_EXPORT void QuelmorEngineReloadSystemFonts(QuelmorEngineRef engine);

// The monitor's DPI (96 = 100 %).
QUELMOR_ENGINE_EXPORT unsigned QuelmorEngineGetDpiForMonitor(QuelmorNativeMonitor monitor);
// Makes the engine's output follow the process's (possibly redirected) standard streams.
QUELMOR_ENGINE_EXPORT void QuelmorEngineResyncOutputStreams(void);

// Channels between the plug-ins and the application.
QUELMOR_ENGINE_EXPORT void QuelmorMessengerSetHandler(QuelmorMessengerRef messenger,
                                                      const char* channel,
                                                      QuelmorMessageHandler handler,
                                                      void* user_data);
// Delivers a message to the channel's handler; returns 0 when the channel has none.
QUELMOR_ENGINE_EXPORT int QuelmorMessengerSend(QuelmorMessengerRef messenger, const char* channel,
                                               const uint8_t* message, size_t size,
                                               QuelmorReplyHandler on_reply, void* user_data);
QUELMOR_ENGINE_EXPORT void QuelmorMessengerRespond(QuelmorReplyRef reply, const uint8_t* data,
                                                   size_t size);

QUELMOR_ENGINE_EXPORT QuelmorMessengerRef
QuelmorPluginRegistrarGetMessenger(QuelmorPluginRegistrarRef registrar);
QUELMOR_ENGINE_EXPORT QuelmorViewRef
QuelmorPluginRegistrarGetView(QuelmorPluginRegistrarRef registrar);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // QUELMOR_PLATFORM_ENGINE_QUELMOR_ENGINE_H_
