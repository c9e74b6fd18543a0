// A copy that races others for the store lock (file_io_win_test.cpp starts three, and a deleter):
//   lock_race_probe lock FOLDER ROUNDS RESULT_FILE
//     ROUNDS times it waits for FOLDER\user.lock as the program does (trying again and again),
//     and while it holds the lock it makes FOLDER\holder with CREATE_NEW: if that name is taken,
//     another copy holds the lock too. It then removes the marker and lets go of the lock as a
//     closing box does. RESULT_FILE gets "acquired N overlaps N errors N" and the first error.
//   lock_race_probe delete FOLDER STOP_FILE RESULT_FILE
//     until STOP_FILE exists, deletes FOLDER\user.lock again and again as DeleteFileW does on
//     Windows 10 and later (POSIX semantics where the system has them), as a closing copy of an
//     older version did after it let go. RESULT_FILE gets "deleted N refused N (last error E)".
// Each says it is ready with a file FOLDER\ready-<process id> and starts once FOLDER\go exists,
// so that all of them run at the same time (starting a process under Wine takes a while).

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/file_lock.h"
#include "win_test_support.h"

namespace {

int lockRounds(const std::filesystem::path& folder, int rounds, std::ofstream& out) {
  const std::filesystem::path lockPath = folder / L"user.lock";
  const std::filesystem::path marker = folder / L"holder";
  int acquired = 0, overlaps = 0, errors = 0;
  std::string firstError;
  const auto error = [&](const std::string& what) {
    if (errors++ == 0) firstError = what;
  };
  for (int round = 0; round < rounds; ++round) {
    std::unique_ptr<quelmor::platform::ExclusiveFileLock> lock;
    const ULONGLONG giveUpAt = GetTickCount64() + 60000;
    while (!lock && GetTickCount64() < giveUpAt) {
      try {
        lock = quelmor::platform::ExclusiveFileLock::tryAcquire(lockPath);
      } catch (const std::exception& e) {
        error(e.what());
      }
      if (!lock) Sleep(0);
    }
    if (!lock) {
      error("the lock was not free once in 60 s");
      break;
    }
    ++acquired;
    HANDLE holder = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (holder == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
        ++overlaps;  // another copy holds the lock at the same time
      } else {
        error("cannot create the marker: error " + std::to_string(code));
      }
    } else {
      CloseHandle(holder);
      Sleep(0);
      if (!DeleteFileW(marker.c_str())) {
        error("cannot delete the marker: error " + std::to_string(GetLastError()));
      }
    }
    lock->release();
  }
  out << "acquired " << acquired << " overlaps " << overlaps << " errors " << errors << " "
      << firstError << "\n";
  return 0;
}

int deleteUntilStopped(const std::filesystem::path& folder, const std::filesystem::path& stop,
                       std::ofstream& out) {
  int deleted = 0, refused = 0;
  DWORD lastError = 0;
  const ULONGLONG giveUpAt = GetTickCount64() + 120000;
  while (!std::filesystem::exists(stop) && GetTickCount64() < giveUpAt) {
    if (quelmor::wintest::deleteLikeDeleteFile(folder / L"user.lock")) {
      ++deleted;
    } else {
      ++refused;
      lastError = GetLastError();
    }
    Sleep(0);
  }
  out << "deleted " << deleted << " refused " << refused << " (last error " << lastError << ")\n";
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 2;
  const std::wstring mode = argv[1];
  const std::filesystem::path folder = argv[2];
  std::ofstream(folder / (L"ready-" + std::to_wstring(GetCurrentProcessId())));
  const ULONGLONG giveUpAt = GetTickCount64() + 60000;
  while (!std::filesystem::exists(folder / L"go") && GetTickCount64() < giveUpAt) Sleep(1);
  std::ofstream out(std::filesystem::path(argv[4]), std::ios::trunc);
  if (mode == L"lock") return lockRounds(argv[2], _wtoi(argv[3]), out);
  if (mode == L"delete") return deleteUntilStopped(argv[2], argv[3], out);
  return 2;
}
