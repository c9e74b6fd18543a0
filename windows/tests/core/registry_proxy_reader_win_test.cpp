// The proxy setting read from the current user's registry: values written under HKCU, read back
// through RegistryProxyReader and parsed by WindowsProxyHelper; the keys are removed afterwards.
// The automatic configuration script is served from loopback by the test itself and resolved by
// WinHTTP (WinHttpGetProxyForUrl).

#include <gtest/gtest.h>

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/registry_proxy_reader.h"
#include "protocol/proxy/proxy_helper.h"

namespace quelmor {
namespace {

using namespace platform;

// Every test but one works on this key, and the TestKey objects there delete and rebuild it, so
// tests must not run side by side under one user account and only one TestKey may be alive at a
// time. RegistryProxyReader is pointed at the key either directly, to check the raw values, or
// through WindowsProxyHelper, to check which proxy a URL ends up with. ScriptServer adds a thread
// that serves a configuration script for WinHTTP to fetch. The remaining test changes the user's
// real settings and puts them back before it checks the answer.
const wchar_t* const kTestKey = L"Software\\quelmor-tests\\Internet Settings";
// An https address whose host has dots: it picks the https entry of a per-scheme list, is not
// matched by <local>, and is the host that kScript looks for.
const char* const kService = "https://token.bank.example/api/";

// A key of our own under HKCU, deleted with its values when the test ends.
class TestKey {
 public:
  // Clears the key first, so values left by an aborted run cannot reach the test. Failure is
  // reported with EXPECT, since ASSERT works only in functions returning void, which a constructor
  // is not.
  explicit TestKey(const wchar_t* path = kTestKey) : path_(path) {
    RegDeleteTreeW(HKEY_CURRENT_USER, path_);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key_, nullptr),
              ERROR_SUCCESS);
  }
  ~TestKey() {
    // The handle is closed before the delete, which takes the parent of kTestKey and with it the
    // Connections subkey.
    RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\quelmor-tests");
  }
  void dword(const wchar_t* name, DWORD value) {
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
    // on.
    ASSERT_EQ(RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof(value)),
              ERROR_SUCCESS);
  }
  void qword(const wchar_t* name, std::uint64_t value) {
    ASSERT_EQ(RegSetValueExW(key_, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof(value)),
              ERROR_SUCCESS);
  }
  void text(const wchar_t* name, const std::wstring& value, DWORD type = REG_SZ) {
    // The size is in bytes and counts the terminating null, as a registry string should be stored:
    // "1" is written as 4 bytes.
    ASSERT_EQ(RegSetValueExW(key_, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  // Connections\DefaultConnectionSettings: version, counter, flags, then the rest as Windows
  // writes it (here cut to what is given).
  void connectionSettings(std::vector<BYTE> data) {
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key_, L"Connections", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                              nullptr),
              ERROR_SUCCESS);
    // EXPECT rather than ASSERT, so that a failure still reaches the RegCloseKey below.
    EXPECT_EQ(RegSetValueExW(sub, L"DefaultConnectionSettings", 0, REG_BINARY, data.data(),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(sub);
  }

 private:
  const wchar_t* path_;
  HKEY key_ = nullptr;
};

// Builds a new reader and helper for each call, so the answer reflects what the key holds at that
// moment; nullopt means no proxy for the URL.
std::optional<ProxySettings> proxyFromTestKey(const std::string& url = kService) {
  return WindowsProxyHelper(std::make_unique<RegistryProxyReader>(kTestKey)).getProxySettings(url);
}

TEST(RegistryProxyReader, ReadsBothValues) {
  TestKey key;
  key.dword(L"ProxyEnable", 1);
  key.text(L"ProxyServer", L"proxy.bank.example:8080");
  InternetSettingsValues values = RegistryProxyReader(kTestKey).read();
  EXPECT_EQ(values.proxyEnable, std::optional<std::int64_t>(1));
  EXPECT_EQ(values.proxyServer, std::optional<std::string>("proxy.bank.example:8080"));
  EXPECT_EQ(proxyFromTestKey(),
            (std::optional<ProxySettings>(ProxySettings{"proxy.bank.example", "8080"})));
}

TEST(RegistryProxyReader, PerSchemeListGivesTheHttpsEntryAndTheBypassListApplies) {
  TestKey key;
  key.dword(L"ProxyEnable", 1);
  key.text(L"ProxyServer", L"http=a:80;https=b:443");
  key.text(L"ProxyOverride", L"*.corp.example;<local>");
  InternetSettingsValues values = RegistryProxyReader(kTestKey).read();
  EXPECT_EQ(values.proxyOverride, std::optional<std::string>("*.corp.example;<local>"));
  EXPECT_EQ(proxyFromTestKey(), (std::optional<ProxySettings>(ProxySettings{"b", "443"})));
  // The same list gives another entry by the scheme of the URL: a:80 for http, b:443 for https.
  EXPECT_EQ(proxyFromTestKey("http://token.bank.example/"),
            (std::optional<ProxySettings>(ProxySettings{"a", "80"})));
  // Bypassed through *.corp.example, although the https entry would otherwise apply.
  EXPECT_EQ(proxyFromTestKey("https://host.corp.example/"), std::nullopt);
  // A host without a dot is bypassed through <local>.
  EXPECT_EQ(proxyFromTestKey("https://tokensrv/"), std::nullopt);
}

TEST(RegistryProxyReader, ReadsTheAutomaticSettings) {
  struct Row {
    // The flags are the four bytes from offset 8, lowest first. The detect bit is 0x08: 0x09 has
    // it, 0x03 does not. The last row has the bit in its only flag byte, yet must read as false
    // because the field is incomplete.
    std::vector<BYTE> data;
    bool detect;
  };
  for (const Row& row : std::vector<Row>{
           {{0x46, 0, 0, 0, 5, 0, 0, 0, 0x09, 0, 0, 0}, true},   // direct + detect
           {{0x46, 0, 0, 0, 5, 0, 0, 0, 0x03, 0, 0, 0}, false},  // direct + manual proxy
           {{0x46, 0, 0, 0, 5, 0, 0, 0, 0x08}, false},           // cut short: ignored
       }) {
    // Made inside the loop, so each row starts from an empty key and leaves nothing to the next.
    TestKey key;
    key.text(L"AutoConfigURL", L"http://wpad.corp.example/proxy.pac");
    key.connectionSettings(row.data);
    InternetSettingsValues values = RegistryProxyReader(kTestKey).read();
    EXPECT_EQ(values.autoDetect, row.detect);
    // The script address is expected in every row: it is a value of its own and does not depend on
    // the flags.
    EXPECT_EQ(values.autoConfigUrl,
              std::optional<std::string>("http://wpad.corp.example/proxy.pac"));
  }
  // Without a Connections subkey, detection reads as off.
  TestKey key;
  EXPECT_FALSE(RegistryProxyReader(kTestKey).read().autoDetect);
}

TEST(RegistryProxyReader, DisabledOrMissingValuesGiveNoProxy) {
  {
    TestKey key;
    key.dword(L"ProxyEnable", 0);
    key.text(L"ProxyServer", L"p:8080");
    // A server address that is still stored does not count while the switch is 0.
    EXPECT_EQ(proxyFromTestKey(), std::nullopt);
  }
  {
    TestKey key;
    key.text(L"ProxyServer", L"p:8080");
    // A missing switch is reported as absent, not as 0, but the helper treats both as no proxy.
    EXPECT_EQ(RegistryProxyReader(kTestKey).read().proxyEnable, std::nullopt);
    EXPECT_EQ(proxyFromTestKey(), std::nullopt);
  }
  {
    TestKey key;
    key.dword(L"ProxyEnable", 1);
    EXPECT_EQ(RegistryProxyReader(kTestKey).read().proxyServer, std::nullopt);
    EXPECT_EQ(proxyFromTestKey(), std::nullopt);
  }
  // No key at all.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\quelmor-tests");
  // A missing key is no error: the reader answers with absent values and the helper with no proxy.
  EXPECT_EQ(RegistryProxyReader(kTestKey).read().proxyEnable, std::nullopt);
  EXPECT_EQ(proxyFromTestKey(), std::nullopt);
}

TEST(RegistryProxyReader, ValuesOfAnotherTypeAreAbsent) {
  TestKey key;
  key.text(L"ProxyEnable", L"1");  // a string where an integer belongs
  key.dword(L"ProxyServer", 8080);
  InternetSettingsValues values = RegistryProxyReader(kTestKey).read();
  // Neither value is converted: the text "1" does not become the number 1, nor 8080 the text
  // "8080".
  EXPECT_EQ(values.proxyEnable, std::nullopt);
  EXPECT_EQ(values.proxyServer, std::nullopt);
  EXPECT_EQ(proxyFromTestKey(), std::nullopt);
}

TEST(RegistryProxyReader, WiderIntegerAndExpandableStringAreRead) {
  TestKey key;
  key.qword(L"ProxyEnable", 1);
  key.text(L"ProxyServer", L"pr\u00f8xy:3128", REG_EXPAND_SZ);
  InternetSettingsValues values = RegistryProxyReader(kTestKey).read();
  EXPECT_EQ(values.proxyEnable, std::optional<std::int64_t>(1));
  // The one UTF-16 unit 00F8 becomes the two bytes C3 B8. The escape \xb8 ends where it should
  // only because the x after it is no hex digit.
  EXPECT_EQ(values.proxyServer, std::optional<std::string>("pr\xc3\xb8xy:3128"));  // UTF-8
}

// The program's own reader looks at the real Internet Settings key; its values are restored.
TEST(RegistryProxyReader, ProxyHelperReadsTheInternetSettingsKey) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, RegistryProxyReader::kInternetSettingsKey, 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Asks for the size first, then reads the raw bytes and keeps them with their type, so a value
  // of whatever type can be written back unchanged. A value that does not exist gives nullopt.
  auto save = [key](const wchar_t* name) {
    DWORD type = 0, size = 0;
    std::optional<std::pair<DWORD, std::string>> saved;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      std::string data(size, '\0');
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
      saved.emplace(type, data);
    }
    return saved;
  };
  auto restore = [key](const wchar_t* name,
                       const std::optional<std::pair<DWORD, std::string>>& saved) {
    if (saved) {
      RegSetValueExW(key, name, 0, saved->first,
                     reinterpret_cast<const BYTE*>(saved->second.data()),
                     static_cast<DWORD>(saved->second.size()));
    } else {
      // The value was not there before the test, so it is removed rather than left behind.
      RegDeleteValueW(key, name);
    }
  };
  const auto enable = save(L"ProxyEnable");
  const auto server = save(L"ProxyServer");

  DWORD one = 1;
  // No fatal assertion may come between this write and the restores below: returning early would
  // leave the user with the test's proxy.
  RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                 sizeof(one));
  const std::wstring text = L"http=a:80;https=b:443";
  RegSetValueExW(key, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  const std::optional<ProxySettings> answer = ProxyHelper::instance()->getProxySettings(kService);

  restore(L"ProxyEnable", enable);
  restore(L"ProxyServer", server);
  RegCloseKey(key);
  EXPECT_EQ(answer, (std::optional<ProxySettings>(ProxySettings{"b", "443"})));
}

