#include "platform/FileWorker.h"

#include "platform/DebugOutput.h"
#include "platform/TickGuard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Job {
    QString key; // empty: a job of its own, never replaced
    std::function<void()> work;
    std::chrono::milliseconds leastGap{0};
};

} // namespace

namespace {

/// Every worker alive, so that a change of the file calls can wait for the jobs running.
std::mutex g_workersMutex;
std::vector<FileWorker::Impl*> g_workers;

} // namespace

struct FileWorker::Impl {
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::deque<Job> queue;
    std::map<QString, Clock::time_point> lastStart; ///< when the last job of each key started
    int hurry = 0;                                  ///< flushes waiting: no job waits for its gap
    bool busy = false;
    std::condition_variable idleJob; ///< notified each time a job has run
    unsigned long jobsRun = 0;       ///< the jobs that have run
    bool stop = false;
    std::thread thread;
    std::atomic<std::thread::id> threadId{};

    /// When job may start (now or earlier: at once).
    Clock::time_point startAt(const Job& job) const {
        if (job.key.isEmpty() || job.leastGap.count() <= 0 || stop || hurry > 0) return Clock::time_point::min();
        const auto last = lastStart.find(job.key);
        return last == lastStart.end() ? Clock::time_point::min() : last->second + job.leastGap;
    }

    void run() {
        threadId = std::this_thread::get_id();
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || !queue.empty(); });
            if (queue.empty()) return; // stopped, with every job run
            // The first job that may start now; else wait for the earliest gap to pass.
            const Clock::time_point now = Clock::now();
            auto next = queue.end();
            Clock::time_point earliest = Clock::time_point::max();
            for (auto it = queue.begin(); it != queue.end(); ++it) {
                const Clock::time_point at = startAt(*it);
                if (at <= now) {
                    next = it;
                    break;
                }
                earliest = std::min(earliest, at);
            }
            if (next == queue.end()) {
                wake.wait_until(lock, earliest);
                continue;
            }
            Job job = std::move(*next);
            queue.erase(next);
            if (!job.key.isEmpty()) lastStart[job.key] = now;
            busy = true;
            lock.unlock();
            if (job.work) job.work();
            lock.lock();
            busy = false;
            ++jobsRun;
            idleJob.notify_all();
            if (queue.empty()) done.notify_all();
        }
    }

    void push(Job job) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            bool replaced = false;
            if (!job.key.isEmpty())
                for (Job& waiting : queue)
                    if (waiting.key == job.key) {
                        waiting.work = std::move(job.work);
                        waiting.leastGap = job.leastGap;
                        replaced = true;
                        break;
                    }
            if (!replaced) queue.push_back(std::move(job));
        }
        wake.notify_one();
    }
};

FileWorker::FileWorker() : d(std::make_unique<Impl>()) {
    d->thread = std::thread([impl = d.get()] { impl->run(); });
    const std::lock_guard<std::mutex> lock(g_workersMutex);
    g_workers.push_back(d.get());
}

FileWorker::~FileWorker() {
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stop = true;
    }
    d->wake.notify_all();
    d->thread.join();
    const std::lock_guard<std::mutex> lock(g_workersMutex);
    g_workers.erase(std::remove(g_workers.begin(), g_workers.end(), d.get()), g_workers.end());
}

void FileWorker::waitForRunningJobs() {
    const std::lock_guard<std::mutex> workers(g_workersMutex);
    const std::thread::id self = std::this_thread::get_id();
    for (Impl* impl : g_workers) {
        if (impl->threadId.load() == self) continue; // a job of this worker is the caller
        std::unique_lock<std::mutex> lock(impl->mutex);
        if (!impl->busy) continue;
        const unsigned long running = impl->jobsRun + 1;
        impl->idleJob.wait(lock, [&] { return impl->jobsRun >= running; });
    }
}

void FileWorker::post(std::function<void()> job) {
    d->push({QString(), std::move(job), {}});
}

void FileWorker::postSnapshot(const QString& key, std::function<void()> job, std::chrono::milliseconds leastGap) {
    d->push({key, std::move(job), leastGap});
}

void FileWorker::flush() {
    std::unique_lock<std::mutex> lock(d->mutex);
    ++d->hurry;
    d->wake.notify_all();
    d->done.wait(lock, [&] { return d->queue.empty() && !d->busy; });
    --d->hurry;
}

bool FileWorker::idle() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->queue.empty() && !d->busy;
}

