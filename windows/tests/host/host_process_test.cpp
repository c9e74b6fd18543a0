// quelmor.exe as a process, with the test engine: exit codes, standard error, the arguments the
// engine receives, the window before and after the first frame, its size at three DPIs, and the
// removal of what an update renamed away, in the installed folder only.

#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "base/hex.h"
#include "host_test_support.h"

namespace quelmor::host {
namespace {

struct HostRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string standardError;
  std::map<std::string, std::string> report;
};

std::string narrow(const std::wstring& wide) { return std::string(wide.begin(), wide.end()); }

// Runs quelmor.exe with `arguments` (already quoted) and the test engine steered by `engine`
// (QUELMOR_TEST_ENGINE_* variables without the prefix), and collects what it left behind.
HostRun runHost(const std::wstring& arguments, const std::map<std::string, std::string>& engine) {
  const std::wstring folder = test::programFolder();
  const std::wstring report = folder + L"\\host-report.txt";
  DeleteFileW(report.c_str());

  for (const char* name : {"FAIL", "REPORT", "CLOSE_AFTER_FRAME"}) {
    const std::string key = std::string("QUELMOR_TEST_ENGINE_") + name;
    auto found = engine.find(name);
    std::string value = found == engine.end() ? "" : found->second;
    if (std::string(name) == "REPORT") value = narrow(report);
    SetEnvironmentVariableA(key.c_str(), value.empty() ? nullptr : value.c_str());
  }

  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  CreatePipe(&readEnd, &writeEnd, &inherit, 0);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + folder + L"\\quelmor.exe\" " + arguments;
  HostRun run;
  // DETACHED_PROCESS: no parent console to attach to, as when started from the desktop.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                      folder.c_str(), &startup, &process)) {
    ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return run;
  }
  CloseHandle(writeEnd);
  char buffer[512];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    run.standardError.append(buffer, got);
  }
  CloseHandle(readEnd);
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "quelmor.exe did not end";
    TerminateProcess(process.hProcess, 99);
  }
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);

  if (FILE* file = _wfopen(report.c_str(), L"r")) {
    char line[1024];
    while (std::fgets(line, sizeof(line), file)) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      const size_t equals = text.find('=');
      if (equals != std::string::npos) run.report[text.substr(0, equals)] = text.substr(equals + 1);
    }
    std::fclose(file);
  }
  for (const char* name : {"FAIL", "REPORT", "CLOSE_AFTER_FRAME"}) {
    SetEnvironmentVariableA((std::string("QUELMOR_TEST_ENGINE_") + name).c_str(), nullptr);
  }
  return run;
}

const wchar_t* const kDesktop = L"Control Panel\\Desktop";

TEST(HostProcess, ShownAtTheFirstFrameWithoutUserActionAndClosingExitsZero) {
  HostRun run = runHost(L"", {{"CLOSE_AFTER_FRAME", "1"}});
  EXPECT_EQ(run.exitCode, 0u) << run.standardError;
  EXPECT_EQ(run.report["visible_before_frame"], "0");
  EXPECT_EQ(run.report["visible_after_frame"], "1");
  EXPECT_EQ(run.report["view_parent_is_window"], "1");
  EXPECT_EQ(run.report["assets"], "data\\resources");
  EXPECT_EQ(run.report["plugins"],
            "SecureStorePlugin,VectorAnimationPlugin,ScreenInfoPlugin,SystemTrayPlugin,"
            "UrlLauncherPlugin,WindowControlPlugin");
  EXPECT_EQ(run.report["view"], run.report["client"]) << "the view fills the client area";
}

TEST(HostProcess, WithoutTheStartUpMeasurementNoFrameLineIsWritten) {
  HostRun run = runHost(L"", {{"CLOSE_AFTER_FRAME", "1"}});
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.standardError.find("quelmor-first-frame"), std::string::npos) << run.standardError;
}

// QUELMOR_FIRST_FRAME=exit (the start-up benchmark): after the first frame drawn into the shown
// window, one line with the clock's reading on standard output, then the window closes by itself.
TEST(HostProcess, StartUpMeasurementReportsTheFirstShownFrameOnceAndExitsZero) {
  SetEnvironmentVariableA("QUELMOR_FIRST_FRAME", "exit");
  HostRun run = runHost(L"", {});
  SetEnvironmentVariableA("QUELMOR_FIRST_FRAME", nullptr);
  EXPECT_EQ(run.exitCode, 0u) << run.standardError;
  EXPECT_EQ(run.report["visible_after_frame"], "1");
  const std::string prefix = "quelmor-first-frame ";
  const size_t at = run.standardError.find(prefix);
  ASSERT_NE(at, std::string::npos) << run.standardError;
  const size_t end = run.standardError.find('\n', at);
  ASSERT_NE(end, std::string::npos);
  std::string number = run.standardError.substr(at + prefix.size(), end - at - prefix.size());
  if (!number.empty() && number.back() == '\r') number.pop_back();  // a text-mode line end
  EXPECT_FALSE(number.empty());
  EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
  EXPECT_EQ(run.standardError.find(prefix, end), std::string::npos) << "reported once";
}

TEST(HostProcess, ArgumentsAfterTheProgramPathReachTheEngineAndAnUnpairedSurrogateIsEmpty) {
  std::wstring arguments = L"first \"two words\" ";
  arguments += wchar_t(0xD800);
  arguments += L" last";
  HostRun run = runHost(arguments, {{"CLOSE_AFTER_FRAME", "1"}});
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.report["argc"], "4");
  EXPECT_EQ(run.report["arg0"], toHexLower(std::string_view("first")));
  EXPECT_EQ(run.report["arg1"], toHexLower(std::string_view("two words")));
  EXPECT_EQ(run.report["arg2"], "");
  EXPECT_EQ(run.report["arg3"], toHexLower(std::string_view("last")));
}

