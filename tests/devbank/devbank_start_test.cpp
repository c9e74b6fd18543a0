// Starting and stopping the development bank: its first start, the files it makes, restarts,
// and the clear refusals when its port is taken or its files are unreadable.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <regex>

#include <httplib.h>

#include "bank_client.h"
#include "base/date_time.h"
#include "devbank_process.h"
#include "protocol/config/asset_loader.h"
#include "protocol/services/shared_secrets.h"
#include "protocol/services/totp_services.h"
#include "temp_folder.h"

namespace quelmor::test {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(DevbankStart, FirstStartMakesTheAssetsAndListens) {
  TempFolder tmp;
  DevbankProcess bank(tmp / "bank");
  EXPECT_EQ(bank.listeningLine(),
            "quelmor-devbank listening on https://127.0.0.1:" + std::to_string(bank.port()) + "/");

  const fs::path assets = tmp / "bank" / "assets";
  std::string env = readFileBytes(assets / ".env");
  EXPECT_NE(env.find("prod_base_url=" + bank.baseUrl() + "\n"), std::string::npos) << env;
  EXPECT_NE(env.find("ssp_url=" + bank.baseUrl() + "ssp/\n"), std::string::npos) << env;
  EXPECT_NE(env.find("IB_url=" + bank.baseUrl() + "ib/\n"), std::string::npos) << env;

  // The secrets have the lengths the program's readers need, and no stray separator.
  std::string text = readFileBytes(assets / "assets" / "info.txt");
  SharedSecrets secrets = SharedSecrets::fromText(text);
  ASSERT_EQ(secrets.count(), 5u);
  EXPECT_GE(secrets.section(SharedSecrets::kGeneratorSecret).size(), 117u);
  EXPECT_FALSE(secrets.section(SharedSecrets::kSignatureKey).empty());
  EXPECT_EQ(secrets.section(SharedSecrets::kPayloadKey).size(), 32u);
  EXPECT_GE(secrets.section(SharedSecrets::kNonceSeed).size(), 8u);
  EXPECT_EQ(text.back() != '\n', true);
  EXPECT_NO_THROW(TOTPServices::generateFrom(secrets, 1714644672345, 10));

