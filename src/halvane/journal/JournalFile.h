#pragma once
// The journals' file: what MotorJournals holds that can be described as data, kept in the
// user's data folder so that a program that ended during a procedure, killed or crashed,
// has its values put back by the next one. Two kinds of file:
//
//   - the snapshot (the path itself): everything held, as a whole, counted as written only once it
//     is on the disk whole (platform::writeWhole: every write, the fsync and the close checked, then
//     the rename and the folder's sync);
//   - the records of changes ("<path>.log.<n>", n counting up): one line per change, each
//     appended as the change is made, before the call that made it returns (one small write
//     system call: what a killed process wrote is in the file); the writer thread syncs it soon
//     after (one sync for the lines of every tick until it runs), so a power cut loses at most the
//     lines of the last milliseconds.
//
// Every file call goes through platform::FileCalls (tests fail them as a full disk or a read-only
// folder would). A write that fails is not lost silently: unwritable() says why until a later
// write goes through, and MotorJournals tells the user and refuses procedures meanwhile. The
// folder is held by one copy of the program (a lock file beside the journal, and the folder
// itself: platform::SingleInstance); a second copy reads and writes none of its files, also when
// the lock file was removed meanwhile, and the holder takes the lock file again at its next
// snapshot. A start takes the files in only when it can remove them afterwards (see read()).
//
// A change costs the network's tick only its line (its text made here, one write). The
// snapshot is made from a copy of what is held, at most once every MotorJournals::kSnapshotMs
// while changes come, and serialised and written on a thread of its own (platform::FileWorker).
// As the copy is handed over, the lines from then on go into the next record, which the writer
// made ready beforehand (so the hand-over opens and renames no file); the writer removes the
// records before it once the snapshot is on the disk. The first change after nothing was held
// goes into a record the writer made ready without a name (a snapshot of nothing makes one), which
// that change names (one link in place of the open of a new file); where the file system has no
// such files, the first change makes its record. So the disk holds, at every moment, a snapshot and the
// records of every change after it (and perhaps of some before it, and an empty record made ready): reading
// the snapshot and then each record by its number gives what was held. A change read twice leaves what once
// does: holding a key already held keeps its first value, and dropping a key forgets it. Nothing held: no
// snapshot and no record. A record an earlier program kept as "<path>.log" is read last, and numbered as the
// last record at the start.
//
// The files' text is JournalFormat's (its header states the format and what reading it does). A
// damaged snapshot: every file of the journals is set aside and none is used. A damaged record:
// the snapshot and the changes before the damaged line are used, that record and every one after
// it are set aside, and the notice names what they still tell that was not put back, with its
// values.
//
// read() returns what it found as facts (take()); JournalNotice words them for the user.

#include "halvane/journal/JournalFormat.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class FileWorker;
class SingleInstance;
} // namespace platform

namespace halvane {

class JournalFile {
public:
    using Entry = JournalFormat::Entry;
    using Motor = JournalFormat::Motor;

    /// The files at path (empty: kept nowhere). Their folder is made and locked for this copy on the
    /// shared file worker while the GUI thread serves its events (FileWorker::runWaiting).
    explicit JournalFile(QString path);
    /// The writer thread writes what was handed to it before it ends.
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    const QString& path() const { return m_path; }
    /// The name the records of changes are numbered after ("<path>.log"; an earlier program appended
    /// to it under that name, read as the last record).
    QString logPath() const { return m_path + QStringLiteral(".log"); }
    /// Record number n ("<path>.log.<n>").
    QString recordPath(int number) const;

    /// What the files hold: the snapshot, then every change recorded after it (nothing when there
    /// is no file). Damaged files are set aside (see above): notices gets what the user must hear of
    /// it (which file, where it went, what it still tells that was not put back). Files in a folder
    /// where no file can be made or removed give nothing and stay as they are: once put back, they
    /// could not be removed, and every later start would put the same values back over the user's
    /// (notices says so, with the values a start that can write would put back). Another copy of
    /// the program holding the folder: nothing, and notices says so. take(), worded by JournalNotice.
    std::vector<Motor> read(QStringList& notices);

    /// What reading the files at the start found: facts, for JournalNotice::ofTaking().
    struct Taking {
        /// Taken in: goes back once its motor answers.
        std::vector<Motor> motors;
        /// The folder the files are in, as the user reads it.
        QString folder;
        /// Another copy of the program holds the folder (why: "in use by another copy of the
        /// program (process 12)"), or its lock could not be had; nothing was read.
        bool lockedOut = false;
        /// The folder cannot be written (why): nothing was taken in, the files stay as they are.
        /// A start that can write would put back wouldGoBack.
        bool leftAsTheyAre = false;
        QString why;
        /// What to do about either ("free space on that disk").
        QString remedy;
        std::vector<JournalFormat::Named> wouldGoBack;
        /// A file that does not read.
        struct Damaged {
            QString file;
            QString why;
            /// In a record of changes (what came before its damaged line is used), else the snapshot.
            bool inRecord = false;
            /// Where it was set aside; empty when it could not be, or was left as it is.
            QString keptAs;
            /// What it (from the damaged line on) and the files after it still tell that is not put
            /// back (nor would be).
            std::vector<JournalFormat::Named> notPutBack;
        };
        std::optional<Damaged> damaged;
    };
    /// Reads the files as read() does, and says what it found as facts.
    Taking take();
    /// Tells take() which items of the files went from their journal already while the files could not
    /// say so (JournalEnded): a start that cannot write does not name them as what would go back.
    void setSettled(std::function<bool(const Motor&, const Entry&)> settled) { m_settled = std::move(settled); }

