// Linked into each suite that trusts a CA (quelmor_qttest's TRUSTS_CA): enters the private mount
// namespace before main, while the process still has one thread.
#include <cstdlib>

#include "trusted_ca.h"

namespace {

const bool kInPrivateTrustNamespace = [] {
  if (!quelmor::test::enterPrivateTrustNamespace()) std::_Exit(1);
  return true;
}();

}  // namespace
