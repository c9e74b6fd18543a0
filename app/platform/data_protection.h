#pragma once
// Protection of small secrets for the current user: the bytes that protect() returns can only be
// turned back by the same user (on Windows with the Data Protection API, on Linux with a per-user
// master key).

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quelmor::platform {

// Protecting or unprotecting failed; code() is the system's error code where there is one.
class DataProtectionError : public std::runtime_error {
 public:
  DataProtectionError(const std::string& message, unsigned long code)
      : std::runtime_error(message), code_(code) {}
  unsigned long code() const { return code_; }

 private:
  unsigned long code_;
};

class DataProtection {
 public:
  virtual ~DataProtection() = default;
  virtual std::string protect(std::string_view plaintext) = 0;
  virtual std::string unprotect(std::string_view blob) = 0;
};

std::unique_ptr<DataProtection> platformDataProtection();

}  // namespace quelmor::platform
