/*
 * Turns a login body into one state: checkUpdate parses the JSON, reads its fields through
 * optionalText, then stores and emits the result. Every check throws before state_ is assigned, so
 * a refused body leaves the former state in place.
 */
#include "client/home/app_update_cubit.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quelmor::home {

namespace {

// The text under `key`, nothing when the key is absent; any other JSON type is refused.
std::optional<QString> optionalText(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  // A JSON null is refused here too, not treated as absent.
  if (!it->is_string()) {
    throw UpdateCheckError(std::string("the login body's \"") + key + "\" is not a string");
  }
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

AppUpdateCubit::AppUpdateCubit(QObject* parent) : QObject(parent) {}

void AppUpdateCubit::checkUpdate(const QString& loginBody) {
  // With exceptions off, malformed text gives a discarded value, which the next check turns into
  // UpdateCheckError.
  const nlohmann::json body = nlohmann::json::parse(loginBody.toStdString(), nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    throw UpdateCheckError("the login body is not a JSON object");
  }
  const std::optional<QString> authCode = optionalText(body, "authCode");
  const std::optional<QString> updateAvailable = optionalText(body, "updateAvailable");
  const std::optional<QString> updateMessage = optionalText(body, "UpdateMessage");
  if (!authCode) throw UpdateCheckError("the login body has no \"authCode\"");
  // An absent key, "NO" or "yes" all compare unequal and mean no update.
  if (updateAvailable == QStringLiteral("YES")) {
    if (!updateMessage) throw UpdateCheckError("an update is offered without \"UpdateMessage\"");
    state_ = UpdateAvailable{*authCode, *updateMessage};
  } else {
    state_ = UpdateNotAvailable{*authCode};
  }
  emit stateChanged(state_);
}

}  // namespace quelmor::home
