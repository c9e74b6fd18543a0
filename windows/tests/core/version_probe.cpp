// Never run: the tests read this program's version resource.
int main() { return 0; }
