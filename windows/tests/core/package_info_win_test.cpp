// The version text on Windows: "ProductVersion" of the running executable's version resource,
// up to the first "+". The probe program carries "1.1.0+7" and prints what it reads of itself.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/package_info.h"
#include "platform/windows/package_info_win.h"
#include "platform/windows/version_names.h"

namespace quelmor::platform {
namespace {

std::filesystem::path probe() {
  return win::runningExecutable().parent_path() / L"app_version_probe.exe";
}

// Runs a program and returns its standard output and exit code.
std::pair<std::string, DWORD> runCapturing(const std::filesystem::path& program) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {"no pipe", 99};
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"\"" + program.wstring() + L"\"";
  const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, nullptr, &startup, &process);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return {"not started", 98};
  }
  std::string output;
  char buffer[256];
  DWORD read = 0;
  while (ReadFile(readEnd, buffer, sizeof(buffer), &read, nullptr) && read > 0)
    output.append(buffer, read);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(readEnd);
  return {output, exitCode};
}

TEST(WindowsPackageInfo, ReadsTheWholeProductVersionOfAFile) {
  ASSERT_TRUE(std::filesystem::exists(probe())) << probe().string();
  EXPECT_EQ(win::productVersion(probe()), "1.1.0+7");
}

TEST(WindowsPackageInfo, TheRunningProgramShowsItsVersionWithoutTheBuildNumber) {
  auto [output, exitCode] = runCapturing(probe());
  EXPECT_EQ(exitCode, 0u) << output;
  EXPECT_EQ(output, "1.1.0");
}

TEST(WindowsPackageInfo, AProgramWithoutVersionResourceFailsClearly) {
  // This test program has no version resource.
  EXPECT_THROW(platformPackageInfo()->version(), PackageInfoError);
  EXPECT_THROW(win::productVersion(win::runningExecutable().parent_path() / L"missing.exe"),
               PackageInfoError);
}

}  // namespace
}  // namespace quelmor::platform
