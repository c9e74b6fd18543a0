#include "protocol/model/login_body.h"

#include <nlohmann/json.hpp>

#include "base/bounded_json.h"

namespace quelmor {

namespace {

// The text under `key`, nothing when the key is absent or null (a service that writes every field
// writes null for one it has no value for); any other JSON type is refused.
std::optional<std::string> optionalText(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    throw LoginBodyError(std::string("the login body's \"") + key + "\" is not a string");
  }
  return it->get<std::string>();
}

}  // namespace

LoginBody readLoginBody(std::string_view text) {
  const nlohmann::json body = parseBoundedJson(text);
  if (body.is_discarded() || !body.is_object()) {
    throw LoginBodyError("the login body is not a JSON object");
  }
  std::optional<std::string> authCode = optionalText(body, "authCode");
  const std::optional<std::string> updateAvailable = optionalText(body, "updateAvailable");
  std::optional<std::string> updateMessage = optionalText(body, "UpdateMessage");
  if (!authCode) throw LoginBodyError("the login body has no \"authCode\"");
  if (updateAvailable != "YES") return LoginBody{std::move(*authCode), std::nullopt};
  if (!updateMessage) throw LoginBodyError("an update is offered without \"UpdateMessage\"");
  return LoginBody{std::move(*authCode), std::move(updateMessage)};
}

}  // namespace quelmor
