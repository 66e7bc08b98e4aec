#pragma once
// The journals' file: what MotorJournals holds that can be described as data, kept in a
// small file in the user's data folder so that a program that ended during a procedure
// has its values put back by the next one. Written atomically on a thread of its own
// (platform::FileWorker): a tick never waits for the disk. Removed once nothing is held.
//
// The file (version 1), a JSON object:
//   {"format": "halvane-motor-journal", "version": 1,
//    "motors": [{"motor": "<network> node <n>", "serial": <P59>, "name": "<UserID>",
//                "procedure": "<what was under way>",
//                "items": [{"key", "label", "value", "result", "returning",
//                           "kind", "number", "field", "a", "b"}, ...]}, ...]}
// "serial", "name" and "procedure" are left out when not known (a file written before the
// procedure was kept has none, and reads as before); "kind" is one of the names of kinds()
// in JournalFile.cpp. A file that does not read as this (cut short, another format, an unknown
// kind, a value of the wrong type, a parameter number with a fraction) is damaged: it is set
// aside and not used.

#include "halvane/journal/JournalItem.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>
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

    /// The file at path (empty: kept nowhere).
    explicit JournalFile(QString path);
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    const QString& path() const { return m_path; }

    /// What the file holds (nothing when there is no file). A damaged file is set aside and gives
    /// nothing: notices gets what the user must hear of it (which file, where it went, what it
    /// still tells).
    std::vector<Motor> read(QStringList& notices);
    /// Has the file hold motors (none: removes it), on the writer thread; nothing when it holds
    /// them already.
    void write(const std::vector<Motor>& motors);
    /// Blocks until every write handed over has reached the disk.
    void flush();

private:
    /// Traces a write of the file that failed (taken from the writer thread).
    void takeWriteFailure();

    QString m_path;
    QByteArray m_written;
    struct WriteFailure;
    std::shared_ptr<WriteFailure> m_failure;
    std::unique_ptr<platform::FileWorker> m_writer;
};

} // namespace halvane
