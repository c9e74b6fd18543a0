#include "protocol/model/api_response.h"

#include <cmath>

#include "base/bounded_json.h"
#include "base/crypto_bytes.h"
#include "protocol/services/hashing.h"

namespace quelmor {

ApiResponse ApiResponse::fromJson(const nlohmann::json& object) {
  if (!object.is_object()) throw ApiResponseError("response record is not a JSON object");
  ApiResponse response;

  auto status = object.find("StatusCode");
  if (status == object.end() || !status->is_number()) {
    throw ApiResponseError("response record has no numeric \"StatusCode\"");
  }
  if (status->is_number_float()) {
    double value = std::trunc(status->get<double>());
    if (!std::isfinite(value) || std::fabs(value) > 9.0e15) {
      throw ApiResponseError("response \"StatusCode\" is out of range");
    }
    response.statusCode = static_cast<std::int64_t>(value);
  } else if (status->is_number_unsigned()) {
    auto value = status->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(INT64_MAX)) {
      throw ApiResponseError("response \"StatusCode\" is out of range");
    }
    response.statusCode = static_cast<std::int64_t>(value);
  } else {
    response.statusCode = status->get<std::int64_t>();
  }

  auto text = [&](const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
      throw ApiResponseError(std::string("response record has no text \"") + key + "\"");
    }
    return it->get<std::string>();
  };
  response.body = text("Body");
  response.hash = text("Hash");
  return response;
}

ApiResponse ApiResponse::fromJsonText(std::string_view text) {
  auto parsed = parseBoundedJson(text);
  if (parsed.is_discarded()) throw ApiResponseError("response record is not JSON");
  return fromJson(parsed);
}

std::string ApiResponse::expectedSignature(std::string_view signatureKey) const {
  TextMap map;
  map["statusCode"] = std::to_string(statusCode);
  map["Body"] = body;
  map["Key"] = signatureKey;
  std::string signature = Hashing::createSignature(map);
  wipe(map["Key"]);  // the map's copy of the key goes with it
  return signature;
}

bool ApiResponse::signatureValid(std::string_view signatureKey) const {
  return constantTimeEquals(expectedSignature(signatureKey), hash);  // no timing hint to a forger
}

}  // namespace quelmor
