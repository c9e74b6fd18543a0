#pragma once
// The process-wide service registry and its set-up.

#include "qt/locator/service_locator.h"

namespace quelmor {

// The registry of the process. It is never destroyed: services live until the process ends.
ServiceLocator& locator();

// Registers the program's services as lazily made single instances, in this order: AppRouter,
// DatabaseService, TOTPServices, Hashing, EncryptionService, CopyService, SslPinning. Runs once
// per process; a second run is an error of the registry. The service exchange takes
// EncryptionService and SslPinning from here; Hashing's operations are static.
void setUpLocator();

}  // namespace quelmor
