#include "halvane/tuninglog/TuningLogWriter.h"

#include "halvane/tuninglog/TuningLog.h"
#include "netlib/api/SkipFailure.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <utility>

namespace halvane {

namespace {

/// Cuts a partial last line off the file at path (a crash in the middle of a write), through the
/// file calls; false when the file holds no whole line at all (it is then empty) or is not there.
bool keepWholeLines(const QString& path) {
    // Only a plain file has lines to cut (opening a pipe to read it would wait for a writer).
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    if (size == 0) return false;
    // A line is far shorter than this; its end lies inside the tail.
    const qint64 tail = std::min<qint64>(size, 64 * 1024);
    if (!file.seek(size - tail)) return true;
    const QByteArray bytes = file.read(tail);
    file.close();
    if (bytes.endsWith('\n')) return true;
    const qsizetype lastEnd = bytes.lastIndexOf('\n');
    const qint64 keep = lastEnd < 0 ? (tail == size ? 0 : size) : size - tail + lastEnd + 1;
    // A cut that fails leaves the partial line; the next line then follows it.
    if (keep != size) platform::FileCalls::instance().truncate(QFile::encodeName(path), keep);
    return keep > 0;
}

} // namespace

struct TuningLogWriter::Impl {
    std::mutex mutex;
    QString failure; ///< a failure to tell (empty: none)
    platform::ToldOnce told;
    platform::FileWorker worker; ///< last: its jobs end before the members above go
};

std::shared_ptr<TuningLogWriter> TuningLogWriter::shared() {
    static std::mutex mutex;
    static std::weak_ptr<TuningLogWriter> current;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<TuningLogWriter> writer = current.lock();
    if (!writer) {
        writer = std::make_shared<TuningLogWriter>();
        current = writer;
    }
    return writer;
}

TuningLogWriter::TuningLogWriter() : d(std::make_unique<Impl>()) {
}

TuningLogWriter::~TuningLogWriter() = default;

void TuningLogWriter::append(const QString& folder, const QByteArray& header, std::function<QByteArray()> makeLine) {
    d->worker.post([impl = d.get(), folder, header, makeLine = std::move(makeLine)] {
        QString why;
        if (appendNow(folder, header, makeLine(), why)) {
            impl->told.succeeded();
        } else if (impl->told.failed()) {
            const std::lock_guard<std::mutex> lock(impl->mutex);
            impl->failure = why;
        }
    });
}

QString TuningLogWriter::takeFailure() {
    const std::lock_guard<std::mutex> lock(d->mutex);
    return std::exchange(d->failure, QString());
}

void TuningLogWriter::roll(const QString& folder) {
    d->worker.post([folder] { rollNow(folder); });
}

void TuningLogWriter::flush() {
    d->worker.flush();
}

QString TuningLogWriter::fileName(const QString& folder, int n) {
    return folder + QStringLiteral("AutotuneLog-%1.txt").arg(n);
}

void TuningLogWriter::rollNow(const QString& folder) {
    // Through the file calls: the oldest goes, each other moves one number up. A step that fails
    // leaves that file where it was (the current log then grows on; each line still goes in whole).
    int error = 0;
    QString why;
    platform::removeFile(fileName(folder, TuningLog::kFiles - 1), error, why);
    for (int i = TuningLog::kFiles - 2; i >= 0; --i)
        if (QFileInfo::exists(fileName(folder, i)))
            platform::FileCalls::instance().rename(QFile::encodeName(fileName(folder, i)),
                                                   QFile::encodeName(fileName(folder, i + 1)));
}

bool TuningLogWriter::appendNow(const QString& folder, const QByteArray& header, const QByteArray& line,
                                QString& why) {
    bool written = false;
    netlib::skipFailure([&] {
        int error = 0;
        const QString path = fileName(folder, 0);
        const QFileInfo info(path);
        if (!info.exists()) {
            platform::makeFolder(folder, error, why); // a folder not made fails the append below
        } else if (info.size() > TuningLog::kRollBytes) {
            rollNow(folder);
        }
        const bool hasLines = keepWholeLines(path);
        // The whole text goes to the system in one checked write.
        written = platform::appendTo(path, hasLines ? line : header + line, error, why);
    });
    return written;
}

} // namespace halvane
