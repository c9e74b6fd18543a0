#pragma once
// Puts a file that cannot be used now out of the way without losing it: it is renamed in its own
// folder to "<name>.<why>-<UTC time>" ("protected_store.dat.unreadable-20261216T043000Z"), with
// "-2", "-3", ... added when that name is taken, so an earlier kept file is never overwritten.
// A later fix (or the help desk) can rename it back and so bring an enrolment back.

#include <chrono>
#include <filesystem>
#include <string_view>

namespace quelmor::storage {

// The path the file now has. Throws std::filesystem::filesystem_error when it cannot be renamed
// (the file then stays where it was).
std::filesystem::path keepAside(
    const std::filesystem::path& file, std::string_view why,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace quelmor::storage
