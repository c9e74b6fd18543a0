// The development bank against the known-answer envelopes: it reads every vector request and
// answers with envelopes the vectors' keys verify.

#include <gtest/gtest.h>

#include "devbank_fixture.h"

namespace quelmor::test {
namespace {

namespace fs = std::filesystem;

// Gives the bank the vectors' own info.txt before it starts, so that the stored envelopes can be
// opened and its answers compared with the stored ones.
class DevbankVectors : public DevbankProtocol {
 protected:
  void SetUp() override {
    // The folders come first because copy_file makes none, and it throws if the target already
    // exists.
    fs::create_directories(bank_.dataDir() / "assets" / "assets");
    fs::copy_file(fs::path(QUELMOR_VECTORS_DIR) / "info.txt",
                  bank_.dataDir() / "assets" / "assets" / "info.txt");
    bank_.start();
  }
};

TEST_F(DevbankVectors, DecryptsAndVerifiesEveryVectorRequestAndAnswersWithAVerifiableEnvelope) {
  auto vectors = vectorJson("envelope.json");
  struct Expected {
    // http is the status of the HTTP reply itself; a null body marks a case where no signed record
    // is checked.
    const char* path;
    int http;
    const char* body;  // the signed refusal a bank gives these unknown tokens
  };
  const std::map<std::string, Expected> byName = {
      {"Activate", {kActivate, 200, "Invalid serial number"}},
      {"SetPin, microseconds in the date", {kSetPin, 200, "This token is not activated"}},
      {"Login", {kLogin, 200, "Unknown token, please activate this device again"}},
      {"GenerateOtp just after midnight UTC", {kGenerateOtp, 401, nullptr}},
      {"escaping: quote, backslash, slash, non-ASCII", {kReactivate, 200, "Unknown token"}},
  };
  // The vector serial number is not the generator's code for its timestamp.
  ASSERT_NE(TOTPServices::generateFrom(bank_.client().secrets(), 1714644672345, 10).oTP,
            "0123456789");

  for (const auto& request : vectors["requests"]) {
    const std::string name = request["name"].get<std::string>();
    SCOPED_TRACE(name);
    // at() throws for a name missing from the table, so a request added to envelope.json needs an
    // entry above.
    const Expected& expected = byName.at(name);
    // The size check below counts on this reset: only this round's request may be listed
    // afterwards.
    ASSERT_EQ(bank_.client().postJson("/devbank/reset", nlohmann::json::object()).status, 200);
    ServiceReply reply = bank_.client().open(
        bank_.client().postRaw(expected.path, request["envelope"].get<std::string>()));
    ASSERT_EQ(reply.http.status, expected.http) << reply.http.body;
    // A refusal travels as HTTP 200 with status 400 inside the signed record. GenerateOtp expects
    // a bare 401 and skips these checks, yet its decrypted plaintext is still compared below.
    if (expected.body) {
      ASSERT_TRUE(reply.record) << reply.plaintext;
      EXPECT_TRUE(reply.signatureValid);
      EXPECT_EQ(reply.record->statusCode, 400);
      EXPECT_EQ(reply.record->body, expected.body);
      EXPECT_EQ(reply.http.contentType, "application/json");
    }
    // What the bank decrypted is exactly the vector's plaintext.
    auto received = bank_.client().get("/devbank/requests").json();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["path"], expected.path);
    EXPECT_EQ(received[0]["plaintext"].get<std::string>(), request["plaintext"].get<std::string>());
  }
}

TEST_F(DevbankVectors, AnswersAreTheVectorRecordsForTheSameStatusAndBody) {
  auto vectors = vectorJson("envelope.json");
  for (const char* name : {"Z", "no zone: date as written", "login body (JSON text inside Body)"}) {
    SCOPED_TRACE(name);
    // Points into vectors, which outlives it, and stays null when no response has the name; the
    // assertion then stops before it is dereferenced.
    const nlohmann::ordered_json* vector = nullptr;
    for (const auto& r : vectors["responses"]) {
      if (r["name"] == name) vector = &r;
    }
    ASSERT_NE(vector, nullptr);
    const auto& record = (*vector)["api_response"];
    // Makes the bank refuse with the vector's status and body, so the answer can be compared with
    // the stored record whatever the request holds.
    bank_.client().controls(
        {{"refuse", {{"statusCode", record["StatusCode"]}, {"body", record["Body"]}}}});
    ServiceReply reply =
        bank_.client().call(kReactivate, {{"SerialNumber", "0123456789"}, {"ActivationCode", "1"}});
    ASSERT_TRUE(reply.record);
    // Compared as text, not as parsed JSON, so a change in key order or escaping fails too.
    EXPECT_EQ(reply.plaintext, (*vector)["plaintext"].get<std::string>());
    EXPECT_EQ(reply.record->hash, record["Hash"].get<std::string>());
  }
}

TEST_F(DevbankVectors, TheVectorBodySignatureIsTheOneTheBankWouldMake) {
  // The bank signs OTP bodies over the same map; with the vector key its signed text matches.
  const auto vectors = vectorJson("otp.json");
  // With an empty list the loop would check nothing and the test would still pass.
  ASSERT_FALSE(vectors["body_signature"].empty());
  for (const auto& c : vectors["body_signature"]) {
    TextMap map;
    for (const auto& pair : c["signature_pairs"])
      map[pair[0].get<std::string>()] = pair[1].get<std::string>();
    // The key is itself one of the signed pairs, so the hashes can only be expected to agree if
    // the vector used the client's key.
    EXPECT_EQ(map["Key"], bank_.client().signatureKey());
    EXPECT_EQ(Hashing::createSignature(map), c["hash"].get<std::string>());
  }
}

// ---- the checks of each endpoint --------------------------------------------------------------

}  // namespace
}  // namespace quelmor::test
