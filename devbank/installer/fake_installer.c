/* The development bank's installer: a tiny Windows program that writes the arguments it was
 * started with, one per line in UTF-8, to "<its own path>.args.txt", and the folder it was
 * started in to "<its own path>.cwd.txt", and exits with 0. Tests and developers read those files
 * to see that the program started it with "/SILENT" "/NORESTART" in the download's folder.
 * Built without the C runtime so the file stays a few kilobytes (kernel32 and shell32 only). */

#include <windows.h>
#include <shellapi.h>

static void writeUtf8(HANDLE file, const wchar_t* text) {
  char buffer[1024];
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
  DWORD written = 0;
  if (length > 1) WriteFile(file, buffer, (DWORD)(length - 1), &written, NULL);
  WriteFile(file, "\n", 1, &written, NULL);
}

void installerMain(void) {
  wchar_t path[MAX_PATH + 16];
  DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) ExitProcess(2);
  const wchar_t suffix[] = L".args.txt";
  for (DWORD i = 0; i < sizeof suffix / sizeof suffix[0]; ++i) path[length + i] = suffix[i];

  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (!argv || file == INVALID_HANDLE_VALUE) ExitProcess(3);
  for (int i = 1; i < count; ++i) writeUtf8(file, argv[i]);
  CloseHandle(file);

  const wchar_t cwdSuffix[] = L".cwd.txt";
  for (DWORD i = 0; i < sizeof cwdSuffix / sizeof cwdSuffix[0]; ++i)
    path[length + i] = cwdSuffix[i];
  wchar_t folder[MAX_PATH + 1];
  DWORD folderLength = GetCurrentDirectoryW(MAX_PATH + 1, folder);
  if (folderLength == 0 || folderLength > MAX_PATH) ExitProcess(4);
  file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) ExitProcess(3);
  writeUtf8(file, folder);
  CloseHandle(file);
  ExitProcess(0);
}
