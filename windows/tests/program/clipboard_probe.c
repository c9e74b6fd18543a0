// Lists what any other program finds on the Windows clipboard, one format per line:
//   NUMBER <tab> REGISTERED NAME (empty for the standard formats) <tab> SIZE <tab> BYTES IN HEX
// Bytes are shown for the Unicode text and the registered formats. Never shipped: the clipboard
// test runs it while the program's copy service holds a one-time password there.

#include <windows.h>

#include <stdio.h>

static void printBytes(UINT format) {
  HANDLE data = GetClipboardData(format);
  if (!data) {
    printf("-1\t");
    return;
  }
  const SIZE_T size = GlobalSize(data);
  const unsigned char* bytes = (const unsigned char*)GlobalLock(data);
  printf("%lu\t", (unsigned long)size);
  for (SIZE_T i = 0; bytes && i < size && i < 64; ++i) printf("%02x", bytes[i]);
  if (bytes) GlobalUnlock(data);
}

int main(void) {
  // The owner may hold the clipboard open for a moment while it puts the data there.
  int attempt = 0;
  while (!OpenClipboard(NULL)) {
    if (++attempt == 100) {
      fprintf(stderr, "the clipboard cannot be opened (error %lu)\n", GetLastError());
      return 2;
    }
    Sleep(50);
  }
  UINT format = 0;
  while ((format = EnumClipboardFormats(format)) != 0) {
    wchar_t name[256] = {0};
    char utf8[1024] = {0};
    const int length = GetClipboardFormatNameW(format, name, 256);
    if (length > 0)
      WideCharToMultiByte(CP_UTF8, 0, name, length, utf8, sizeof utf8 - 1, NULL, NULL);
    printf("%u\t%s\t", format, utf8);
    if (format == CF_UNICODETEXT || format >= 0xC000) printBytes(format);
    printf("\n");
  }
  CloseClipboard();
  return 0;
}
