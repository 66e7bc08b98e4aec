// A writer outside the file layer that writes through fopen.
#include <cstdio>

void save() {
    FILE* f = std::fopen("trace.txt", "w");
    std::fputs("text", f);
    std::fclose(f);
}
