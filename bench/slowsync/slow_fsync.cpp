// A slow disk for the probes (never loaded by the program or its tests on their own): loaded with
// LD_PRELOAD, each fsync and fdatasync of the process waits HALVANE_SLOW_SYNC_MS milliseconds (50
// unless set) before the real call. With HALVANE_SLOW_SYNC_LOG set to a file, each sync appends a
// line "<main|other> <milliseconds since the epoch> <file>" to it, so a probe can tell which syncs
// held the GUI thread (the process's first thread) and when.

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <sys/syscall.h>

namespace {

using SyncCall = int (*)(int);

int delayMs() {
    const char* text = std::getenv("HALVANE_SLOW_SYNC_MS");
    return text ? std::atoi(text) : 50;
}

void note(int fd) {
    const char* log = std::getenv("HALVANE_SLOW_SYNC_LOG");
    if (!log || !*log) return;
    char link[64];
    char target[PATH_MAX] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0) target[n] = '\0';
    const bool mainThread = syscall(SYS_gettid) == getpid();
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // One write of the whole line, appended: the lines of several threads do not mix.
    char line[PATH_MAX + 64];
    const int size = std::snprintf(line, sizeof line, "%s %lld %s\n", mainThread ? "main" : "other", now, target);
    const int saved = errno;
    const int out = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (out >= 0) {
        if (::write(out, line, static_cast<size_t>(size)) < 0) {
        }
        ::close(out);
    }
    errno = saved;
}

int slowly(const char* name, int fd) {
    static const int ms = delayMs();
    note(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    auto real = reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, name));
    return real ? real(fd) : 0;
}

} // namespace

extern "C" int fsync(int fd) {
    return slowly("fsync", fd);
}

extern "C" int fdatasync(int fd) {
    return slowly("fdatasync", fd);
}
