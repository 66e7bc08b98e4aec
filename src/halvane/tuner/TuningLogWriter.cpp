/*
 * Writes and rolls the log files on a background thread, so that callers do not wait for the disk.
 * append() and roll() queue jobs, and the thread carries them out one by one in the order they
 * were queued. flush() blocks until nothing is queued or being written. The destructor lets the
 * thread empty the queue before it joins it.
 */
#include "halvane/tuner/TuningLogWriter.h"

#include "halvane/tuner/TuningLog.h"
#include "netlib/api/SkipFailure.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace halvane {

namespace {

struct Job {
    bool roll = false;
    QString folder;
    QByteArray header;
    QByteArray line;
};

/// Cuts a partial last line off an open file (a crash in the middle of a write);
/// false when the file holds no whole line at all (it is then empty).
bool keepWholeLines(QFile& file) {
    const qint64 size = file.size();
    if (size == 0) return false;
    // A line is far shorter than this; its end lies inside the tail.
    const qint64 tail = std::min<qint64>(size, 64 * 1024);
    // If the tail cannot be reached the file is taken to hold lines, so it is left uncut and gets
    // no second header.
    if (!file.seek(size - tail)) return true;
    const QByteArray bytes = file.read(tail);
    if (bytes.endsWith('\n')) return true;
    const qsizetype lastEnd = bytes.lastIndexOf('\n');
    // For a file of 100000 bytes the tail starts at 34464; a last line end at 65000 within it
    // keeps 34464 + 65000 + 1 = 99465 bytes. With no line end in the tail, the file is emptied if
    // the tail was all of it, and otherwise left as it is.
    const qint64 keep = lastEnd < 0 ? (tail == size ? 0 : size) : size - tail + lastEnd + 1;
    if (keep != size) file.resize(keep);
    return keep > 0;
}

} // namespace

struct TuningLogWriter::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> queue;
    bool busy = false;
    bool stop = false;
    std::thread thread;

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || !queue.empty(); });
            if (queue.empty()) return; // stop, with everything written
            Job job = std::move(queue.front());
            queue.pop_front();
            // Set before the lock is released: the queue may be empty now while the job is still
            // unwritten, and flush() must not return then.
            busy = true;
            // The file work runs without the lock, so push() can queue further jobs meanwhile.
            lock.unlock();
            if (job.roll)
                rollNow(job.folder);
            else
                appendNow(job.folder, job.header, job.line);
            lock.lock();
            busy = false;
            if (queue.empty()) idle.notify_all();
        }
    }

    void push(Job job) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(job));
        }
        wake.notify_one();
    }
};

std::shared_ptr<TuningLogWriter> TuningLogWriter::shared() {
    static std::mutex mutex;
    // A weak pointer, so the writer ends with its last user and the thread is joined then; a later
    // call makes a new one.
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
    d->thread = std::thread([impl = d.get()] { impl->run(); });
}

TuningLogWriter::~TuningLogWriter() {
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stop = true;
    }
    // The thread works on the raw Impl pointer, so it must be joined before d is destroyed.
    d->wake.notify_all();
    d->thread.join();
}

void TuningLogWriter::append(const QString& folder, const QByteArray& header, const QByteArray& line) {
    d->push({false, folder, header, line});
}

void TuningLogWriter::roll(const QString& folder) {
    d->push({true, folder, {}, {}});
}

void TuningLogWriter::flush() {
    std::unique_lock<std::mutex> lock(d->mutex);
    // Jobs that other threads queue during the wait are waited for as well.
    d->idle.wait(lock, [&] { return d->queue.empty() && !d->busy; });
}

QString TuningLogWriter::fileName(const QString& folder, int n) {
    return folder + QStringLiteral("AutotuneLog-%1.txt").arg(n);
}

void TuningLogWriter::rollNow(const QString& folder) {
    netlib::skipFailure([&] {
        const QString last = fileName(folder, TuningLog::kFiles - 1);
        if (QFileInfo::exists(last)) QFile::remove(last);
    });
    // Goes from 19 down to 0 so that each target name has just been freed. QFile::rename does not
    // overwrite: if 5 cannot move to 6, then 4 stays as well and no file is lost.
    for (int i = TuningLog::kFiles - 2; i >= 0; --i)
        netlib::skipFailure([&] {
            if (QFileInfo::exists(fileName(folder, i))) QFile::rename(fileName(folder, i), fileName(folder, i + 1));
        });
}

void TuningLogWriter::appendNow(const QString& folder, const QByteArray& header, const QByteArray& line) {
    netlib::skipFailure([&] {
        const QString path = fileName(folder, 0);
        const QFileInfo info(path);
        if (!info.exists()) {
            QDir().mkpath(folder);
        } else if (info.size() > TuningLog::kRollBytes) {
            rollNow(folder);
        }
        // Unbuffered: the whole text goes to the system in one write.
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) return;
        // A file just made or rolled is empty and so gets the header here, as does one whose only
        // line was cut off. Append mode puts the text at the end wherever the check left the read
        // position.
        const bool hasLines = keepWholeLines(file);
        file.write(hasLines ? line : header + line);
        file.close();
    });
}

} // namespace halvane
