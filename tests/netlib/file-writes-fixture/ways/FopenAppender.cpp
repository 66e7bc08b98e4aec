// A writer outside the file layer that appends through fopen.
#include <cstdio>

void add() {
    FILE* f = fopen("trace.txt", "ab");
    fclose(f);
}
