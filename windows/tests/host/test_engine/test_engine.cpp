// A stand-in for the user-interface engine, for testing the host under Wine: its view is a plain
// child window that paints one colour, and each "frame" is a timer tick at which a pending redraw
// is painted and the next-frame callback runs.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/hex.h"
#include "test_engine.h"

// Answers the engine interface with one child window and a timer. The host creates an engine,
// hands it to a view controller, which owns it from then on, and puts the view into its own
// window. A timer tick with a redraw pending paints the view, then runs the next-frame callback
// once and, if asked to, reports the host's state to a file. Channel messages are answered by
// registered handlers within the send call. Two globals, the latest engine and the number of live
// ones, let tests observe lifetimes.
struct QuelmorMessengerState {
  struct Handler {
    QuelmorMessageHandler function;
    void* userData;
  };
  std::map<std::string, Handler> handlers;
};

struct QuelmorPluginRegistrarState {
  QuelmorEngineState* engine;
  std::string name;
};

struct QuelmorViewState {
  HWND window = nullptr;
};

struct QuelmorEngineState {
  std::vector<std::string> arguments;
  std::string assetsPath;
  QuelmorMessengerState messenger;
  std::vector<std::unique_ptr<QuelmorPluginRegistrarState>> registrars;
  QuelmorViewState* view = nullptr;
  QuelmorVoidCallback nextFrame = nullptr;
  void* nextFrameData = nullptr;
  bool framePending = true;
  int frames = 0;
  int fontReloads = 0;
  bool reportWritten = false;
};

// Owns the engine and holds the view by value. The engine points back at that view, so the
// controller must stay at one address for as long as the engine uses it.
struct QuelmorViewControllerState {
  std::unique_ptr<QuelmorEngineState> engine;
  QuelmorViewState view;
  HWND parking = nullptr;
};

// Lives on the stack of QuelmorMessengerSend, so a handler must answer before it returns and not
// keep the reference.
struct QuelmorReplyState {
  std::string data;
  bool answered = false;
};

