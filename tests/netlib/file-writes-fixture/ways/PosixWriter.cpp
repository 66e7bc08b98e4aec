// A writer outside the file layer that opens a file for writing with the system call.
#include <fcntl.h>

int make() {
    return ::open("state.bin", O_WRONLY | O_CREAT, 0644);
}
