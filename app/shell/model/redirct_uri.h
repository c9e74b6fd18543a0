#pragma once
// The bank's two web portals that the login screen's side menu opens, each with the key of the
// environment file that holds its address.

#include <QUrl>

#include <stdexcept>
#include <string>

namespace quelmor {

enum class RedirctUri {
  ssp = 0,  // self-service portal, "ssp_url"
  ib = 1,   // internet banking, "IB_url"
};

// An address in the environment file that is not a URI.
class UriParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "ssp_url" or "IB_url".
const char* envKey(RedirctUri link);

// The environment file's text under the link's key; empty when the key is missing.
std::string uriText(RedirctUri link);

// The link's address parsed as a URI (empty text gives the empty URI). Throws UriParseError when
// the text is not a URI.
QUrl uri(RedirctUri link);

}  // namespace quelmor
