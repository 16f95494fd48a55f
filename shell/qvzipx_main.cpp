// qvzipx: the extract-only program.
int main() { return 0; }
