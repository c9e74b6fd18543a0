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
  bool create(const std::wstring& title, Point origin, Size size);
  bool show();
  // Runs the destruction hook and destroys the window; unregisters the window class once no
  // window object is left.
  void destroy();

  // Makes `content` the child that fills the client area and has the keyboard focus.
  void setChildContent(HWND content);
  HWND handle() const { return windowHandle_; }
  HWND childContent() const { return childContent_; }
  void setQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }
  RECT clientArea() const;

  // The fixed name of the window class.
  static const wchar_t* className();
  static bool classRegistered();
  static int liveWindowCount();

 protected:
  virtual LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  virtual bool onCreate();
  virtual void onDestroy();

 private:
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept;
  static Win32Window* fromHandle(HWND window);
  static void registerClassOnce();
  static void unregisterClassIfUnused();

  HWND windowHandle_ = nullptr;
  HWND childContent_ = nullptr;
  bool quitOnClose_ = false;
};

}  // namespace quelmor::host
