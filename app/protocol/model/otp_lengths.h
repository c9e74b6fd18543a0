#pragma once
// The lengths of the token's codes, named once: the serial number and the two halves of a
// one-time password come from the code generator (digit counts) or from the token service, and
// the password is woven from the halves, character by character.

namespace quelmor {

// The serial number a new installation derives and registers.
inline constexpr int kSerialDigits = 10;
// The half of a one-time password that the program derives itself.
inline constexpr int kLocalHalfDigits = 4;
// The half that the token service issues for the same moment (characters).
inline constexpr int kIssuedHalfCharacters = 4;
// The woven password: local character 1, issued character 1, local character 2, and so on.
inline constexpr int kPasswordCharacters = kLocalHalfDigits + kIssuedHalfCharacters;
static_assert(kLocalHalfDigits == kIssuedHalfCharacters, "the weave alternates the two halves");

}  // namespace quelmor
