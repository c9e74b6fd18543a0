// The host window in this process, with the test engine: hidden until the first frame, the
// engine's view as child content, plug-ins in order, messages offered to the engine first, the
// theme from the registry, DPI scaling and the window class's lifetime.

#include <gtest/gtest.h>

#include <vector>

#include "command_line.h"
#include "dpi.h"
#include "host_test_support.h"
#include "host_window.h"
#include "test_engine.h"
#include "theme.h"

namespace quelmor::host {
namespace {

using test::pumpUntil;

TEST(HostWindow, HiddenUntilTheFirstFrameThenShownWithTheViewFillingIt) {
  HostWindow window(Project(L"data"));
  ASSERT_TRUE(window.create(L"quelmor", {10, 10}, {640, 360}));
  HWND handle = window.handle();
  QuelmorEngineRef engine = QuelmorTestEngineLatest();
  ASSERT_NE(engine, nullptr);

  // Checked before any message is pumped: creation alone must neither draw a frame nor show the
  // window, and the wait below must then see both happen.
  EXPECT_FALSE(IsWindowVisible(handle));
  EXPECT_EQ(QuelmorTestEngineFrameCount(engine), 0);
  ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(handle) != FALSE; }));
  EXPECT_GE(QuelmorTestEngineFrameCount(engine), 1);

  HWND view = window.childContent();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(GetParent(view), handle);
  RECT client{}, content{};
  GetClientRect(handle, &client);
  GetClientRect(view, &content);
  // A client rectangle starts at 0,0, so equal right and bottom edges mean equal width and height.
  EXPECT_EQ(content.right, client.right);
  EXPECT_EQ(content.bottom, client.bottom);

  // Resizing the window resizes the content with it.
  SetWindowPos(handle, nullptr, 0, 0, 800, 500, SWP_NOMOVE | SWP_NOZORDER);
  // 800 by 500 is the outer size, frame included, so the client area is read again instead of
  // being compared with those numbers. The resize reaches a window of this thread before
  // SetWindowPos returns, so nothing needs pumping.
  GetClientRect(handle, &client);
  GetClientRect(view, &content);
  EXPECT_EQ(content.right, client.right);
  EXPECT_EQ(content.bottom, client.bottom);
}

TEST(HostWindow, TheKeyboardGoesToTheContentWheneverTheWindowGetsIt) {
  HostWindow window(Project(L"data"));
  ASSERT_TRUE(window.create(L"quelmor", {10, 10}, {640, 360}));
  HWND handle = window.handle();
  ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(handle) != FALSE; }));
  HWND view = window.childContent();
  ASSERT_NE(view, nullptr);
  // GetParent would also return the owner of a popup window, so the style bits are what show that
  // the content is a real child.
  EXPECT_TRUE(GetWindowLongPtrW(view, GWL_STYLE) & WS_CHILD);
  EXPECT_FALSE(GetWindowLongPtrW(view, GWL_STYLE) & WS_POPUP);

  // A click on the frame or the window manager focuses the host window itself: typed keys must
  // still reach the content.
  SetFocus(handle);
  EXPECT_EQ(GetFocus(), view);
  // Taking the focus away first makes the next SetFocus a real change again, which shows that the
  // host passes the focus on repeatedly and not just the first time.
  SetFocus(nullptr);
  SetFocus(handle);
  EXPECT_EQ(GetFocus(), view);
}

TEST(HostWindow, RegistersTheSixPluginsInOrder) {
  HostWindow window(Project(L"data"));
  ASSERT_TRUE(window.create(L"quelmor", {10, 10}, {640, 360}));
  QuelmorEngineRef engine = QuelmorTestEngineLatest();
  std::vector<std::string> names;
  // Collecting the names into one list lets a single comparison cover their number, their order
  // and duplicates.
  for (int i = 0; i < QuelmorTestEngineRegisteredPluginCount(engine); ++i) {
    names.push_back(QuelmorTestEngineRegisteredPlugin(engine, i));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"SecureStorePlugin", "VectorAnimationPlugin",
                                             "ScreenInfoPlugin", "SystemTrayPlugin",
                                             "UrlLauncherPlugin", "WindowControlPlugin"}));
}

TEST(HostWindow, TheEngineSeesMessagesFirstAndReloadsFontsOnAFontChange) {
  HostWindow window(Project(L"data"));
  ASSERT_TRUE(window.create(L"quelmor", {10, 10}, {640, 360}));
  QuelmorEngineRef engine = QuelmorTestEngineLatest();
  // The engine's own result must come back as the window procedure's result, so a message it
  // consumes must not be answered by the host's handling or the default one.
  EXPECT_EQ(SendMessageW(window.handle(), kQuelmorTestEngineConsumedMessage, 0, 0),
            kQuelmorTestEngineConsumedResult);
  EXPECT_EQ(QuelmorTestEngineFontReloads(engine), 0);
  SendMessageW(window.handle(), WM_FONTCHANGE, 0, 0);
  EXPECT_EQ(QuelmorTestEngineFontReloads(engine), 1);
}