  // The pinned certificate is the CA, and the CA's private key was not kept.
  EXPECT_EQ(readFileBytes(assets / "assets" / "cert" / "cert.pem"),
            readFileBytes(tmp / "bank" / "ca.pem"));
  for (const auto& entry : fs::recursive_directory_iterator(tmp / "bank")) {
    EXPECT_NE(entry.path().filename(), "ca.key");
  }
  EXPECT_EQ(fs::status(tmp / "bank" / "server.key").permissions() & fs::perms::others_read,
            fs::perms::none);
  EXPECT_EQ(bank.stop(), 0);
}

TEST(DevbankStart, ServerCertificateVerifiesForLocalhostAndLoopbackAgainstTheCa) {
  TempFolder tmp;
  DevbankProcess bank(tmp / "bank");
  for (const char* host : {"localhost", "127.0.0.1"}) {
    httplib::SSLClient cli(host, bank.port());
    cli.set_ca_cert_path((tmp / "bank" / "ca.pem").c_str());
    cli.enable_server_certificate_verification(true);
    auto res = cli.Get("/");
    ASSERT_TRUE(res) << host << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
  }
  // Against another CA the handshake fails.
  TempFolder other;
  DevbankProcess otherBank(other / "bank");
  httplib::SSLClient cli("127.0.0.1", otherBank.port());
  cli.set_ca_cert_path((tmp / "bank" / "ca.pem").c_str());
  cli.enable_server_certificate_verification(true);
  EXPECT_FALSE(cli.Get("/"));
}

TEST(DevbankStart, RestartKeepsSecretsCertificatesAndEnrolments) {
  TempFolder tmp;
  const fs::path dir = tmp / "bank";
  std::string serial;
  std::string code;
  std::string secrets;
  std::string ca;
  {
    DevbankProcess bank(dir);
    BankClient client(bank.port(), dir);
    secrets = readFileBytes(dir / "assets" / "assets" / "info.txt");
    ca = readFileBytes(dir / "ca.pem");
    Otpmodel generated =
        TOTPServices::generateFrom(client.secrets(), DateTime::nowUtc().unixMillis(), 10);
    serial = generated.oTP;
    code = client.registerSerial(serial);
    auto activated =
        client.call("/api/ManageToken/Activate",
                    {{"SerialNumber", serial},
                     {"ActivationCode", code},
                     {"Brand", "B"},
                     {"Model", "M"},
                     {"Date", "2026-01-01 00:00:00.000"},
                     {"DeviceType", "PC"},
                     {"MilliSecondSinceEpoch", std::to_string(generated.milliSecondSinceEpoch)}});
    ASSERT_TRUE(activated.record);
    ASSERT_EQ(activated.record->statusCode, 200) << activated.record->body;
    auto pinSet =
        client.call("/api/ManageToken/SetPin",
                    {{"SerialNumber", serial}, {"Password", "135792"}, {"ActivationCode", code}});
    ASSERT_EQ(pinSet.record->statusCode, 200) << pinSet.record->body;
    EXPECT_EQ(bank.stop(), 0);
  }
  // The PIN is not kept in clear.
  EXPECT_EQ(readFileBytes(dir / "state.json").find("135792"), std::string::npos);

  DevbankProcess again(dir);
  EXPECT_EQ(readFileBytes(dir / "assets" / "assets" / "info.txt"), secrets);
  EXPECT_EQ(readFileBytes(dir / "ca.pem"), ca);
  BankClient client(again.port(), dir);
  auto login = client.call("/api/ManageToken/Login", {{"SerialNumber", serial},
                                                      {"Password", "135792"},
                                                      {"ActivationCode", code},
                                                      {"AppVersion", "1.1.0"},
                                                      {"DeviceType", "Windows"}});
  ASSERT_TRUE(login.record);
  EXPECT_EQ(login.record->statusCode, 200) << login.record->body;
  // The .env follows the port of this start.
  EXPECT_NE(readFileBytes(dir / "assets" / ".env").find(again.baseUrl()), std::string::npos);
}

TEST(DevbankStart, ExistingSecretsAssetIsUsedAsItIs) {
  TempFolder tmp;
  const fs::path dir = tmp / "bank";
  const std::string vectors = readFileBytes(fs::path(QUELMOR_VECTORS_DIR) / "info.txt");
  writeText(dir / "assets" / "assets" / "info.txt", vectors);
  DevbankProcess bank(dir);
  EXPECT_EQ(readFileBytes(dir / "assets" / "assets" / "info.txt"), vectors);
}

TEST(DevbankStart, RefusesAPortThatIsTaken) {
  TempFolder tmp;
  DevbankProcess first(tmp / "first");
  ExitResult second = runDevbankExpectingExit(
      {"--data", (tmp / "second").string(), "--port", std::to_string(first.port())});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.errorOutput.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
            std::string::npos)
      << second.errorOutput;
  // The first bank still answers.
  BankClient client(first.port(), tmp / "first");
  EXPECT_EQ(client.get("/ssp/").status, 200);
}

struct BrokenFile {
  const char* name;
  const char* file;      // relative to the data folder
  const char* content;   // written after a first start
  const char* expected;  // part of the message
};

class DevbankBrokenFiles : public ::testing::TestWithParam<BrokenFile> {};

