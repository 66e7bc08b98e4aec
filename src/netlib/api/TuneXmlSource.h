#pragma once
// Where the tuning-XML object gets the document it starts from when no saved one
// exists: the library side that knows its motors (the simulated network) offers
// the entries of the motors it carries. The object itself never sees that side.

#include <QtCore/QList>
#include <QtCore/QString>

namespace netlib {

/// One row of a torque-gain table (current-loop gains by falling Kip).
struct TrqTableRow {
    double kip = 0;
    double kii = 0;
    double kr = 1;
};

/// One motor entry of the tuning document.
struct TrqTableEntry {
    QString key;
    double baseKip = 0;
    double baseKii = 0;
    QList<TrqTableRow> rows;
};

class TuneXmlSource {
public:
    virtual ~TuneXmlSource() = default;
    /// The motor entries the library ships (keys unique, "Default" among them).
    virtual QList<TrqTableEntry> shippedTables() const = 0;
    /// Base names of the tuning element's attributes (tuned parameter names without blanks).
    virtual QStringList tuningAttributeNames() const = 0;
};

} // namespace netlib
