#pragma once
// File work on a thread of its own: the UI thread (a network tick above all)
// hands a job over and goes on, and the worker runs the jobs one after the
// other in the order they came, each as soon as it can. The tuning log, the
// registry's write-behind and the simulated motors' kept values write through it.
//
// A job that writes a whole file (a snapshot of everything the file holds) may
// be queued under a key, the file's path: a newer snapshot of the same file
// replaces one that still waits, since it holds all the older one did. A job
// already running is never replaced; the newer one runs after it.
//
// The worker's destructor runs every job still queued before the thread ends, so
// nothing handed over is lost when the owner goes away or the program exits.

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace platform {

class FileWorker {
public:
    FileWorker();
    /// Runs what is still queued, then ends the thread.
    ~FileWorker();
    FileWorker(const FileWorker&) = delete;
    FileWorker& operator=(const FileWorker&) = delete;

    /// Queues a job after every job queued so far. Never waits for the disk.
    void post(std::function<void()> job);
    /// Queues a job that writes the whole of the file key: it takes the place of a
    /// job of the same key that has not started yet, else it goes last.
    void postSnapshot(const QString& key, std::function<void()> job);
    /// Blocks until every job queued so far has run.
    void flush();
    /// True when no job waits or runs.
    bool idle() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
