// Secure key-value store: registered with the engine like the other five, but serving nothing.
// The application reads and writes the protected key file itself (storage/protected_key_file.cpp),
// under the record store's lock and with every copy of the store key wiped; nothing in the program
// calls this channel, whose messages and answers are buffers that nobody wipes. So no entry is
// read or written here: every message is answered with a refusal, without being parsed.

#include <windows.h>

#include "plugin_channel.h"
#include "quelmor_plugins.h"

extern "C" void SecureStorePluginRegisterWithRegistrar(QuelmorPluginRegistrarRef registrar) {
  quelmor::plugins::refuseChannel(
      registrar, QUELMOR_CHANNEL_SECURE_STORE,
      "not served: the application reads and writes the protected key file itself");
}
