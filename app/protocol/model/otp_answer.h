#pragma once
// Reading the body of a successful GenerateOtp answer: its own signature over the issued half,
// the validity, the date and this token's serial number and activation code, and the weave of
// the local and the issued half into the password (lengths in protocol/model/otp_lengths.h).

#include <stdexcept>
#include <string>
#include <variant>

namespace quelmor {

class MessageSigner;

// The body, its date or one of its values cannot be used (the flow's error state).
class OtpAnswerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WovenOtp {
  std::string password;  // kPasswordCharacters characters, UTF-8
  int expiryMinutes = 0;
  int expirySeconds = 0;
};
// The body's "Hash" is missing or is not the signature of its values.
struct BodySignatureDiffers {};

using OtpAnswer = std::variant<WovenOtp, BodySignatureDiffers>;

struct OtpAnswerInput {
  std::string body;          // the inner record's "Body"
  std::string serialNumber;  // of the enrolment record
  std::string activationCode;
  std::string localHalf;  // the kLocalHalfDigits digits made here
};

// Throws OtpAnswerError for a body that is not a JSON object, a "date" that is not text or not
// an ISO 8601 date-time, an "OTP" that is missing or not text, and (once the signature matched)
// a half that is not of its exact length or expiry values that are not integers. The body's
// signature is checked with `signer`, the request's signer.
OtpAnswer readOtpAnswer(const OtpAnswerInput& input, const MessageSigner& signer);

// "dd/MM/yyyy" of an ISO 8601 date-time: the fields as written without a zone or with "Z", the
// UTC instant's when an offset is given. Throws OtpAnswerError when the text is not a date-time.
std::string signedDateOf(const std::string& isoDateTime);

// L1 S1 L2 S2 L3 S3 L4 S4 of a local half of exactly kLocalHalfDigits and an issued half of
// exactly kIssuedHalfCharacters characters (code points).
std::string weave(const std::string& localHalf, const std::string& issuedHalf);

}  // namespace quelmor