TEST(HostWindow, ClosingDestroysTheViewControllerAndEngineAndPostsQuit) {
  // Engines are counted relative to this value, so the test does not depend on none being alive
  // beforehand.
  const int before = QuelmorTestEngineLiveEngines();
  HostWindow window(Project(L"data"));
  ASSERT_TRUE(window.create(L"quelmor", {10, 10}, {640, 360}));
  window.setQuitOnClose(true);
  // The handle is kept from before the close, because IsWindow needs the old value afterwards to
  // show that the view was destroyed.
  HWND view = window.childContent();
  EXPECT_EQ(QuelmorTestEngineLiveEngines(), before + 1);

  SendMessageW(window.handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(window.handle(), nullptr);
  EXPECT_FALSE(IsWindow(view));
  EXPECT_EQ(QuelmorTestEngineLiveEngines(), before);
  MSG quit{};
  // PM_REMOVE also takes the quit message out of this thread's queue, which later tests share. Its
  // wParam is the exit code given to PostQuitMessage.
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 0u);
}

TEST(HostWindow, AFailingViewFailsCreationAndSaysSoOnStandardError) {
  // The C runtime keeps its own copy of the environment, which getenv reads and
  // SetEnvironmentVariableW does not update, so the variable is set, and later cleared, through
  // both.
  SetEnvironmentVariableW(L"QUELMOR_TEST_ENGINE_FAIL", L"view");
  _putenv("QUELMOR_TEST_ENGINE_FAIL=view");
  HostWindow window(Project(L"data"));
  testing::internal::CaptureStderr();
  const bool created = window.create(L"quelmor", {10, 10}, {640, 360});
  const std::string error = testing::internal::GetCapturedStderr();
  // Cleared before the expectations, so that a later test in this process gets a working view
  // again.
  _putenv("QUELMOR_TEST_ENGINE_FAIL=");
  SetEnvironmentVariableW(L"QUELMOR_TEST_ENGINE_FAIL", nullptr);
  EXPECT_FALSE(created);
  EXPECT_EQ(error, "Failed to create view controller.\n");
}

TEST(Win32Window, ClassIsRegisteredOnceAndUnregisteredWithTheLastWindowObject) {
  {
    Win32Window first;
    Win32Window second;
    ASSERT_TRUE(first.create(L"one", {10, 10}, {100, 100}));
    ASSERT_TRUE(second.create(L"two", {20, 20}, {100, 100}));
    EXPECT_TRUE(Win32Window::classRegistered());
    // This ends only the first window; both objects live until the end of the block, after which
    // the count must be zero and the class gone.
    first.destroy();
    EXPECT_TRUE(Win32Window::classRegistered()) << "the second window still uses the class";
    WNDCLASSW info{};
    // Asks Windows itself, so the result does not rest on what Win32Window records about its
    // class.
    ASSERT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::className(), &info));
    EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(info.hbrBackground, nullptr);
    EXPECT_EQ(info.hCursor, LoadCursorW(nullptr, IDC_ARROW));
  }
  EXPECT_EQ(Win32Window::liveWindowCount(), 0);
  EXPECT_FALSE(Win32Window::classRegistered());
  WNDCLASSW info{};
  EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::className(), &info));
}

TEST(Win32Window, DpiChangeMovesToTheSuggestedRectangle) {
  Win32Window window;
  ASSERT_TRUE(window.create(L"dpi", {10, 10}, {300, 200}));
  // The rectangle holds edges, not sizes: 450 by 300 is 300 by 200 scaled by 144/96. SendMessageW
  // returns after the window has handled the message, so a pointer to this local is valid
  // throughout.
  RECT suggested{40, 50, 40 + 450, 50 + 300};
  SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  RECT now{};
  GetWindowRect(window.handle(), &now);
  EXPECT_EQ(now.left, 40);
  EXPECT_EQ(now.top, 50);
  EXPECT_EQ(now.right - now.left, 450);
  EXPECT_EQ(now.bottom - now.top, 300);
}

TEST(Dpi, ScalingTruncatesTowardZero) {
  struct Case {
    unsigned value, dpi;
    int scaled;
  };
  // Two cases tell truncation from rounding: 7 * 120 / 96 is 8.75 and gives 8, and 10 * 120 / 96
  // is 12.5 and gives 12. The others divide evenly.
  for (const Case& c : {Case{10, 96, 10}, Case{1280, 96, 1280}, Case{10, 120, 12},
                        Case{1280, 120, 1600}, Case{720, 120, 900}, Case{10, 144, 15},
                        Case{1280, 144, 1920}, Case{720, 144, 1080}, Case{7, 120, 8}}) {
    EXPECT_EQ(scaleForDpi(c.value, c.dpi), c.scaled) << c.value << " at " << c.dpi;
  }
}

