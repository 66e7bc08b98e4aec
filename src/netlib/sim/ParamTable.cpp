/*
 * Turns the JSON parameter table into a vector of ParamDef and answers lookups in it. A table
 * passes through TableReader, which goes from the whole document to one parameter to one field and
 * throws at the first fault, so no half-read table comes out. forClass loads the compiled-in table
 * on first use and keeps it for the rest of the program; find searches that copy and hands out
 * pointers into it. The checks here fix what other code may rely on: distinct numbers and names,
 * min not above max, and fields that fit their parameter's size.
 */
#include "netlib/sim/ParamTable.h"

#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <algorithm>
#include <cmath>

// The table is a resource of this static library; its initialiser must be called by name,
// outside any namespace.
static void initParameterTableResource() {
    // The call also ties the resource object to this code, so the linker does not drop it from the
    // static library. Calling it again does no harm.
    Q_INIT_RESOURCE(simparameters);
}

namespace netlib::sim {

namespace {

/// Reads one table file; every fault raises OutsideError naming the file, the parameter and the key.
class TableReader {
public:
    // origin goes into the error texts and is not opened here.
    explicit TableReader(QString origin) : m_origin(std::move(origin)) {}

    // Public because load reports an unreadable file through it before there is any JSON. An empty
    // where drops the middle part of the message. The three texts are filled in by one arg call,
    // so a path that contains "%2" is not taken for a place marker.
    [[noreturn]] void fail(const QString& where, const QString& what) const {
        throw OutsideError(
            NetErrors::InvalidArgument, QStringLiteral("ParamTable:Load"),
            QStringLiteral("Parameter table %1: %2%3")
                .arg(m_origin, where.isEmpty() ? QString() : where + QStringLiteral(": "), what));
    }

    // A misspelt optional key would otherwise be ignored and its default used in silence; here it
    // is a fault.
    void onlyKeys(const QJsonObject& o, const QStringList& allowed, const QString& where) const {
        for (const QString& key : o.keys())
            if (!allowed.contains(key)) fail(where, QStringLiteral("unknown key \"%1\"").arg(key));
    }

    // A key set to null counts as present here; it then fails the type check of the calling
    // reader.
    QJsonValue need(const QJsonObject& o, const QString& key, const QString& where) const {
        if (!o.contains(key)) fail(where, QStringLiteral("\"%1\" is missing").arg(key));
        return o.value(key);
    }

    // A required key that is absent raises through need; def matters only for an optional one.
    double number(const QJsonObject& o, const QString& key, const QString& where, bool required,
                  double def = 0) const {
        if (!required && !o.contains(key)) return def;
        const QJsonValue v = need(o, key, where);
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            fail(where, QStringLiteral("\"%1\" must be a number").arg(key));
        return v.toDouble();
    }

    // An absent optional key yields def, which then passes the same range test, so def must lie
    // within min to max. The test runs on the double, before the cast, because a number too large
    // for int must not be converted.
    int whole(const QJsonObject& o, const QString& key, const QString& where, bool required, int def, int min,
              int max) const {
        const double d = number(o, key, where, required, def);
        if (d != std::floor(d) || d < min || d > max)
            fail(where,
                 QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(key).arg(min).arg(max));
        return static_cast<int>(d);
    }

    // An empty text passes; param and field test for blank names themselves.
    QString text(const QJsonObject& o, const QString& key, const QString& where, bool required) const {
        if (!required && !o.contains(key)) return {};
        const QJsonValue v = need(o, key, where);
        if (!v.isString()) fail(where, QStringLiteral("\"%1\" must be a text").arg(key));
        return v.toString();
    }

    bool flag(const QJsonObject& o, const QString& key, const QString& where, bool required) const {
        if (!required && !o.contains(key)) return false;
        const QJsonValue v = need(o, key, where);
        if (!v.isBool()) fail(where, QStringLiteral("\"%1\" must be true or false").arg(key));
        return v.toBool();
    }

