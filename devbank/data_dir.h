#pragma once
// The bank's data folder. On the first start it is filled with a development CA, a server
// certificate, random shared secrets and the three assets the program needs; later starts read
// and check what is there, so enrolments and secrets survive a restart.
//
//   DIR/ca.pem                       the development CA certificate (what a system may trust)
//   DIR/server.pem, DIR/server.key   the server certificate (localhost, 127.0.0.1) and its key
//   DIR/codesign.pem, DIR/codesign.key  the installer's code-signing certificate and its key (0600)
//   DIR/installer/update.exe         the development installer, signed at every start
//   DIR/state.json                   enrolments (written by BankState)
//   DIR/control-token                the token the test controls require (mode 0600)
//   DIR/assets/.env                  prod_base_url, ssp_url, IB_url of this bank
//   DIR/assets/assets/info.txt       the shared secrets, in the asset format
//   DIR/assets/assets/cert/cert.pem  the certificate the program pins (the CA certificate)
//
// DIR/assets is laid out like the program's asset directory, so it can be copied as it is.

#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>

namespace quelmor::devbank {

class DataDirError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DataDir {
  std::filesystem::path root;

  std::filesystem::path caCertificate() const { return root / "ca.pem"; }
  std::filesystem::path serverCertificate() const { return root / "server.pem"; }
  std::filesystem::path serverKey() const { return root / "server.key"; }
  std::filesystem::path codeSigningCertificate() const { return root / "codesign.pem"; }
  std::filesystem::path codeSigningKey() const { return root / "codesign.key"; }
  std::filesystem::path signedInstaller() const { return root / "installer" / "update.exe"; }
  std::filesystem::path stateFile() const { return root / "state.json"; }
  std::filesystem::path controlTokenFile() const { return root / "control-token"; }
  std::filesystem::path assetRoot() const { return root / "assets"; }
  std::filesystem::path envFile() const { return assetRoot() / ".env"; }
  std::filesystem::path secretsFile() const { return assetRoot() / "assets" / "info.txt"; }
  std::filesystem::path pinnedCertificate() const {
    return assetRoot() / "assets" / "cert" / "cert.pem";
  }
};

struct BankFiles {
  std::string caCertificatePem;
  std::string serverCertificatePem;
  std::string serverKeyPem;
  std::string secretsText;
  std::string controlToken;  // sent by tests in the X-Devbank-Token header
  // Empty when the folder was made before the bank kept a code-signing certificate (its CA key is
  // gone, so none can be issued for it); the bank then offers no installer of its own.
  std::string codeSigningCertificatePem;
  std::string codeSigningKeyPem;
  bool createdPki = false;
  bool createdSecrets = false;
};

// Creates what is missing, then reads and checks everything. Throws DataDirError with a message
// that names the file and what is wrong with it.
BankFiles prepareDataDir(const DataDir& dir);

// The control token of DIR/control-token, made (random, mode 0600) when the file is missing.
std::string loadOrCreateControlToken(const DataDir& dir);

// Writes DIR/assets/.env for the port the bank listens on (every start: the port may change).
void writeEnvFile(const DataDir& dir, int port);

// New random shared secrets in the asset format: five sections edge to edge with "---", a
// generator secret of 128 bytes, a signature key of 32, a payload key of exactly 32, a nonce seed
// of 16 and associated data of 16; letters and digits only, so no section holds a separator.
std::string makeSecretsText();

// Checks the section lengths that the program's readers rely on; throws DataDirError.
void checkSecretsText(const std::string& text, const std::string& where);

// Writes the file through a temporary file of a unique name, created with the given permission
// bits (never wider, not even for a moment), flushed to the disk, then renamed over the file.
void writeFileAtomic(const std::filesystem::path& path, const std::string& data,
                     std::filesystem::perms perms);

}  // namespace quelmor::devbank
