// The proxy setting read from the current user's registry: values written under HKCU, read back
// through RegistryProxyReader and parsed by WindowsProxyHelper; the keys are removed afterwards.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/windows/registry_proxy_reader.h"
#include "protocol/proxy/proxy_helper.h"

namespace quelmor {
namespace {

using namespace platform;

const wchar_t* const kTestKey = L"Software\\quelmor-tests\\Internet Settings";

// A key of our own under HKCU, deleted with its values when the test ends.
class TestKey {
 public:
  explicit TestKey(const wchar_t* path = kTestKey) : path_(path) {
    RegDeleteTreeW(HKEY_CURRENT_USER, path_);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key_, nullptr),
              ERROR_SUCCESS);
  }
  ~TestKey() {
    RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\quelmor-tests");
  }
  void dword(const wchar_t* name, DWORD value) {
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
    ASSERT_EQ(RegSetValueExW(key_, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }

 private:
  const wchar_t* path_;
  HKEY key_ = nullptr;
};

std::optional<ProxySettings> proxyFromTestKey() {
  return WindowsProxyHelper(std::make_unique<RegistryProxyReader>(kTestKey)).getProxySettings();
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

TEST(RegistryProxyReader, PerSchemeFirstEntryWins) {
  TestKey key;
  key.dword(L"ProxyEnable", 1);
  key.text(L"ProxyServer", L"https=a:80;http=b:8080");
  EXPECT_EQ(proxyFromTestKey(), (std::optional<ProxySettings>(ProxySettings{"a", "80"})));
}

TEST(RegistryProxyReader, DisabledOrMissingValuesGiveNoProxy) {
  {
    TestKey key;
    key.dword(L"ProxyEnable", 0);
    key.text(L"ProxyServer", L"p:8080");
    EXPECT_EQ(proxyFromTestKey(), std::nullopt);
  }
  {
    TestKey key;
    key.text(L"ProxyServer", L"p:8080");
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
  EXPECT_EQ(RegistryProxyReader(kTestKey).read().proxyEnable, std::nullopt);
  EXPECT_EQ(proxyFromTestKey(), std::nullopt);
}

TEST(RegistryProxyReader, ValuesOfAnotherTypeAreAbsent) {
  TestKey key;
  key.text(L"ProxyEnable", L"1");  // a string where an integer belongs
  key.dword(L"ProxyServer", 8080);
  InternetSettingsValues values = RegistryProxyReader(kTestKey).read();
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
  EXPECT_EQ(values.proxyServer, std::optional<std::string>("pr\xc3\xb8xy:3128"));  // UTF-8
}

// The program's own reader looks at the real Internet Settings key; its values are restored.
TEST(RegistryProxyReader, ProxyHelperReadsTheInternetSettingsKey) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, RegistryProxyReader::kInternetSettingsKey, 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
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
      RegDeleteValueW(key, name);
    }
  };
  const auto enable = save(L"ProxyEnable");
  const auto server = save(L"ProxyServer");

  DWORD one = 1;
  RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                 sizeof(one));
  const std::wstring text = L"http=a:80;https=b:443";
  RegSetValueExW(key, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  const std::optional<ProxySettings> answer = ProxyHelper::instance()->getProxySettings();

  restore(L"ProxyEnable", enable);
  restore(L"ProxyServer", server);
  RegCloseKey(key);
  EXPECT_EQ(answer, (std::optional<ProxySettings>(ProxySettings{"a", "80"})));
}

}  // namespace
}  // namespace quelmor
