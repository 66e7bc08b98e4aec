#include "platform/FileWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

struct Job {
    QString key; // empty: a job of its own, never replaced
    std::function<void()> work;
};

} // namespace

struct FileWorker::Impl {
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::deque<Job> queue;
    bool busy = false;
    bool stop = false;
    std::thread thread;

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || !queue.empty(); });
            if (queue.empty()) return; // stopped, with every job run
            Job job = std::move(queue.front());
            queue.pop_front();
            busy = true;
            lock.unlock();
            if (job.work) job.work();
            lock.lock();
            busy = false;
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
}

FileWorker::~FileWorker() {
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stop = true;
    }
    d->wake.notify_all();
    d->thread.join();
}

void FileWorker::post(std::function<void()> job) {
    d->push({QString(), std::move(job)});
}

void FileWorker::postSnapshot(const QString& key, std::function<void()> job) {
    d->push({key, std::move(job)});
}

void FileWorker::flush() {
    std::unique_lock<std::mutex> lock(d->mutex);
    d->done.wait(lock, [&] { return d->queue.empty() && !d->busy; });
}

bool FileWorker::idle() const {
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->queue.empty() && !d->busy;
}

} // namespace platform
