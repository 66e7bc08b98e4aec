/*
 * Turns the held items of motors into JSON text and back, in two shapes: one snapshot object, and
 * a record with one change to a line. Writing appends to a std::string through the put functions,
 * which build on one another from escaped byte to whole line. Strict reading goes through checks
 * that throw Damaged, which readSnapshot and readRecord catch and hand back as a Damage; both
 * merge into the caller's motors, so the snapshot has to be read before the record that continues
 * it. The lenient reading uses none of those checks and passes over what it cannot use.
 */
#include "halvane/journal/JournalFormat.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <algorithm>
#include <cmath>
#include <utility>

namespace halvane::JournalFormat {

namespace {

// Written at the head of a snapshot and compared on reading, so a changed text makes existing
// snapshots read as damaged. Record lines carry no such mark.
const QString kFormat = QStringLiteral("halvane-motor-journal");

using Kind = JournalRecipe::Kind;
// Serves both writing and reading. The names are stored in the files: renaming one makes the items
// written under the old name unreadable. Kind::None has no row.
const std::pair<Kind, const char*> kKinds[] = {
    {Kind::Param, "parameter"},
    {Kind::SecondView, "second view"},
    {Kind::Field, "field"},
    {Kind::Enable, "enable request"},
    {Kind::Generator, "stimulus generator"},
    {Kind::MoveSettings, "move settings"},
    {Kind::MoveParam, "move parameter"},
    {Kind::GeneratorType, "move generator type"},
    {Kind::GeneratorValue, "move generator value"},
};

// Kind::None gives the empty text, which itemOf refuses; one such item would make a whole snapshot
// read as damaged, so what is written needs a recipe of a real kind.
const char* kindName(Kind k) {
    for (const auto& [kind, name] : kKinds)
        if (kind == k) return name;
    return "";
}

// The files are written as text made here, not through QJsonObject: a line of the record is made
// inside the network's tick for every change, and building it as a QJsonObject and serialising
// that took some 95,000 instructions a line (callgrind), this some 4,000. They are read with
// QJsonDocument.

/// One byte of a JSON string's UTF-8: the quotes, the backslash and the control characters escaped.
void putEscaped(std::string& out, unsigned char c) {
    switch (c) {
    case '"':
        out += "\\\"";
        break;
    case '\\':
        out += "\\\\";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    default:
        // c has to be unsigned here: bytes from 0x80 up belong to multi-byte UTF-8 characters and
        // go out unchanged, whereas as negative chars they would count as control characters.
        if (c < 0x20) {
            const char escaped[] = {
                '\\', 'u', '0', '0', "0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 0xf]};
            out.append(escaped, sizeof escaped);
        } else {
            out += static_cast<char>(c);
        }
    }
}

/// text as a JSON string, in UTF-8 (plain ASCII, as the journals' texts mostly are, copied as it is).
void putString(std::string& out, const QString& text) {
    out += '"';
    const auto plain = [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x80 && c != u'"' && c != u'\\';
    };
    if (std::all_of(text.cbegin(), text.cend(), plain)) {
        // A plain character is one byte in UTF-8, so the room needed is known beforehand and is
        // filled in place. An empty text also comes this way and leaves just the two quotes.
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(text.size()));
        std::transform(text.cbegin(), text.cend(), out.begin() + static_cast<std::ptrdiff_t>(at),
                       [](QChar c) { return static_cast<char>(c.unicode()); });
    } else {
        for (const char c : text.toUtf8())
            putEscaped(out, static_cast<unsigned char>(c));
    }
    out += '"';
}

/// v as a JSON number: a whole number without exponent, any other as the shortest text that reads
/// back as v; null when it is no number (which reading takes for a damaged file).
void putNumber(std::string& out, double v) {
    if (!std::isfinite(v))
        out += "null";
    else if (v == std::trunc(v) && std::abs(v) < 9007199254740992.0) // 2^53: every whole number exact
        out += std::to_string(static_cast<long long>(v));
    else
        out += QByteArray::number(v, 'g', QLocale::FloatingPointShortest).toStdString();
}

/// One item, as a JSON object.
void putItem(std::string& out, const Entry& i) {
    out += R"({"key":)";
    putString(out, i.key);
    out += R"(,"label":)";
    putString(out, i.label);
    out += R"(,"value":)";
    putNumber(out, i.value);
    out += i.result ? R"(,"result":true)" : R"(,"result":false)";
    out += i.returning ? R"(,"returning":true)" : R"(,"returning":false)";
    // Left out when false, which itemOf reads back as false. The members from "kind" to "b", like
    // "key", "label" and "value", must be present, since itemOf refuses an item lacking one of
    // them.
    if (i.fixed) out += R"(,"fixed":true)";
    out += R"(,"kind":")";
    out += kindName(i.recipe.kind);
    out += R"(","number":)";
    out += std::to_string(i.recipe.number);
    out += R"(,"field":)";
    putString(out, i.recipe.field);
    out += R"(,"a":)";
    putNumber(out, i.recipe.a);
    out += R"(,"b":)";
    putNumber(out, i.recipe.b);
    out += '}';
}

