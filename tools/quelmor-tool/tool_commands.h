#pragma once
// The table of quelmor-tool's commands. Each command file adds its entries here.

#include <functional>
#include <map>
#include <string>

#include "tool_support.h"

namespace quelmor::tool {

using Command = std::function<int(const Args&)>;

// A command and its usage text (printed by "quelmor-tool COMMAND --help" and after a usage error).
struct CommandEntry {
  Command run;
  const char* usage;
};

int codeCommand(const Args& args);
int signCommand(const Args& args);
int encryptCommand(const Args& args);
int decryptCommand(const Args& args);
int boxCommand(const Args& args);
int verifySignatureCommand(const Args& args);

inline constexpr const char* kBoxUsage =
    "usage:\n"
    "  quelmor-tool box dump (--key-file KEYFILE | --key - | --key KEY) FILE\n"
    "      prints the records of a record-store data file (user.box) as one JSON line; the\n"
    "      file is only read. Exits 1 when the key does not open the file.\n"
    "  quelmor-tool box put (--key-file KEYFILE | --key - | --key KEY) --dir DIR < USER.json\n"
    "      saves a User into the box \"User\" in DIR, as the program does\n"
    "  The store key is padded base64url text. --key - reads it from the first line of\n"
    "  standard input (for box put, the User JSON follows it); prefer --key-file or --key -\n"
    "  over --key KEY, which shows the key in the process list and the shell history.\n";

inline const std::map<std::string, CommandEntry>& toolCommands() {
  static const std::map<std::string, CommandEntry> commands = {
      {"code",
       {codeCommand,
        "usage: quelmor-tool code --secrets FILE --ms MS --digits N\n"
        "  prints the generator code of N digits for the instant MS (milliseconds since\n"
        "  1970-01-01 UTC) under the shared-secrets FILE\n"}},
      {"sign",
       {signCommand,
        "usage: quelmor-tool sign < MAP.json\n"
        "  prints the signature of a JSON object of texts (its members in the given order)\n"}},
      {"encrypt",
       {encryptCommand,
        "usage: quelmor-tool encrypt --secrets FILE --date ISO8601 < MAP.json\n"
        "  prints the envelope of a JSON object of texts as if made at that instant\n"}},
      {"decrypt",
       {decryptCommand,
        "usage: quelmor-tool decrypt --secrets FILE < ENVELOPE.json\n"
        "  prints the plaintext of an envelope, or \"error\" and exits 1\n"}},
      {"box", {boxCommand, kBoxUsage}},
      {"verify-signature",
       {verifySignatureCommand,
        "usage: quelmor-tool verify-signature --publisher NAME FILE\n"
        "  checks FILE's Authenticode signature as the program checks a downloaded installer:\n"
        "  it must verify, chain to a trusted root and be made by NAME. On Linux the roots are\n"
        "  the system's, or those SSL_CERT_FILE names. Exits 1 with the reason when it fails.\n"}},
  };
  return commands;
}

}  // namespace quelmor::tool