// A loopback HTTP server that answers every request with one automatic configuration script and
// counts the requests.
class ScriptServer {
 public:
  explicit ScriptServer(std::string script) : script_(std::move(script)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is 0, so the system picks a free one; getsockname then tells which,
    // for the script's URL.
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener_, 4);
    int length = sizeof(address);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because serve() needs the listening socket.
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptServer() {
    closesocket(listener_);  // ends accept()
    // The thread must have ended before the members go, since serve() uses script_ and requests_.
    thread_.join();
    WSACleanup();
  }
  int port() const { return port_; }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (true) {
      SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string request;
      char buffer[1024];
      // A request may arrive in pieces, so the end of the headers is sought in all that was
      // received. The loop also ends when the client closes or the size limit is reached; the
      // content is not looked at, so any path gets the script.
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        int got = recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      // Counted before the response is sent, so a client that has its answer finds the count
      // already raised.
      ++requests_;
      const std::string response =
          "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
          "Content-Length: " +
          std::to_string(script_.size()) + "\r\nConnection: close\r\n\r\n" + script_;
      send(client, response.data(), static_cast<int>(response.size()), 0);
      shutdown(client, SD_SEND);
      closesocket(client);
    }
  }

  std::string script_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  // Atomic because the server thread raises it while the test's thread reads it.
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// The script sends the token service through a local proxy and everything else direct.
const char* const kScript =
    "function FindProxyForURL(url, host) {\n"
    "  if (host == \"token.bank.example\") return \"PROXY 127.0.0.1:3999\";\n"
    "  return \"DIRECT\";\n"
    "}\n";

