#pragma once
// Whether this machine can run the Windows installers the update tests download (through Wine).

namespace quelmor::test {

bool wineAvailable();

}  // namespace quelmor::test
