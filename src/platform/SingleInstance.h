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
//
// The lock is the file it locked: after taking the lock, a copy checks that the lock
// file's path still names the file it locked (it may have been removed, or removed and
// made again, between the open and the lock), and takes the file at the path again
// otherwise. A holder checks the same with keep(). A lock file removed while a copy holds
// it (a clean-up tool, a user) leaves that copy's lock on a file nobody else can open; so a
// folder of its own (the folder argument) is locked as well, as a folder: a second copy
// finds it held whatever became of the file. The folder is the folder it locked: keep() checks that
// the folder's path still names the folder locked (st_dev/st_ino); renamed or removed, the folder now at
// the path is locked again, and the lock is lost when another copy holds that one.
//
// Where the system has names that are no files (Linux' abstract socket names), the lock is a name as
// well, made of the user and the lock file's path: no file or folder removed, replaced or renamed lets
// a second copy take the same path's lock while the first runs.

#include <QtCore/QString>

namespace platform {

class SingleInstance {
public:
    /// name: the lock's name, normally the application title; the lock file "<name>.lock" is in
    /// folder (empty: the runtime folder, else the temporary one). A folder given is locked too.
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
    /// Unchecked: why ("cannot open <file>: Permission denied"), and the errno of it.
    const QString& problem() const { return m_problem; }
    int problemError() const { return m_problemError; }
    /// The holder: whether the lock file's path still names the file this copy locked. When it does
    /// not (removed, or replaced), the file at the path is taken again; false when another copy
    /// holds that one. Not thread-safe: one thread at a time calls it.
    bool keep();

private:
    /// Opens the file at the path and locks it, until the path names the file locked.
    /// 1: locked; 0: another copy holds it; -1: the file cannot be opened or locked.
    int take();
    /// Locks the folder of its own (none: nothing to do). False when another copy holds it.
    bool lockFolder();

    QString m_path;
    QString m_folder;
    /// Takes the name lock of the lock file's path (a socket bound to an abstract name). False when
    /// another copy holds it; true also where there are no such names.
    bool lockName();

    int m_fd = -1;
    int m_folderFd = -1;
    int m_nameFd = -1;
    bool m_first = false;
    bool m_stale = false;
    bool m_unchecked = false;
    QString m_holder;
    QString m_problem;
    int m_problemError = 0;
};

} // namespace platform
