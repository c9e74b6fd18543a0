// quelmor-tool box dump | put: reads a record store's data file without changing it, and saves a
// record into a store the way the program does.

#include <iostream>
#include <set>

#include <nlohmann/json.hpp>

#include "base/crypto_bytes.h"
#include "base/little_endian.h"
#include "platform/file_io.h"
#include "protocol/model/user.h"
#include "protocol/services/database_services.h"
#include "storage/box_frame.h"
#include "storage/box_index.h"
#include "storage/secure_key_store.h"
#include "tool_commands.h"

namespace quelmor::tool {

namespace {

using Json = nlohmann::ordered_json;

std::string trimmedLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// The store key's text from --key-file FILE, from standard input (--key -: its first line), or
// from --key KEY itself (kept for existing scripts; it shows in the process list).
std::string storeKeyText(const Args& args) {
  if (args.has("--key-file") == args.has("--key")) {
    throw ToolError("give the store key once: --key-file FILE, --key - or --key KEY", 2);
  }
  if (args.has("--key-file")) {
    std::string text = readFile(args.required("--key-file"));
    std::string key = trimmedLine(text);
    wipe(text);
    return key;
  }
  std::string given = args.required("--key");
  if (given != "-") return given;
  std::string line;
  if (!std::getline(std::cin, line)) throw ToolError("--key -: no key on standard input", 2);
  std::string key = trimmedLine(line);
  wipe(line);
  return key;
}

std::vector<std::uint8_t> decodeStoreKey(std::string text) {
  auto key = base64UrlDecode(text);
  wipe(text);
  if (!key) throw ToolError("the store key must be base64url text", 2);
  if (key->size() != 32) throw ToolError(storage::kBadKeyLength, 2);
  return *key;
}

Json textOrNull(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json stateJson(AppState state) { return state == AppState::active ? "active" : "inActive"; }

Json userJson(const User& user) {
  return Json{{"serialNumber", textOrNull(user.serialNumber)},
              {"activationCode", textOrNull(user.activationCode)},
              {"appState", user.appState ? stateJson(*user.appState) : Json(nullptr)},
              {"brand", textOrNull(user.brand)},
              {"model", textOrNull(user.model)}};
}

Json valueJson(const storage::Value& value) {
  struct Visitor {
    Json operator()(std::monostate) const { return nullptr; }
    Json operator()(std::int64_t v) const { return v; }
    Json operator()(double v) const { return v; }
    Json operator()(bool v) const { return v; }
    Json operator()(const std::string& v) const { return v; }
    Json operator()(const storage::CustomObject& v) const {
      if (const auto* user = v.as<User>()) return userJson(*user);
      if (const auto* state = v.as<AppState>()) return stateJson(*state);
      return nullptr;
    }
  };
  return std::visit(Visitor{}, value);
}

Json keyJson(const storage::BoxKey& key) {
  if (const auto* integer = std::get_if<std::uint32_t>(&key)) return *integer;
  return std::get<std::string>(key);
}

// Remembers where and why the scan stopped.
struct ScanStop : storage::FrameReporter {
  bool stopped = false;
  storage::FrameDrop reason{};
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  void framesDropped(storage::FrameDrop why, std::uint64_t at, std::uint64_t dropped) override {
    stopped = true;
    reason = why;
    offset = at;
    bytes = dropped;
  }
};

// Frame lengths are stored in the clear, so a file's chain of frames can be walked without the
// key. True when the chain runs exactly to the end of the file (the file is whole) and no frame in
// it carries the checksum this key gives: then the file was written under another key.
bool wholeFileOfAnotherKey(const std::string& bytes, const storage::BoxCipher& cipher) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::uint64_t offset = 0;
  while (offset < bytes.size()) {
    if (bytes.size() - offset < 8) return false;
    const std::uint8_t* frame = data + offset;
    std::uint32_t length = base::loadLittleEndian<std::uint32_t>(frame);
    if (length < 8 || length > bytes.size() - offset) return false;
    std::uint32_t stored = base::loadLittleEndian<std::uint32_t>(frame + length - 4);
    if (stored == storage::BoxCipher::crc32(cipher.keyChecksum(), frame, length - 4)) return false;
    offset += length;
  }
  return true;
}

std::string dumpLine(const Json& json) {
  // Texts in a damaged record need not be UTF-8; print them rather than fail.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

int boxDump(const Args& args) {
  args.allowOnly({"--key", "--key-file"});
  auto positional = args.positional();
  if (positional.size() != 2) throw ToolError("box dump needs exactly one FILE", 2);
  std::vector<std::uint8_t> keyBytes = decodeStoreKey(storeKeyText(args));
  storage::BoxCipher cipher(keyBytes);
  wipe(keyBytes);
  const std::string& path = positional[1];

  std::string bytes;
  try {
    bytes = platform::readWholeFile(path);  // opened for reading only
  } catch (const platform::FileError& e) {
    throw ToolError(e.what());
  }
  storage::AdapterRegistry adapters;
  adapters.registerAdapter(std::make_shared<UserAdapter>());
  adapters.registerAdapter(std::make_shared<AppStateAdapter>());
  ScanStop stop;
  auto scan = storage::scanFrames(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                  cipher, adapters, &stop);
  // Not one record read from a file that has bytes: printing an empty list would look like an
  // empty store. The checksum of every frame is seeded with the key's own checksum, so a whole
  // file none of whose frames matches was written under another key.
  if (scan.frames.empty() && !bytes.empty()) {
    if (wholeFileOfAnotherKey(bytes, cipher)) {
      throw ToolError("the key does not open " + path +
                      " (its frames are whole, but none carries this key's checksum)");
    }
    throw ToolError(path + " holds no readable record: " + storage::describe(stop.reason) +
                    " at offset " + std::to_string(stop.offset));
  }
  if (stop.stopped) {
    std::cerr << "quelmor-tool box: " << path << ": the records before offset " << stop.offset
              << " are shown; " << stop.bytes << " bytes from there are dropped ("
              << storage::describe(stop.reason) << "), as the program would drop them\n";
  }
  storage::BoxIndex index;
  for (auto& frame : scan.frames) index.apply(std::move(frame));

  Json records = Json::array();
  for (const auto& [key, entry] : index.entries) {
    records.push_back(Json{{"key", keyJson(key)}, {"value", valueJson(entry.value)}});
  }
  Json out{{"records", records}, {"goodBytes", scan.goodBytes}, {"fileBytes", bytes.size()}};
  std::cout << dumpLine(out) << "\n";
  return 0;
}

std::optional<std::string> optionalText(const Json& user, const char* name) {
  if (!user.contains(name) || user[name].is_null()) return std::nullopt;
  if (!user[name].is_string())
    throw ToolError(std::string("\"") + name + "\" must be text or null");
  return user[name].get<std::string>();
}

User userFromJson(const std::string& text) {
  auto parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) throw ToolError("standard input is not JSON");
  if (!parsed.is_object()) throw ToolError("standard input is not a JSON object");
  for (const auto& [name, value] : parsed.items()) {
    static const std::set<std::string> known = {"serialNumber", "activationCode", "appState",
                                                "brand", "model"};
    if (!known.count(name)) throw ToolError("unknown member \"" + name + "\"");
  }
  User user;
  user.serialNumber = optionalText(parsed, "serialNumber");
  user.activationCode = optionalText(parsed, "activationCode");
  if (auto state = optionalText(parsed, "appState")) {
    if (*state == "active")
      user.appState = AppState::active;
    else if (*state == "inActive")
      user.appState = AppState::inActive;
    else
      throw ToolError("\"appState\" must be \"active\", \"inActive\" or null");
  }
  user.brand = optionalText(parsed, "brand");
  user.model = optionalText(parsed, "model");
  return user;
}

// The store key given on the command line, as the secure key store would hand it out.
class GivenKey : public storage::SecureKeyStore {
 public:
  explicit GivenKey(std::string key) : key_(std::move(key)) {}
  ~GivenKey() override { wipe(key_); }
  std::optional<std::string> read(const std::string& name) override {
    if (name == "key") return key_;
    return std::nullopt;
  }
  void write(const std::string&, const std::string&) override {
    throw std::logic_error("the store key is given on the command line");
  }

 private:
  std::string key_;
};

int boxPut(const Args& args) {
  args.allowOnly({"--key", "--key-file", "--dir"});
  if (args.positional().size() != 1) throw ToolError("box put takes no FILE", 2);
  std::string keyText = storeKeyText(args);  // with --key -, the first line of standard input
  std::vector<std::uint8_t> keyBytes = decodeStoreKey(keyText);  // refused before the folder
  wipe(keyBytes);
  User user = userFromJson(readAllStdin());
  DatabaseService database(args.required("--dir"), std::make_shared<GivenKey>(keyText));
  wipe(keyText);
  database.opendb();
  User& stored = database.updateData(user);
  std::cout << dumpLine(userJson(stored)) << "\n";
  database.close();
  return 0;
}

}  // namespace

int boxCommand(const Args& args) {
  auto positional = args.positional();
  std::string sub = positional.empty() ? "" : positional[0];
  if (sub == "dump") return boxDump(args);
  if (sub == "put") return boxPut(args);
  throw ToolError("box needs dump or put", 2);
}

}  // namespace quelmor::tool
