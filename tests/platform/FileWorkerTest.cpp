// The file worker: jobs handed over run on its own thread, in the order they
// came; a newer snapshot of a file replaces one that still waits, and one with a
// least gap waits for it; nothing queued is lost when the worker goes; a save run
// waiting keeps the GUI thread's event loop going.

#include "platform/FileWorker.h"
#include "platform/TickGuard.h"
#include "support/Gate.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using testsupport::Gate;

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

namespace {

/// What the jobs of a test wrote, and a wait for a number of writes.
class Writes {
public:
    void add(int value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.push_back(value);
        m_changed.notify_all();
    }
    bool awaitCount(std::size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_values.size() >= n; });
    }
    std::vector<int> values() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_values;
};

} // namespace

// A value changed with every tick (a slider dragged, a motor driven from the keyboard): its file is
// written once at once, then the snapshots that come within the gap take one another's place, and
// the last is written when the gap has passed, when flushed, or when the worker goes.
TEST(FileWorker, SnapshotsWithAGapAreWrittenTogetherAndTheLastOneSurely) {
    using namespace std::chrono_literals;
    const QString file = QStringLiteral("registry-user.json");
    Writes writes;
    platform::FileWorker worker;
    worker.postSnapshot(file, [&] { writes.add(1); }, 2000ms);
    ASSERT_TRUE(writes.awaitCount(1)) << "the first change is written at once";
    for (int v = 2; v <= 20; ++v)
        worker.postSnapshot(file, [&writes, v] { writes.add(v); }, 2000ms);
    // Other work does not wait behind a snapshot that waits for its gap.
    worker.post([&] { writes.add(100); });
    ASSERT_TRUE(writes.awaitCount(2));
    EXPECT_EQ(writes.values(), (std::vector<int>{1, 100}));
    worker.flush();
    EXPECT_EQ(writes.values(), (std::vector<int>{1, 100, 20})) << "one write for the nineteen changes, the last";

    // Left alone, the waiting snapshot is written once its gap has passed.
    worker.postSnapshot(file, [&] { writes.add(21); }, 50ms);
    worker.postSnapshot(file, [&] { writes.add(22); }, 50ms);
    ASSERT_TRUE(writes.awaitCount(4)) << "the last change was never written";
    EXPECT_EQ(writes.values().back(), 22);
    EXPECT_EQ(writes.values().size(), 4u);

    // Another file has a gap of its own.
    worker.postSnapshot(QStringLiteral("Halvane.xml"), [&] { writes.add(30); }, 2000ms);
    ASSERT_TRUE(writes.awaitCount(5)) << "a file not written before waits for no other file's gap";
}

TEST(FileWorker, TheWorkerGoingWritesTheSnapshotThatWaitsForItsGapAtOnce) {
    using namespace std::chrono_literals;
    Writes writes;
    const auto started = std::chrono::steady_clock::now();
    {
        platform::FileWorker worker;
        worker.postSnapshot(QStringLiteral("Halvane.xml"), [&] { writes.add(1); }, 60000ms);
        ASSERT_TRUE(writes.awaitCount(1));
        worker.postSnapshot(QStringLiteral("Halvane.xml"), [&] { writes.add(2); }, 60000ms);
    }
    EXPECT_EQ(writes.values(), (std::vector<int>{1, 2})) << "the last change is written at the end";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "the end waited for the gap";
}

// A save the user asked for runs on the shared worker, and the GUI thread serves its events (the
// network's ticks, the keys) until it has run; asked for inside a tick, it is reported.
TEST(FileWorker, ASaveRunWaitingKeepsTheEventLoopGoingAndIsReportedInsideATick) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    std::atomic<int> served{0};
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++served; });
    tick.start(1);
    std::thread::id jobThread;
    bool ranOut = false;
    platform::FileWorker::runWaiting([&] {
        jobThread = std::this_thread::get_id();
        // The disk is slow: the save ends only once the GUI thread has served three timer events.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (served.load() < 3)
            if (std::chrono::steady_clock::now() > deadline) {
                ranOut = true;
                return;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
    });
    tick.stop();
    EXPECT_NE(jobThread, std::this_thread::get_id()) << "the save ran on the GUI thread";
    EXPECT_FALSE(ranOut) << "the event loop stood still while the save waited";

    QStringList reported;
    platform::TickGuard::setHandler([&](const QString& what) { reported << what; });
    bool ran = false;
    {
        const platform::TickGuard::Scope inTick;
        platform::FileWorker::runWaiting([&] { ran = true; });
    }
    platform::TickGuard::setHandler([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
    EXPECT_TRUE(ran);
    ASSERT_EQ(reported.size(), 1) << "a save inside the tick went unreported";
    EXPECT_TRUE(reported[0].contains(QStringLiteral("a file save"))) << reported[0].toStdString();
}
