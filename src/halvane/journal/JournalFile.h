#pragma once
// The journals' file: what MotorJournals holds that can be described as data, kept in the
// user's data folder so that a program that ended during a procedure, killed or crashed,
// has its values put back by the next one. Two kinds of file:
//
//   - the snapshot (the path itself): everything held, as a whole, written atomically;
//   - the record of changes ("<path>.log"): one line per change since the snapshot, each
//     appended as the change is made, before the call that made it returns (one small write
//     system call, no fsync: what a killed process wrote is in the file; a power loss is the
//     motor's own business, its kept values).
//
// A change costs the network's tick only its line (its text made here, one write). The
// snapshot is made from a copy of what is held, at most once every MotorJournals::kSnapshotMs
// while changes come, and serialised and written on a thread of its own (platform::FileWorker).
// Before the copy is handed over, the record of changes is renamed aside ("<path>.log.<n>", n
// counting up); the writer removes the records set aside before it once the snapshot is on the
// disk. A snapshot that holds anything has the next record made (empty) as it is handed over,
// so that no tick makes the file; the first change after nothing was held makes it. So the disk
// holds, at every moment, a snapshot and the records of every change after it (and perhaps
// of some before it): reading the snapshot and then each record in order (those set aside by
// their number, the current one last) gives what was held. A change read twice leaves what
// once does: holding a key already held keeps its first value, and dropping a key forgets
// it. Nothing held: no snapshot and no record.
//
// The snapshot (version 1, as every earlier program wrote it; a record of changes is
// simply not there for them), a JSON object:
//   {"format": "halvane-motor-journal", "version": 1,
//    "motors": [{"motor": "<network> node <n>", "serial": <P59>, "name": "<UserID>",
//                "procedure": "<what was under way>",
//                "items": [{"key", "label", "value", "result", "returning",
//                           "kind", "number", "field", "a", "b"}, ...]}, ...]}
// "serial", "name" and "procedure" are left out when not known (a file written before the
// procedure was kept has none, and reads as before); "kind" is one of the names of kKinds in
// JournalFile.cpp. The record of changes, one JSON object a line:
//   {"motor": ..., "serial": ..., "name": ..., "procedure": ..., "hold": {<an item, as in the snapshot>}}
//   {"motor": ..., "serial": ..., "name": ..., "procedure": ..., "drop": ["<key>", ...]}
// A file that does not read as this (cut short, another format, an unknown kind, a value of
// the wrong type, a parameter number with a fraction, a line of the record that is no change)
// is damaged: every file of the journals is set aside and none is used. Only a record's last
// line may be cut short (the program was killed while writing it, before the change it
// records was made): it is left out.

#include "halvane/journal/JournalItem.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class FileWorker;
}

namespace halvane {

class JournalFile {
public:
    /// One held item as the file keeps it.
    struct Entry {
        QString key;
        QString label;
        double value = 0;
        bool result = false;
        bool returning = false;
        JournalRecipe recipe;
    };
    /// One motor's items.
    struct Motor {
        QString key; ///< the motor's network and node number
        std::optional<double> serial;
        QString name;
        /// What was under way when the file was written ("an auto-tune run"), for the notice of
        /// the program after it.
        QString procedure;
        std::vector<Entry> items;
    };

    /// The files at path (empty: kept nowhere).
    explicit JournalFile(QString path);
    /// The writer thread writes what was handed to it before it ends.
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    const QString& path() const { return m_path; }
    /// The record of changes since the snapshot.
    QString logPath() const { return m_path + QStringLiteral(".log"); }

    /// What the files hold: the snapshot, then every change recorded after it (nothing when there
    /// is no file). Damaged files are set aside and give nothing: notices gets what the user must
    /// hear of it (which file, where it went, what it still tells).
    std::vector<Motor> read(QStringList& notices);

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

private:
    /// Opens the current record of changes for appending (made when there is none) unless it is open.
    void openLog();
    /// Sets the current record of changes aside for the next snapshot's writer to remove.
    void setLogAside();

    QString m_path;
    /// The lines not appended yet.
    std::string m_lines;
    /// The current record of changes, open for appending (closed: opened at the next line).
    QFile m_log;
    /// The number of the last record set aside.
    int m_logNumber = 0;
    long long m_snapshots = 0;
    bool m_failed = false;
    struct WriteFailure;
    std::shared_ptr<WriteFailure> m_failure;
    std::unique_ptr<platform::FileWorker> m_writer;
};

} // namespace halvane
