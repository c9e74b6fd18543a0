#include "protocol/config/env.h"

#include <optional>
#include <stdexcept>

#include "protocol/config/dot_env.h"

namespace quelmor {

namespace {
std::optional<std::string>& stored() {
  static std::optional<std::string> value;
  return value;
}
}  // namespace

void AppEnviroment::setUpEnv() { stored() = DotEnv::get("prod_base_url"); }

const std::string& AppEnviroment::baseApiUrl() {
  if (!stored()) throw std::logic_error("AppEnviroment.baseApiUrl is read before setUpEnv");
  return *stored();
}

void AppEnviroment::resetForTesting() { stored().reset(); }

}  // namespace quelmor
