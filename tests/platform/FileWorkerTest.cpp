// The file worker: jobs handed over run on its own thread, in the order they
// came; a newer snapshot of a file replaces one that still waits; nothing queued
// is lost when the worker goes.

#include "platform/FileWorker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

/// Holds the worker's thread inside a job until released, so that what the test
/// queues meanwhile is seen waiting.
class Gate {
public:
    void wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    void awaitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

} // namespace

TEST(FileWorker, JobsRunOffTheCallersThreadInOrderAndASnapshotReplacesTheWaitingOne) {
    platform::FileWorker worker;
    std::vector<std::string> ran;
    std::thread::id jobThread;
    Gate gate;
    worker.post([&] {
        jobThread = std::this_thread::get_id();
        gate.wait();
    });
    gate.awaitEntered();
    // The caller goes on while the worker is held: nothing below has run yet.
    worker.post([&] { ran.push_back("log line 1"); });
    worker.postSnapshot(QStringLiteral("settings"), [&] { ran.push_back("settings v1"); });
    worker.post([&] { ran.push_back("log line 2"); });
    worker.postSnapshot(QStringLiteral("other"), [&] { ran.push_back("other v1"); });
    worker.postSnapshot(QStringLiteral("settings"), [&] { ran.push_back("settings v2"); });
    EXPECT_FALSE(worker.idle());
    gate.open();
    worker.flush();
    EXPECT_TRUE(worker.idle());
    EXPECT_NE(jobThread, std::this_thread::get_id());
    // v2 holds all of v1: it took v1's place, and the other jobs kept theirs.
    const std::vector<std::string> expected{"log line 1", "settings v2", "log line 2", "other v1"};
    EXPECT_EQ(ran, expected);

    // A snapshot queued behind one that already runs is not lost: it runs after it.
    Gate held;
    ran.clear();
    worker.postSnapshot(QStringLiteral("settings"), [&] {
        held.wait();
        ran.push_back("settings v3");
    });
    held.awaitEntered();
    worker.postSnapshot(QStringLiteral("settings"), [&] { ran.push_back("settings v4"); });
    held.open();
    worker.flush();
    EXPECT_EQ(ran, (std::vector<std::string>{"settings v3", "settings v4"}));
}

TEST(FileWorker, TheWorkerRunsEveryQueuedJobBeforeItGoes) {
    std::vector<int> ran;
    Gate gate;
    {
        platform::FileWorker worker;
        worker.post([&] { gate.wait(); });
        gate.awaitEntered();
        for (int i = 0; i < 20; ++i)
            worker.post([&ran, i] { ran.push_back(i); });
        gate.open();
    }
    ASSERT_EQ(ran.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
}
