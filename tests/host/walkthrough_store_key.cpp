// Prints the record store's key ("key" in the current user's protected key file) on standard
// output, for the walkthrough's log check, which must know the key to look for it. Run it with
// the same HOME and XDG folders as the program; it only reads. Exits 1 when there is no key.

#include <iostream>

#include "storage/protected_key_file.h"

int main() {
  try {
    const auto key = quelmor::storage::platformSecureKeyStore()->read("key");
    if (!key) {
      std::cerr << "walkthrough_store_key: the protected key file holds no store key\n";
      return 1;
    }
    std::cout << *key << '\n';
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "walkthrough_store_key: " << e.what() << '\n';
    return 1;
  }
}
