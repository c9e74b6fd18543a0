#pragma once
// Starts the help desk's diagnostic log (platform/diagnostic_log.h) when it is switched on, with
// the program's version, and sends Qt's log messages (the developer log's categories, as the
// logging rules let them through) to it as well as to where they went before. Once per process.

namespace quelmor {

// True when the log runs.
bool startDiagnosticLogging();

}  // namespace quelmor
