// The program's entry point is filled in by the start-up module.
int main() { return 0; }
