// The Windows session lock source under Wine: it registers for the session's notifications on a
// hidden window of its own; a WM_WTSSESSION_CHANGE with WTS_SESSION_LOCK calls the listener, any
// other session change does not; it unregisters and destroys its window when it goes.

#include <windows.h>
#include <gtest/gtest.h>
#include <wtsapi32.h>

#include "shell/platform/windows/session_lock_wts.h"

namespace quelmor {
namespace {

TEST(SessionLockWts, RegistersAHiddenWindowForTheSessionsNotifications) {
  WtsSessionLockSource source;
  ASSERT_NE(source.window(), nullptr);
  EXPECT_TRUE(IsWindow(source.window()));
  EXPECT_FALSE(IsWindowVisible(source.window()));
  EXPECT_TRUE(source.isAvailable());
}

TEST(SessionLockWts, OnlyALockCallsTheListener) {
  WtsSessionLockSource source;
  int locks = 0;
  source.setListener([&] { ++locks; });
  for (WPARAM change :
       {WTS_SESSION_UNLOCK, WTS_CONSOLE_CONNECT, WTS_SESSION_LOGON, WTS_REMOTE_DISCONNECT}) {
    SendMessageW(source.window(), WM_WTSSESSION_CHANGE, change, 1);
  }
  EXPECT_EQ(locks, 0);
  SendMessageW(source.window(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1);
  EXPECT_EQ(locks, 1);
  // A posted notification arrives through the thread's message loop, as in the program.
  PostMessageW(source.window(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(locks, 2);
}

TEST(SessionLockWts, TwoSourcesAreIndependentAndGoWithTheirWindows) {
  HWND first = nullptr;
  int a = 0, b = 0;
  {
    WtsSessionLockSource one;
    WtsSessionLockSource two;
    one.setListener([&] { ++a; });
    two.setListener([&] { ++b; });
    first = one.window();
    SendMessageW(two.window(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
  }
  EXPECT_FALSE(IsWindow(first));
}

}  // namespace
}  // namespace quelmor
