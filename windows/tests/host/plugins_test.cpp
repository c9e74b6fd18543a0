// The plug-ins over the engine's messenger, as the application would call them: window control
// on the host's real window, URL launching's refusal of anything but web addresses, screen
// information, the secure store (registered, serving nothing) and the channel's answers to bad
// messages.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "host_test_support.h"
#include "host_window.h"
#include "plugins/quelmor_plugins.h"
#include "storage/secure_key_store.h"
#include "test_engine.h"

namespace quelmor::host {
namespace {

class PluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window.create(L"quelmor", {10, 10}, {640, 360}));
    engine = QuelmorTestEngineLatest();
  }

  nlohmann::json send(const char* channel, const std::string& message) {
    std::string reply;
    const int delivered = QuelmorMessengerSend(
        QuelmorEngineGetMessenger(engine), channel,
        reinterpret_cast<const uint8_t*>(message.data()), message.size(),
        [](const uint8_t* data, size_t size, void* out) {
          static_cast<std::string*>(out)->assign(reinterpret_cast<const char*>(data), size);
        },
        &reply);
    EXPECT_EQ(delivered, 1) << channel;
    return nlohmann::json::parse(reply, nullptr, false);
  }
  nlohmann::json send(const char* channel, const nlohmann::json& message) {
    return send(channel, message.dump());
  }

  HostWindow window{Project(L"data")};
  QuelmorEngineRef engine = nullptr;
};

TEST_F(PluginsTest, WindowControlAppliesTheFixedSizeTitleAndCentring) {
  auto applied = send(QUELMOR_CHANNEL_WINDOW_CONTROL, {{"method", "applyOptions"},
                                                       {"width", 500},
                                                       {"height", 700},
                                                       {"title", "Di Verar"},
                                                       {"resizable", false}});
  ASSERT_EQ(applied["ok"], true) << applied.dump();

  auto bounds = send(QUELMOR_CHANNEL_WINDOW_CONTROL, {{"method", "bounds"}});
  EXPECT_EQ(bounds["clientWidth"], 500);
  EXPECT_EQ(bounds["clientHeight"], 700);
  EXPECT_EQ(bounds["title"], "Di Verar");
  EXPECT_EQ(bounds["resizable"], false);

  // Centred in the work area of the display that holds the pointer, as the screen information
  // reports them: as much room on the left as on the right and above as below (one pixel apart
  // at most, from halving an odd remainder), the whole window inside the area.
  auto cursor = send(QUELMOR_CHANNEL_SCREEN_INFO, {{"method", "cursor"}});
  auto screens = send(QUELMOR_CHANNEL_SCREEN_INFO, {{"method", "screens"}});
  const nlohmann::json* area = nullptr;
  for (const auto& screen : screens["screens"]) {
    const auto& frame = screen["frame"];
    const int x = cursor["x"].get<int>() - frame["x"].get<int>();
    const int y = cursor["y"].get<int>() - frame["y"].get<int>();
    if (x >= 0 && y >= 0 && x < frame["width"].get<int>() && y < frame["height"].get<int>()) {
      area = &screen["visibleFrame"];
    }
  }
  ASSERT_NE(area, nullptr) << screens.dump();
  const int left = bounds["x"].get<int>() - (*area)["x"].get<int>();
  const int right = (*area)["x"].get<int>() + (*area)["width"].get<int>() -
                    (bounds["x"].get<int>() + bounds["width"].get<int>());
  const int top = bounds["y"].get<int>() - (*area)["y"].get<int>();
  const int bottom = (*area)["y"].get<int>() + (*area)["height"].get<int>() -
                     (bounds["y"].get<int>() + bounds["height"].get<int>());
  EXPECT_GE(left, 0);
  EXPECT_GE(top, 0);
  EXPECT_LE(std::abs(left - right), 1) << left << " left, " << right << " right";
  EXPECT_LE(std::abs(top - bottom), 1) << top << " above, " << bottom << " below";

  // The engine's view follows the new client area.
  RECT content{};
  GetClientRect(window.childContent(), &content);
  EXPECT_EQ(content.right, 500);
  EXPECT_EQ(content.bottom, 700);

  EXPECT_EQ(bounds["visible"], false);
  send(QUELMOR_CHANNEL_WINDOW_CONTROL, {{"method", "show"}});
  EXPECT_TRUE(IsWindowVisible(window.handle()));
}

TEST_F(PluginsTest, WindowControlRefusesANonPositiveSize) {
  auto answer = send(QUELMOR_CHANNEL_WINDOW_CONTROL,
                     {{"method", "applyOptions"}, {"width", 0}, {"height", 700}});
  EXPECT_EQ(answer["ok"], false);
}

