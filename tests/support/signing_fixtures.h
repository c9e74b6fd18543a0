#pragma once
// Signed and damaged copies of the development installer for the signature tests: a test CA with
// code-signing certificates under it, files signed with osslsigncode, and the ways a signed file
// can be spoiled.

#include <filesystem>
#include <string>
#include <vector>

#include "dev_pki.h"

namespace quelmor::test {

// The unsigned development installer built with the bank (empty when MinGW-w64 was missing).
std::filesystem::path unsignedInstaller();

std::string readAll(const std::filesystem::path& path);
void writeAll(const std::filesystem::path& path, const std::string& bytes);

// Signs `input` into `output` with a certificate issued by `ca` to `publisher`.
void signInstaller(const devbank::DevCa& ca, const std::string& publisher,
                   const std::filesystem::path& input, const std::filesystem::path& output,
                   const std::filesystem::path& workDir);

// The offset of the certificate table of a signed PE file (from its data directory).
std::size_t certificateTableOffset(const std::string& signedFile);

// The folders the update flow made under `temp` for its downloads ("quelmor-update-*").
std::vector<std::filesystem::path> downloadFolders(const std::filesystem::path& temp);

// A signed file with one byte of its code changed after signing.
std::string withChangedByte(std::string signedFile);
// A signed file whose certificate table is cut short (the file ends inside the signature).
std::string withTruncatedCertificateTable(std::string signedFile);

}  // namespace quelmor::test