    // There is no optional form: callers with an optional list test contains first.
    QJsonArray array(const QJsonObject& o, const QString& key, const QString& where) const {
        const QJsonValue v = need(o, key, where);
        if (!v.isArray()) fail(where, QStringLiteral("\"%1\" must be a list").arg(key));
        return v.toArray();
    }

    // Reads one bit field of a register parameter. param must already have its bytes set, since
    // they bound position and width. With 4 bytes there are 32 bits: position 28 leaves a width of
    // at most 4.
    FieldDef field(const QJsonValue& value, const ParamDef& param, const QString& where) const {
        if (!value.isObject()) fail(where, QStringLiteral("a field must be an object"));
        const QJsonObject o = value.toObject();
        onlyKeys(o,
                 {QStringLiteral("name"), QStringLiteral("position"), QStringLiteral("width"),
                  QStringLiteral("explanation"), QStringLiteral("values")},
                 where);
        FieldDef f;
        f.name = text(o, QStringLiteral("name"), where, true);
        // The name is read first so that later faults can say which field they are in.
        const QString at = QStringLiteral("%1, field \"%2\"").arg(where, f.name);
        if (f.name.trimmed().isEmpty()) fail(where, QStringLiteral("a field has an empty name"));
        const int bits = param.bytes * 8;
        f.position = whole(o, QStringLiteral("position"), at, true, 0, 0, bits - 1);
        // position is at most bits - 1, so the upper bound is at least 1 and the default width of
        // 1 fits.
        f.width = whole(o, QStringLiteral("width"), at, false, 1, 1, bits - f.position);
        f.explanation = text(o, QStringLiteral("explanation"), at, false);
        if (o.contains(QStringLiteral("values"))) {
            QSet<int> seen;
            for (const QJsonValue& entry : array(o, QStringLiteral("values"), at)) {
                // toArray gives an empty array for anything that is not a list, and the size is
                // tested before the two elements are touched.
                const QJsonArray pair = entry.toArray();
                if (!entry.isArray() || pair.size() != 2 || !pair.at(0).isDouble() || !pair.at(1).isString())
                    fail(at, QStringLiteral("each of \"values\" must be [number, \"name\"]"));
                const double d = pair.at(0).toDouble();
                // A field of 3 bits has the limit 8 and so takes 0 to 7. The exponent stops at 31
                // because value names are stored as int, whose largest value is 2^31 - 1.
                const double limit = std::ldexp(1.0, std::min(f.width, 31));
                if (d != std::floor(d) || d < 0 || d >= limit)
                    fail(at, QStringLiteral("value %1 does not fit the field's %2 bits").arg(d).arg(f.width));
                if (seen.contains(static_cast<int>(d)))
                    fail(at, QStringLiteral("value %1 is named twice").arg(static_cast<int>(d)));
                seen.insert(static_cast<int>(d));
                f.valueNames.append({static_cast<int>(d), pair.at(1).toString()});
            }
        }
        return f;
    }

