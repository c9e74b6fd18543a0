#include "console.h"

#include <windows.h>

#include <io.h>
#include <cstdio>
#include <iostream>

#include "platform/engine/quelmor_engine.h"

namespace quelmor::host {

void attachOrCreateConsole() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) createAndAttachConsole();
}

void createAndAttachConsole() {
  if (!AllocConsole()) return;
  FILE* reopened = nullptr;
  if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
  QuelmorEngineResyncOutputStreams();
}

}  // namespace quelmor::host
