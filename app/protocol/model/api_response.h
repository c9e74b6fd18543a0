#pragma once
// The decrypted inner response {"StatusCode", "Body", "Hash"} of the token service.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quelmor {

class ApiResponseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ApiResponse {
  std::int64_t statusCode = 0;
  std::string body;
  std::string hash;

  // All three keys are required: "StatusCode" any JSON number (a fraction is cut toward zero),
  // "Body" and "Hash" text. Throws ApiResponseError otherwise.
  static ApiResponse fromJson(const nlohmann::json& object);
  static ApiResponse fromJsonText(std::string_view text);

  // The service's signature over {"statusCode", "Body", "Key"} with the given signature key.
  std::string expectedSignature(std::string_view signatureKey) const;
  bool signatureValid(std::string_view signatureKey) const;
};

}  // namespace quelmor
