#pragma once
// File calls that fail as a full disk, a read-only folder or a folder without permission would,
// at the call a test chooses (platform::FileCalls is the seam): in place while the object lives.

#include "platform/FileCalls.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <utility>
#include <mutex>
#include <set>
#include <vector>

namespace testsupport {

class FaultyFileCalls : public platform::FileCalls {
public:
    /// Create: an open that may make or write a file, a folder made, a file made without a name and
    /// its naming; Sync: any fsync, a file's or a folder's; FolderSync: a folder's fsync only (the
    /// names in it: a rename, a removal); Lock: a lock taken.
    enum class Call { Create, Write, Sync, FolderSync, Close, Rename, Remove, Lock };
    /// The calls of one kind on paths `on` matches (a regular expression; empty: any) fail with
    /// error after `after` of them went through: every one after them, or only `times` of them
    /// (times 1, after N-1: the Nth call of that kind and no other).
    struct Fault {
        Fault(Call c, int e, int a = 0, QString o = {}, int t = -1)
            : call(c), error(e), after(a), on(std::move(o)), times(t) {}
        Call call;
        int error;
        int after;
        QString on;
        int times;
    };
    /// The Nth call (from 1) of kind call on paths on matches fails with error, no other.
    static Fault nth(Call call, int n, int error, QString on = {}) { return {call, error, n - 1, std::move(on), 1}; }

    FaultyFileCalls() {
        m_before = platform::FileCalls::set(this); // once every member is made: calls may come at once
    }
    ~FaultyFileCalls() override { platform::FileCalls::set(m_before); }
    FaultyFileCalls(const FaultyFileCalls&) = delete;
    FaultyFileCalls& operator=(const FaultyFileCalls&) = delete;

    void add(Fault f) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_faults.push_back({f, 0});
    }
    void clear() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_faults.clear();
    }
    /// A full disk: every write fails (fsync and close too, as a full disk's delayed blocks do).
    void diskFull() {
        add({Call::Write, ENOSPC});
        add({Call::Sync, ENOSPC});
    }
    /// A read-only folder: nothing is made, renamed or removed in it.
    void readOnly(int error = EROFS) {
        add({Call::Create, error});
        add({Call::Rename, error});
        add({Call::Remove, error});
    }
    /// How many calls failed.
    int failures() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_failures;
    }

    int open(const QByteArray& path, int flags, mode_t mode) override {
        if ((flags & (O_WRONLY | O_RDWR | O_CREAT)) && fails(Call::Create, QFile::decodeName(path))) return -1;
        const int fd = platform::FileCalls::open(path, flags, mode);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (fd >= 0) m_paths[fd] = QFile::decodeName(path);
        if (fd >= 0 && (flags & O_DIRECTORY)) m_folders.insert(fd);
        if (fd >= 0 && !(flags & O_DIRECTORY)) m_folders.erase(fd);
        return fd;
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        return fails(Call::Write, pathOf(fd)) ? -1 : platform::FileCalls::write(fd, data, size);
    }
    int fsync(int fd) override {
        const QString path = pathOf(fd);
        bool folder = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            folder = m_folders.count(fd) > 0;
        }
        if (folder && fails(Call::FolderSync, path)) return -1;
        return fails(Call::Sync, path) ? -1 : platform::FileCalls::fsync(fd);
    }
    /// A close that fails (a full disk's delayed blocks on some file systems) still closes the file.
    int close(int fd) override {
        const QString path = pathOf(fd);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_paths.erase(fd);
            m_folders.erase(fd);
        }
        const int closed = platform::FileCalls::close(fd);
        return fails(Call::Close, path) ? -1 : closed;
    }
    int rename(const QByteArray& from, const QByteArray& to) override {
        return fails(Call::Rename, QFile::decodeName(from)) ? -1 : platform::FileCalls::rename(from, to);
    }
    int unlink(const QByteArray& path) override {
        return fails(Call::Remove, QFile::decodeName(path)) ? -1 : platform::FileCalls::unlink(path);
    }
    /// A file cut short counts as a write to it.
    int truncate(const QByteArray& path, off_t length) override {
        return fails(Call::Write, QFile::decodeName(path)) ? -1 : platform::FileCalls::truncate(path, length);
    }
    int mkdir(const QByteArray& path, mode_t mode) override {
        return fails(Call::Create, QFile::decodeName(path)) ? -1 : platform::FileCalls::mkdir(path, mode);
    }
    int flock(int fd, int operation) override {
        return fails(Call::Lock, pathOf(fd)) ? -1 : platform::FileCalls::flock(fd, operation);
    }
    int openUnnamed(const QByteArray& folder, mode_t mode) override {
        if (fails(Call::Create, QFile::decodeName(folder))) return -1;
        const int fd = platform::FileCalls::openUnnamed(folder, mode);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (fd >= 0) m_paths[fd] = QFile::decodeName(folder);
        return fd;
    }
    int linkUnnamed(int fd, const QByteArray& path) override {
        if (fails(Call::Create, QFile::decodeName(path))) return -1;
        const int rc = platform::FileCalls::linkUnnamed(fd, path);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (rc == 0) m_paths[fd] = QFile::decodeName(path); // its writes are the named file's now
        return rc;
    }

private:
    QString pathOf(int fd) const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_paths.find(fd);
        return it == m_paths.end() ? QString() : it->second;
    }
    bool fails(Call call, const QString& path) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [f, seen] : m_faults) {
            if (f.call != call || (!f.on.isEmpty() && !path.contains(QRegularExpression(f.on)))) continue;
            if (seen++ < f.after) continue;
            if (f.times >= 0 && seen > f.after + f.times) continue;
            ++m_failures;
            errno = f.error;
            return true;
        }
        return false;
    }

    platform::FileCalls* m_before = nullptr;
    mutable std::mutex m_mutex;
    std::vector<std::pair<Fault, int>> m_faults;
    std::map<int, QString> m_paths;
    std::set<int> m_folders; ///< the open fds of folders
    int m_failures = 0;
};

} // namespace testsupport