    // Reads one entry of the list. Faults name the place in the list, counted from 1, until the
    // number is known, and the parameter number from then on.
    ParamDef param(const QJsonValue& value, int index) const {
        QString where = QStringLiteral("entry %1").arg(index + 1);
        if (!value.isObject()) fail(where, QStringLiteral("a parameter must be an object"));
        const QJsonObject o = value.toObject();
        ParamDef d;
        d.number = whole(o, QStringLiteral("number"), where, true, 0, 1, 65535);
        where = QStringLiteral("parameter %1").arg(d.number);
        // A new key must be added to this list as well as read below, or tables that use it are
        // refused.
        onlyKeys(o,
                 {QStringLiteral("number"), QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("units"),
                  QStringLiteral("default"), QStringLiteral("min"), QStringLiteral("max"),
                  QStringLiteral("lock"), QStringLiteral("readOnly"), QStringLiteral("volatile"),
                  QStringLiteral("group"), QStringLiteral("excluded"), QStringLiteral("velocity"),
                  QStringLiteral("text"), QStringLiteral("bytes"), QStringLiteral("displayScale"),
                  QStringLiteral("displayUnits"), QStringLiteral("fields"), QStringLiteral("off"),
                  QStringLiteral("fractional")},
                 where);
        d.name = text(o, QStringLiteral("name"), where, true);
        if (d.name.trimmed().isEmpty()) fail(where, QStringLiteral("the name is empty"));
        d.description = text(o, QStringLiteral("description"), where, true);
        if (d.description.trimmed().isEmpty()) fail(where, QStringLiteral("the description is empty"));
        d.units = text(o, QStringLiteral("units"), where, false);
        d.defaultValue = number(o, QStringLiteral("default"), where, true);
        d.min = number(o, QStringLiteral("min"), where, true);
        d.max = number(o, QStringLiteral("max"), where, true);
        if (d.min > d.max) fail(where, QStringLiteral("\"min\" is above \"max\""));
        // Presence is kept in a flag of its own because 0 is a usable off value.
        d.hasOff = o.contains(QStringLiteral("off"));
        if (d.hasOff) {
            d.off = number(o, QStringLiteral("off"), where, true);
            // An off value inside the range could not be told from an ordinary setting. With min
            // 10 and max 100, an off of 0 is taken and an off of 50 is refused.
            if (d.off >= d.min && d.off <= d.max)
                fail(where, QStringLiteral("\"off\" lies inside \"min\" to \"max\""));
        }
        // The default may be the off value: with min 10, max 100 and off 0, a default of 0 passes
        // and a default of 5 does not.
        if ((d.defaultValue < d.min || d.defaultValue > d.max) && !(d.hasOff && d.defaultValue == d.off))
            fail(where, QStringLiteral("\"default\" lies outside \"min\" to \"max\""));
        d.fractional = flag(o, QStringLiteral("fractional"), where, false);
        if (!d.fractional)
            for (const char* key : {"default", "min", "max", "off"})
                if (o.contains(QLatin1String(key)) && o.value(QLatin1String(key)).toDouble() != std::trunc(o.value(QLatin1String(key)).toDouble()))
                    fail(where, QStringLiteral("\"%1\" is not a whole number; mark the parameter \"fractional\"").arg(QLatin1String(key)));
        // A read-only parameter is written by nobody, so it has no lock level.
        d.readOnly = flag(o, QStringLiteral("readOnly"), where, false);
        if (d.readOnly && o.contains(QStringLiteral("lock")))
            fail(where, QStringLiteral("a read-only parameter has no \"lock\""));
        // A writable parameter must state its lock, so a forgotten one is a fault and not a silent
        // level.
        d.lock = d.readOnly ? 0 : whole(o, QStringLiteral("lock"), where, true, 0, 0, 8);
        // Required, unlike the other flags, so the table has to say for each parameter whether its
        // value is volatile.
        d.isVolatile = flag(o, QStringLiteral("volatile"), where, true);
        d.group = whole(o, QStringLiteral("group"), where, true, 0, 0, 99);
        d.excluded = flag(o, QStringLiteral("excluded"), where, false);
        d.velocity = flag(o, QStringLiteral("velocity"), where, false);
        d.text = flag(o, QStringLiteral("text"), where, false);
        // Must be read before the fields, because field checks positions and widths against it.
        d.bytes = whole(o, QStringLiteral("bytes"), where, false, 4, 1, 64);
        d.displayScale = number(o, QStringLiteral("displayScale"), where, false, 1.0);
        if (d.displayScale <= 0) fail(where, QStringLiteral("\"displayScale\" must be above 0"));
        d.displayUnits = text(o, QStringLiteral("displayUnits"), where, false);
        if (o.contains(QStringLiteral("fields"))) {
            QSet<QString> names;
            for (const QJsonValue& f : array(o, QStringLiteral("fields"), where)) {
                d.fields.append(field(f, d, where));
                // Field names need to differ within one parameter only; two parameters may use the
                // same one.
                if (names.contains(d.fields.last().name))
                    fail(where, QStringLiteral("field \"%1\" is listed twice").arg(d.fields.last().name));
                names.insert(d.fields.last().name);
            }
        }
        return d;
    }

