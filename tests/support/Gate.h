#pragma once
// A gate a test holds another thread at: the thread that calls wait() stays there until the test
// opens the gate, and the test can wait until that thread has come to it. So what the test does
// meanwhile (a job queued behind a held worker, a line traced during a slow removal) is seen while
// the held work has not run.

#include <condition_variable>
#include <mutex>

namespace testsupport {

class Gate {
public:
    /// Called by the held thread: says it has come, then waits until the gate is open.
    void wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    /// Returns once a thread has come to wait().
    void awaitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered; });
    }
    /// Lets the held thread (and any later one) through.
    void open() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

} // namespace testsupport
