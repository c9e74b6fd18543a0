/*
 * Signs the development installer by running osslsigncode as a child process, then loads the
 * signed file into memory for the bank to offer. signWithOsslsigncode reports failure by throwing,
 * and prepareSignedInstaller turns that into a note, so the bank can start without an installer.
 * The tool takes certificate and key as paths, so both must already be in the data folder.
 */
#include "installer_signing.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "protocol/config/asset_loader.h"

extern char** environ;

namespace quelmor::devbank {

namespace fs = std::filesystem;

void signWithOsslsigncode(const fs::path& input, const fs::path& output,
                          const fs::path& certificate, const fs::path& key) {
  std::error_code ec;
  // With the old file gone, an output found after the run was made by that run.
  fs::remove(output, ec);  // osslsigncode does not write over an existing file
  fs::create_directories(output.parent_path(), ec);
  const fs::path log = output.string() + ".log";
  std::vector<std::string> args = {"osslsigncode", "sign",         "-certs", certificate.string(),
                                   "-key",         key.string(),   "-h",     "sha256",
                                   "-in",          input.string(), "-out",   output.string()};
  // The pointers refer to the strings in args, which must stay unchanged until the spawn; the null
  // pointer ends the list.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 must be redirected before 2 is copied from it, or errors would go to the bank's
  // own standard output.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "osslsigncode", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The error number is the return value; a nonzero one means there is no child to wait for.
  if (spawned != 0) {
    fs::remove(log, ec);
    throw InstallerSigningError("osslsigncode cannot be started (is it installed?)");
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::string output_text;
  // The log serves only the error message, so failing to read it must not decide the outcome.
  try {
    output_text = readFileBytes(log);
  } catch (const std::exception&) {
  }
  fs::remove(log, ec);
  // Success takes a normal exit, code 0 and an existing output; otherwise a partial output is
  // removed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(output, ec)) {
    fs::remove(output, ec);
    throw InstallerSigningError("osslsigncode could not sign " + input.string() + ": " +
                                output_text);
  }
}

PreparedInstaller prepareSignedInstaller(const DataDir& dir, const BankFiles& files,
                                         const fs::path& unsignedInstaller) {
  PreparedInstaller prepared;
  if (files.codeSigningCertificatePem.empty()) {
    prepared.note = "no installer offered: " + dir.root.string() +
                    " has no code-signing certificate (it was made by an older bank; remove "
                    "ca.pem, server.pem and server.key to make a new CA with one)";
    return prepared;
  }
  std::error_code ec;
  if (unsignedInstaller.empty() || !fs::is_regular_file(unsignedInstaller, ec)) {
    prepared.note = "no installer offered: the development installer " +
                    unsignedInstaller.string() + " was not built (MinGW-w64 missing?)";
    return prepared;
  }
  // bytes is set only after signing and reading both succeed; until then it stays empty and main
  // offers nothing.
  try {
    signWithOsslsigncode(unsignedInstaller, dir.signedInstaller(), dir.codeSigningCertificate(),
                         dir.codeSigningKey());
    prepared.bytes = readFileBytes(dir.signedInstaller());
    prepared.note = "offering the signed installer " + dir.signedInstaller().string();
  } catch (const std::exception& e) {
    prepared.note = std::string("no installer offered: ") + e.what();
  }
  return prepared;
}

}  // namespace quelmor::devbank