TEST(RegistryProxyReader, ScriptFromLoopbackSendsTheTokenServiceThroughItsProxy) {
  ScriptServer server(kScript);
  TestKey key;
  // A manual proxy as well: the script's answer wins over it.
  key.dword(L"ProxyEnable", 1);
  key.text(L"ProxyServer", L"manual.corp.example:8080");
  const std::wstring scriptUrl =
      L"http://127.0.0.1:" + std::to_wstring(server.port()) + L"/proxy.pac";
  key.text(L"AutoConfigURL", scriptUrl);

  // Only the choice of proxy is checked, so nothing has to listen on port 3999.
  EXPECT_EQ(proxyFromTestKey(), (std::optional<ProxySettings>(ProxySettings{"127.0.0.1", "3999"})));
  EXPECT_GE(server.requests(), 1);  // WinHTTP fetched the script itself
  // DIRECT is a valid answer of the script, so the manual proxy is not used in its place.
  EXPECT_EQ(proxyFromTestKey("https://other.bank.example/"), std::nullopt);
}

TEST(RegistryProxyReader, UnreachableScriptFallsBackToTheManualProxy) {
  // A port that was just free: nothing answers there.
  int port = 0;
  {
    // The destructor closes the listener at the end of the block, which frees the port while its
    // number is kept.
    ScriptServer closed("");
    port = closed.port();
  }
  TestKey key;
  key.dword(L"ProxyEnable", 1);
  key.text(L"ProxyServer", L"manual.corp.example:8080");
  key.text(L"AutoConfigURL", L"http://127.0.0.1:" + std::to_wstring(port) + L"/proxy.pac");
  // Unlike DIRECT, a script that cannot be fetched gives no answer, so the manual settings decide.
  EXPECT_EQ(proxyFromTestKey(),
            (std::optional<ProxySettings>(ProxySettings{"manual.corp.example", "8080"})));
}

}  // namespace
}  // namespace quelmor
