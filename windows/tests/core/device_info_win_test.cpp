// The device description on Windows: the product-name rule as a table, and the real readers
// (computer name, registry ProductName, build number) under Wine.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/device_description.h"
#include "platform/windows/device_info_win.h"
#include "platform/windows/win_text.h"

namespace quelmor {
namespace {

struct NameCase {
  const char* product;
  unsigned long build;
  const char* expected;
};

TEST(WindowsProductName, Windows11BuildsRenameTen) {
  const std::vector<NameCase> cases = {
      {"Windows 10 Pro", 19045, "Windows 10 Pro"},
      {"Windows 10 Pro", 21999, "Windows 10 Pro"},
      {"Windows 10 Pro", 22000, "Windows 11 Pro"},
      {"Windows 10 Pro", 22631, "Windows 11 Pro"},
      {"Windows 10 Enterprise LTSC 2021", 19045, "Windows 10 Enterprise LTSC 2021"},
      {"Windows 10 Enterprise LTSC 2021", 22000, "Windows 11 Enterprise LTSC 2021"},
      {"Windows 10 Enterprise LTSC 2021", 22631, "Windows 11 Enterprise LTSC 2021"},
      {"", 22631, ""},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(platform::windowsProductName(c.product, c.build), c.expected)
        << c.product << " build " << c.build;
  }
}

TEST(WindowsDeviceInfo, ModelIsTheFullyQualifiedComputerName) {
  wchar_t name[512] = {};
  DWORD size = 512;
  ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsFullyQualified, name, &size));
  const platform::DeviceDescription device = platform::platformDeviceInfoProvider()->read();
  EXPECT_FALSE(device.model.empty());
  EXPECT_EQ(device.model, platform::win::toUtf8(std::wstring(name, size)));
}

TEST(WindowsDeviceInfo, BrandIsTheRegistryProductNameForThisBuild) {
  const auto build = platform::win::buildNumber();
  ASSERT_TRUE(build.has_value());
  EXPECT_GT(*build, 0u);
  // A product name of our own under HKCU, read through the same code path.
  const wchar_t* key = L"Software\\quelmor-tests\\CurrentVersion";
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                            nullptr),
            ERROR_SUCCESS);
  const std::wstring product = L"Windows 10 Pro";
  RegSetValueExW(handle, L"ProductName", 0, REG_SZ, reinterpret_cast<const BYTE*>(product.c_str()),
                 static_cast<DWORD>((product.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  const auto device = platform::win::WindowsDeviceInfo(HKEY_CURRENT_USER, key).read();
  EXPECT_EQ(device.brand, platform::windowsProductName("Windows 10 Pro", *build));
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\quelmor-tests");
  // No such value: empty text, not a failure.
  EXPECT_EQ(platform::win::WindowsDeviceInfo(HKEY_CURRENT_USER, key).read().brand, "");
  // The machine's own value, as the program reads it.
  EXPECT_FALSE(platform::platformDeviceInfoProvider()->read().brand.empty());
}

}  // namespace
}  // namespace quelmor
