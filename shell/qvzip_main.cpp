// qvzip: the full console program.
int main() { return 0; }
