#include "platform/DebugOutput.h"

#include <cstdio>
#include <mutex>

namespace platform::DebugOutput {

namespace {
/// The sink and the lock that keeps a line whole: lines come from the GUI thread and from the
/// workers (a log's failure said on its worker). Never destroyed: a worker may still write a line
/// as the program ends.
struct Channel {
    std::recursive_mutex mutex; // a sink may itself write a line
    Sink sink;
};

Channel& channel() {
    static Channel* c = new Channel;
    return *c;
}
} // namespace

void write(const QString& line) {
    Channel& c = channel();
    const std::lock_guard<std::recursive_mutex> lock(c.mutex);
    if (c.sink) {
        c.sink(line);
        return;
    }
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void setSink(Sink s) {
    Channel& c = channel();
    const std::lock_guard<std::recursive_mutex> lock(c.mutex);
    c.sink = std::move(s);
}

} // namespace platform::DebugOutput