namespace {

constexpr UINT_PTR kFrameTimer = 1;
const wchar_t kViewClass[] = L"QUELMOR_TEST_ENGINE_VIEW";
const wchar_t kParkingClass[] = L"QUELMOR_TEST_ENGINE_PARKING";

// Follows creation order only: destroying the latest engine leaves null, even if an older one is
// still alive.
QuelmorEngineState* latestEngine = nullptr;
int liveEngines = 0;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// What the host did up to the first frame, for the tests that run quelmor.exe.
void writeReport(QuelmorEngineState& engine, HWND root, bool visibleBefore) {
  const std::string path = environment("QUELMOR_TEST_ENGINE_REPORT");
  if (path.empty()) return;
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return;
  RECT frame{};
  GetWindowRect(root, &frame);
  RECT client{};
  GetClientRect(root, &client);
  RECT view{};
  GetWindowRect(engine.view->window, &view);
  std::fprintf(file, "visible_before_frame=%d\n", visibleBefore ? 1 : 0);
  std::fprintf(file, "window=%ld,%ld,%ld,%ld\n", frame.left, frame.top, frame.right - frame.left,
               frame.bottom - frame.top);
  std::fprintf(file, "client=%ld,%ld\n", client.right, client.bottom);
  std::fprintf(file, "view=%ld,%ld\n", view.right - view.left, view.bottom - view.top);
  std::fprintf(file, "view_parent_is_window=%d\n", GetParent(engine.view->window) == root ? 1 : 0);
  std::fprintf(file, "assets=%s\n", engine.assetsPath.c_str());
  std::fprintf(file, "argc=%zu\n", engine.arguments.size());
  for (size_t i = 0; i < engine.arguments.size(); ++i) {
    std::fprintf(file, "arg%zu=%s\n", i, quelmor::toHexLower(engine.arguments[i]).c_str());
  }
  std::string plugins;
  for (const auto& registrar : engine.registrars) {
    if (!plugins.empty()) plugins += ",";
    plugins += registrar->name;
  }
  std::fprintf(file, "plugins=%s\n", plugins.c_str());
  std::fclose(file);
}

// Appends, so it must come after writeReport, which truncates the file.
void appendReport(const char* line) {
  const std::string path = environment("QUELMOR_TEST_ENGINE_REPORT");
  if (path.empty()) return;
  if (FILE* file = std::fopen(path.c_str(), "a")) {
    std::fprintf(file, "%s\n", line);
    std::fclose(file);
  }
}

void drawFrame(QuelmorEngineState& engine, HWND view) {
  // Cleared before painting and before the callback, so a redraw either of them asks for stays
  // pending for the next tick.
  engine.framePending = false;
  InvalidateRect(view, nullptr, TRUE);
  // Sends WM_PAINT at once, so the view is painted before the callback runs.
  UpdateWindow(view);
  ++engine.frames;

  // The callback is taken out before it is called, which makes it one-shot and lets it register
  // its successor without having that wiped.
  QuelmorVoidCallback callback = engine.nextFrame;
  void* data = engine.nextFrameData;
  engine.nextFrame = nullptr;
  engine.nextFrameData = nullptr;
  if (!callback) return;

  HWND root = GetAncestor(view, GA_ROOT);
  const bool inHost = root && root != view;
  if (inHost && !engine.reportWritten) {
    // Visibility is read before the callback, since the callback may show the window; the line
    // appended afterwards records the change.
    writeReport(engine, root, IsWindowVisible(root) != FALSE);
    engine.reportWritten = true;
  }
  callback(data);
  if (inHost) {
    appendReport(IsWindowVisible(root) ? "visible_after_frame=1" : "visible_after_frame=0");
    if (environment("QUELMOR_TEST_ENGINE_CLOSE_AFTER_FRAME") == "1") {
      // Posted, not sent: the window closes after this frame has returned, not while the engine
      // and view are still in use here.
      PostMessageW(root, WM_CLOSE, 0, 0);
    }
  }
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null for messages that arrive while the window is being created, as the pointer is attached
  // afterwards.
  auto* engine = reinterpret_cast<QuelmorEngineState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_TIMER:
      if (engine && wparam == kFrameTimer && (engine->framePending || engine->nextFrame)) {
        // A waiting callback alone draws nothing; it runs with the next pending redraw.
        if (engine->framePending) drawFrame(*engine, window);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      HBRUSH brush = CreateSolidBrush(RGB(0x95, 0x29, 0x8E));
      FillRect(dc, &paint.rcPaint, brush);
      DeleteObject(brush);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_SIZE:
      if (engine) engine->framePending = true;
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

void registerClasses() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSW view{};
  view.lpfnWndProc = &viewProc;
  view.hInstance = GetModuleHandleW(nullptr);
  view.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  view.lpszClassName = kViewClass;
  RegisterClassW(&view);
  WNDCLASSW parking{};
  parking.lpfnWndProc = &DefWindowProcW;
  parking.hInstance = GetModuleHandleW(nullptr);
  parking.lpszClassName = kParkingClass;
  RegisterClassW(&parking);
  registered = true;
}

}  // namespace

extern "C" {

QuelmorEngineRef QuelmorEngineCreate(const QuelmorProject* project) {
  // A project structure smaller than this engine's is refused, as fields would be read past its
  // end; a larger one is accepted.
  if (!project || project->struct_size < sizeof(QuelmorProject)) return nullptr;
  auto* engine = new QuelmorEngineState;
  for (int i = 0; i < project->argument_count; ++i)
    engine->arguments.emplace_back(project->arguments[i]);
  engine->assetsPath = project->assets_path ? project->assets_path : "";
  latestEngine = engine;
  ++liveEngines;
  return engine;
}

void QuelmorEngineDestroy(QuelmorEngineRef engine) {
  if (!engine) return;
  if (latestEngine == engine) latestEngine = nullptr;
  --liveEngines;
  delete engine;
}

QuelmorMessengerRef QuelmorEngineGetMessenger(QuelmorEngineRef engine) {
  return &engine->messenger;
}

QuelmorPluginRegistrarRef QuelmorEngineGetRegistrarForPlugin(QuelmorEngineRef engine,
                                                             const char* plugin_name) {
  // Each call adds a registrar, even for a name already present. Each is allocated on its own, so
  // pointers handed out earlier stay valid while the vector grows.
  engine->registrars.push_back(std::make_unique<QuelmorPluginRegistrarState>(
      QuelmorPluginRegistrarState{engine, plugin_name}));
  return engine->registrars.back().get();
}

// Takes over the engine whatever happens: both failure paths destroy it, so the caller must not
// destroy it after a null result.
QuelmorViewControllerRef QuelmorViewControllerCreate(int width, int height,
                                                     QuelmorEngineRef engine) {
  if (environment("QUELMOR_TEST_ENGINE_FAIL") == "view") {
    QuelmorEngineDestroy(engine);
    return nullptr;
  }
  registerClasses();
  auto* controller = new QuelmorViewControllerState;
  controller->engine.reset(engine);
  // The view starts as a visible child of a hidden parking window, so it appears nowhere until
  // the host gives it its own parent.
  controller->parking = CreateWindowExW(0, kParkingClass, L"", WS_POPUP, 0, 0, width, height,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  controller->view.window =
      CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                      height, controller->parking, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!controller->view.window) {
    DestroyWindow(controller->parking);
    // Released first so that the unique_ptr does not delete the engine a second time with the
    // controller.
    QuelmorEngineDestroy(controller->engine.release());
    delete controller;
    return nullptr;
  }
  SetWindowLongPtrW(controller->view.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(engine));
  engine->view = &controller->view;
  // Ticks arrive as WM_TIMER through the thread's message loop, so no frame is drawn unless the
  // host pumps messages.
  SetTimer(controller->view.window, kFrameTimer, 15, nullptr);
  return controller;
}

void QuelmorViewControllerDestroy(QuelmorViewControllerRef controller) {
  if (!controller) return;
  // The view may already be gone along with its host parent. If not, it goes before the engine,
  // whose pointer viewProc reads from the window, and separately from the parking window, which no
  // longer contains it once the host has moved it.
  if (IsWindow(controller->view.window)) {
    KillTimer(controller->view.window, kFrameTimer);
    DestroyWindow(controller->view.window);
  }
  if (IsWindow(controller->parking)) DestroyWindow(controller->parking);
  QuelmorEngineDestroy(controller->engine.release());
  delete controller;
}

QuelmorEngineRef QuelmorViewControllerGetEngine(QuelmorViewControllerRef controller) {
  return controller->engine.get();
}

QuelmorViewRef QuelmorViewControllerGetView(QuelmorViewControllerRef controller) {
  return &controller->view;
}

// Sets a flag only; painting and the callback follow on a later timer tick, after this has
// returned.
void QuelmorViewControllerForceRedraw(QuelmorViewControllerRef controller) {
  controller->engine->framePending = true;
}

int QuelmorViewControllerHandleTopLevelWindowMessage(QuelmorViewControllerRef,
                                                     const QuelmorWindowMessage* message,
                                                     intptr_t* result) {
  if (message->message != kQuelmorTestEngineConsumedMessage) return 0;
  *result = kQuelmorTestEngineConsumedResult;
  return 1;
}

QuelmorNativeWindow QuelmorViewGetNativeWindow(QuelmorViewRef view) {
  return reinterpret_cast<QuelmorNativeWindow>(view->window);
}

// One slot: a new callback replaces one still waiting, and null cancels it.
void QuelmorEngineSetNextFrameCallback(QuelmorEngineRef engine, QuelmorVoidCallback callback,
                                       void* user_data) {
  engine->nextFrame = callback;
  engine->nextFrameData = user_data;
}

void QuelmorEngineReloadSystemFonts(QuelmorEngineRef engine) { ++engine->fontReloads; }

unsigned QuelmorEngineGetDpiForMonitor(QuelmorNativeMonitor monitor) {
  using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Looked up at run time, so the engine still loads where the library or the function is absent.
  static HMODULE shcore = LoadLibraryW(L"shcore.dll");
  auto get = shcore ? reinterpret_cast<GetDpiForMonitorFunction>(
                          reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                    : nullptr;
  UINT x = 0, y = 0;
  // Type 0 is the effective DPI, for example 144 at 150 % scaling. A failure falls through to the
  // screen's value, then to 96.
  if (get && SUCCEEDED(get(reinterpret_cast<HMONITOR>(monitor), 0, &x, &y)) && x) return x;
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

void QuelmorEngineResyncOutputStreams(void) {}

void QuelmorMessengerSetHandler(QuelmorMessengerRef messenger, const char* channel,
                                QuelmorMessageHandler handler, void* user_data) {
  if (handler) {
    messenger->handlers[channel] = {handler, user_data};
  } else {
    messenger->handlers.erase(channel);
  }
}

int QuelmorMessengerSend(QuelmorMessengerRef messenger, const char* channel, const uint8_t* message,
                         size_t size, QuelmorReplyHandler on_reply, void* user_data) {
  auto found = messenger->handlers.find(channel);
  if (found == messenger->handlers.end()) return 0;
  QuelmorReplyState reply;
  found->second.function(channel, message, size, &reply, found->second.userData);
  // If the handler gave no answer, on_reply still runs, with size 0; with no handler registered it
  // is not called at all.
  if (on_reply) {
    on_reply(reinterpret_cast<const uint8_t*>(reply.data.data()), reply.data.size(), user_data);
  }
  return 1;
}

void QuelmorMessengerRespond(QuelmorReplyRef reply, const uint8_t* data, size_t size) {
  if (reply->answered) return;
  reply->answered = true;
  reply->data.assign(reinterpret_cast<const char*>(data), size);
}

QuelmorMessengerRef QuelmorPluginRegistrarGetMessenger(QuelmorPluginRegistrarRef registrar) {
  return &registrar->engine->messenger;
}

// Null until a view controller has been created for the engine.
QuelmorViewRef QuelmorPluginRegistrarGetView(QuelmorPluginRegistrarRef registrar) {
  return registrar->engine->view;
}

QuelmorEngineRef QuelmorTestEngineLatest(void) { return latestEngine; }
int QuelmorTestEngineRegisteredPluginCount(QuelmorEngineRef engine) {
  return static_cast<int>(engine->registrars.size());
}
const char* QuelmorTestEngineRegisteredPlugin(QuelmorEngineRef engine, int index) {
  // An index out of range throws from at(). The text belongs to the registrar and lasts as long as
  // the engine.
  return engine->registrars.at(static_cast<size_t>(index))->name.c_str();
}
int QuelmorTestEngineFrameCount(QuelmorEngineRef engine) { return engine->frames; }
int QuelmorTestEngineFontReloads(QuelmorEngineRef engine) { return engine->fontReloads; }
int QuelmorTestEngineLiveEngines(void) { return liveEngines; }

}  // extern "C"
