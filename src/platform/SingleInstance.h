#pragma once
// Refuses a second running copy of the program: a lock file in the user's
// runtime (or temporary) folder, held while the program runs. A lock left by a
// crashed copy is taken over.

#include <QtCore/QString>
#include <memory>

class QLockFile;

namespace platform {

class SingleInstance {
public:
    /// name: the lock's name, normally the application title.
    explicit SingleInstance(const QString& name);
    ~SingleInstance();

    /// True when this process holds the lock (no other copy is running).
    bool isFirst() const { return m_first; }
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_first = false;
};

} // namespace platform