    // -- the record of changes ---------------------------------------------------------
    /// motor (with its serial number, name and procedure under way as far as known) began holding
    /// e: a line for the record, appended by the next append().
    void held(const QString& motor, std::optional<double> serial, const QString& name, const QString& procedure,
              const Entry& e);
    /// motor no longer holds keys: a line for the record, appended by the next append().
    void dropped(const QString& motor, std::optional<double> serial, const QString& name, const QString& procedure,
                 const QStringList& keys);
    /// Appends the lines made since the last append to the record, in one write. Nothing when there
    /// are none.
    void append();

    // -- the snapshot --------------------------------------------------------------------
    /// Has the snapshot hold motors (none: removes it) and starts a new record of changes: the
    /// record so far is set aside now, and motors is serialised and written on the writer thread,
    /// which then removes the records set aside.
    void snapshot(std::vector<Motor> motors);
    /// Blocks until every snapshot handed over has reached the disk (or failed: traced).
    void flush();
    /// The snapshots handed to the writer so far.
    long long snapshots() const { return m_snapshots; }
    /// A write of the files failed since the last snapshot: the next one must be made even when
    /// nothing changed (true once, then forgotten).
    bool takeWriteFailure();

    // -- whether the files can be written ----------------------------------------------
    /// The folder the files are in, as the user reads it.
    QString folder() const;
    /// Why the files cannot be written now ("cannot write <file>: No space left on device"); empty
    /// while they can. Set by the last write that failed, on either thread, and cleared by the next
    /// one that went through; for good when another copy of the program holds the folder or a
    /// damaged file could not be set aside.
    QString unwritable() const;
    /// What the user does about it ("free space on that disk").
    QString remedy() const;
    /// A line of the record of changes could not be written (or synced) since the last snapshot that
    /// went through: a program that ended now would leave a change the files do not tell. False while
    /// only snapshots fail (the records still tell every change).
    bool recordFails() const;
    /// Changes whenever unwritable() turns empty or not (cheap enough for every tick).
    int healthGeneration() const;
    /// The generation the user has heard of already (read() tells the user itself).
    int toldGeneration() const { return m_told; }
    void setToldGeneration(int generation) { m_told = generation; }
    /// Another copy of the program holds the folder (a lock file beside the journal), or the lock
    /// could not be had in a folder where files can be made: this one reads, writes and removes none
    /// of its files.
    bool lockedOut() const;
    /// The start found files of the journals in a folder it could not write, and left them as they are
    /// (take()): this copy writes none of its own there for the rest of its run (they would take the
    /// place of those files), so only a start that can write takes them in and writes again.
    bool leftFilesAsTheyAre() const { return m_leftAsTheyAre; }

private:
    /// The constructor's file work: the folder made and locked for this copy (on the file worker).
    void open();
    /// Opens the current record of changes for appending unless it is open: the one the writer made
    /// ready (named now, when it was made without a name), else made now. The errno of a failure.
    int openLog();
    /// The lines from now on go into the next record (no file call: the current one is closed once
    /// the writer is done with it).
    void nextRecord(bool keepUnused = false);
    /// Has the writer sync the record (once for the lines appended until it runs).
    void syncRecord();

public:
    struct Record;

private:
    struct Health;
    struct NextRecord;
    QString m_path;
    QString m_folder;
    /// The lines not appended yet.
    std::string m_lines;
    /// The current record of changes, open for appending (none: opened at the next line).
    std::shared_ptr<Record> m_record;
    std::shared_ptr<Health> m_health;
    /// A sync of the record is handed to the writer and has not started.
    std::shared_ptr<std::atomic<bool>> m_syncPending;
    std::shared_ptr<NextRecord> m_next;
    std::unique_ptr<platform::SingleInstance> m_lock;
    int m_told = 0;
    bool m_leftAsTheyAre = false;
    /// The next snapshot tries the folder even when it has nothing to write (the first one).
    bool m_probeNext = true;
    /// The number of the last record closed: the current one is the next number.
    int m_logNumber = 0;
    long long m_snapshots = 0;
    bool m_failed = false;
    /// The last write failure traced (empty once a snapshot went through), and the last failure of
    /// an append traced (empty once one went through): a failure that repeats is traced once.
    QString m_tracedFailure;
    QString m_tracedAppend;
    struct WriteFailure;
    std::shared_ptr<WriteFailure> m_failure;
    std::unique_ptr<platform::FileWorker> m_writer;
    std::function<bool(const Motor&, const Entry&)> m_settled;
};

} // namespace halvane
