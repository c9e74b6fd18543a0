// The development bank's pieces on their own: command line, loopback rule, controls, secrets
// format and the certificates it issues.

#include <gtest/gtest.h>

#include <openssl/x509v3.h>

#include "bank_options.h"
#include "bank_server.h"
#include "bank_state.h"
#include "data_dir.h"
#include "dev_pki.h"
#include "protocol/services/shared_secrets.h"
#include "temp_folder.h"
#include "test_controls.h"
#include "token_service.h"

namespace quelmor::devbank {
namespace {

// Registrations that never lead to an activation are kept up to a bound, oldest forgotten first;
// enrolled serial numbers are never forgotten, and the bound holds across a restart.
TEST(DevbankState, UnactivatedRegistrationsAreBounded) {
  test::TempFolder tmp;
  const auto file = tmp.path() / "state.json";
  std::vector<std::pair<std::string, std::string>> issued;
  {
    BankState state(file, 3);
    auto reg = [&](const std::string& serial) {
      issued.emplace_back(serial, state.registerSerial(serial));
    };
    reg("0000000001");
    TokenRecord record;
    record.activationCode = issued[0].second;
    state.activate("0000000001", record);
    for (int i = 2; i <= 6; ++i) reg("000000000" + std::to_string(i));
    EXPECT_EQ(state.pendingRegistrations(), 3u);
    // The enrolled one and the three newest are known; 2 and 3 were forgotten.
    EXPECT_TRUE(state.isIssuedActivationCode(issued[0].first, issued[0].second));
    EXPECT_FALSE(state.isIssuedActivationCode(issued[1].first, issued[1].second));
    EXPECT_FALSE(state.isIssuedActivationCode(issued[2].first, issued[2].second));
    for (int i = 3; i <= 5; ++i) {
      EXPECT_TRUE(state.isIssuedActivationCode(issued[i].first, issued[i].second)) << i;
    }
    // Registering a kept one again gives its code and forgets nothing.
    EXPECT_EQ(state.registerSerial(issued[5].first), issued[5].second);
    EXPECT_EQ(state.pendingRegistrations(), 3u);
  }
  BankState reloaded(file, 3);
  EXPECT_EQ(reloaded.pendingRegistrations(), 3u);
  reloaded.registerSerial("0000000007");
  EXPECT_EQ(reloaded.pendingRegistrations(), 3u);
  EXPECT_TRUE(reloaded.isIssuedActivationCode(issued[0].first, issued[0].second));
}

TEST(DevbankOptions, ParsesTheFixedCommandLine) {
  BankOptions o = parseBankOptions({"--data", "/d"});
  EXPECT_EQ(o.dataDir, "/d");
  EXPECT_EQ(o.port, kDefaultPort);
  EXPECT_EQ(parseBankOptions({"--port", "0", "--data", "/d"}).port, 0);
  EXPECT_EQ(parseBankOptions({"--data", "/d", "--port", "65535"}).port, 65535);
  for (const std::vector<std::string>& bad : {std::vector<std::string>{},
                                              {"--data", ""},
                                              {"--data", "/d", "--port", "-1"},
                                              {"--data", "/d", "--port", "8x"},
                                              {"--data", "/d", "--port"},
                                              {"/d"}}) {
    EXPECT_THROW(parseBankOptions(bad), UsageError);
  }
}

TEST(DevbankLoopback, OnlyLoopbackAddressesReachTheControls) {
  for (const char* a : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"}) {
    EXPECT_TRUE(isLoopbackAddress(a)) << a;
  }
  for (const char* a :
       {"10.0.0.1", "192.168.1.127", "::ffff:10.0.0.1", "fe80::1", "", "128.0.0.1"}) {
    EXPECT_FALSE(isLoopbackAddress(a)) << a;
  }
}

TEST(DevbankControls, PatchesChangeOnlyTheirKeysAndBadPatchesChangeNothing) {
  ControlSettings s;
  s.apply({{"breakSignature", true}, {"otpValiditySeconds", 5}});
  EXPECT_TRUE(s.breakSignature);
  EXPECT_EQ(s.otpValiditySeconds, 5);
  EXPECT_FALSE(s.forceUpdate);
  EXPECT_THROW(s.apply({{"forceUpdate", true}, {"httpStatus", 700}}), std::invalid_argument);
  EXPECT_FALSE(s.forceUpdate);  // the whole patch was refused
  s.apply({{"refuse", {{"statusCode", 400}, {"body", "No"}}}});
  ASSERT_TRUE(s.refuse);
  EXPECT_EQ(s.refuse->body, "No");
  s.apply({{"refuse", nullptr}});
  EXPECT_FALSE(s.refuse);
}

TEST(DevbankSecrets, NewSecretsHaveTheAssetFormatAndDiffer) {
  std::string a = makeSecretsText();
  EXPECT_NO_THROW(checkSecretsText(a, "a"));
  SharedSecrets s = SharedSecrets::fromText(a);
  EXPECT_EQ(s.count(), 5u);
  EXPECT_EQ(s.section(SharedSecrets::kPayloadKey).size(), 32u);
  EXPECT_NE(makeSecretsText(), a);
  EXPECT_THROW(
      checkSecretsText(
          std::string(116, 'x') + "---k---" + std::string(32, 'p') + "---seedseed---ad", "b"),
      DataDirError);
  EXPECT_THROW(checkSecretsText(
                   std::string(117, 'x') + "---k---" + std::string(32, 'p') + "---seed---ad", "c"),
               DataDirError);
  EXPECT_NO_THROW(checkSecretsText(
      std::string(117, 'x') + "---k---" + std::string(32, 'p') + "---seedseed---", "d"));
}

TEST(DevbankWeave, LocalAndIssuedCharactersAlternate) {
  EXPECT_EQ(weavePassword("1234", "ABCD"), "1A2B3C4D");
  EXPECT_EQ(weavePassword("0007", "0000"), "00000070");
}

TEST(DevbankPki, TheServerCertificateChainsToTheCaForBothNames) {
  DevPki pki = createDevPki("test");
  X509Ptr ca = parseCertificatePem(pki.caCertificatePem);
  X509Ptr server = parseCertificatePem(pki.serverCertificatePem);
  KeyPtr key = parsePrivateKeyPem(pki.serverPrivateKeyPem);
  EXPECT_EQ(X509_check_private_key(server.get(), key.get()), 1);
  EXPECT_EQ(X509_check_ca(ca.get()), 1);
  EXPECT_EQ(X509_check_ca(server.get()), 0);

  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
  X509_STORE_add_cert(store.get(), ca.get());
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                      &X509_STORE_CTX_free);
  X509_STORE_CTX_init(ctx.get(), store.get(), server.get(), nullptr);
  EXPECT_EQ(X509_verify_cert(ctx.get()), 1)
      << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
  EXPECT_EQ(X509_check_host(server.get(), "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_ip_asc(server.get(), "127.0.0.1", 0), 1);
  EXPECT_NE(X509_check_host(server.get(), "example.com", 0, 0, nullptr), 1);

  // Another run makes another CA.
  EXPECT_NE(createDevPki("test").caCertificatePem, pki.caCertificatePem);
}

}  // namespace
}  // namespace quelmor::devbank
