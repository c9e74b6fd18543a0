#pragma once
// Puts a file that cannot be used now out of the way without losing it: it is renamed in its own
// folder to "<name>.<why>-<UTC time>" ("protected_store.dat.unreadable-20261216T043000Z"), with
// "-2", "-3", ... added when that name is taken. The rename never replaces (renameWithoutReplacing
// in platform/file_io.h), so an earlier kept file, or any file that takes the name at the same
// moment, is never overwritten.
// A later fix (or the help desk) can rename it back and so bring an enrolment back.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

namespace quelmor::storage {

// The path the file now has. Throws platform::FileError when it cannot be renamed (the file then
// stays where it was). beforeRename, a test seam, is called with each name right
// before the file is renamed to it.
std::filesystem::path keepAside(
    const std::filesystem::path& file, std::string_view why,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
    const std::function<void(const std::filesystem::path&)>& beforeRename = nullptr);

}  // namespace quelmor::storage