/// The members that name a motor, the first of their object: "motor", and "serial", "name" and
/// "procedure" when known.
void putMotor(std::string& out, const QString& motor, std::optional<double> serial, const QString& name,
              const QString& procedure) {
    out += R"("motor":)";
    putString(out, motor);
    if (serial) {
        out += R"(,"serial":)";
        putNumber(out, *serial);
    }
    // An empty name or procedure is left out rather than written as "": on reading, a member that
    // is present replaces what an earlier line gave, and one that is absent leaves it.
    if (!name.isEmpty()) {
        out += R"(,"name":)";
        putString(out, name);
    }
    if (!procedure.isEmpty()) {
        out += R"(,"procedure":)";
        putString(out, procedure);
    }
}

/// Appends one line of the record of changes to out: the motor, and what changed (the member what,
/// whose value put writes).
template <class Put>
void putLine(std::string& out, const QString& motor, std::optional<double> serial, const QString& name,
             const QString& procedure, const char* what, Put put) {
    out += '{';
    putMotor(out, motor, serial, name, procedure);
    out += ",\"";
    out += what;
    out += "\":";
    put(out);
    // The line break comes last, so a line that was only partly written lacks it, which is how
    // readRecord recognises it. Line breaks within texts are escaped by putEscaped, so a change
    // stays on one line.
    out += "}\n";
}

/// Thrown by the checks of a text that does not read.
struct Damaged {
    QString why;
};

// The strict access to a member. A missing one yields an undefined value, whose type differs from
// the one asked for, so absence and a wrong type end in the same exception.
QJsonValue entry(const QJsonObject& o, const char* key, QJsonValue::Type type) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.type() != type)
        throw Damaged{QStringLiteral("\"%1\" missing or of the wrong type").arg(QLatin1String(key))};
    if (type == QJsonValue::Double && !std::isfinite(v.toDouble()))
        throw Damaged{QStringLiteral("\"%1\" is no number").arg(QLatin1String(key))};
    return v;
}

Entry itemOf(const QJsonValue& v) {
    if (!v.isObject()) throw Damaged{QStringLiteral("an item that is no object")};
    const QJsonObject o = v.toObject();
    Entry e;
    JournalRecipe& r = e.recipe;
    const QString kind = entry(o, "kind", QJsonValue::String).toString();
    // A name that matches no row leaves r.kind at its default, Kind::None, and the check after the
    // loop turns that into damage.
    for (const auto& [k, name] : kKinds)
        if (kind == QLatin1String(name)) r.kind = k;
    if (r.kind == Kind::None) throw Damaged{QStringLiteral("an item of kind \"%1\"").arg(kind)};
    const double number = entry(o, "number", QJsonValue::Double).toDouble();
    // Checked while still a double, because casting one outside int's range is undefined. 65535
    // passes; 65536, -1 and 12.5 are refused.
    if (number != std::trunc(number) || number < 0 || number > 65535)
        throw Damaged{QStringLiteral("a parameter number %1").arg(number)};
    r.number = static_cast<int>(number);
    r.field = entry(o, "field", QJsonValue::String).toString();
    r.a = entry(o, "a", QJsonValue::Double).toDouble();
    r.b = entry(o, "b", QJsonValue::Double).toDouble();
    e.key = entry(o, "key", QJsonValue::String).toString();
    e.label = entry(o, "label", QJsonValue::String).toString();
    e.value = entry(o, "value", QJsonValue::Double).toDouble();
    // Not read through entry, so an absent member, or one that is no boolean, counts as false
    // instead of damaging the item.
    e.fixed = o.value(QStringLiteral("fixed")).toBool(false);
    return e;
}

