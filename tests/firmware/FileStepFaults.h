#pragma once
// File calls (the platform::FileCalls seam) that fail one step of writing the files whose path
// matches a pattern: making the file, a write, its fsync, its close or its rename, with the error a
// full disk or a read-only folder gives; or a write that says it wrote what it did not, as a
// buffered write on a full disk does. In place while the object lives.

#include "platform/FileCalls.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <cerrno>
#include <fcntl.h>
#include <map>

namespace testsupport {

class FileStepFaults : public platform::FileCalls {
public:
    enum class Step { Make, Write, LyingWrite, Sync, Close, Rename };

    FileStepFaults(Step step, int error, const QString& pattern)
        : m_step(step), m_error(error), m_pattern(pattern) {
        m_before = platform::FileCalls::set(this); // once every member is made: calls may come at once
    }
    ~FileStepFaults() override { platform::FileCalls::set(m_before); }
    FileStepFaults(const FileStepFaults&) = delete;
    FileStepFaults& operator=(const FileStepFaults&) = delete;

    /// How many calls failed (or lied).
    int failures() const { return m_failures; }

    int open(const QByteArray& path, int flags, mode_t mode) override {
        const QString name = QFile::decodeName(path);
        if ((flags & O_CREAT) && fails(Step::Make, name)) return -1;
        const int fd = platform::FileCalls::open(path, flags, mode);
        if (fd >= 0) m_paths[fd] = name;
        return fd;
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        if (fails(Step::LyingWrite, pathOf(fd))) return static_cast<ssize_t>(size);
        return fails(Step::Write, pathOf(fd)) ? -1 : platform::FileCalls::write(fd, data, size);
    }
    int fsync(int fd) override { return fails(Step::Sync, pathOf(fd)) ? -1 : platform::FileCalls::fsync(fd); }
    int close(int fd) override {
        const QString name = pathOf(fd);
        m_paths.erase(fd);
        const int result = platform::FileCalls::close(fd); // closed either way, as close() does
        return fails(Step::Close, name) ? -1 : result;
    }
    int rename(const QByteArray& from, const QByteArray& to) override {
        return fails(Step::Rename, QFile::decodeName(from)) ? -1 : platform::FileCalls::rename(from, to);
    }

private:
    QString pathOf(int fd) const {
        const auto it = m_paths.find(fd);
        return it == m_paths.end() ? QString() : it->second;
    }
    bool fails(Step step, const QString& path) {
        if (step != m_step || !path.contains(QRegularExpression(m_pattern))) return false;
        ++m_failures;
        if (step != Step::LyingWrite) errno = m_error;
        return true;
    }

    Step m_step;
    int m_error;
    QString m_pattern;
    platform::FileCalls* m_before = nullptr;
    std::map<int, QString> m_paths;
    int m_failures = 0;
};

} // namespace testsupport
