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

// The means to protect or unprotect are out of reach for now (the key source cannot be reached,
// read or trusted): nothing is known about the blob, so it must be kept. Deliberately not a
// DataProtectionError, which says that the blob itself was refused.
class DataProtectionUnavailable : public std::runtime_error {
 public:
  enum class Cause {
    // Out of reach for now: once the key source answers again, the blob opens.
    notNow,
    // The blob is not under a key of this account (Windows: NTE_BAD_KEY_STATE). Made under
    // another Windows account or on another PC, it never opens here; made under this account, it
    // opens again only once Windows has its keys back (after a password reset while offline).
    notThisAccount,
  };
  explicit DataProtectionUnavailable(const std::string& message, Cause cause = Cause::notNow)
      : std::runtime_error(message), cause_(cause) {}
  Cause cause() const { return cause_; }

 private:
  Cause cause_;
};

class DataProtection {
 public:
  virtual ~DataProtection() = default;
  virtual std::string protect(std::string_view plaintext) = 0;
  virtual std::string unprotect(std::string_view blob) = 0;
};

std::unique_ptr<DataProtection> platformDataProtection();

// Overwrites secret bytes so that the compiler cannot drop the writes (OPENSSL_cleanse on Linux,
// SecureZeroMemory on Windows).
void secureWipe(void* data, std::size_t size);
inline void secureWipe(std::string& text) {
  secureWipe(text.data(), text.size());
  text.clear();
}

}  // namespace quelmor::platform
