#pragma once
// The service exchange that every call to the token service runs: a signed request map,
// encrypted into an envelope and posted as JSON; an encrypted envelope back whose inner record
// the service signed. A flow's state holder drives it with its endpoint and fields and receives
// the outcome through its own emitters:
//
//   HTTP 200, signature valid, "StatusCode" 200   success(record, signer)
//   HTTP 200, signature valid, other "StatusCode" failure{StatusCode as text, Body}
//   HTTP 200, signature not valid                 failure{"405", kServerNotReachable}
//   HTTP 201 to 299                               failure{"400", kServerNotReachable}
//   HTTP 401                                      error (OTP generation: failure{"401",
//                                                 kTokenExpired} first)
//   other status, no response, unreadable answer  error
//   a failure in success()                        error
//
// The failure code only matters to OTP generation; the other flows show the message alone.
// A failure while the request is being prepared (base address unset or not https://, client,
// certificate or secrets asset, fields, signing, encryption) is reported like the error state,
// so no flow is left in its busy state.
//
// The exchange owns what every flow needs alike: it makes the endpoint's address (serviceUrl),
// takes the payload encryption and the pinned client's factory from the service registry, loads
// the shared secrets once per request (the fields get them; the flow signs only through the
// request's signer and never holds the signature key) and drops them with it, and refuses a
// second run of the same endpoint for the same owner while one is in flight.
//
// Everything runs on the UI thread. run() emits the busy state at once; every later step and
// outcome comes from the event loop. The exchange belongs to the `owner` object (the state
// holder): when the owner is destroyed, the exchange ends with it and nothing more is emitted.

#include <QObject>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/text_map.h"
#include "protocol/model/api_response.h"
#include "protocol/services/message_signer.h"

namespace quelmor {

class SharedSecrets;

inline constexpr const char* kServerNotReachable = "Server Not reachable please try again later";
inline constexpr const char* kTokenExpired = "Token Expired";
inline constexpr const char* kCodeSignatureNotValid = "405";
inline constexpr const char* kCodeUnexpectedStatus = "400";
inline constexpr const char* kCodeUnauthorized = "401";

// Every request of the program is pinned, PIN setup included; the plain client stays for tests
// and tools that talk to a server the system trusts.
enum class ClientKind {
  pinned,  // trusts only the certificate asset (SslPinning)
  plain,   // the system's trusted authorities
};

struct ExchangeFailure {
  std::string code;
  std::string message;
};

struct ExchangeRequest {
  std::string path;  // e.g. "api/ManageToken/Activate", appended to the base address as it is
  ClientKind client = ClientKind::pinned;
  std::vector<std::pair<std::string, std::string>> extraHeaders;  // besides Content-Type
  bool tokenExpiredOnUnauthorized = false;  // OTP generation: HTTP 401 reports "Token Expired"
};

// success, failure and error are required; busy, fields and beforeVerification are not.
struct ExchangeHandlers {
  std::function<void()> busy;  // emits the busy state
  // The endpoint's fields, in order ("Key" and "Hash" are added by the exchange), made with the
  // request's own shared secrets (valid only during the call). Called after the busy state;
  // throwing here is a preparation failure.
  std::function<TextMap(const SharedSecrets& secrets)> fields;
  // Optional: sees the decrypted record before its signature is checked; returning true means
  // the flow handled it and the exchange ends (the login's update demand, "StatusCode" 426).
  std::function<bool(const ApiResponse&)> beforeVerification;
  // The endpoint's success handling; a throw ends in the error state. The signer is the
  // request's own (for a signature inside the body) and is valid only during the call.
  std::function<void(const ApiResponse& record, const MessageSigner& signer)> success;
  std::function<void(const ExchangeFailure&)> failure;
  std::function<void()> error;
};

class ServiceExchange {
 public:
  // Starts one exchange for `owner` (required); false, and nothing emitted, while an exchange of
  // the same owner with the same path has not yet delivered its outcome. Different paths of one
  // owner (login and reactivation) do not exclude each other.
  [[nodiscard]] static bool run(QObject* owner, ExchangeRequest request, ExchangeHandlers handlers);
};

}  // namespace quelmor
