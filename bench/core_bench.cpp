// Cost of the code generator against a bare SHA-256 of its 125-byte message, and of one envelope
// encrypt+decrypt against bare AES-256-GCM on the same bytes. Ratios are printed at the end.

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string_view>

#include "protocol/config/asset_loader.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/totp_services.h"
#include "ratio_reporter.h"

namespace {
using namespace quelmor;

// The library may call a benchmark function several times while it settles the iteration count, so
// the flag keeps the files from being read again.
void setUpAssets() {
  static bool done = false;
  if (done) return;
  AssetLoader::instance().setRoot(std::string(QUELMOR_TEST_DATA) + "/bench-assets");
  AssetLoader::instance().preload(
      kSecretsAssetKey, readFileBytes(std::string(QUELMOR_TEST_DATA) + "/vectors/info.txt"));
  done = true;
}

// Built on the first call and shared, so the loops do not time its construction. Hash is a fixed
// text, which keeps signing out of the figures too.
const TextMap& requestMap() {
  static const TextMap map{{"SerialNumber", "0123456789"},
                           {"ActivationCode", "9876543210"},
                           {"MilliSecondSinceEpoch", "1714644672345"},
                           {"Hash", std::string(64, 'a')}};
  return map;
}

// SHA-256 adds at least 9 bytes of padding and works in 64-byte blocks, so 125 bytes become 134
// and cost three blocks; a message of up to 119 bytes would cost two.
void BM_BareSha256_125(benchmark::State& state) {
  unsigned char message[125] = {1};
  unsigned char out[32];
  unsigned int length;
  for (auto _ : state) {
    EVP_Digest(message, sizeof message, out, &length, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(out);
  }
}

void BM_Generate(benchmark::State& state) {
  setUpAssets();
  TOTPServices totp;
  // Read once outside the loop, so the clock is not timed and each iteration generates for the
  // same moment.
  auto now = DateTime::nowUtc();
  for (auto _ : state) benchmark::DoNotOptimize(totp.generate(now, 4));
}

// One AES-256-GCM pass in either direction. The output is as long as the input, and an update with
// a null output feeds the additional data, which has to come before the text. When decrypting, the
// tag must be set before the final call, which checks it; when encrypting, it exists only after
// that call.
void gcm(const unsigned char* key, const unsigned char* iv, std::string_view aad,
         const std::string& in, std::string& out, unsigned char* tag, bool decrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len;
  out.resize(in.size());
  EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, iv, decrypt ? 0 : 1);
  EVP_CipherUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                   static_cast<int>(aad.size()));
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                   reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
  if (decrypt) EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag);
  EVP_CipherFinal_ex(ctx, nullptr, &len);
  if (!decrypt) EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
  EVP_CIPHER_CTX_free(ctx);
}

void BM_BareAesGcmRoundTrip(benchmark::State& state) {
  setUpAssets();
  auto secrets = SharedSecrets::load();
  // Plaintext, nonce and key are prepared before the loop, so only cipher work is timed. The tag
  // written by the first gcm call is the one the second checks.
  std::string plain(EncryptionService::plaintextOf(requestMap()).view());
  auto nonce = EncryptionService::generateUniqueNonce(secrets.section(3), DateTime::nowUtc());
  auto key = reinterpret_cast<const unsigned char*>(secrets.section(2).data());
  std::string cipher, back;
  unsigned char tag[16];
  for (auto _ : state) {
    gcm(key, nonce.data(), secrets.section(4), plain, cipher, tag, false);
    gcm(key, nonce.data(), secrets.section(4), cipher, back, tag, true);
    benchmark::DoNotOptimize(back);
  }
}

// Unlike the bare round trip, the timed part includes loading the secrets and all that encrypt and
// decrypt do around the cipher, so the ratio shows that overhead.
void BM_EnvelopeRoundTrip(benchmark::State& state) {
  setUpAssets();
  EncryptionService service;
  for (auto _ : state) {
    // One load of the secrets per request, as the exchange does.
    const SharedSecrets secrets = SharedSecrets::load();
    EncApiModel envelope = service.encrypt(secrets, requestMap());
    benchmark::DoNotOptimize(service.decrypt(secrets, envelope.value, envelope.date, envelope.tag));
  }
}

BENCHMARK(BM_BareSha256_125);
BENCHMARK(BM_Generate);
BENCHMARK(BM_BareAesGcmRoundTrip);
BENCHMARK(BM_EnvelopeRoundTrip);

}  // namespace

int main(int argc, char** argv) {
  return quelmor::bench::runWithSummary(argc, argv, [](const quelmor::bench::Times& t) {
    // The names must match the functions registered above. For example, 300 ns against 150 ns
    // prints 2.00x, within the goal of 3x.
    auto ratio = [&](const char* a, const char* b) { return t.at(a) / t.at(b); };
    std::printf("ratio generate / bare SHA-256(125 bytes): %.2fx (goal: at most 3x)\n",
                ratio("BM_Generate", "BM_BareSha256_125"));
    std::printf("ratio envelope encrypt+decrypt / bare AES-256-GCM: %.2fx\n",
                ratio("BM_EnvelopeRoundTrip", "BM_BareAesGcmRoundTrip"));
  });
}
