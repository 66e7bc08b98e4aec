#pragma once
// The file system calls of the files whose every write must be known to have reached the disk
// (the motors' journals): open, write, fsync, close, rename, unlink, each as the system call, its
// result checked by the caller; and the calls around them (making a folder, a lock, a file made
// without a name and named once it is needed). Tests put a FileCalls of their own in place (set()) that fails
// as a full disk, a read-only folder or a folder without permission would, at the call they
// choose; no special file system is needed for that.
//
// writeWhole() saves a file so that it counts as written only when it is on the disk whole: the
// text goes to "<file>.XXXXXX" beside it (the name InterruptedSaves cleans after a kill), each
// write, the fsync and the close are checked, then it is renamed over the file and the folder is
// synced. Any failure leaves the file as it was and removes the temporary file.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <sys/types.h>

namespace platform {

class FileCalls {
public:
    virtual ~FileCalls() = default;
    /// The calls in use (the system's unless a test set others).
    static FileCalls& instance();
    /// Puts calls in place of the system's (null: the system's again). Returns those before.
    static FileCalls* set(FileCalls* calls);

    // Each as its system call: -1 (0 for close/fsync success) and errno set on failure.
    virtual int open(const QByteArray& path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const QByteArray& from, const QByteArray& to);
    virtual int unlink(const QByteArray& path);
    virtual int mkdir(const QByteArray& path, mode_t mode);
    virtual int flock(int fd, int operation);
    /// A file without a name in folder, open for writing (open's O_TMPFILE): it goes when closed
    /// unless linkUnnamed() named it. -1 where the file system has no such files.
    virtual int openUnnamed(const QByteArray& folder, mode_t mode);
    /// Gives fd, a file openUnnamed() made, the name path (which must not exist).
    virtual int linkUnnamed(int fd, const QByteArray& path);
};

/// The text of errno value error ("No space left on device").
QString errorText(int error);

/// Writes bytes as the whole of path (see the header's comment). True when it is on the disk whole;
/// else false, with error (errno) and why ("<what> <path>: <error text>") set.
bool writeWhole(const QString& path, const QByteArray& bytes, int& error, QString& why);
/// Syncs the folder (the names in it: a rename or a removal). False with error/why set when it fails.
bool syncFolder(const QString& folder, int& error, QString& why);
/// Removes path (nothing there counts as removed). False with error/why set when it stays.
bool removeFile(const QString& path, int& error, QString& why);
/// Makes folder and the folders above it that are missing (each through FileCalls::mkdir). False
/// with error/why set when it is not there afterwards.
bool makeFolder(const QString& folder, int& error, QString& why);
/// Whether files can be made and removed in folder: a small file is written whole (checked as
/// writeWhole checks) and removed again. withContent false: made empty, which a full disk still
/// allows. False with error/why set when not.
bool probeFolder(const QString& folder, bool withContent, int& error, QString& why);

} // namespace platform
