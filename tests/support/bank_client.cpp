#include "bank_client.h"

#include <csignal>
#include <stdexcept>

#include <httplib.h>

#include "base/date_time.h"
#include "protocol/config/asset_loader.h"
#include "protocol/model/enc_api_model.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/hashing.h"

namespace quelmor::test {

namespace {

HttpReply toReply(const httplib::Result& result) {
  HttpReply reply;
  if (!result) return reply;
  reply.status = result->status;
  reply.body = result->body;
  reply.contentType = result->get_header_value("Content-Type");
  return reply;
}

}  // namespace

TextMap signRequest(TextMap fields, const std::string& signatureKey) {
  fields["Key"] = signatureKey;
  std::string hash = Hashing::createSignature(fields);
  fields["Hash"] = hash;
  fields.erase("Key");
  return fields;
}

BankClient::BankClient(int port, const std::filesystem::path& dataDir)
    : port_(port),
      caFile_((dataDir / "ca.pem").string()),
      controlTokenFile_(dataDir / "control-token"),
      secrets_(SharedSecrets::fromText(readFileBytes(dataDir / "assets" / "assets" / "info.txt"))) {
  // The bank closes a connection whose request it refused before reading the body (413, 403);
  // the TLS library's closing write to it must be an error, not a signal that ends the test.
  std::signal(SIGPIPE, SIG_IGN);
}

// Every call carries the bank's control token, which its test controls require (the other
// endpoints ignore it). The file is read at each call: a bank started later in a test makes it.
#define QUELMOR_BANK_CLIENT(cli)                    \
  httplib::SSLClient cli("127.0.0.1", port_);       \
  cli.set_ca_cert_path(caFile_.c_str());            \
  cli.enable_server_certificate_verification(true); \
  cli.set_default_headers({{"X-Devbank-Token", controlToken()}})

std::string BankClient::controlToken() const {
  std::string token;
  try {
    token = readFileBytes(controlTokenFile_);
  } catch (const std::exception&) {
    return {};  // no bank has made one yet: the controls will say so
  }
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
  return token;
}

HttpReply BankClient::get(const std::string& path) const {
  QUELMOR_BANK_CLIENT(cli);
  return toReply(cli.Get(path.c_str()));
}

HttpReply BankClient::postJson(const std::string& path, const nlohmann::json& body) const {
  QUELMOR_BANK_CLIENT(cli);
  return toReply(cli.Post(path.c_str(), body.dump(), "application/json"));
}

HttpReply BankClient::postRaw(const std::string& path, const std::string& body,
                              const std::string& authorization) const {
  QUELMOR_BANK_CLIENT(cli);
  httplib::Headers headers;
  if (!authorization.empty()) headers.emplace("Authorization", authorization);
  return toReply(cli.Post(path.c_str(), headers, body, "application/json"));
}

HttpReply BankClient::put(const std::string& path, const std::string& body) const {
  QUELMOR_BANK_CLIENT(cli);
  return toReply(cli.Put(path.c_str(), body, "application/octet-stream"));
}

ServiceReply BankClient::call(const std::string& path, TextMap fields,
                              const std::string& authorization) const {
  TextMap signedFields = signRequest(std::move(fields), signatureKey());
  EncApiModel envelope = EncryptionService::encryptAt(secrets_, signedFields, DateTime::nowUtc());
  return open(postRaw(path, envelope.toJson(), authorization));
}

ServiceReply BankClient::open(HttpReply http) const {
  ServiceReply reply;
  reply.http = std::move(http);
  if (reply.http.status != 200) return reply;
  EncApiModel envelope;
  try {
    envelope = EncApiModel::fromJsonText(reply.http.body);
  } catch (const EnvelopeError&) {
    return reply;  // no record: the answer is not an envelope
  }
  reply.plaintext =
      EncryptionService::decryptWith(secrets_, envelope.value, envelope.date, envelope.tag);
  if (reply.plaintext == EncryptionService::kDecryptFailure) return reply;
  reply.record = ApiResponse::fromJsonText(reply.plaintext);
  reply.signatureValid = reply.record->signatureValid(signatureKey());
  return reply;
}

std::string BankClient::registerSerial(const std::string& serial) const {
  HttpReply reply = postJson("/ssp/register", {{"serial", serial}});
  if (reply.status != 200) throw std::runtime_error("registration refused: " + reply.body);
  return reply.json().at("activationCode").get<std::string>();
}

void BankClient::controls(const nlohmann::json& patch) const {
  HttpReply reply = postJson("/devbank/controls", patch);
  if (reply.status != 200) throw std::runtime_error("controls refused: " + reply.body);
}

}  // namespace quelmor::test
