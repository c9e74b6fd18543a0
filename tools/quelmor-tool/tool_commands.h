#pragma once
// The table of quelmor-tool's commands. Each command file adds its entries here.

#include <functional>
#include <map>
#include <string>

#include "tool_support.h"

namespace quelmor::tool {

using Command = std::function<int(const Args&)>;

int codeCommand(const Args& args);
int signCommand(const Args& args);
int encryptCommand(const Args& args);
int decryptCommand(const Args& args);
int boxCommand(const Args& args);

inline const std::map<std::string, Command>& toolCommands() {
  static const std::map<std::string, Command> commands = {
      {"code", codeCommand},
      {"sign", signCommand},
      {"encrypt", encryptCommand},
      {"decrypt", decryptCommand},
      {"box", boxCommand},
  };
  return commands;
}

}  // namespace quelmor::tool
