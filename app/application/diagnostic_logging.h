#pragma once
// Starts the help desk's diagnostic log (platform/diagnostic_log.h) when it is switched on, with
// the program's version, and sends Qt's log messages to it as well as to where they went before:
// the program's own categories ("quelmor.*", as the logging rules let them through) and, of every
// other category (Qt's own among them), only warnings and worse. Once per process.

namespace quelmor {

// True when the log runs.
bool startDiagnosticLogging();

}  // namespace quelmor
