// libFuzzer target: the motors' journals' reader (JournalFormat), against a second reading of
// the format written here from its description in JournalFormat.h, not from the reader's code
// (both parse JSON with Qt; what they do with it is each their own). The input is the files of
// one journal separated by zero bytes: the snapshot (empty: none), then the records of changes
// in order. Checked:
//   - both readings give the same motors and items, and find the same damaged line (or none);
//   - a damaged line changes nothing: the files cut just before it read as the same motors,
//     undamaged;
//   - what was read, written again (as a snapshot, and as a record of holds), reads back the same.

#include "halvane/journal/JournalFormat.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

using namespace halvane;
using JournalFormat::Motor;

namespace {

// ---- the second reading ---------------------------------------------------------------------

using Kind = JournalRecipe::Kind;
/// The item kinds by name, as the format names them.
const std::map<QString, Kind>& kinds() {
    static const std::map<QString, Kind> k = {
        {QStringLiteral("parameter"), Kind::Param},
        {QStringLiteral("second view"), Kind::SecondView},
        {QStringLiteral("field"), Kind::Field},
        {QStringLiteral("enable request"), Kind::Enable},
        {QStringLiteral("stimulus generator"), Kind::Generator},
        {QStringLiteral("move settings"), Kind::MoveSettings},
        {QStringLiteral("move parameter"), Kind::MoveParam},
        {QStringLiteral("move generator type"), Kind::GeneratorType},
        {QStringLiteral("move generator value"), Kind::GeneratorValue},
    };
    return k;
}

bool isText(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).isString();
}
bool isNumber(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() && std::isfinite(v.toDouble());
}

/// An item of the format, or none when it is not one.
std::optional<JournalFormat::Entry> item(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    if (!isText(o, "key") || !isText(o, "label") || !isNumber(o, "value") || !isText(o, "kind") ||
        !isNumber(o, "number") || !isText(o, "field") || !isNumber(o, "a") || !isNumber(o, "b"))
        return std::nullopt;
    const auto kind = kinds().find(o.value(QLatin1String("kind")).toString());
    if (kind == kinds().end()) return std::nullopt;
    const double number = o.value(QLatin1String("number")).toDouble();
    if (std::floor(number) != number || number < 0 || number > 65535) return std::nullopt;
    JournalFormat::Entry e;
    e.key = o.value(QLatin1String("key")).toString();
    e.label = o.value(QLatin1String("label")).toString();
    e.value = o.value(QLatin1String("value")).toDouble();
    e.recipe.kind = kind->second;
    e.recipe.number = static_cast<int>(number);
    e.recipe.field = o.value(QLatin1String("field")).toString();
    e.recipe.a = o.value(QLatin1String("a")).toDouble();
    e.recipe.b = o.value(QLatin1String("b")).toDouble();
    return e;
}

/// What names a motor in an object: checked only.
bool namesAMotor(const QJsonObject& o) {
    if (!isText(o, "motor")) return false;
    if (o.contains(QLatin1String("serial")) && !isNumber(o, "serial")) return false;
    if (o.contains(QLatin1String("name")) && !isText(o, "name")) return false;
    if (o.contains(QLatin1String("procedure")) && !isText(o, "procedure")) return false;
    return true;
}

/// The journal as this reading keeps it: the motors in the order first named.
struct Held {
    std::vector<Motor> motors;

    Motor& motor(const QJsonObject& o) {
        const QString key = o.value(QLatin1String("motor")).toString();
        Motor* m = nullptr;
        for (Motor& each : motors)
            if (each.key == key) m = &each;
        if (!m) {
            motors.push_back(Motor{});
            m = &motors.back();
            m->key = key;
        }
        // The last given.
        if (o.contains(QLatin1String("serial"))) m->serial = o.value(QLatin1String("serial")).toDouble();
        if (o.contains(QLatin1String("name"))) m->name = o.value(QLatin1String("name")).toString();
        if (o.contains(QLatin1String("procedure")))
            m->procedure = o.value(QLatin1String("procedure")).toString();
        return *m;
    }
    static void hold(Motor& m, const JournalFormat::Entry& e) {
        for (const JournalFormat::Entry& i : m.items)
            if (i.key == e.key) return; // the first value stays
        m.items.push_back(e);
    }
};