/// A motor as an object names it: "motor", and "serial", "name" and "procedure" where given.
struct Naming {
    QString motor;
    // The optionals tell a member that was not given from one given empty: motorNamed overwrites
    // the motor's value for the latter and leaves it alone for the former.
    std::optional<double> serial;
    std::optional<QString> name, procedure;
};

Naming namingOf(const QJsonObject& o) {
    Naming n{entry(o, "motor", QJsonValue::String).toString(), {}, {}, {}};
    if (o.contains(QStringLiteral("serial"))) n.serial = entry(o, "serial", QJsonValue::Double).toDouble();
    if (o.contains(QStringLiteral("name"))) n.name = entry(o, "name", QJsonValue::String).toString();
    if (o.contains(QStringLiteral("procedure")))
        n.procedure = entry(o, "procedure", QJsonValue::String).toString();
    return n;
}

/// The motor n names in motors (made, last, when there is none), with what n gives of it.
Motor& motorNamed(std::vector<Motor>& motors, const Naming& n) {
    // The reference returned points into motors, and making another motor may move them all, so it
    // must be used before the next call, as both readers do.
    auto it = std::find_if(motors.begin(), motors.end(), [&](const Motor& m) { return m.key == n.motor; });
    if (it == motors.end()) {
        it = motors.insert(motors.end(), Motor{});
        it->key = n.motor;
    }
    if (n.serial) it->serial = n.serial;
    if (n.name) it->name = *n.name;
    if (n.procedure) it->procedure = *n.procedure;
    return *it;
}

/// motor holds e from now on, unless it holds e's key already (then its first value stays).
void holdOnce(Motor& motor, Entry e) {
    // If the snapshot gave a key the value 5 and the record holds it again with 7, 5 stays. Once a
    // drop has removed the key, a later hold with 7 is taken.
    if (std::none_of(motor.items.begin(), motor.items.end(), [&](const Entry& i) { return i.key == e.key; }))
        motor.items.push_back(std::move(e));
}

/// One line of the record, read and checked whole.
struct Change {
    Naming naming;
    std::optional<Entry> hold;
    QStringList drop;
};

Change changeOf(const QJsonObject& o, int line) {
    const bool hold = o.contains(QStringLiteral("hold")), drop = o.contains(QStringLiteral("drop"));
    // Equal means both members or neither, and both cases are refused. An empty "drop" array
    // passes and changes nothing but the motor's naming.
    if (hold == drop) throw Damaged{QStringLiteral("line %1 is no change").arg(line)};
    try {
        Change c{namingOf(o), {}, {}};
        if (hold) {
            c.hold = itemOf(o.value(QStringLiteral("hold")));
        } else {
            for (const QJsonValue& key : entry(o, "drop", QJsonValue::Array).toArray()) {
                if (!key.isString())
                    throw Damaged{QStringLiteral("line %1 drops a key that is no text").arg(line)};
                c.drop << key.toString();
            }
        }
        return c;
    } catch (const Damaged& d) {
        if (d.why.startsWith(QStringLiteral("line "))) throw;
        throw Damaged{QStringLiteral("line %1: %2").arg(line).arg(d.why)};
    }
}

} // namespace

