#include "platform/SingleInstance.h"

#include "platform/DebugOutput.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

SingleInstance::SingleInstance(const QString& name, const QString& folder) {
    QString dir = folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder;
    if (dir.isEmpty()) dir = QDir::tempPath();
    QDir().mkpath(dir);
    QString safe = name;
    for (QChar& c : safe)
        if (!c.isLetterOrNumber()) c = QLatin1Char('_');
    m_path = QDir(dir).filePath(safe + QStringLiteral(".lock"));

    const QByteArray path = QFile::encodeName(m_path);
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A lock file in a folder that became read-only still locks (flock needs no write access).
    if (m_fd < 0) m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        // Without a lock file there is no way to tell; refusing to start would lock the user out.
        DebugOutput::write(QStringLiteral("SingleInstance: lock file %1 cannot be opened (%2); not checked")
                               .arg(m_path, QString::fromLocal8Bit(strerror(errno))));
        m_first = true;
        m_unchecked = true;
        return;
    }
    int rc;
    do
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // EWOULDBLOCK: a running copy holds it.
        char holder[32] = {};
        const ssize_t n = ::pread(m_fd, holder, sizeof holder - 1, 0);
        if (n > 0) m_holder = QString::fromLatin1(holder, n).trimmed();
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_first = true;
    // Whatever the file holds was left by a copy that ended without removing it.
    char previous[32] = {};
    const ssize_t n = ::pread(m_fd, previous, sizeof previous - 1, 0);
    if (n > 0) {
        m_stale = true;
        DebugOutput::write(QStringLiteral("SingleInstance: stale lock %1 of process %2 taken over")
                               .arg(m_path, QString::fromLatin1(previous, n).trimmed()));
    }
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(m_fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(m_fd, pid.constData(), pid.size(), 0);
    }
}

SingleInstance::~SingleInstance() {
    if (m_fd < 0) return;
    // Emptied before it is unlocked: the next copy then finds a clean lock, not a stale one.
    if (m_first) {
        [[maybe_unused]] const int emptied = ::ftruncate(m_fd, 0);
    }
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
}

} // namespace platform
