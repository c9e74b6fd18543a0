#include "shell/locator/locator.h"

namespace quelmor {

ServiceLocator& locator() {
  // Deliberately never destroyed: services (the route table among them) must outlive every
  // window and must not be torn down after the application object is gone.
  static ServiceLocator* registry = new ServiceLocator();
  return *registry;
}

}  // namespace quelmor