TEST(HostProcess, AFailingViewControllerExitsOneWithTheMessageOnStandardError) {
  HostRun run = runHost(L"", {{"FAIL", "view"}});
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_NE(run.standardError.find("Failed to create view controller."), std::string::npos)
      << run.standardError;
  EXPECT_TRUE(run.report.empty()) << "no frame, no message loop";
}

// The uninstall entry the installer writes (windows/installer/quelmor.nsi), which names the
// installed folder.
const std::wstring kUninstallKey =
    std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
    QUELMOR_EXPECTED_PRODUCT;

void setInstallLocation(const std::optional<std::wstring>& folder) {
  if (folder) {
    test::setUserText(kUninstallKey.c_str(), L"InstallLocation", *folder);
  } else {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kUninstallKey.c_str(), L"InstallLocation");
  }
}

// Files as an update leaves them in the program's folder and its subfolders: what the installer
// renamed away (NAME.old beside the new NAME), and names it never makes.
struct Leftovers {
  std::wstring folder = test::programFolder();
  std::wstring sub = folder + L"\\leftover-test";
  std::vector<std::wstring> renamed{folder + L"\\quelmor-old-test.exe.old",
                                    folder + L"\\app-test.DLL.old", sub + L"\\qwindows.dll.old",
                                    sub + L"\\deeper\\app.so.old"};
  // Not names the installer renames to: another suffix, another name, or a renamed file whose
  // name the new version does not ship.
  std::vector<std::wstring> others{folder + L"\\notes.old", sub + L"\\settings.ini.old",
                                   sub + L"\\qwindows.dll.old.txt", sub + L"\\stray.dll.old"};

  static void make(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  static bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  static std::wstring withoutOld(const std::wstring& path) {
    return path.substr(0, path.size() - 4);
  }

  Leftovers() {
    CreateDirectoryW(sub.c_str(), nullptr);
    CreateDirectoryW((sub + L"\\deeper").c_str(), nullptr);
    for (const auto& path : renamed) {
      make(path);
      make(withoutOld(path));  // the new version's file, written beside the renamed one
    }
    for (const auto& path : others) make(path);
  }
  ~Leftovers() {
    for (const auto& path : renamed) {
      DeleteFileW(path.c_str());
      DeleteFileW(withoutOld(path).c_str());
    }
    for (const auto& path : others) DeleteFileW(path.c_str());
    RemoveDirectoryW((sub + L"\\deeper").c_str());
    RemoveDirectoryW(sub.c_str());
  }
};

// What an update's installer renamed away while the old version ran is gone after the next start
// of the installed program, in its folder and its subfolders; files of other names stay, and so
// do the new version's files.
TEST(HostProcess, RemovesTheFilesAnUpdateRenamedAwayAtItsStart) {
  Leftovers files;
  // The entry as the installer writes it, spelt in another case with a trailing separator.
  std::wstring location = files.folder;
  for (wchar_t& c : location) c = static_cast<wchar_t>(towupper(c));
  setInstallLocation(location + L"\\");
  HostRun run = runHost(L"", {{"CLOSE_AFTER_FRAME", "1"}});
  setInstallLocation(std::nullopt);
  EXPECT_EQ(run.exitCode, 0u) << run.standardError;
  for (const auto& path : files.renamed) {
    EXPECT_FALSE(Leftovers::exists(path)) << narrow(path) << " is still there";
    EXPECT_TRUE(Leftovers::exists(Leftovers::withoutOld(path))) << narrow(path);
  }
  for (const auto& path : files.others) {
    EXPECT_TRUE(Leftovers::exists(path)) << narrow(path) << " was removed";
  }
}

// A folder that is not the installed one (an unpacked release zip, a copy) is left alone: without
// an uninstall entry, or with one that names another folder, nothing is removed (before: every
// *.exe.old, *.dll.old and *.so.old two levels down went).
TEST(HostProcess, RemovesNothingOutsideTheInstalledFolder) {
  for (const std::optional<std::wstring>& location :
       {std::optional<std::wstring>(), std::optional<std::wstring>(L"C:\\elsewhere\\quelmor")}) {
    Leftovers files;
    setInstallLocation(location);
    HostRun run = runHost(L"", {{"CLOSE_AFTER_FRAME", "1"}});
    setInstallLocation(std::nullopt);
    EXPECT_EQ(run.exitCode, 0u) << run.standardError;
    for (const auto& path : files.renamed) {
      EXPECT_TRUE(Leftovers::exists(path)) << narrow(path) << " was removed";
    }
  }
}

class HostDpi : public ::testing::TestWithParam<std::tuple<DWORD, std::string>> {
 protected:
  void TearDown() override { test::setUserDword(kDesktop, L"LogPixels", std::nullopt); }
};

TEST_P(HostDpi, WindowCreatedAtTheOriginAndSizeScaledByTheMonitorDpi) {
  const auto& [dpi, expected] = GetParam();
  test::setUserDword(kDesktop, L"LogPixels", dpi);
  HostRun run = runHost(L"", {{"CLOSE_AFTER_FRAME", "1"}});
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.report["window"], expected) << "at " << dpi << " DPI";
}

INSTANTIATE_TEST_SUITE_P(ThreeDpis, HostDpi,
                         ::testing::Values(std::make_tuple(96, "10,10,1280,720"),
                                           std::make_tuple(120, "12,12,1600,900"),
                                           std::make_tuple(144, "15,15,1920,1080")));

}  // namespace
}  // namespace quelmor::host