struct Where {
    int file = -1; ///< 0: the snapshot
    int line = 0;
    qsizetype at = 0;
    bool operator==(const Where&) const = default;
};

/// The second reading of the snapshot: false when it is damaged (held is left as it was).
bool snapshotInto(const QByteArray& text, Held& held) {
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject()) return false;
    const QJsonObject root = doc.object();
    const QJsonValue format = root.value(QLatin1String("format")),
                     version = root.value(QLatin1String("version"));
    if (!format.isString() || format.toString() != QLatin1String("halvane-motor-journal")) return false;
    if (!version.isDouble() || version.toDouble() != 1) return false;
    if (!root.value(QLatin1String("motors")).isArray()) return false;
    const QJsonArray motors = root.value(QLatin1String("motors")).toArray();
    // Every motor and item checked before any is taken.
    for (const QJsonValue& m : motors) {
        if (!m.isObject() || !namesAMotor(m.toObject()) ||
            !m.toObject().value(QLatin1String("items")).isArray())
            return false;
        for (const QJsonValue& i : m.toObject().value(QLatin1String("items")).toArray())
            if (!item(i)) return false;
    }
    for (const QJsonValue& m : motors) {
        Motor& motor = held.motor(m.toObject());
        for (const QJsonValue& i : m.toObject().value(QLatin1String("items")).toArray())
            Held::hold(motor, *item(i));
    }
    return true;
}

bool blank(const QByteArray& line) {
    for (const char c : line)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') return false;
    return true;
}

/// The second reading of a record: the damaged line's place, if any.
std::optional<Where> recordInto(const QByteArray& text, Held& held, int file) {
    std::vector<std::pair<qsizetype, QByteArray>> lines;
    qsizetype begins = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            lines.emplace_back(begins, text.mid(begins, i - begins));
            begins = i + 1;
        }
    lines.emplace_back(begins, text.mid(begins)); // after the last line break
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const auto& [at, line] = lines[n];
        const Where here{file, static_cast<int>(n) + 1, at};
        if (blank(line)) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (!doc.isObject()) {
            if (n + 1 == lines.size()) return std::nullopt; // cut short: left out
            return here;
        }
        const QJsonObject o = doc.object();
        const bool isHold = o.contains(QLatin1String("hold")), isDrop = o.contains(QLatin1String("drop"));
        if (isHold == isDrop || !namesAMotor(o)) return here;
        if (isHold) {
            const std::optional<JournalFormat::Entry> e = item(o.value(QLatin1String("hold")));
            if (!e) return here;
            Held::hold(held.motor(o), *e);
        } else {
            const QJsonValue keys = o.value(QLatin1String("drop"));
            if (!keys.isArray()) return here;
            QStringList drop;
            for (const QJsonValue& k : keys.toArray()) {
                if (!k.isString()) return here;
                drop << k.toString();
            }
            Motor& m = held.motor(o);
            std::vector<JournalFormat::Entry> kept;
            for (const JournalFormat::Entry& i : m.items)
                if (!drop.contains(i.key)) kept.push_back(i);
            m.items = kept;
        }
    }
    return std::nullopt;
}

struct Reading {
    std::vector<Motor> motors;
    std::optional<Where> damaged;
};

Reading secondReading(const std::optional<QByteArray>& snapshot, const std::vector<QByteArray>& records) {
    Held held;
    Reading r;
    if (snapshot && !snapshotInto(*snapshot, held)) {
        r.damaged = Where{0, 0, 0};
        return r;
    }
    for (std::size_t k = 0; k < records.size() && !r.damaged; ++k)
        r.damaged = recordInto(records[k], held, static_cast<int>(k) + 1);
    for (Motor& m : held.motors)
        if (!m.items.empty()) r.motors.push_back(m);
    return r;
}

// ---- the reader --------------------------------------------------------------------------------

Reading reader(const std::optional<QByteArray>& snapshot, const std::vector<QByteArray>& records) {
    Reading r;
    if (snapshot)
        if (const auto d = JournalFormat::readSnapshot(*snapshot, r.motors)) {
            if (!r.motors.empty()) {
                std::fprintf(stderr, "a damaged snapshot gave motors\n");
                std::abort();
            }
            r.damaged = Where{0, 0, 0};
            return r;
        }
    for (std::size_t k = 0; k < records.size(); ++k) {
        const JournalFormat::RecordRead read = JournalFormat::readRecord(records[k], r.motors);
        if (read.damage) {
            r.damaged = Where{static_cast<int>(k) + 1, read.damage->line, read.damage->at};
            break;
        }
    }
    std::erase_if(r.motors, [](const Motor& m) { return m.items.empty(); });
    return r;
}

