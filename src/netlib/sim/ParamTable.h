#pragma once
// The parameter table of a simulated node class: numbers, short keys (for code and
// files), the names a user reads, units, ranges, defaults, lock levels, volatility,
// report groups and register fields. The table is data, resources/sim/motor-parameters.json (format in README.md),
// compiled into this library and read strictly on first use.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <vector>

namespace netlib::sim {

struct FieldDef {
    QString name;
    int position = 0;
    int width = 1;
    QString explanation;
    QList<QPair<int, QString>> valueNames;
};

struct ParamDef {
    int number = 0;
    QString name;        // the short key the code and files use
    QString description; // the name a user reads
    QString units;
    double defaultValue = 0;
    double min = 0;
    double max = 0;
    bool hasOff = false;   // a value below min that the parameter also takes ("off")
    double off = 0;
    bool fractional = false; // takes fractions in its raw units; otherwise whole numbers only
    int lock = 2;          // level needed to write
    bool readOnly = false; // measured or fixed by the node
    bool isVolatile = false;
    int group = 5;
    bool excluded = false; // kept out of the tuner's snapshot
    bool velocity = false; // display view follows the units setting (P268)
    bool text = false;     // text-valued
    int bytes = 4;
    double displayScale = 1.0;
    QString displayUnits;
    QList<FieldDef> fields;
};

class ParamTable {
public:
    /// The supported motor's table in the resources.
    static constexpr const char* MotorTablePath = ":/sim/motor-parameters.json";

    /// Reads a table file, in file order; raises OutsideError naming origin, the parameter and the fault.
    static std::vector<ParamDef> parse(const QByteArray& json, const QString& origin);
    static std::vector<ParamDef> load(const QString& path);

    /// The table of a node class; the supported motor's table for every known class.
    static const std::vector<ParamDef>& forClass(const QString& className);
    /// The definition of number in the table of className, or null.
    static const ParamDef* find(const QString& className, int number);
    /// Parameters the tuner's snapshot covers (only present values change while it runs).
    static bool isTuningParam(int number);
};

} // namespace netlib::sim
