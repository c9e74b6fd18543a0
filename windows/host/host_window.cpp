#include "host_window.h"

#include <cstdio>

#include "first_frame_report.h"
#include "plugin_registrant.h"

namespace quelmor::host {

HostWindow::HostWindow(const Project& project) : project_(project) {}

HostWindow::~HostWindow() { DestroyViewController(); }

void HostWindow::DestroyViewController() {
  if (!view_controller_) return;
  QuelmorViewControllerRef controller = view_controller_;
  view_controller_ = nullptr;
  QuelmorViewControllerDestroy(controller);
}

bool HostWindow::OnCreate() {
  if (!Win32Window::OnCreate()) return false;

  RECT frame = GetClientArea();
  const QuelmorProject project = project_.forEngine();
  QuelmorEngineRef engine = QuelmorEngineCreate(&project);
  view_controller_ = engine ? QuelmorViewControllerCreate(frame.right - frame.left,
                                                          frame.bottom - frame.top, engine)
                            : nullptr;
  if (!view_controller_) {
    std::fputs(kViewControllerFailure, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    return false;
  }
  QuelmorEngineRef running = QuelmorViewControllerGetEngine(view_controller_);
  QuelmorViewRef view = QuelmorViewControllerGetView(view_controller_);
  if (!running || !view) return false;

  RegisterPlugins(running);
  SetChildContent(reinterpret_cast<HWND>(QuelmorViewGetNativeWindow(view)));

  QuelmorEngineSetNextFrameCallback(
      running, [](void* self) { static_cast<HostWindow*>(self)->OnFirstFrame(); }, this);
  // A frame finished before the callback was set would otherwise leave the window hidden.
  QuelmorViewControllerForceRedraw(view_controller_);
  return true;
}

void HostWindow::OnFirstFrame() {
  Show();
  first_frame_mode_ = FirstFrameModeFromEnvironment();
  if (first_frame_mode_ == FirstFrameMode::off || !view_controller_) return;
  // That frame was drawn while the window was hidden; the one a start-up measurement counts is
  // the first drawn into the shown window.
  QuelmorEngineSetNextFrameCallback(
      QuelmorViewControllerGetEngine(view_controller_),
      [](void* self) { static_cast<HostWindow*>(self)->OnFirstShownFrame(); }, this);
  QuelmorViewControllerForceRedraw(view_controller_);
}

void HostWindow::OnFirstShownFrame() {
  WriteFirstFrameLine();
  if (first_frame_mode_ == FirstFrameMode::reportAndExit) PostMessageW(GetHandle(), WM_CLOSE, 0, 0);
}

void HostWindow::OnDestroy() {
  DestroyViewController();
  Win32Window::OnDestroy();
}

LRESULT HostWindow::MessageHandler(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept {
  if (view_controller_) {
    QuelmorWindowMessage offered{reinterpret_cast<QuelmorNativeWindow>(window), message, wparam,
                                 lparam};
    intptr_t result = 0;
    if (QuelmorViewControllerHandleTopLevelWindowMessage(view_controller_, &offered, &result)) {
      return static_cast<LRESULT>(result);
    }
  }
  if (message == WM_FONTCHANGE && view_controller_) {
    QuelmorEngineReloadSystemFonts(QuelmorViewControllerGetEngine(view_controller_));
  }
  return Win32Window::MessageHandler(window, message, wparam, lparam);
}

}  // namespace quelmor::host
