#pragma once
// Data protection with the Windows Data Protection API for the current user: no description, no
// additional entropy, no prompt, flags 0.

#include <functional>
#include <string>

#include "platform/data_protection.h"

namespace quelmor::platform {

class DpapiDataProtection : public DataProtection {
 public:
  using DebugSink = std::function<void(const std::string&)>;
  explicit DpapiDataProtection(DebugSink debug = nullptr);

  // Errors carry the last-error code (14 when the call succeeded without data) and the text
  // "Failure on CryptProtectData()" / "Failure on CryptUnprotectData()". unprotect throws
  // DataProtectionError only when the code says the blob is damaged (unprotect_failure.h), and
  // DataProtectionUnavailable for every other failure, which says nothing about the blob.
  std::string protect(std::string_view plaintext) override;
  std::string unprotect(std::string_view blob) override;

 private:
  DebugSink debug_;
};

}  // namespace quelmor::platform
