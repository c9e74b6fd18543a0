// The help desk's diagnostic log: off unless switched on, a time stamp on every line, the version
// at the top, and never more than twice its cap on disk.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/debug_output.h"
#include "platform/diagnostic_log.h"
#include "temp_folder.h"

namespace quelmor::platform {
namespace {

std::string text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class DiagnosticLogTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv(kDiagnosticLogVariable); }
  void TearDown() override {
    stopDiagnosticLog();
    unsetenv(kDiagnosticLogVariable);
  }
  test::TempFolder home;
  std::filesystem::path folder = home.path() / "logs";
};

TEST_F(DiagnosticLogTest, OffUnlessTheVariableOrTheSwitchFileTurnsItOn) {
  EXPECT_FALSE(diagnosticLogSwitchedOn(folder));
  setenv(kDiagnosticLogVariable, "0", 1);
  EXPECT_FALSE(diagnosticLogSwitchedOn(folder));
  setenv(kDiagnosticLogVariable, "1", 1);
  EXPECT_TRUE(diagnosticLogSwitchedOn(folder));
  unsetenv(kDiagnosticLogVariable);
  std::filesystem::create_directories(folder);
  std::ofstream(folder / kDiagnosticLogSwitchFile).close();
  EXPECT_TRUE(diagnosticLogSwitchedOn(folder));
  EXPECT_FALSE(diagnosticLogRunning());
  writeDiagnosticLine("nowhere");
  EXPECT_FALSE(std::filesystem::exists(folder / kDiagnosticLogFile));
}

TEST_F(DiagnosticLogTest, EveryLineHasAUtcTimeStampAndTheVersionComesFirst) {
  ASSERT_TRUE(startDiagnosticLog(folder, "1.2.3"));
  writeDebugLine("Installer error: refused");  // the developer log goes to the file as well
  stopDiagnosticLog();
  const std::string log = text(folder / kDiagnosticLogFile);
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z .+)");
  std::istringstream lines(log);
  std::string first, second, rest;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_TRUE(std::regex_match(first, line)) << first;
  EXPECT_NE(first.find("quelmor 1.2.3 diagnostic log started"), std::string::npos) << first;
  EXPECT_TRUE(std::regex_match(second, line)) << second;
  EXPECT_NE(second.find(" Installer error: refused"), std::string::npos) << second;
  EXPECT_FALSE(std::getline(lines, rest));
#ifndef _WIN32
  const auto permissions = std::filesystem::status(folder).permissions();
  EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none)
      << "the log folder is the user's only";
#endif
}

TEST_F(DiagnosticLogTest, PastTheCapTheLogRotatesAndNeverTakesMoreThanTwiceIt) {
  constexpr std::uintmax_t cap = 2000;
  ASSERT_TRUE(startDiagnosticLog(folder, "1.2.3", cap));
  const std::string filler(70, 'x');
  for (int i = 0; i < 500; ++i) writeDiagnosticLine("line " + std::to_string(i) + " " + filler);
  stopDiagnosticLog();
  const auto current = folder / kDiagnosticLogFile;
  auto previous = current;
  previous += ".1";
  ASSERT_TRUE(std::filesystem::exists(previous));
  EXPECT_FALSE(std::filesystem::exists(folder / "quelmor.log.2"));
  const std::uintmax_t lineBytes = 24 + 5 + 4 + filler.size() + 1;
  EXPECT_LE(std::filesystem::file_size(current), cap + lineBytes);
  EXPECT_LE(std::filesystem::file_size(previous), cap + lineBytes);
  // The newest line is in the current file, which begins by naming the version again.
  const std::string log = text(current);
  EXPECT_NE(log.find("line 499 "), std::string::npos);
  EXPECT_NE(log.find("quelmor 1.2.3 diagnostic log continued"), std::string::npos);

  // A later start appends to the file it finds, rotating it first when it is full.
  ASSERT_TRUE(startDiagnosticLog(folder, "1.2.4", cap));
  writeDiagnosticLine("after the restart");
  stopDiagnosticLog();
  EXPECT_NE(text(current).find("quelmor 1.2.4 diagnostic log started"), std::string::npos);
  EXPECT_LE(std::filesystem::file_size(current), cap + lineBytes);
}

}  // namespace
}  // namespace quelmor::platform
