#pragma once
// The system's file calls (platform::FileCalls is the seam), each one that writes, syncs, renames,
// removes or makes a file and runs on the GUI thread noted ("fsync /tmp/x/Halvane.xml"): the
// GUI thread, and with it the network's tick, the stop keys and the windows' timers, never waits
// on the disk. In place while the object lives; a test fails on what calls() holds.

#include "platform/FileCalls.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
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
        const int fd = platform::FileCalls::open(path, flags, mode);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (fd >= 0) m_paths[fd] = QFile::decodeName(path);
        return fd;
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        note("write", pathOf(fd));
        return platform::FileCalls::write(fd, data, size);
    }
    int fsync(int fd) override {
        note("fsync", pathOf(fd));
        return platform::FileCalls::fsync(fd);
    }
    int close(int fd) override {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_paths.erase(fd);
        }
        return platform::FileCalls::close(fd);
    }
    int rename(const QByteArray& from, const QByteArray& to) override {
        note("rename", QFile::decodeName(to));
        return platform::FileCalls::rename(from, to);
    }
    int unlink(const QByteArray& path) override {
        note("unlink", QFile::decodeName(path));
        return platform::FileCalls::unlink(path);
    }
    int mkdir(const QByteArray& path, mode_t mode) override {
        note("mkdir", QFile::decodeName(path));
        return platform::FileCalls::mkdir(path, mode);
    }
    int openUnnamed(const QByteArray& folder, mode_t mode) override {
        note("openUnnamed", QFile::decodeName(folder));
        const int fd = platform::FileCalls::openUnnamed(folder, mode);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (fd >= 0) m_paths[fd] = QFile::decodeName(folder);
        return fd;
    }
    int linkUnnamed(int fd, const QByteArray& path) override {
        note("linkUnnamed", QFile::decodeName(path));
        const int rc = platform::FileCalls::linkUnnamed(fd, path);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (rc == 0) m_paths[fd] = QFile::decodeName(path); // the file has its name now
        return rc;
    }

protected:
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

private:

    platform::FileCalls* m_before = nullptr;
    mutable std::mutex m_mutex;
    std::map<int, QString> m_paths;
    QStringList m_onGui;
    int m_seen = 0;
};

} // namespace testsupport
