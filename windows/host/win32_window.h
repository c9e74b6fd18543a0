#pragma once
// The host's top-level window: registers its window class once, creates itself hidden at a
// DPI-scaled position and size, follows the user's light or dark theme, keeps a child content
// window filling its client area, and ends the message loop when it is closed (if asked to).

#include <windows.h>

#include <string>

namespace quelmor::host {

class Win32Window {
 public:
  struct Point {
    unsigned x;
    unsigned y;
  };
  struct Size {
    unsigned width;
    unsigned height;
  };

  Win32Window();
  virtual ~Win32Window();

  // Creates the window, hidden, with the title, origin and size in logical units scaled by the
  // DPI of the monitor nearest to the origin. Returns false when the window or the creation hook
  // fails.
  bool Create(const std::wstring& title, Point origin, Size size);
  bool Show();
  // Runs the destruction hook and destroys the window; unregisters the window class once no
  // window object is left.
  void Destroy();

  // Makes `content` the child that fills the client area and has the keyboard focus.
  void SetChildContent(HWND content);
  HWND GetHandle() const { return window_handle_; }
  HWND GetChildContent() const { return child_content_; }
  void SetQuitOnClose(bool quit_on_close) { quit_on_close_ = quit_on_close; }
  RECT GetClientArea() const;

  // The fixed name of the window class.
  static const wchar_t* ClassName();
  static bool ClassRegistered();
  static int LiveWindowCount();

 protected:
  virtual LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  virtual bool OnCreate();
  virtual void OnDestroy();

 private:
  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  static Win32Window* FromHandle(HWND window);
  static void RegisterClassOnce();
  static void UnregisterClassIfUnused();

  HWND window_handle_ = nullptr;
  HWND child_content_ = nullptr;
  bool quit_on_close_ = false;
};

}  // namespace quelmor::host