QByteArray snapshotText(const std::vector<Motor>& motors) {
    std::string out = R"({"format":)";
    putString(out, kFormat);
    out += R"(,"version":1,"motors":[)";
    bool first = true;
    for (const Motor& motor : motors) {
        // A motor without items is left out together with its serial number, name and procedure.
        // Such motors do arise, for instance when readRecord drops a motor's last key.
        if (motor.items.empty()) continue;
        out += first ? "\n{" : ",\n{";
        first = false;
        putMotor(out, motor.key, motor.serial, motor.name, motor.procedure);
        out += R"(,"items":[)";
        for (const Entry& i : motor.items) {
            // Comparing addresses finds the first element without a counter; the others get a
            // comma before them.
            out += &i == &motor.items.front() ? "\n" : ",\n";
            putItem(out, i);
        }
        out += "]}";
    }
    // Nothing was written after the head, so the head is discarded too. The empty result is no
    // snapshot itself: readSnapshot would report it as damaged.
    if (first) return {};
    out += "]}\n";
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

void putHold(std::string& out, const QString& motor, std::optional<double> serial, const QString& name,
             const QString& procedure, const Entry& e) {
    putLine(out, motor, serial, name, procedure, "hold", [&](std::string& o) { putItem(o, e); });
}

void putDrop(std::string& out, const QString& motor, std::optional<double> serial, const QString& name,
             const QString& procedure, const QStringList& keys) {
    // Also needed for valid JSON: the opening bracket is written with the first key, so an empty
    // list would give a closing bracket alone.
    if (keys.isEmpty()) return;
    putLine(out, motor, serial, name, procedure, "drop", [&](std::string& o) {
        for (const QString& key : keys) {
            o += &key == &keys.front() ? '[' : ',';
            putString(o, key);
        }
        o += ']';
    });
}

std::optional<Damage> readSnapshot(const QByteArray& text, std::vector<Motor>& motors) {
    try {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw Damaged{QStringLiteral("no JSON object: %1").arg(error.errorString())};
        const QJsonObject root = doc.object();
        if (root.value(QStringLiteral("format")) != kFormat ||
            root.value(QStringLiteral("version")) != QJsonValue(1))
            throw Damaged{QStringLiteral("not a journal of version 1")};
        // Read whole before any of it is used.
        std::vector<std::pair<Naming, std::vector<Entry>>> read;
        for (const QJsonValue& m : entry(root, "motors", QJsonValue::Array).toArray()) {
            if (!m.isObject()) throw Damaged{QStringLiteral("a motor that is no object")};
            const QJsonObject mo = m.toObject();
            auto& [naming, items] = read.emplace_back(namingOf(mo), std::vector<Entry>{});
            for (const QJsonValue& v : entry(mo, "items", QJsonValue::Array).toArray())
                items.push_back(itemOf(v));
        }
        // No check can throw from here on, so motors is untouched if anything in the text was
        // damaged. Objects naming the same motor are merged here.
        for (auto& [naming, items] : read) {
            Motor& motor = motorNamed(motors, naming);
            for (Entry& e : items)
                holdOnce(motor, std::move(e));
        }
        return std::nullopt;
    } catch (const Damaged& d) {
        return Damage{d.why, 0, 0};
    }
}

RecordRead readRecord(const QByteArray& text, std::vector<Motor>& motors) {
    RecordRead result;
    qsizetype at = 0;
    // Runs while at equals the size too, so that the piece after the last line break gets its
    // turn, even if empty; setting at to size + 1 then ends the loop. Blank lines are skipped but
    // still counted, so the line numbers match the text.
    for (int line = 1; at <= text.size(); ++line) {
        const qsizetype end = text.indexOf('\n', at);
        const bool last = end < 0; // the text after the last line break: a line cut short, or nothing
        const QByteArray bytes = text.mid(at, (last ? text.size() : end) - at);
        const qsizetype begins = at;
        at = last ? text.size() + 1 : end + 1;
        if (bytes.trimmed().isEmpty()) continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        const bool object = error.error == QJsonParseError::NoError && doc.isObject();
        // Concerns just a final piece that does not parse as an object. If the text is complete
        // and merely lacks its line break, it is applied like any other line, and if it is an
        // object but no valid change, it is damage.
        if (!object && last) {
            result.lastLineCutShort = true;
            break;
        }
        try {
            if (!object)
                throw Damaged{
                    QStringLiteral("line %1 is no JSON object: %2").arg(line).arg(error.errorString())};
            // All checks of the line happen in this call, before motorNamed can add or rename a
            // motor.
            Change c = changeOf(doc.object(), line);
            Motor& motor = motorNamed(motors, c.naming);
            if (c.hold)
                holdOnce(motor,
                         std::move(*c.hold)); // held already (read a second time): the first value stays
            for (const QString& key : c.drop)
                std::erase_if(motor.items, [&](const Entry& i) { return i.key == key; });
        } catch (const Damaged& d) {
            // begins is the offset of the damaged line's first byte, so a caller can pass the text
            // from there on to readLeniently. The changes of earlier lines remain in motors.
            result.damage = Damage{d.why, line, begins};
            break;
        }
    }
    return result;
}

namespace {

Named& namedIn(std::vector<Named>& out, const QString& motor) {
    auto it = std::find_if(out.begin(), out.end(), [&](const Named& m) { return m.motor == motor; });
    if (it == out.end()) it = out.insert(out.end(), Named{motor, {}, {}});
    return *it;
}

/// The lenient reading of one object that names a motor, with the item it holds (if any).
void tellItem(std::vector<Named>& out, const QJsonObject& o, const QJsonObject& item) {
    // Members of the wrong type come out as empty texts here instead of throwing. Without a motor
    // or a label there is nothing to show, and the return comes before namedIn adds an entry.
    const QString motor = o.value(QStringLiteral("motor")).toString();
    if (motor.isEmpty()) return;
    const QString label = item.value(QStringLiteral("label")).toString();
    if (label.isEmpty()) return;
    Named& m = namedIn(out, motor);
    if (const QString name = o.value(QStringLiteral("name")).toString(); !name.isEmpty()) m.name = name;
    // An item without a usable key goes by its label, so two such items with the same label count
    // as one.
    const QString key = item.value(QStringLiteral("key")).toString(label);
    if (std::any_of(m.settings.begin(), m.settings.end(), [&](const Setting& s) { return s.key == key; }))
        return;
    Setting s{key, label, {}};
    if (const QJsonValue v = item.value(QStringLiteral("value")); v.isDouble() && std::isfinite(v.toDouble()))
        s.value = v.toDouble();
    m.settings.push_back(std::move(s));
}

} // namespace

void readLeniently(const QByteArray& text, bool snapshot, std::vector<Named>& out) {
    // A snapshot is parsed as one document, so text that is not valid JSON yields nothing at all.
    // What can still be told is that of a parsable one with, say, another version or a bad item.
    if (snapshot) {
        for (const QJsonValue& m :
             QJsonDocument::fromJson(text).object().value(QStringLiteral("motors")).toArray())
            for (const QJsonValue& v : m.toObject().value(QStringLiteral("items")).toArray())
                tellItem(out, m.toObject(), v.toObject());
    } else {
        for (const QByteArray& line : text.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            // A line with both members is taken as a hold here, though changeOf refuses it. Lines
            // are parsed singly, so one that does not parse costs just itself.
            if (o.contains(QStringLiteral("hold"))) {
                tellItem(out, o, o.value(QStringLiteral("hold")).toObject());
            } else if (o.contains(QStringLiteral("drop"))) {
                const QString motor = o.value(QStringLiteral("motor")).toString();
                const auto it =
                    std::find_if(out.begin(), out.end(), [&](const Named& m) { return m.motor == motor; });
                if (it == out.end()) continue;
                for (const QJsonValue& key : o.value(QStringLiteral("drop")).toArray())
                    std::erase_if(it->settings, [&](const Setting& s) {
                        return key.isString() && s.key == key.toString();
                    });
            }
        }
    }
    // Drops may have emptied a motor's settings. This goes over the whole of out, so entries
    // without settings that the caller passed in are removed as well.
    std::erase_if(out, [](const Named& m) { return m.settings.empty(); });
}

std::vector<Named> named(const std::vector<Motor>& motors) {
    std::vector<Named> out;
    for (const Motor& m : motors) {
        // Motors without items are skipped, in keeping with readLeniently, so both ways of filling
        // a Named list give motors with at least one setting.
        if (m.items.empty()) continue;
        Named& n = out.emplace_back(Named{m.key, m.name, {}});
        for (const Entry& e : m.items)
            n.settings.push_back({e.key, e.label, e.value});
    }
    return out;
}

} // namespace halvane::JournalFormat
