#pragma once
// A minimal client of the development bank for its own tests: plain JSON calls for the pages and
// test controls, and service calls built with the core's signature and envelope, over HTTPS that
// trusts the bank's CA only.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/text_map.h"
#include "protocol/model/api_response.h"
#include "protocol/services/shared_secrets.h"

namespace quelmor::test {

struct HttpReply {
  int status = 0;  // 0: no response
  std::string body;
  std::string contentType;

  nlohmann::json json() const { return nlohmann::json::parse(body); }
};

struct ServiceReply {
  HttpReply http;
  std::string plaintext;              // the decrypted answer, or "error"
  std::optional<ApiResponse> record;  // when the answer was an envelope that decrypts
  bool signatureValid = false;
};

class BankClient {
 public:
  BankClient(int port, const std::filesystem::path& dataDir);

  HttpReply get(const std::string& path) const;
  HttpReply postJson(const std::string& path, const nlohmann::json& body) const;
  HttpReply postRaw(const std::string& path, const std::string& body,
                    const std::string& authorization = {}) const;
  HttpReply put(const std::string& path, const std::string& body) const;

  // Signs the fields (adds "Hash"), encrypts them now and posts the envelope.
  ServiceReply call(const std::string& path, TextMap fields,
                    const std::string& authorization = {}) const;
  // Reads an answer envelope with the bank's secrets.
  ServiceReply open(HttpReply http) const;

  const SharedSecrets& secrets() const { return secrets_; }
  std::string signatureKey() const {
    return std::string(secrets_.section(SharedSecrets::kSignatureKey));
  }

  // Helpers for the enrolment steps.
  std::string registerSerial(const std::string& serial) const;
  void controls(const nlohmann::json& patch) const;

  // The bank's control token (DIR/control-token), sent with every call.
  std::string controlToken() const;

 private:
  int port_;
  std::string caFile_;
  std::filesystem::path controlTokenFile_;
  SharedSecrets secrets_;
};

// Signs a request map the way the program does: "Key" in, "Hash" added, "Key" removed.
TextMap signRequest(TextMap fields, const std::string& signatureKey);

}  // namespace quelmor::test