TEST_F(PluginsTest, UrlLauncherOpensOnlyWebAddresses) {
  struct Case {
    const char* url;
    bool launchable;
  };
  for (const Case& c :
       {Case{"https://portal.norvane.example/ssp", true}, Case{"HTTPS://ib.norvane.example/", true},
        Case{"http://ib.norvane.example/", false}, Case{"HTTP://ib.norvane.example/", false},
        Case{"file:///C:/Windows/System32/cmd.exe", false},
        Case{"C:\\Windows\\System32\\cmd.exe", false}, Case{"https://a.example/ \"x\"", false},
        Case{"https://", false}, Case{"javascript:alert(1)", false}}) {
    auto answer = send(QUELMOR_CHANNEL_URL_LAUNCHER, {{"method", "canLaunch"}, {"url", c.url}});
    EXPECT_EQ(answer["ok"], c.launchable) << c.url;
  }
  auto refused = send(QUELMOR_CHANNEL_URL_LAUNCHER,
                      {{"method", "launch"}, {"url", "file:///C:/Windows/System32/cmd.exe"}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"], "not an https address");
}

TEST_F(PluginsTest, ScreenInformationListsThePrimaryDisplay) {
  auto answer = send(QUELMOR_CHANNEL_SCREEN_INFO, {{"method", "screens"}});
  ASSERT_EQ(answer["ok"], true);
  ASSERT_FALSE(answer["screens"].empty());
  int primaries = 0;
  for (const auto& screen : answer["screens"]) {
    primaries += screen["primary"].get<bool>() ? 1 : 0;
    EXPECT_GT(screen["frame"]["width"].get<int>(), 0);
    EXPECT_GE(screen["dpi"].get<int>(), 96);
  }
  EXPECT_EQ(primaries, 1);
}

// The secure store's channel stays registered but serves nothing: the application reads and
// writes the protected key file itself, under the store's lock, and no store key passes through a
// channel whose messages nobody wipes (before: it read and wrote entries of the key file).
TEST_F(PluginsTest, SecureStoreServesNothing) {
  wchar_t appdata[MAX_PATH];
  GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH);
  // This test program has no version block: the folder is named after the program.
  const std::filesystem::path folder = std::filesystem::path(appdata) / L"quelmor_host_tests";
  std::filesystem::remove_all(folder);
  auto written = send(QUELMOR_CHANNEL_SECURE_STORE,
                      {{"method", "write"}, {"name", "plugin-test"}, {"value", "v1"}});
  EXPECT_EQ(written["ok"], false) << written.dump();
  EXPECT_FALSE(written.contains("value"));
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the channel wrote the key file";
  // An entry the application wrote is not handed out either.
  quelmor::storage::platformSecureKeyStore()->write("plugin-test", "v1");
  ASSERT_TRUE(std::filesystem::exists(folder));
  auto read = send(QUELMOR_CHANNEL_SECURE_STORE, {{"method", "read"}, {"name", "plugin-test"}});
  EXPECT_EQ(read["ok"], false) << read.dump();
  EXPECT_FALSE(read.contains("value")) << read.dump();
  EXPECT_EQ(read.dump().find("v1"), std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST_F(PluginsTest, ChannelsAnswerBadMessagesWithAnError) {
  auto unknown = send(QUELMOR_CHANNEL_VECTOR_ANIMATION, {{"method", "fly"}});
  EXPECT_EQ(unknown["ok"], false);
  EXPECT_EQ(unknown["error"], "unknown method fly");
  auto garbage = send(QUELMOR_CHANNEL_SYSTEM_TRAY, std::string("not json"));
  EXPECT_EQ(garbage["ok"], false);
  auto missing = send(QUELMOR_CHANNEL_URL_LAUNCHER, {{"method", "launch"}});
  EXPECT_EQ(missing["ok"], false);
}

TEST_F(PluginsTest, EveryPluginServesItsOwnChannel) {
  for (const char* channel : {QUELMOR_CHANNEL_SECURE_STORE, QUELMOR_CHANNEL_VECTOR_ANIMATION,
                              QUELMOR_CHANNEL_SCREEN_INFO, QUELMOR_CHANNEL_SYSTEM_TRAY,
                              QUELMOR_CHANNEL_URL_LAUNCHER, QUELMOR_CHANNEL_WINDOW_CONTROL}) {
    auto answer = send(channel, {{"method", "?"}});
    EXPECT_EQ(answer["ok"], false) << channel;
  }
  auto kinds = send(QUELMOR_CHANNEL_VECTOR_ANIMATION, {{"method", "kinds"}});
  EXPECT_EQ(kinds["kinds"], (nlohmann::json{"error", "information", "question"}));
}

}  // namespace
}  // namespace quelmor::host
