/* A library that a planted OpenSSL configuration names as a provider module. Loading it is what
 * the tests must never see: the moment it is loaded into a process it writes "<its own
 * path>.loaded" (holding the process's executable path), as a planted library could run
 * anything as the user. Built for Linux (a shared module) and for Windows (a DLL, with MinGW).
 * It refuses to be a provider: the config load fails after the marker is written. */

#if defined(_WIN32)
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 16];
  DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  lstrcatW(path, L".loaded");
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return TRUE;
  char program[MAX_PATH];
  DWORD programLength = GetModuleFileNameA(NULL, program, MAX_PATH);
  DWORD written = 0;
  WriteFile(file, program, programLength, &written, NULL);
  CloseHandle(file);
  return TRUE;
}

__declspec(dllexport) int OSSL_provider_init(const void* handle, const void* in, const void** out,
                                             void** context) {
  (void)handle;
  (void)in;
  (void)out;
  (void)context;
  return 0;
}
#else
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

__attribute__((constructor)) static void markLoaded(void) {
  Dl_info info;
  if (!dladdr((void*)&markLoaded, &info) || !info.dli_fname) return;
  char path[4096];
  if (snprintf(path, sizeof path, "%s.loaded", info.dli_fname) >= (int)sizeof path) return;
  FILE* file = fopen(path, "w");
  if (!file) return;
  char program[4096];
  ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length > 0) fwrite(program, 1, (size_t)length, file);
  fclose(file);
}

__attribute__((visibility("default"))) int OSSL_provider_init(const void* handle, const void* in,
                                                              const void** out, void** context) {
  (void)handle;
  (void)in;
  (void)out;
  (void)context;
  return 0;
}
#endif
