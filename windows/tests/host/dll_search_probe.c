/* A library that does nothing: the DLL search test plants it in the current folder. */
__declspec(dllexport) int dllSearchProbe(void) { return 1; }
