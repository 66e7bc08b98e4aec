#pragma once
// The motors' journals' file format: the text of the snapshot and of the record of changes,
// written and read without a disk (JournalFile keeps the files; a fuzz target reads this).
//
// The snapshot (version 1, as every earlier program wrote it; a record of changes is
// simply not there for them), a JSON object:
//   {"format": "halvane-motor-journal", "version": 1,
//    "motors": [{"motor": "<network> node <n>", "serial": <P59>, "name": "<UserID>",
//                "procedure": "<what was under way>",
//                "items": [{"key", "label", "value", "result", "returning",
//                           "kind", "number", "field", "a", "b"}, ...]}, ...]}
// "serial", "name" and "procedure" are left out when not known (a file written before the
// procedure was kept has none, and reads as before). Of an item, "key", "label" and "field" are
// texts, "value", "a" and "b" numbers, "number" a whole number from 0 to 65535, "kind" one of the
// names of kKinds in JournalFormat.cpp; "result" and "returning" are written and not read (every
// item taken in goes back). "fixed": true is written and read (left out: false) for an item whose
// value every end of its procedure writes, whatever it was before. A motor named twice keeps the items of both, each key once (its first
// value); its serial number, name and procedure are the last given.
//
// The record of changes, one JSON object a line, each a hold or a drop (not both):
//   {"motor": ..., "serial": ..., "name": ..., "procedure": ..., "hold": {<an item, as in the snapshot>}}
//   {"motor": ..., "serial": ..., "name": ..., "procedure": ..., "drop": ["<key>", ...]}
// Read in order over what the snapshot gave: a hold adds its item unless the motor holds its key
// already (its first value stays), a drop forgets its keys, and each line gives the motor's serial
// number, name and procedure as the snapshot's members do. Lines of blanks are nothing. Members
// not named here are ignored.
//
// A text that does not read as this (cut short, another format, an unknown kind, a value of the
// wrong type, a parameter number with a fraction, a line of the record that is no change) is
// damaged. A damaged line changes nothing: the line is read and checked whole before anything of
// it is applied, and the reading stops there. Only a record's last line (the text after its last
// line break) may be cut short (the program was killed while writing it, before the change it
// records was made): one that is no JSON object is left out, and the record is not damaged.

#include "halvane/journal/JournalItem.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <string>
#include <vector>

namespace halvane::JournalFormat {

/// One held item as the file keeps it.
struct Entry {
    QString key;
    QString label;
    double value = 0;
    bool result = false;
    bool returning = false;
    JournalRecipe recipe;
    /// The value is what every end of its procedure writes, not the one before it (JournalItem::fixed).
    bool fixed = false;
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

/// Why a text does not read as the format, and where.
struct Damage {
    QString why;
    /// The record's line (from 1) that does not read; 0 for the snapshot.
    int line = 0;
    /// Where that line begins in the record's text (0 for the snapshot).
    qsizetype at = 0;
};

// -- writing -------------------------------------------------------------------------
/// The snapshot's text: one line for each motor's names and each of its items; empty when no
/// motor holds anything.
QByteArray snapshotText(const std::vector<Motor>& motors);
/// Appends the record's line of motor (with what is known of it) beginning to hold e.
void putHold(std::string& out, const QString& motor, std::optional<double> serial, const QString& name,
             const QString& procedure, const Entry& e);
/// Appends the record's line of motor no longer holding keys (none: nothing appended).
void putDrop(std::string& out, const QString& motor, std::optional<double> serial, const QString& name,
             const QString& procedure, const QStringList& keys);

// -- reading -------------------------------------------------------------------------
/// Adds what the snapshot text holds to motors (nothing when it is damaged: the damage).
std::optional<Damage> readSnapshot(const QByteArray& text, std::vector<Motor>& motors);

/// What reading a record did.
struct RecordRead {
    /// The first line that does not read; motors holds what the lines before it gave.
    std::optional<Damage> damage;
    /// Its last line was cut short and left out.
    bool lastLineCutShort = false;
};
/// Applies the changes the record text holds to motors, line by line, each whole or not at all.
RecordRead readRecord(const QByteArray& text, std::vector<Motor>& motors);

// -- what a text that was not used still tells ---------------------------------------
/// A setting a file names, with its value when it gives one.
struct Setting {
    QString key;
    QString label;
    std::optional<double> value;
};
/// A motor and the settings a file names for it.
struct Named {
    QString motor;
    QString name;
    std::vector<Setting> settings;
};
/// Reads text (a snapshot, or part of a record from a line's beginning) as far as any of it
/// reads, for the user: each item with a label that a motor holds, the first value of a key
/// kept, a drop forgetting its keys; what does not read is passed over. Adds to out.
void readLeniently(const QByteArray& text, bool snapshot, std::vector<Named>& out);
/// motors as the user is told of them (each item with its label and value).
std::vector<Named> named(const std::vector<Motor>& motors);

} // namespace halvane::JournalFormat
