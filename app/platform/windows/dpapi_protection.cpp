#include "platform/windows/dpapi_protection.h"

#include <windows.h>
#include <dpapi.h>

#include <cstdio>

#include "platform/debug_output.h"
#include "platform/unprotect_failure.h"

namespace quelmor::platform {

namespace {

constexpr DWORD kNoDataReturned = 14;  // ERROR_OUTOFMEMORY, as the call gave no buffer back

std::string hex(DWORD code) {
  char text[16];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(code));
  return text;
}

[[noreturn]] void failCall(const char* function, DWORD code) {
  throw DataProtectionError(
      std::string("Failure on ") + function + " (error " + std::to_string(code) + ")", code);
}

// The table's own copies of the codes it reads as a refused blob are the SDK's.
static_assert(unprotect_error::kInvalidData == ERROR_INVALID_DATA);
static_assert(unprotect_error::kInvalidParameter == ERROR_INVALID_PARAMETER);
static_assert(unprotect_error::kBadData == static_cast<std::uint32_t>(NTE_BAD_DATA));
static_assert(unprotect_error::kBadSignature == static_cast<std::uint32_t>(NTE_BAD_SIGNATURE));
static_assert(unprotect_error::kBadVersion == static_cast<std::uint32_t>(NTE_BAD_VER));
static_assert(unprotect_error::kBadEncode == static_cast<std::uint32_t>(CRYPT_E_BAD_ENCODE));
static_assert(kBadKeyState == static_cast<std::uint32_t>(NTE_BAD_KEY_STATE));

// A failed unprotect: DataProtectionError when the code says the blob is damaged (the caller may
// put the file aside), DataProtectionUnavailable otherwise (every file must be kept).
[[noreturn]] void failUnprotect(DWORD code) {
  const std::string message =
      "Failure on CryptUnprotectData() (error " + std::to_string(code) + ", 0x" + hex(code) + ")";
  throwUnprotectFailure(code, message);
}

// Copies the blob the call returned, wipes and frees it (after unprotecting it holds the plain
// secret); a failing LocalFree is only reported.
std::string takeBlob(DATA_BLOB& out, const char* stage,
                     const DpapiDataProtection::DebugSink& debug) {
  std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  if (LocalFree(out.pbData) != nullptr) {
    debug(std::string(stage) + ": Failed to LocalFree with: 0x" + hex(GetLastError()));
  }
  return bytes;
}

}  // namespace

DpapiDataProtection::DpapiDataProtection(DebugSink debug)
    : debug_(debug ? std::move(debug)
                   : DebugSink([](const std::string& line) { writeDebugLine(line); })) {}

std::string DpapiDataProtection::protect(std::string_view plaintext) {
  DATA_BLOB in{static_cast<DWORD>(plaintext.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(plaintext.data()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) {
    failCall("CryptProtectData()", GetLastError());
  }
  if (out.pbData == nullptr) failCall("CryptProtectData()", kNoDataReturned);
  return takeBlob(out, "save", debug_);
}

std::string DpapiDataProtection::unprotect(std::string_view blob) {
  DATA_BLOB in{static_cast<DWORD>(blob.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) {
    failUnprotect(GetLastError());
  }
  if (out.pbData == nullptr) failUnprotect(kNoDataReturned);
  return takeBlob(out, "load", debug_);
}

void secureWipe(void* data, std::size_t size) {
  if (data != nullptr && size > 0) SecureZeroMemory(data, size);
}

std::unique_ptr<DataProtection> platformDataProtection() {
  return std::make_unique<DpapiDataProtection>();
}

}  // namespace quelmor::platform