TEST_P(DevbankBrokenFiles, RefusesToStartWithAClearMessage) {
  const BrokenFile& c = GetParam();
  TempFolder tmp;
  const fs::path dir = tmp / "bank";
  { DevbankProcess bank(dir); }
  if (std::string(c.content) == "<remove>") {
    fs::remove(dir / c.file);
  } else {
    writeText(dir / c.file, c.content);
  }
  ExitResult result = runDevbankExpectingExit({"--data", dir.string(), "--port", "0"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errorOutput.find((dir / c.file).string()), std::string::npos)
      << result.errorOutput;
  EXPECT_NE(result.errorOutput.find(c.expected), std::string::npos) << result.errorOutput;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DevbankBrokenFiles,
    ::testing::Values(
        BrokenFile{"state", "state.json", "{not json", "unreadable"},
        BrokenFile{"stateShape", "state.json", "{\"registrations\": 3}", "unreadable"},
        BrokenFile{"ca", "ca.pem", "garbage", "unreadable"},
        BrokenFile{"serverKey", "server.key",
                   "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", "unreadable"},
        BrokenFile{"missingServerCert", "server.pem", "<remove>", "incomplete certificates"},
        BrokenFile{"shortPayloadKey", "assets/assets/info.txt",
                   "0123456789012345678901234567890123456789012345678901234567890123456789012345678"
                   "901234567890123456789012345678901234567---key---short---seed5678---aad",
                   "payload key"},
        BrokenFile{"fewSections", "assets/assets/info.txt", "no separators at all",
                   "fewer than 5 sections"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DevbankStart, AStateFolderThatIsAFileIsRefused) {
  TempFolder tmp;
  writeText(tmp / "plainfile", "x");
  ExitResult result =
      runDevbankExpectingExit({"--data", (tmp / "plainfile").string(), "--port", "0"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errorOutput.find("cannot use"), std::string::npos) << result.errorOutput;
}

TEST(DevbankStart, BadCommandLinesExitWithUsage) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"--port", "0"},
                                               {"--data"},
                                               {"--data", "/tmp/x", "--port", "70000"},
                                               {"--data", "/tmp/x", "--verbose"}}) {
    ExitResult result = runDevbankExpectingExit(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.errorOutput.find("usage: quelmor-devbank --data DIR [--port N]"),
              std::string::npos);
  }
}

TEST(DevbankStart, StopsCleanlyOnSigintAndSigterm) {
  for (int signal : {SIGINT, SIGTERM}) {
    TempFolder tmp;
    DevbankProcess bank(tmp / "bank");
    EXPECT_EQ(bank.stop(signal), 0) << bank.errorOutput();
    EXPECT_NE(bank.errorOutput().find("quelmor-devbank: stopped"), std::string::npos);
  }
}

}  // namespace
}  // namespace quelmor::test

namespace quelmor::test {
namespace {

TEST(DevbankScripts, InstallAssetsCopiesTheThreeAssetsIntoTheProgramsAssetFolder) {
  TempFolder tmp;
  { DevbankProcess bank(tmp / "bank"); }
  const std::filesystem::path dest = tmp / "program" / "data";
  std::filesystem::create_directories(dest / "assets" / "images");
  std::ofstream(dest / "assets" / "images" / "keep.png") << "picture";
  const std::string script = (sourceDir() / "scripts" / "devbank-install-assets.sh").string();
  ASSERT_EQ(std::system(("bash '" + script + "' '" + (tmp / "bank").string() + "' '" +
                         dest.string() + "' > /dev/null")
                            .c_str()),
            0);
  for (const char* key : {".env", "assets/info.txt", "assets/cert/cert.pem"}) {
    EXPECT_EQ(readFileBytes(dest / key), readFileBytes(tmp / "bank" / "assets" / key)) << key;
  }
  EXPECT_EQ(readFileBytes(dest / "assets" / "images" / "keep.png"), "picture");
  // Without a bank folder the script refuses and says why.
  EXPECT_NE(std::system(("bash '" + script + "' '" + (tmp / "none").string() + "' '" +
                         dest.string() + "' 2> /dev/null")
                            .c_str()),
            0);
}

}  // namespace
}  // namespace quelmor::test
