#include "application/locator_setup.h"

#include "protocol/services/database_services.h"
#include "protocol/services/encryption_service.h"
#include "protocol/services/hashing.h"
#include "protocol/services/totp_services.h"
#include "shell/locator/locator.h"
#include "shell/routes/app_router.h"
#include "shell/services/copy_service.h"
#include "transport/ssl_pinning.h"

namespace quelmor {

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