// Theme: what the host hands to DwmSetWindowAttribute, recorded because Wine keeps no such
// attribute to read back.
struct Recorded {
  int calls = 0;
  DWORD attribute = 0;
  // Neither TRUE nor FALSE, so a setter that was not called, or was called with another size,
  // cannot pass for either.
  BOOL dark = -1;
};
// Shared by the recorder and the tests, since a plain function pointer carries no context; it must
// be reset before each window whose calls are counted.
Recorded recorded;

HRESULT WINAPI recordAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size) {
  ++recorded.calls;
  recorded.attribute = attribute;
  if (size == sizeof(BOOL)) recorded.dark = *static_cast<const BOOL*>(value);
  return S_OK;
}

class ThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorded = {};
    setWindowAttributeSetterForTesting(&recordAttribute);
  }
  void TearDown() override {
    // Null withdraws the recorder, and deleting the value keeps one test's theme from reaching the
    // next.
    setWindowAttributeSetterForTesting(nullptr);
    test::setUserDword(test::kPersonalize, L"AppsUseLightTheme", std::nullopt);
  }
};

TEST_F(ThemeTest, TitleBarIsDarkExactlyWhenAppsUseTheDarkTheme) {
  struct Case {
    std::optional<DWORD> light;
    int calls;
    BOOL dark;
  };
  // Light 0 gives one call with TRUE and light 1 one call with FALSE; without the value no call is
  // made at all, so the attribute keeps its default.
  for (const Case& c : {Case{0, 1, TRUE}, Case{1, 1, FALSE}, Case{std::nullopt, 0, -1}}) {
    recorded = {};
    test::setUserDword(test::kPersonalize, L"AppsUseLightTheme", c.light);
    Win32Window window;
    ASSERT_TRUE(window.create(L"theme", {10, 10}, {200, 100}));
    EXPECT_EQ(recorded.calls, c.calls) << (c.light ? *c.light : 99);
    if (c.calls) {
      EXPECT_EQ(recorded.attribute, 20u);
      EXPECT_EQ(recorded.dark, c.dark);
    }
  }
}

TEST_F(ThemeTest, AValueOfAnotherTypeLeavesTheDefaultLook) {
  // The text "0" must not be read as the number 0, which would ask for a dark title bar; it counts
  // like a missing value.
  test::setUserText(test::kPersonalize, L"AppsUseLightTheme", L"0");
  Win32Window window;
  ASSERT_TRUE(window.create(L"theme", {10, 10}, {200, 100}));
  EXPECT_EQ(recorded.calls, 0);
}

TEST_F(ThemeTest, ATitleBarFollowsAChangeAtTheNextColourisationMessage) {
  test::setUserDword(test::kPersonalize, L"AppsUseLightTheme", 1);
  Win32Window window;
  ASSERT_TRUE(window.create(L"theme", {10, 10}, {200, 100}));
  EXPECT_EQ(recorded.dark, FALSE);

  test::setUserDword(test::kPersonalize, L"AppsUseLightTheme", 0);
  // Creation made the first call, with FALSE. Writing the registry adds none; the message below
  // makes the window read the value again, giving the second call, with TRUE.
  EXPECT_EQ(recorded.calls, 1) << "nothing changes before the message";
  SendMessageW(window.handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
  EXPECT_EQ(recorded.calls, 2);
  EXPECT_EQ(recorded.dark, TRUE);
}

TEST(CommandLine, ProgramPathDroppedAndInvalidUtf16BecomesEmpty) {
  // An unpaired surrogate empties its whole argument, including the "x" after the first one, but
  // the argument keeps its place so later ones do not shift. The last argument is a valid pair and
  // becomes four UTF-8 bytes.
  const std::wstring line = std::wstring(L"C:\\q\\quelmor.exe plain \"two words\" ") +
                            L"\x00e9t\x00e9 " + wchar_t(0xD800) + L"x " + wchar_t(0xDC00) +
                            L" \xD83D\xDE00";
  EXPECT_EQ(entryArgumentsFrom(line.c_str()),
            (std::vector<std::string>{"plain", "two words", "\xC3\xA9t\xC3\xA9", "", "",
                                      "\xF0\x9F\x98\x80"}));
  EXPECT_TRUE(entryArgumentsFrom(L"quelmor.exe").empty());
}

}  // namespace
}  // namespace quelmor::host
