#pragma once
// The process-wide service registry. The application registers the program's services at start
// (setUpLocator, application/locator_setup.h); every layer above this one asks it for them.

#include "shell/locator/service_locator.h"

namespace quelmor {

// The registry of the process. It is never destroyed: services live until the process ends.
ServiceLocator& locator();

}  // namespace quelmor
