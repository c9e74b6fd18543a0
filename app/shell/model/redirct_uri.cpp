/*
 * Turns a portal link into its environment key, that key's text, and a strictly parsed address.
 */
#include "shell/model/redirct_uri.h"

#include "protocol/config/dot_env.h"

namespace quelmor {

const char* envKey(RedirctUri link) {
  switch (link) {
    case RedirctUri::ssp:
      return "ssp_url";
    case RedirctUri::ib:
      return "IB_url";
  }
  // Reached only by a value cast from outside the enumeration.
  throw std::invalid_argument("unknown portal link");
}

std::string uriText(RedirctUri link) { return DotEnv::get(envKey(link)); }

QUrl uri(RedirctUri link) {
  const std::string text = uriText(link);
  // Returned before parsing, because an empty QUrl counts as invalid and would throw below.
  if (text.empty()) return QUrl();
  QUrl parsed(QString::fromStdString(text), QUrl::StrictMode);
  if (!parsed.isValid()) {
    throw UriParseError("\"" + text + "\" is not a URI: " + parsed.errorString().toStdString());
  }
  return parsed;
}

}  // namespace quelmor
