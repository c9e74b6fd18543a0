#pragma once
// The window that hosts the engine: on creation it starts the engine with the project, makes the
// engine's view its child content, registers the plug-ins and shows itself once the first frame
// is drawn. The engine sees every top-level message first.

#include "first_frame_report.h"
#include "platform/engine/quelmor_engine.h"
#include "project.h"
#include "win32_window.h"

namespace quelmor::host {

class HostWindow : public Win32Window {
 public:
  explicit HostWindow(const Project& project);
  ~HostWindow() override;

  static constexpr const char* kViewControllerFailure = "Failed to create view controller.";

 protected:
  bool onCreate() override;
  void onDestroy() override;
  LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;

 private:
  void destroyViewController();
  // Shows the window; with QUELMOR_FIRST_FRAME set, asks for the first frame drawn into it.
  void onFirstFrame();
  void onFirstShownFrame();

  Project project_;
  QuelmorViewControllerRef viewController_ = nullptr;
  FirstFrameMode firstFrameMode_ = FirstFrameMode::off;
};

}  // namespace quelmor::host
