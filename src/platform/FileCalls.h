#pragma once
// The file system calls of every file the program writes: open, write, fsync, close, rename,
// unlink, each as the system call, its result checked by the caller; and the calls around them
// (making a folder, a lock, a file made without a name and named once it is needed). Tests put a
// FileCalls of their own in place (set()) that fails as a full disk, a read-only folder or a folder
// without permission would, at the call they choose; no special file system is needed for that.
//
// writeWhole() is the one way a file is saved: it counts as written only when it is on the disk
// whole. The text goes to "<file>.halvane-save-XXXXXX" beside it (InterruptedSaves::temporaryName,
// the name InterruptedSaves cleans after a kill), each write, the fsync and the close are checked,
// then it is renamed over the file and the folder is synced. Any failure up to the rename leaves
// the file as it was, byte for byte, and removes the temporary file. After the rename the new text
// is the file, whatever follows: a folder sync that fails then is reported as what it is, the
// file saved but not yet certain to survive a power cut (writeWhole returns true with error and
// why set, SaveNotice tells the user once; see WriteWholeOptions::durableOnly). A folder, or a file that is read-only by its permissions (also for a user the
// system would let write), is refused before anything is made. The saved file keeps the
// permissions of the file it replaces; a symbolic link is followed to the file it names.
//
// AppendFile and appendTo() are the way lines are added to a log: each write and the close
// checked, no temporary file (a log is never rewritten whole). ToldOnce keeps a failure that
// repeats from being told more than once.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <atomic>
#include <sys/types.h>

namespace platform {

class FileCalls {
public:
    virtual ~FileCalls() = default;
    /// The calls in use (the system's unless a test set others).
    static FileCalls& instance();
    /// Puts calls in place of the system's (null: the system's again). Returns those before, once
    /// no file worker runs a job begun with them (FileWorker::waitForRunningJobs): they may go then.
    static FileCalls* set(FileCalls* calls);

    // Each as its system call: -1 (0 for close/fsync success) and errno set on failure.
    virtual int open(const QByteArray& path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const QByteArray& from, const QByteArray& to);
    virtual int unlink(const QByteArray& path);
    /// Cuts the file at path to length bytes (a log's partial last line).
    virtual int truncate(const QByteArray& path, off_t length);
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

/// Ignores SIGXFSZ for the whole process (call it first thing in main()): a write past a file-size
/// limit (ulimit -f) then fails with EFBIG, which every save reports as a full disk, where the
/// signal's default would end the program in the middle of a save.
void ignoreFileSizeSignal();

/// What a file call's failure (its errno) asks of the user, for the advice given with it: free
/// space, a folder they may write to, a file name instead of a folder's, a folder that exists, or
/// a look at the disk and folder.
enum class FileTrouble { NoSpace, NotWritable, IsFolder, NoFolder, Other };
FileTrouble troubleOf(int error);

/// How writeWhole treats a file besides writing it whole.
struct WriteWholeOptions {
    /// A user's file, which may lie anywhere: the save is named in the journal of saves in
    /// progress while it runs (InterruptedSaves::JournalEntry), so that the next start removes
    /// what a kill left beside it, and its folder must exist (the user chose it). The program's
    /// own files (settings, registry, journals, kept values) are not named: their leftovers are
    /// removed by name at the start (InterruptedSaves::removeFor); their folder is made when missing.
    bool userFile = false;
    /// The file and its folder are synced before writeWhole returns. False: the caller syncs them
    /// later (syncFile, syncFolder) and a power cut before that may lose the new text.
    bool syncNow = true;
    /// A save whose folder sync failed after the rename returns false (the new text is the file
    /// nonetheless): for files whose next step relies on their surviving a power cut (a journal's
    /// snapshot before its records go, a kept configuration before a motor is changed). False:
    /// such a save returns true, with error and why set to the folder sync's failure, and SaveNotice
    /// tells the user (with durableOnly the caller tells).
    bool durableOnly = false;
};

/// Writes bytes as the whole of path (see the header's comment). True when path holds bytes: on
/// the disk whole (error and why untouched), or, when the folder's sync failed after the rename,
/// saved but not yet certain to survive a power cut (error and why set to that failure, the user
/// told by SaveNotice; durableOnly makes that false). Else false with error (errno) and why
/// ("<what> <path>: <error text>", for traces) set, and path as it was.
bool writeWhole(const QString& path, const QByteArray& bytes, int& error, QString& why,
                const WriteWholeOptions& options = {});
/// Syncs the file at path to the disk. False with error/why set when it fails.
bool syncFile(const QString& path, int& error, QString& why);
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

/// Where a saved file goes: a file and folder the user chose (a file dialog), or a place of the
/// program's own (the tuning document in the log folder), where "save to another folder" is no
/// advice the user can follow.
enum class SavedTo { UsersChoice, FixedPlace };
/// What a user who asked to save path is told when the save failed with errno error: the file,
/// the reason and what to do: "The file <path> was not written: No space left on device. Free
/// some space on that disk, or save to another folder, then save again."
QString notSavedText(const QString& path, int error, SavedTo to = SavedTo::UsersChoice);
/// What the user is told of a file saved whose folder's sync then failed with errno error: saved,
/// not yet certain to survive a power cut.
QString notSyncedText(const QString& path, int error);
/// What to do about a file that cannot be saved for errno error, one sentence ("Free some space on
/// that disk, or save to another folder, then save again.").
QString whatToDo(int error, SavedTo to = SavedTo::UsersChoice);

/// A log file that lines are added to: opened for appending (made when missing), each append one
/// checked write of the whole text (a short write is continued), the close checked.
class AppendFile {
public:
    explicit AppendFile(const QString& path) : m_path(path) {}
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    QString path() const { return m_path; }
    bool isOpen() const { return m_fd >= 0; }
    /// Opens the file (its folder is made when missing). False with error/why set when it fails.
    bool open(int& error, QString& why);
    /// Adds bytes at the end. False with error/why set when not all of them were written.
    bool append(const QByteArray& bytes, int& error, QString& why);
    /// Closes the file. False with error/why set when the close failed (the file is closed then too).
    bool close(int& error, QString& why);

private:
    QString m_path;
    int m_fd = -1;
};

/// Adds bytes at the end of path (made when missing, with its folder): open, each write and the
/// close checked. False with error/why set when the bytes are not all in the file.
bool appendTo(const QString& path, const QByteArray& bytes, int& error, QString& why);

/// A failure that repeats is told once: failed() is true the first time after the start or after
/// a success (the caller tells then), succeeded() ends the spell. Safe across threads.
class ToldOnce {
public:
    bool failed() { return !m_failing.exchange(true); }
    /// True when a spell of failures ended with this success.
    bool succeeded() { return m_failing.exchange(false); }
    bool failing() const { return m_failing.load(); }

private:
    std::atomic<bool> m_failing{false};
};

} // namespace platform
