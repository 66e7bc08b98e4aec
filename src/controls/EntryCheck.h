#pragma once
// What a value editor makes of the text a user typed: a finite number within
// limits, or the reason it is refused (a text from the string table). The user's
// locale is tried first (a decimal comma where it uses one), then the "C" form.

#include <QtCore/QString>
#include <limits>

namespace controls {

struct Entry {
    bool ok = false;
    double value = 0;
    QString reason; ///< why the entry was refused (empty when ok)
};

/// What a value takes beside its limits.
struct EntryRules {
    bool whole = false;  ///< whole numbers only
    bool hasOff = false; ///< off: a value outside the limits that is taken too
    double off = 0;
};

Entry checkEntry(const QString& text, double min = -std::numeric_limits<double>::infinity(),
                 double max = std::numeric_limits<double>::infinity(), const EntryRules& rules = {});

/// The reason text of a write the node or the values library refused.
QString refusedReason(const QString& errorText);

} // namespace controls
