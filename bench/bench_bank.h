#pragma once
// What the UI and journey benchmarks need from the development bank that scripts/bench.sh
// started: plain JSON calls through curl (portal, test controls), one service exchange run to its
// end with the program's own ServiceExchange, and the enrolment of a token (portal, Activate,
// SetPin) so that a record store can hold an enrolled token.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/text_map.h"
#include "protocol/model/user.h"

namespace quelmor::bench {

struct Bank {
  std::string baseUrl;  // "https://127.0.0.1:PORT/"
  std::string dataDir;  // its --data folder (ca.pem, control-token)
};

// A curl call with the bank's CA; the body answered, or nothing when curl failed or the status
// was not 200. `controls` adds the control token header.
std::optional<std::string> curlCall(const Bank& bank, const std::string& path,
                                    const std::string& jsonBody, bool controls);

// Runs one exchange to its end; the inner answer's body, or nothing on any other outcome.
std::optional<std::string> exchangeBody(const Bank& bank, const char* path, TextMap fields);

// Registers a new serial number at the portal, activates it and sets `pin`; the record an
// enrolled store holds, or nothing (with a message on standard error).
std::optional<User> enrolToken(const Bank& bank, const std::string& pin);

// The process's asset root (QUELMOR_ASSET_DIR), its ".env", base address and service registry.
// False (with a message) when the variable is not set.
bool prepareProcess();

}  // namespace quelmor::bench
