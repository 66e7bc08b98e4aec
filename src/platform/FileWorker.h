#pragma once
// File work on a thread of its own: the UI thread (a network tick above all)
// hands a job over and goes on, and the worker runs the jobs one after the
// other in the order they came, each as soon as it can. The settings store, the
// registry's write-behind, the tuning log, the user's saves (runWaiting), the
// simulated motors' kept values and the logs (LogAppender) write through one.
//
// A job that writes a whole file (a snapshot of everything the file holds) may
// be queued under a key, the file's path: a newer snapshot of the same file
// replaces one that still waits, since it holds all the older one did. A job
// already running is never replaced; the newer one runs after it.
//
// A snapshot may be given a least gap: it does not start sooner than that after
// the last job of its key started, and the snapshots that come meanwhile replace
// it. A value that changes twenty times a second is so written a few times a
// second, and the last one is written once the gap has passed. While it waits for
// its gap, the jobs behind it run. flush() and the worker's end run it at once.
//
// The worker's destructor runs every job still queued before the thread ends, so
// nothing handed over is lost when the owner goes away or the program exits.

#include "platform/FileCalls.h"

#include <QtCore/QString>

#include <chrono>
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
    /// job of the same key that has not started yet, else it goes last. It starts no
    /// sooner than leastGap after the last job of that key started.
    void postSnapshot(const QString& key, std::function<void()> job,
                      std::chrono::milliseconds leastGap = std::chrono::milliseconds(0));
    /// Blocks until every job queued so far has run (a snapshot waiting for its gap runs now).
    void flush();
    /// True when no job waits or runs.
    bool idle() const;
    /// True when the calling thread is this worker's.
    bool onWorkerThread() const;

    /// The worker shared by the program's own saves (runWaiting); made on first use,
    /// ended with the program.
    static FileWorker& shared();

    /// Runs job on the shared worker and returns when it has run. On the GUI thread the
    /// event loop goes on meanwhile (ticks, keys, paints; clicks and window closes are dropped
    /// until it returns): the user's save waits for the disk, the program does not. Elsewhere
    /// (a worker, a test without an application) it runs job at once on the calling thread.
    static void runWaiting(const std::function<void()>& job);
    /// Runs job on the shared worker after every job queued so far, without waiting: on the GUI
    /// thread (a network tick too) it returns at once, and a later runWaiting's job runs after it.
    /// Elsewhere it runs job at once on the calling thread, as runWaiting does.
    static void runLater(std::function<void()> job);

    /// Returns once no worker runs a job begun before the call (the caller's own worker aside):
    /// FileCalls::set waits so for the calls that still go through the calls it replaces.
    static void waitForRunningJobs();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

/// The program's logs (the library log and its data files, the event log, the trace log): a line
/// goes to the end of its file on the log worker, one thread for every log, so its caller (the GUI
/// thread, a network tick, a window's timer) hands it over and goes on, and the lines of every
/// caller reach each file in the order they were handed over. A line the file cannot take is lost
/// (its caller went on); the first failure of a spell is said on the debugger output, in the words
/// the log gives (note), and again only after a line went in between (ToldOnce). Nothing handed
/// over is lost when the log's owner goes or the program ends: the jobs hold what they need, and
/// the application's end (else the worker's own) writes what still waits. flush() waits for it: a
/// test that reads a log flushes first.
class LogAppender {
public:
    /// note: the debugger output's line for a failure of this log, from its reason ("cannot write
    /// <file>: No space left on device").
    explicit LogAppender(std::function<QString(const QString& why)> note);

    /// Adds bytes at the end of path (made when missing, with its folder) on the log worker, after
    /// every line handed over so far.
    void append(const QString& path, QByteArray bytes) const;
    /// Runs job on the log worker after every line handed over so far: a log's own way of adding
    /// its line (a file kept open, a roll-over). It returns false with why set when the line was
    /// lost, told as a failed append is; true when there is nothing to tell.
    void run(std::function<bool(QString& why)> job) const;

    /// Runs job on the log worker after every line handed over so far (a log's file closed).
    static void post(std::function<void()> job);
    /// Runs job on the log worker after every line handed over so far and returns once it has run:
    /// a log opened at the program's start, whose failure the start reports. On the log worker
    /// itself it runs at once.
    static void runNow(const std::function<void()>& job);
    /// Returns once every line handed over so far, by any log, is in its file or lost.
    static void flush();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

/// writeWhole run on the shared worker while the GUI thread serves its events
/// (FileWorker::runWaiting): the save a user asked for (a motor file, a report, the message
/// log, the tuning document, a script). Returns when the file is written or the save failed,
/// so the caller shows the result where the user asked for the save.
bool writeWholeWaiting(const QString& path, const QByteArray& bytes, int& error, QString& why,
                       const WriteWholeOptions& options = {});

/// probeFolder run on the shared worker while the GUI thread serves its events: a check whose answer
/// the caller needs before it goes on (the settings folder at the start).
bool probeFolderWaiting(const QString& folder, bool withContent, int& error, QString& why);

} // namespace platform
