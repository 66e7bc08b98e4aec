#include "platform/SingleInstance.h"

#include <QtCore/QDir>
#include <QtCore/QLockFile>
#include <QtCore/QStandardPaths>

namespace platform {

SingleInstance::SingleInstance(const QString& name) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    QString safe = name;
    for (QChar& c : safe)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    m_path = QDir(dir).filePath(safe + QStringLiteral(".lock"));
    m_lock = std::make_unique<QLockFile>(m_path);
    m_lock->setStaleLockTime(0); // a lock whose process is gone is stale at once
    m_first = m_lock->tryLock(0);
    if (!m_first && m_lock->error() == QLockFile::LockFailedError) {
        // removeStaleLockFile only removes a lock whose owner no longer runs.
        if (m_lock->removeStaleLockFile())
            m_first = m_lock->tryLock(0);
    }
}

SingleInstance::~SingleInstance() {
    if (m_first)
        m_lock->unlock();
}

} // namespace platform
