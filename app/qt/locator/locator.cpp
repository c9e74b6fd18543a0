#include "qt/locator/locator.h"

#include "protocol/services/database_services.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/hashing.h"
#include "protocol/services/totp_services.h"
#include "qt/network/ssl_pinning.h"
#include "qt/routes/app_router.h"
#include "qt/services/copy_service.h"

namespace quelmor {

ServiceLocator& locator() {
  // Deliberately never destroyed: services (the route table among them) must outlive every
  // window and must not be torn down after the application object is gone.
  static ServiceLocator* registry = new ServiceLocator();
  return *registry;
}

void setUpLocator() {
  ServiceLocator& registry = locator();
  registry.registerLazySingleton<AppRouter>([] { return std::make_unique<AppRouter>(); });
  registry.registerLazySingleton<DatabaseService>(
      [] { return std::make_unique<DatabaseService>(); });
  registry.registerLazySingleton<TOTPServices>([] { return std::make_unique<TOTPServices>(); });
  // Registered with the rest, but nothing asks for it: its operations keep no state and are static.
  registry.registerLazySingleton<Hashing>([] { return std::make_unique<Hashing>(); });
  registry.registerLazySingleton<EncryptionService>(
      [] { return std::make_unique<EncryptionService>(); });
  registry.registerLazySingleton<CopyService>([] { return std::make_unique<CopyService>(); });
  registry.registerLazySingleton<SslPinning>([] { return std::make_unique<SslPinning>(); });
}

}  // namespace quelmor
