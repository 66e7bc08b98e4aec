#pragma once
// The system's file calls (platform::FileCalls is the seam), each one that writes, syncs, renames,
// removes or makes a file and runs on the GUI thread noted ("fsync /tmp/x/Halvane.xml"): the
// GUI thread, and with it the network's tick, the stop keys and the windows' timers, never waits
// on the disk. In place while the object lives; a test fails on what calls() holds. Each call goes
// on to the calls in place before it (a test's FaultyFileCalls, or the system's).

#include "platform/FileCalls.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QThread>

#include <fcntl.h>
#include <map>
#include <mutex>

namespace testsupport {

class GuiThreadFileCalls : public platform::FileCalls {
public:
    GuiThreadFileCalls() {
        m_before = platform::FileCalls::set(this); // once every member is made: calls may come at once
    }
    ~GuiThreadFileCalls() override { platform::FileCalls::set(m_before); }
    GuiThreadFileCalls(const GuiThreadFileCalls&) = delete;
    GuiThreadFileCalls& operator=(const GuiThreadFileCalls&) = delete;

    /// The calls that ran on the GUI thread, in order ("<call> <path>").
    QStringList calls() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_onGui;
    }
    /// The calls of the GUI thread that are a wait on the disk: all but the appends the page cache
    /// takes by design (no sync, no rename): the motors' journal writes each change's line as the
    /// change is made (a killed program's line is in the file; its writer thread syncs it), naming a
    /// record made ready beforehand. Every other call (a save's open, write, fsync, rename, a
    /// folder's sync, a log's line) is one.
    QStringList diskWaits() const {
        static const QRegularExpression appendsByDesign(
            QStringLiteral(R"(^(open|write|linkUnnamed) .*/motor-journals\.json\.log\.\d+$)"));
        QStringList waits;
        for (const QString& call : calls())
            if (!appendsByDesign.match(call).hasMatch()) waits << call;
        return waits;
    }
    /// How many calls of any thread went through (the check saw the files at all).
    int seen() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }
    void clear() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_onGui.clear();
        m_seen = 0;
    }

    int open(const QByteArray& path, int flags, mode_t mode) override {
        const bool writes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
        if (writes) note("open", QFile::decodeName(path));
        const int fd = next().open(path, flags, mode);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (fd >= 0) m_paths[fd] = QFile::decodeName(path);
        return fd;
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        note("write", pathOf(fd));
        return next().write(fd, data, size);
    }
    int fsync(int fd) override {
        note("fsync", pathOf(fd));
        return next().fsync(fd);
    }
    int close(int fd) override {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_paths.erase(fd);
        }
        return next().close(fd);
    }
    int rename(const QByteArray& from, const QByteArray& to) override {
        note("rename", QFile::decodeName(to));
        return next().rename(from, to);
    }
    int unlink(const QByteArray& path) override {
        note("unlink", QFile::decodeName(path));
        return next().unlink(path);
    }
    int truncate(const QByteArray& path, off_t length) override {
        note("truncate", QFile::decodeName(path));
        return next().truncate(path, length);
    }
    int flock(int fd, int operation) override { return next().flock(fd, operation); }
    int mkdir(const QByteArray& path, mode_t mode) override {
        note("mkdir", QFile::decodeName(path));
        return next().mkdir(path, mode);
    }
    int openUnnamed(const QByteArray& folder, mode_t mode) override {
        note("openUnnamed", QFile::decodeName(folder));
        const int fd = next().openUnnamed(folder, mode);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (fd >= 0) m_paths[fd] = QFile::decodeName(folder);
        return fd;
    }
    int linkUnnamed(int fd, const QByteArray& path) override {
        note("linkUnnamed", QFile::decodeName(path));
        const int rc = next().linkUnnamed(fd, path);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (rc == 0) m_paths[fd] = QFile::decodeName(path); // the file has its name now
        return rc;
    }

private:
    /// The calls in place before (a test's faults, or the system's): each call goes on to them.
    platform::FileCalls& next() {
        if (m_before) return *m_before;
        return m_system;
    }
    static bool onGuiThread() {
        const QCoreApplication* app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }
    QString pathOf(int fd) const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_paths.find(fd);
        return it == m_paths.end() ? QStringLiteral("fd %1").arg(fd) : it->second;
    }
    void note(const char* call, const QString& path) {
        const bool gui = onGuiThread();
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_seen;
        if (gui) m_onGui << QLatin1String(call) + QLatin1Char(' ') + path;
    }

    platform::FileCalls m_system; ///< the system's calls
    platform::FileCalls* m_before = nullptr;
    mutable std::mutex m_mutex;
    std::map<int, QString> m_paths;
    QStringList m_onGui;
    int m_seen = 0;
};

} // namespace testsupport
