// The device description's pure rules: the Windows product name for a build number, and the
// PRETTY_NAME of an os-release text.

#include <gtest/gtest.h>

#include "platform/device_description.h"

namespace quelmor::platform {
namespace {

// Runs both functions over tables of literal input, so the results do not depend on the machine
// running the tests.
TEST(WindowsProductName, BuildsAbove21999AreWindows11) {
  struct Case {
    const char* product;
    unsigned long build;
    const char* expected;
  };
  // 21999 and 22000 sit on either side of the limit. Past it only the 10 becomes 11 and the
  // edition text stays; a name already saying 11 and an empty one come back unchanged.
  for (const Case& c : std::initializer_list<Case>{
           {"Windows 10 Pro", 19045, "Windows 10 Pro"},
           {"Windows 10 Pro", 21999, "Windows 10 Pro"},
           {"Windows 10 Pro", 22000, "Windows 11 Pro"},
           {"Windows 10 Pro", 22631, "Windows 11 Pro"},
           {"Windows 10 Enterprise LTSC 2021", 19045, "Windows 10 Enterprise LTSC 2021"},
           {"Windows 10 Enterprise LTSC 2021", 22000, "Windows 11 Enterprise LTSC 2021"},
           {"Windows 10 Enterprise LTSC 2021", 22631, "Windows 11 Enterprise LTSC 2021"},
           {"Windows 11 Home", 22631, "Windows 11 Home"},
           {"", 22631, ""},
       }) {
    EXPECT_EQ(windowsProductName(c.product, c.build), c.expected) << c.product << " " << c.build;
  }
}

TEST(OsRelease, PrettyNameWithOrWithoutQuotes) {
  EXPECT_EQ(osReleasePrettyName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
                                "(bookworm)\"\nID=debian\n"),
            "Debian GNU/Linux 12 (bookworm)");
  // The carriage return of a Windows line ending is not part of the name.
  EXPECT_EQ(osReleasePrettyName("PRETTY_NAME=Arch\r\n"), "Arch");
  EXPECT_EQ(osReleasePrettyName("PRETTY_NAME='Fedora 40'\n"), "Fedora 40");
  // Escaped quotes lose their backslashes, and the last line needs no line break.
  EXPECT_EQ(osReleasePrettyName("PRETTY_NAME=\"A \\\"quoted\\\" name\""), "A \"quoted\" name");
  // A plain NAME line does not stand in for PRETTY_NAME.
  EXPECT_EQ(osReleasePrettyName("NAME=x\nID=y\n"), "");
  EXPECT_EQ(osReleasePrettyName(""), "");
}

}  // namespace
}  // namespace quelmor::platform
