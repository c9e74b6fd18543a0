#include "signing_fixtures.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "installer_signing.h"

namespace quelmor::test {

std::filesystem::path unsignedInstaller() { return QUELMOR_UNSIGNED_INSTALLER_FILE; }

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void signInstaller(const devbank::DevCa& ca, const std::string& publisher,
                   const std::filesystem::path& input, const std::filesystem::path& output,
                   const std::filesystem::path& workDir) {
  const devbank::IssuedCertificate cert = ca.issueCodeSigning(publisher);
  const auto certFile = workDir / "signing.pem";
  const auto keyFile = workDir / "signing.key";
  writeAll(certFile, cert.certificatePem);
  writeAll(keyFile, cert.privateKeyPem);
  devbank::signWithOsslsigncode(input, output, certFile, keyFile);
}

namespace {
std::uint32_t u32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at))) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + 1))) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + 2))) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + 3))) << 24;
}
}  // namespace

std::size_t certificateTableOffset(const std::string& signedFile) {
  const std::size_t pe = u32(signedFile, 0x3C);
  const std::size_t optional = pe + 24;
  const bool plus = static_cast<unsigned char>(signedFile.at(optional)) == 0x0B &&
                    static_cast<unsigned char>(signedFile.at(optional + 1)) == 0x02;
  return u32(signedFile, optional + (plus ? 144 : 128));
}

std::vector<std::filesystem::path> downloadFolders(const std::filesystem::path& temp) {
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(temp, ec)) {
    if (entry.path().filename().string().rfind("quelmor-update-", 0) == 0)
      folders.push_back(entry.path());
  }
  return folders;
}

std::string withChangedByte(std::string signedFile) {
  // A byte in the middle of the image, well before the certificate table.
  signedFile[certificateTableOffset(signedFile) / 2] ^= 0x01;
  return signedFile;
}

std::string withTruncatedCertificateTable(std::string signedFile) {
  signedFile.resize(certificateTableOffset(signedFile) + 40);
  return signedFile;
}

}  // namespace quelmor::test
