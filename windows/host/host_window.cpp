#include "host_window.h"

#include <cstdio>

#include "first_frame_report.h"
#include "plugin_registrant.h"

namespace quelmor::host {

HostWindow::HostWindow(const Project& project) : project_(project) {}

HostWindow::~HostWindow() { destroyViewController(); }

void HostWindow::destroyViewController() {
  if (!viewController_) return;
  QuelmorViewControllerRef controller = viewController_;
  viewController_ = nullptr;
  QuelmorViewControllerDestroy(controller);
}

bool HostWindow::onCreate() {
  if (!Win32Window::onCreate()) return false;

  RECT frame = clientArea();
  const QuelmorProject project = project_.forEngine();
  QuelmorEngineRef engine = QuelmorEngineCreate(&project);
  viewController_ = engine ? QuelmorViewControllerCreate(frame.right - frame.left,
                                                         frame.bottom - frame.top, engine)
                           : nullptr;
  if (!viewController_) {
    std::fputs(kViewControllerFailure, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    return false;
  }
  QuelmorEngineRef running = QuelmorViewControllerGetEngine(viewController_);
  QuelmorViewRef view = QuelmorViewControllerGetView(viewController_);
  if (!running || !view) return false;

  registerPlugins(running);
  setChildContent(reinterpret_cast<HWND>(QuelmorViewGetNativeWindow(view)));

  QuelmorEngineSetNextFrameCallback(
      running, [](void* self) { static_cast<HostWindow*>(self)->onFirstFrame(); }, this);
  // A frame finished before the callback was set would otherwise leave the window hidden.
  QuelmorViewControllerForceRedraw(viewController_);
  return true;
}

void HostWindow::onFirstFrame() {
  show();
  firstFrameMode_ = firstFrameModeFromEnvironment();
  if (firstFrameMode_ == FirstFrameMode::off || !viewController_) return;
  // That frame was drawn while the window was hidden; the one a start-up measurement counts is
  // the first drawn into the shown window.
  QuelmorEngineSetNextFrameCallback(
      QuelmorViewControllerGetEngine(viewController_),
      [](void* self) { static_cast<HostWindow*>(self)->onFirstShownFrame(); }, this);
  QuelmorViewControllerForceRedraw(viewController_);
}

void HostWindow::onFirstShownFrame() {
  writeFirstFrameLine();
  if (firstFrameMode_ == FirstFrameMode::reportAndExit) PostMessageW(handle(), WM_CLOSE, 0, 0);
}

void HostWindow::onDestroy() {
  destroyViewController();
  Win32Window::onDestroy();
}

LRESULT HostWindow::messageHandler(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept {
  if (viewController_) {
    QuelmorWindowMessage offered{reinterpret_cast<QuelmorNativeWindow>(window), message, wparam,
                                 lparam};
    intptr_t result = 0;
    if (QuelmorViewControllerHandleTopLevelWindowMessage(viewController_, &offered, &result)) {
      return static_cast<LRESULT>(result);
    }
  }
  if (message == WM_FONTCHANGE && viewController_) {
    QuelmorEngineReloadSystemFonts(QuelmorViewControllerGetEngine(viewController_));
  }
  return Win32Window::messageHandler(window, message, wparam, lparam);
}

}  // namespace quelmor::host
