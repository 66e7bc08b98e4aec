#include "platform/SingleInstance.h"

#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

#include <QtCore/QCryptographicHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

/// Whether path names the file open as fd.
bool names(const QString& path, int fd) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

/// What the lock file holds (the process id of the copy that wrote it), trimmed.
QString contentOf(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? QString::fromLatin1(text, n).trimmed() : QString();
}

void writePid(int fd) {
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.constData(), pid.size(), 0);
    }
}

} // namespace

SingleInstance::SingleInstance(const QString& name, const QString& folder) {
    QString dir = folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder;
    if (dir.isEmpty()) dir = QDir::tempPath();
    int error = 0;
    QString why;
    makeFolder(dir, error, why); // a folder that could not be made fails the open below
    QString safe = name;
    for (QChar& c : safe)
        if (!c.isLetterOrNumber()) c = QLatin1Char('_');
    m_path = QDir(dir).filePath(safe + QStringLiteral(".lock"));
    if (!folder.isEmpty()) m_folder = dir;

    if (!lockName()) {
        // Another copy holds the path, whatever became of its lock file: the holder is what the file at
        // the path tells, when it tells it.
        const int fd = FileCalls::instance().open(QFile::encodeName(m_path), O_RDONLY, 0);
        if (fd >= 0) {
            m_holder = contentOf(fd);
            FileCalls::instance().close(fd);
        }
        return;
    }
    const int taken = take();
    if (taken < 0) {
        // Without a lock file there is no way to tell; refusing to start would lock the user out.
        DebugOutput::write(QStringLiteral("SingleInstance: %1; not checked").arg(m_problem));
        m_first = true;
        m_unchecked = true;
        return;
    }
    if (taken == 0) return;
    if (!lockFolder()) {
        // Another copy holds the folder, its lock file removed or replaced since.
        DebugOutput::write(
            QStringLiteral("SingleInstance: %1 is held by another copy (its lock file %2 was removed)")
                .arg(m_folder, m_path));
        FileCalls::instance().close(m_fd);
        m_fd = -1;
        return;
    }
    m_first = true;
    // Whatever the file holds was left by a copy that ended without removing it.
    if (const QString previous = contentOf(m_fd); !previous.isEmpty()) {
        m_stale = true;
        DebugOutput::write(
            QStringLiteral("SingleInstance: stale lock %1 of process %2 taken over").arg(m_path, previous));
    }
    writePid(m_fd);
}

int SingleInstance::take() {
    FileCalls& calls = FileCalls::instance();
    const QByteArray path = QFile::encodeName(m_path);
    // A path that names another file after each lock (removed and made again each time) is given up
    // on after a while: nothing was checked.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = calls.open(path, O_RDWR | O_CREAT, 0644);
        int error = errno;
        // A lock file in a folder that became read-only still locks (flock needs no write access).
        if (fd < 0) fd = calls.open(path, O_RDONLY, 0);
        if (fd < 0) {
            m_problemError = error;
            m_problem = QStringLiteral("lock file %1 cannot be opened (%2)").arg(m_path, errorText(error));
            return -1;
        }
        if (calls.flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            if (error == EWOULDBLOCK) {
                // A running copy holds it.
                m_holder = contentOf(fd);
                calls.close(fd);
                return 0;
            }
            calls.close(fd);
            m_problemError = error;
            m_problem = QStringLiteral("lock file %1 cannot be locked (%2)").arg(m_path, errorText(error));
            return -1;
        }
        // The lock holds the file that was opened: the path must still name it (it may have been
        // removed between the open and the lock, by a copy or anyone else).
        if (names(m_path, fd)) {
            m_fd = fd;
            return 1;
        }
        calls.close(fd);
    }
    m_problemError = EAGAIN;
    m_problem = QStringLiteral("lock file %1 is replaced again and again").arg(m_path);
    return -1;
}

bool SingleInstance::lockName() {
#ifdef __linux__
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(m_path)), QCryptographicHash::Sha1).toHex();
    const QByteArray name = "halvane-lock-" + QByteArray::number(static_cast<qulonglong>(::getuid())) + '-' + hash;
    // An abstract name: the first byte of the path is zero.
    std::memcpy(address.sun_path + 1, name.constData(), static_cast<std::size_t>(name.size()));
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        m_nameFd = fd;
        return true;
    }
    const bool held = errno == EADDRINUSE;
    ::close(fd);
    return !held;
#else
    return true;
#endif
}

bool SingleInstance::lockFolder() {
    if (m_folder.isEmpty()) return true;
    // The folder itself: held whatever becomes of the lock file. Where a folder cannot be opened or
    // locked (a file system without locks), the file's lock stands alone.
    FileCalls& calls = FileCalls::instance();
    m_folderFd = calls.open(QFile::encodeName(m_folder), O_RDONLY | O_DIRECTORY, 0);
    if (m_folderFd < 0 || calls.flock(m_folderFd, LOCK_EX | LOCK_NB) == 0) return true;
    const bool held = errno == EWOULDBLOCK;
    calls.close(m_folderFd);
    m_folderFd = -1;
    return !held;
}

bool SingleInstance::keep() {
    if (m_unchecked) {
        // Not checked at the start (no lock file could be had then): taken now, when it can be.
        const int taken = take();
        if (taken < 0) return true;
        if (taken == 0) return false;
        m_unchecked = false;
        if (!lockFolder()) return false;
        writePid(m_fd);
        DebugOutput::write(QStringLiteral("SingleInstance: lock %1 taken").arg(m_path));
        return true;
    }
    if (!m_first) return false;
    if (m_folderFd >= 0 && !names(m_folder, m_folderFd)) {
        // The folder at the path is not the one locked (renamed, or removed and made again): the one at
        // the path is locked now, unless another copy holds it.
        const int locked = m_folderFd;
        m_folderFd = -1;
        if (!lockFolder()) {
            m_folderFd = locked;
            m_first = false;
            DebugOutput::write(
                QStringLiteral("SingleInstance: the folder %1 is another now, held by another copy").arg(m_folder));
            return false;
        }
        FileCalls::instance().close(locked);
        DebugOutput::write(QStringLiteral("SingleInstance: the folder %1 is another now; locked again").arg(m_folder));
    }
    if (names(m_path, m_fd)) return true;
    const int held = m_fd;
    m_fd = -1;
    const QString holderBefore = m_holder;
    const int taken = take();
    if (taken == 1) {
        FileCalls::instance().close(held);
        writePid(m_fd);
        DebugOutput::write(
            QStringLiteral("SingleInstance: lock file %1 was removed or replaced; taken again").arg(m_path));
        return true;
    }
    m_fd = held;
    m_holder = holderBefore;
    // Another copy holds the file now at the path. With the folder held as well, that copy cannot
    // have taken it (it was refused, or is being); without, the lock is lost.
    if (taken == 0 && m_folderFd < 0) {
        DebugOutput::write(
            QStringLiteral("SingleInstance: lock file %1 was replaced and is held by another copy")
                .arg(m_path));
        return false;
    }
    return true;
}

SingleInstance::~SingleInstance() {
    FileCalls& calls = FileCalls::instance();
    if (m_nameFd >= 0) ::close(m_nameFd);
    if (m_folderFd >= 0) calls.close(m_folderFd);
    if (m_fd < 0) return;
    // Emptied before it is unlocked: the next copy then finds a clean lock, not a stale one.
    if (m_first) {
        [[maybe_unused]] const int emptied = ::ftruncate(m_fd, 0);
    }
    ::flock(m_fd, LOCK_UN);
    calls.close(m_fd);
}

} // namespace platform
