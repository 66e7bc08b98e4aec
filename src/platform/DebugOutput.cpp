#include "platform/DebugOutput.h"

#include <cstdio>

namespace platform::DebugOutput {

namespace {
Sink& sink() {
    static Sink s;
    return s;
}
} // namespace

void write(const QString& line) {
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void setSink(Sink s) {
    sink() = std::move(s);
}

} // namespace platform::DebugOutput
