// quelmor-tool verify-signature: the program's own check of a downloaded installer, on any PE
// file: an Authenticode signature that verifies, chains to a root the system trusts and names the
// publisher. On Linux the trusted roots are the system's (SSL_CERT_FILE or SSL_CERT_DIR name
// others); on Windows WinVerifyTrust decides, as for the program.

#include <iostream>
#include <memory>

#include "platform/code_signature.h"
#include "platform/installer_file.h"
#include "tool_commands.h"

namespace quelmor::tool {

int verifySignatureCommand(const Args& args) {
  args.allowOnly({"--publisher"});
  auto positional = args.positional();
  if (positional.size() != 1) throw ToolError("verify-signature needs exactly one FILE", 2);
  platform::InstallerPublisher publisher{args.required("--publisher"), {}};
  if (publisher.commonName.empty()) throw ToolError("--publisher must name the signer", 2);
  std::unique_ptr<platform::InstallerFile> file;
  try {
    file = std::make_unique<platform::InstallerFile>(positional[0]);
  } catch (const platform::InstallerFileError& e) {
    throw ToolError(e.what());
  }
  platform::SignatureVerdict verdict = platform::verifyInstallerSignature(*file, publisher);
  if (!verdict.trusted) throw ToolError(positional[0] + ": " + verdict.reason);
  std::cout << "trusted: " << positional[0] << " signed by " << verdict.signer << "\n";
  return 0;
}

}  // namespace quelmor::tool
