/* A stand-in for quelmor.exe in the installer's tests: writes the version it was built with
 * (VERSION) to "<its own path>.ran.txt" and, when started with "wait", keeps running (and so keeps
 * its file in use) until "<its own path>.stop" exists, at most a minute. Built without the C
 * runtime (kernel32 only). */

#include <windows.h>

static const wchar_t* findArgument(const wchar_t* line) {
  int quoted = 0;
  for (; *line; ++line) {
    if (*line == L'"') quoted = !quoted;
    if (*line == L' ' && !quoted) return line;
  }
  return line;
}

void programMain(void) {
  wchar_t path[MAX_PATH + 16];
  DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) ExitProcess(2);
  const wchar_t ran[] = L".ran.txt";
  for (DWORD i = 0; i < sizeof ran / sizeof ran[0]; ++i) path[length + i] = ran[i];
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) ExitProcess(3);
  DWORD written = 0;
  WriteFile(file, VERSION, sizeof VERSION - 1, &written, NULL);
  CloseHandle(file);

  const wchar_t* rest = findArgument(GetCommandLineW());
  while (*rest == L' ') ++rest;
  if (rest[0] == L'w' && rest[1] == L'a' && rest[2] == L'i' && rest[3] == L't') {
    const wchar_t stop[] = L".stop";
    for (DWORD i = 0; i < sizeof stop / sizeof stop[0]; ++i) path[length + i] = stop[i];
    for (int i = 0; i < 600 && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  }
  ExitProcess(0);
}