    // Reads the whole document and keeps the parameters in file order.
    std::vector<ParamDef> table(const QByteArray& json) const {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError)
            fail({}, QStringLiteral("not valid JSON at offset %1 (%2)")
                         .arg(error.offset)
                         .arg(error.errorString()));
        if (!doc.isObject()) fail({}, QStringLiteral("the file must hold one object"));
        const QJsonObject root = doc.object();
        onlyKeys(root, {QStringLiteral("format"), QStringLiteral("parameters")}, {});
        // A format that is no whole number from 0 to 1000 already fails in whole; the others are
        // refused here with their number.
        if (whole(root, QStringLiteral("format"), {}, true, 0, 0, 1000) != 1)
            fail({}, QStringLiteral("format %1 is not known (1 is)")
                         .arg(root.value(QStringLiteral("format")).toInt()));
        const QJsonArray list = array(root, QStringLiteral("parameters"), {});
        if (list.isEmpty()) fail({}, QStringLiteral("the table has no parameters"));
        std::vector<ParamDef> table;
        QSet<int> numbers;
        QSet<QString> names;
        for (int i = 0; i < list.size(); ++i) {
            ParamDef d = param(list.at(i), i);
            // find returns the first match, so a second entry with the same number could never be
            // reached.
            if (numbers.contains(d.number))
                fail({}, QStringLiteral("parameter %1 is listed twice").arg(d.number));
            if (names.contains(d.name)) fail({}, QStringLiteral("the name \"%1\" is used twice").arg(d.name));
            // Both sets are filled before the move below, which may leave d.name empty.
            numbers.insert(d.number);
            names.insert(d.name);
            table.push_back(std::move(d));
        }
        return table;
    }

private:
    QString m_origin;
};

} // namespace

// The reader lives for this one call; the result holds no link to json or origin.
std::vector<ParamDef> ParamTable::parse(const QByteArray& json, const QString& origin) {
    return TableReader(origin).table(json);
}

// path may also be a resource path starting with ":/", which QFile opens like a file. It serves as
// the origin in error texts too.
std::vector<ParamDef> ParamTable::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        TableReader(path).fail({}, QStringLiteral("cannot be read (%1)").arg(file.errorString()));
    return parse(file.readAll(), path);
}

// The class name is not looked at: each class gets the same table. The static is filled once, on
// the first call, even when threads race for it. If load throws, it stays unset, so the exception
// reaches the caller and the next call tries again.
const std::vector<ParamDef>& ParamTable::forClass(const QString&) {
    static const std::vector<ParamDef> motor = [] {
        initParameterTableResource();
        return load(QString::fromLatin1(MotorTablePath));
    }();
    return motor;
}

// The pointer leads into the static table, which is not changed after loading, so it may be kept.
// It is null when the number is not in the table.
const ParamDef* ParamTable::find(const QString& className, int number) {
    const auto& t = forClass(className);
    const auto it =
        std::find_if(t.begin(), t.end(), [number](const ParamDef& d) { return d.number == number; });
    return it == t.end() ? nullptr : &*it;
}

// The list is kept in code, not in the table file, so a number changed in the JSON has to be
// changed here too.
bool ParamTable::isTuningParam(int number) {
    static const int tuning[] = {1, 4, 5, 6, 7, 8, 10, 13, 49, 295, 296, 297, 298, 352, 354};
    return std::find(std::begin(tuning), std::end(tuning), number) != std::end(tuning);
}

} // namespace netlib::sim