// ---- comparing ---------------------------------------------------------------------------------

bool same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool same(const std::vector<Motor>& x, const std::vector<Motor>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t m = 0; m < x.size(); ++m) {
        const Motor &a = x[m], &b = y[m];
        if (a.key != b.key || a.serial.has_value() != b.serial.has_value() ||
            (a.serial && !same(*a.serial, *b.serial)))
            return false;
        if (a.name != b.name || a.procedure != b.procedure || a.items.size() != b.items.size()) return false;
        for (std::size_t i = 0; i < a.items.size(); ++i) {
            const JournalFormat::Entry &p = a.items[i], &q = b.items[i];
            if (p.key != q.key || p.label != q.label || !same(p.value, q.value) ||
                p.recipe.kind != q.recipe.kind || p.recipe.number != q.recipe.number ||
                p.recipe.field != q.recipe.field || !same(p.recipe.a, q.recipe.a) ||
                !same(p.recipe.b, q.recipe.b))
                return false;
        }
    }
    return true;
}

[[noreturn]] void fail(const char* what, const Reading& a, const Reading& b) {
    std::fprintf(stderr, "%s: reader %zu motors%s, second reading %zu motors%s\n", what, a.motors.size(),
                 a.damaged ? " (damaged)" : "", b.motors.size(), b.damaged ? " (damaged)" : "");
    if (a.damaged)
        std::fprintf(stderr, "  reader damaged at file %d line %d\n", a.damaged->file, a.damaged->line);
    if (b.damaged)
        std::fprintf(stderr, "  second damaged at file %d line %d\n", b.damaged->file, b.damaged->line);
    std::abort();
}

/// Texts a write cannot give back as they were (UTF-16 halves without their pair).
bool writable(const std::vector<Motor>& motors) {
    const auto ok = [](const QString& t) { return t.isValidUtf16(); };
    for (const Motor& m : motors) {
        if (!ok(m.key) || !ok(m.name) || !ok(m.procedure)) return false;
        for (const JournalFormat::Entry& e : m.items)
            if (!ok(e.key) || !ok(e.label) || !ok(e.recipe.field)) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> parts = input.split('\0');
    if (parts.size() > 6) return 0;
    std::optional<QByteArray> snapshot;
    if (!parts[0].isEmpty()) snapshot = parts[0];
    const std::vector<QByteArray> records(parts.begin() + 1, parts.end());

    const Reading got = reader(snapshot, records);
    const Reading expected = secondReading(snapshot, records);
    if (got.damaged != expected.damaged) fail("not the same damage", got, expected);
    if (!same(got.motors, expected.motors)) fail("not the same motors", got, expected);

    // A damaged line changes nothing: the files cut before it read as the same, undamaged.
    if (got.damaged && got.damaged->file > 0) {
        const int k = got.damaged->file - 1;
        std::vector<QByteArray> before(records.begin(), records.begin() + k);
        before.push_back(records[static_cast<std::size_t>(k)].left(got.damaged->at));
        const Reading cut = reader(snapshot, before);
        if (cut.damaged || !same(cut.motors, got.motors))
            fail("the damaged line changed what came before", got, cut);
    }

    // Written again, it reads back the same: as a snapshot, and as a record of holds.
    if (!writable(got.motors)) return 0;
    Reading again;
    if (const QByteArray text = JournalFormat::snapshotText(got.motors); !text.isEmpty())
        again = reader(text, {});
    if (again.damaged || !same(again.motors, got.motors))
        fail("the snapshot written does not read back", again, got);
    std::string lines;
    for (const Motor& m : got.motors)
        for (const JournalFormat::Entry& e : m.items)
            JournalFormat::putHold(lines, m.key, m.serial, m.name, m.procedure, e);
    const Reading record = reader(std::nullopt, {QByteArray::fromStdString(lines)});
    if (record.damaged || !same(record.motors, got.motors))
        fail("the record written does not read back", record, got);
    return 0;
}
