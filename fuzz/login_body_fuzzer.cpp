// libFuzzer target for the body of the successful login answer (the auth code and the update
// offer). A body that reads must read the same again when written back in its plain form.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/model/login_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmor;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const LoginBody body = readLoginBody(text);
    nlohmann::json plain = {{"authCode", body.authCode}};
    if (body.updateMessage) {
      plain["updateAvailable"] = "YES";
      plain["UpdateMessage"] = *body.updateMessage;
    }
    const LoginBody again = readLoginBody(plain.dump());
    if (again.authCode != body.authCode || again.updateMessage != body.updateMessage) std::abort();
  } catch (const LoginBodyError&) {
  }
  return 0;
}
