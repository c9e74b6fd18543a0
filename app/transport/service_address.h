#pragma once
// The address of a token-service endpoint, made in one place for the exchange and the installer
// download: the base address of the environment file immediately followed by the endpoint's
// relative path (nothing is inserted, so a working base address ends in "/"). Only an https://
// address with a host is handed out: the exchange would otherwise send its envelope in the clear
// and accept any answer, and the download would fetch the installer unprotected.

#include <QUrl>

#include <stdexcept>
#include <string>
#include <string_view>

namespace quelmor {

// The address is not https:// with a host; the message says which address was refused.
class ServiceAddressError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// With AppEnviroment::baseApiUrl(): throws std::logic_error when start-up has not set it yet, and
// ServiceAddressError as below.
QUrl serviceUrl(std::string_view path);
// With the given base address. Throws ServiceAddressError unless the result is https:// with a
// host (insecureAddressError).
QUrl serviceUrl(const std::string& baseAddress, std::string_view path);

}  // namespace quelmor
