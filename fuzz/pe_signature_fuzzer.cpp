// libFuzzer target for what a downloaded installer meets first: the bounds-checked PE reader and
// the Authenticode check behind it (PKCS#7 parsing, the signed content, the image digest), with
// an empty trust store.

#include <openssl/x509_vfy.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/code_signing/authenticode.h"
#include "platform/code_signing/pe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  try {
    const quelmor::platform::PeSignatureLayout layout =
        quelmor::platform::readPeSignatureLayout(file);
    // Every range the digest reads must lie inside the file, in order.
    std::size_t last = 0;
    for (const auto& [begin, end] : layout.digestRanges()) {
      if (begin < last || end < begin || end > size) __builtin_trap();
      last = end;
    }
  } catch (const quelmor::platform::PeFormatError&) {
  }
  static X509_STORE* empty = X509_STORE_new();
  (void)quelmor::platform::verifyAuthenticode(file, {"Norvane", {}}, empty);
  return 0;
}
