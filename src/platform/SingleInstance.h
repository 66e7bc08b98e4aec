#pragma once
// Refuses a second running copy of the program: a lock file in the user's
// runtime (or temporary) folder, held while the program runs. The same lock in a
// folder of its own keeps a folder for one copy (the motors' journals lock theirs,
// whatever runtime folder each copy has).
//
// The lock is the operating system's lock on the open file (flock), not the
// file's existence: it goes with the process that holds it however that process
// ends (a crash or SIGKILL included, even while its parent has not yet collected
// it), so a file a killed copy left behind never blocks the next start. Such a
// stale file is taken over, with a trace line naming the copy that left it.

#include <QtCore/QString>

namespace platform {

class SingleInstance {
public:
    /// name: the lock's name, normally the application title; the lock file "<name>.lock" is in
    /// folder (empty: the runtime folder, else the temporary one).
    explicit SingleInstance(const QString& name, const QString& folder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    /// True when this process holds the lock (no other copy is running).
    bool isFirst() const { return m_first; }
    QString lockPath() const { return m_path; }
    /// True when the lock was taken over from a copy that ended without releasing it.
    bool tookOverStaleLock() const { return m_stale; }
    /// Refused: the process id the copy holding the lock wrote into it (empty when unknown).
    const QString& holder() const { return m_holder; }
    /// The lock file could not be made or opened (the folder is not writable): nothing was checked.
    bool unchecked() const { return m_unchecked; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_first = false;
    bool m_stale = false;
    bool m_unchecked = false;
    QString m_holder;
};

} // namespace platform
