// The master key's entry in the desktop's Secret Service, through libsecret. The library (and the
// GLib, GObject and GIO under it) is loaded at the first call that needs the service: a process
// whose key lives in a file, or that has no session bus, never maps it.

#include <dlfcn.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

#include "platform/linux/master_key.h"

namespace quelmor::platform {

namespace {

constexpr const char* kLibrary = "libsecret-1.so.0";

struct LibSecret {
  decltype(&secret_password_lookup_sync) lookup = nullptr;
  decltype(&secret_password_store_sync) store = nullptr;
  decltype(&secret_password_free) freePassword = nullptr;
  decltype(&g_error_free) freeError = nullptr;
};

template <typename Function>
void resolve(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
}

// The library's functions, or nothing when it cannot be loaded (then the reason is in `failure`).
// Loaded once and kept for the life of the process.
const LibSecret* libSecret(std::string& failure) {
  static std::string loadFailure;
  static const LibSecret* const loaded = []() -> const LibSecret* {
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      loadFailure = reason ? reason : std::string(kLibrary) + " cannot be loaded";
      return nullptr;
    }
    static LibSecret functions;
    resolve(handle, "secret_password_lookup_sync", functions.lookup);
    resolve(handle, "secret_password_store_sync", functions.store);
    resolve(handle, "secret_password_free", functions.freePassword);
    resolve(handle, "g_error_free", functions.freeError);
    if (!functions.lookup || !functions.store || !functions.freePassword || !functions.freeError) {
      loadFailure = std::string(kLibrary) + " lacks a function it should have";
      dlclose(handle);
      return nullptr;
    }
    return &functions;
  }();
  if (loaded == nullptr) failure = loadFailure;
  return loaded;
}

const SecretSchema* masterKeySchema() {
  static const SecretSchema schema = {
      "org.quelmor.DataProtection",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

constexpr const char* kPurpose = "master-key";

class SecretServiceKeyring : public Keyring {
 public:
  bool reachable() override {
    // Without a session bus libsecret could only fail (or try to start one): do not ask.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus != nullptr && *bus != '\0';
  }

  std::optional<std::string> lookup() override {
    std::string failure;
    const LibSecret* secret = libSecret(failure);
    if (secret == nullptr) throw KeyringUnavailable(failure);
    GError* error = nullptr;
    gchar* text = secret->lookup(masterKeySchema(), nullptr, &error, "purpose", kPurpose, nullptr);
    if (error != nullptr) {
      std::string message = error->message ? error->message : "unknown error";
      secret->freeError(error);
      throw KeyringUnavailable(message);
    }
    if (text == nullptr) return std::nullopt;
    std::string result(text);
    secret->freePassword(text);
    return result;
  }

  bool store(const std::string& text) override {
    std::string failure;
    const LibSecret* secret = libSecret(failure);
    if (secret == nullptr) return false;
    GError* error = nullptr;
    gboolean stored =
        secret->store(masterKeySchema(), SECRET_COLLECTION_DEFAULT, "quelmor master key",
                      text.c_str(), nullptr, &error, "purpose", kPurpose, nullptr);
    if (error != nullptr) {
      secret->freeError(error);
      return false;
    }
    return stored != FALSE;
  }
};

}  // namespace

std::unique_ptr<Keyring> secretServiceKeyring() { return std::make_unique<SecretServiceKeyring>(); }

}  // namespace quelmor::platform
