// openssl_probe.exe: looks at the shipped libcrypto from the outside (never shipped).
//   openssl_probe dirs LIBCRYPTO     prints the folders compiled into the DLL (configuration,
//                                    engines, providers) and exits 0 only when each one lies
//                                    under a folder only administrators can write (Program
//                                    Files, Common Files, Windows)
//   openssl_probe digest LIBCRYPTO   a SHA-256 through the DLL without starting OpenSSL first, as
//                                    a program that forgot to would: OpenSSL then reads its
//                                    configuration (the control of the planted-configuration test)
// The DLL is loaded by its path, so the file checked is the one given.

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring lowerWithSlashes(std::wstring text) {
  for (wchar_t& c : text) {
    if (c == L'\\') c = L'/';
    c = static_cast<wchar_t>(towlower(c));
  }
  while (!text.empty() && text.back() == L'/') text.pop_back();
  return text;
}

std::wstring knownFolder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  std::wstring result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) result = path;
  CoTaskMemFree(path);
  return lowerWithSlashes(result);
}

std::wstring widen(const std::string& text) {
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// "OPENSSLDIR: \"C:/...\"" -> C:/...
std::string quotedPath(const char* version) {
  std::string text = version ? version : "";
  const auto open = text.find('"');
  const auto close = text.rfind('"');
  if (open == std::string::npos || close == open) return {};
  return text.substr(open + 1, close - open - 1);
}

// Under one of the admin-only folders: a drive-qualified absolute path (not "\tmp\...", which
// is read on the current drive), without "..", inside Program Files or the Windows folder.
bool underAdminOnlyFolder(const std::string& path, const std::vector<std::wstring>& roots) {
  if (path.size() < 3 || path[1] != ':' || (path[2] != '/' && path[2] != '\\')) return false;
  if (path.find("..") != std::string::npos) return false;
  const std::wstring wide = lowerWithSlashes(widen(path));
  for (const std::wstring& root : roots) {
    if (!root.empty() && wide.size() > root.size() && wide.compare(0, root.size(), root) == 0 &&
        wide[root.size()] == L'/') {
      return true;
    }
  }
  return false;
}

// A function of the DLL by its name (through void*: FARPROC has no arguments).
template <typename Function>
Function symbol(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: openssl_probe dirs|digest LIBCRYPTO\n");
    return 2;
  }
  const std::wstring command = argv[1];
  HMODULE crypto = LoadLibraryExW(argv[2], nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!crypto) {
    std::fprintf(stderr, "cannot load %ls (error %lu)\n", argv[2], GetLastError());
    return 2;
  }
  if (command == L"dirs") {
    using Version = const char* (*)(int);
    auto version = symbol<Version>(crypto, "OpenSSL_version");
    if (!version) return 2;
    const std::vector<std::wstring> roots = {knownFolder(FOLDERID_ProgramFilesCommon),
                                             knownFolder(FOLDERID_ProgramFiles),
                                             knownFolder(FOLDERID_Windows)};
    bool safe = true;
    for (int which : {OPENSSL_DIR, OPENSSL_ENGINES_DIR, OPENSSL_MODULES_DIR}) {
      const char* text = version(which);
      const bool ok = underAdminOnlyFolder(quotedPath(text), roots);
      std::printf("%s %s\n", ok ? "admin-only:" : "WRITABLE BY USERS:", text ? text : "(none)");
      safe = safe && ok;
    }
    return safe ? 0 : 1;
  }
  if (command == L"digest") {
    using Md = const EVP_MD* (*)();
    using Digest =
        int (*)(const void*, size_t, unsigned char*, unsigned int*, const EVP_MD*, ENGINE*);
    auto sha256 = symbol<Md>(crypto, "EVP_sha256");
    auto digest = symbol<Digest>(crypto, "EVP_Digest");
    if (!sha256 || !digest) return 2;
    unsigned char out[32];
    unsigned int size = 0;
    const int ok = digest("abc", 3, out, &size, sha256(), nullptr);
    for (unsigned int i = 0; i < size; ++i) std::printf("%02x", out[i]);
    std::printf("\n");
    return ok == 1 ? 0 : 1;
  }
  return 2;
}
