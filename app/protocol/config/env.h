#pragma once
// The base address of the bank's token service, read once from the environment file at start-up.
// Every endpoint address is this text followed directly by a relative path such as
// "api/ManageToken/Activate" (no separator is inserted, so a working base address ends in "/").

#include <string>

namespace quelmor {

class AppEnviroment {
 public:
  // Sets baseApiUrl to the environment file's "prod_base_url", or to empty text when the key is
  // absent or empty. Requires the environment file to be loaded (DotEnv::load).
  static void setUpEnv();

  // The base address. Throws std::logic_error when read before setUpEnv() has run.
  static const std::string& baseApiUrl();

  static void resetForTesting();
};

}  // namespace quelmor