bool FileWorker::onWorkerThread() const {
    return d->threadId.load() == std::this_thread::get_id();
}

FileWorker& FileWorker::shared() {
    static FileWorker worker;
    return worker;
}

void FileWorker::runLater(std::function<void()> job) {
    QCoreApplication* app = QCoreApplication::instance();
    FileWorker& worker = shared();
    if (!app || QThread::currentThread() != app->thread() || worker.onWorkerThread()) {
        job();
        return;
    }
    worker.post(std::move(job));
}

void FileWorker::runWaiting(const std::function<void()>& job) {
    QCoreApplication* app = QCoreApplication::instance();
    FileWorker& worker = shared();
    if (!app || QThread::currentThread() != app->thread() || worker.onWorkerThread()) {
        job();
        return;
    }
    // Inside a tick a nested event loop would run the other ticks inside this one: that is
    // a caller to move out of the tick (opening() reports it); the save waits for the worker.
    if (TickGuard::inTick()) {
        TickGuard::opening(QStringLiteral("a file save"));
        worker.post(job);
        worker.flush();
        return;
    }
    // The user's clicks and close boxes wait with the save (dropped): a second click on the save,
    // or the window that asked closed under it, would run inside this wait. Keys go on (the stop keys are caught
    // before any filter of the application's events).
    struct HoldClicks : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (!event->spontaneous()) return false; // the program's own close() goes on
            switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::Close:
                return true;
            default:
                return false;
            }
        }
    } hold;
    app->installEventFilter(&hold);
    struct Waiting {
        std::mutex mutex;
        bool done = false;
        QEventLoop* loop = nullptr;
    };
    auto waiting = std::make_shared<Waiting>();
    QEventLoop loop;
    waiting->loop = &loop;
    worker.post([waiting, &job] {
        job();
        const std::lock_guard<std::mutex> lock(waiting->mutex);
        waiting->done = true;
        if (waiting->loop) QMetaObject::invokeMethod(waiting->loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(waiting->mutex);
            if (waiting->done) {
                waiting->loop = nullptr;
                break;
            }
        }
        loop.exec();
    }
    app->removeEventFilter(&hold);
}

namespace {

/// The worker of every log. The system's file calls are made before it, so they outlive its last
/// jobs at the program's end; the application's end writes what waits, while everything a line's
/// job uses (the file calls, the debugger output) is still there.
FileWorker& logWorker() {
    static FileWorker* worker = [] {
        FileCalls::instance();
        static FileWorker w;
        qAddPostRoutine([] { LogAppender::flush(); });
        return &w;
    }();
    return *worker;
}

} // namespace

struct LogAppender::State {
    std::function<QString(const QString& why)> note;
    ToldOnce told;
};

LogAppender::LogAppender(std::function<QString(const QString& why)> note) : m_state(std::make_shared<State>()) {
    m_state->note = std::move(note);
}

void LogAppender::append(const QString& path, QByteArray bytes) const {
    run([path, bytes = std::move(bytes)](QString& why) {
        int error = 0;
        return appendTo(path, bytes, error, why);
    });
}

void LogAppender::run(std::function<bool(QString& why)> job) const {
    // The state goes along: a log whose owner has gone still tells its failure once.
    logWorker().post([state = m_state, job = std::move(job)] {
        QString why;
        if (job(why))
            state->told.succeeded();
        else if (state->told.failed())
            DebugOutput::write(state->note(why));
    });
}

void LogAppender::post(std::function<void()> job) {
    logWorker().post(std::move(job));
}

void LogAppender::runNow(const std::function<void()>& job) {
    FileWorker& worker = logWorker();
    if (worker.onWorkerThread()) {
        job();
        return;
    }
    worker.post(job);
    worker.flush();
}

void LogAppender::flush() {
    FileWorker& worker = logWorker();
    if (!worker.onWorkerThread()) worker.flush();
}

bool writeWholeWaiting(const QString& path, const QByteArray& bytes, int& error, QString& why,
                       const WriteWholeOptions& options) {
    bool written = false;
    FileWorker::runWaiting([&] { written = writeWhole(path, bytes, error, why, options); });
    return written;
}

bool probeFolderWaiting(const QString& folder, bool withContent, int& error, QString& why) {
    bool writable = false;
    FileWorker::runWaiting([&] { writable = probeFolder(folder, withContent, error, why); });
    return writable;
}

} // namespace platform
