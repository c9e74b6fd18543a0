#pragma once
// The two small web pages of the bank a person opens in a browser: the self-service portal, where
// a serial number is registered and its activation code shown, and internet banking, where a
// one-time password is checked. Both post JSON to the bank with a few lines of script.

#include <string>

namespace quelmor::devbank {

std::string selfServicePortalPage();
std::string internetBankingPage();

}  // namespace quelmor::devbank
