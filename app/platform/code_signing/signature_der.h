#pragma once
// The few DER facts about an Authenticode PKCS#7 signature that are checked before any
// cryptography, on Windows as well as on Linux (so without OpenSSL): how long the signature's
// outer element is, and which unauthenticated attributes its signers carry. Unauthenticated
// attributes lie outside what the signature covers; only a timestamp may be there.

#include <cstddef>
#include <string>
#include <string_view>

namespace quelmor::platform {

// The length of the DER element at the start of `bytes` (tag, length and contents), or 0 when
// it is not a definite-length element that fits `bytes`.
std::size_t derElementLength(std::string_view bytes);

// Empty when every signer's unauthenticated attributes are timestamps (a PKCS#9 counter-signature
// or an RFC 3161 time-stamp token) or there are none; otherwise why the signature is refused.
std::string unauthenticatedAttributeRefusal(std::string_view signedDataDer);

}  // namespace quelmor::platform
