#pragma once
// Whose writes are made now: a procedure's writes of the settings it holds pass the edit policy
// (EditGuard), everyone else's writes of them are refused.
//
// A procedure (the tuner's runs and pages, a calibration, the journal's put-back) makes a
// ProcedureWrites of its owner, as its journal names it ("The tuner"), around its calls and
// ticks; the policy asks current() for the writer. They nest: the latest made is the writer until
// it goes. A message box or dialog opened while one lasts runs an event loop of its own, and what
// is written from there (the user's edits, a script's statement) is no procedure's.
//
// vetNodeWrite is the policy's one check of every write of a node's parameter, whoever makes it: a
// ValueObj's write, a motor file's or the factory defaults' load.

#include <QtCore/QString>

namespace netlib {

class ValueObj;

class ProcedureWrites {
public:
    explicit ProcedureWrites(QString owner);
    ~ProcedureWrites();
    ProcedureWrites(const ProcedureWrites&) = delete;
    ProcedureWrites& operator=(const ProcedureWrites&) = delete;
    /// The owner whose writes are made now on this thread; null outside every ProcedureWrites, and
    /// in an event loop opened while the innermost lasts.
    static const QString* current();

private:
    QString m_owner;
    const ProcedureWrites* m_outer;
    int m_loopLevel;
};

/// The edit policy's check of every write of newValue (raw units) to node parameter v, whoever
/// makes it (EditGuard: a setting a procedure holds is refused to every writer but that procedure):
/// a ValueObj's write asks it before the range and the node's own checks, a load of a motor file or
/// of the factory defaults before anything is written. Raises EditGuard::Refused; nothing is written
/// then.
void vetNodeWrite(const ValueObj& v, double newValue);

} // namespace netlib
