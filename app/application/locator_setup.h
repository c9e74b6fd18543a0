#pragma once
// Fills the process-wide service registry with the program's services. It lives with the
// application because it names services from every layer below (the route table and the
// clipboard of the shell, the pinned client of the transport, the record store and the codes).

namespace quelmor {

// Registers the program's services as lazily made single instances, in this order: AppRouter,
// DatabaseService, TOTPServices, Hashing, EncryptionService, CopyService, SslPinning. Runs once
// per process; a second run is an error of the registry. The service exchange takes
// EncryptionService and SslPinning from the registry; Hashing's operations are static.
void setUpLocator();

}  // namespace quelmor
