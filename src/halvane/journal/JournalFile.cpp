#include "halvane/journal/JournalFile.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "platform/DamagedFile.h"
#include "platform/FileWorker.h"
#include "platform/InterruptedSaves.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <QtCore/QSaveFile>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

namespace halvane {

namespace {

const QString kFormat = QStringLiteral("halvane-motor-journal");
/// A file of the journals larger than this is not read.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

using Kind = JournalRecipe::Kind;
const std::pair<Kind, const char*> kKinds[] = {
    {Kind::Param, "parameter"},        {Kind::SecondView, "second view"},
    {Kind::Field, "field"},            {Kind::Enable, "enable request"},
    {Kind::Generator, "stimulus generator"}, {Kind::MoveSettings, "move settings"},
    {Kind::MoveParam, "move parameter"},     {Kind::GeneratorType, "move generator type"},
    {Kind::GeneratorValue, "move generator value"},
};

const char* kindName(Kind k) {
    for (const auto& [kind, name] : kKinds)
        if (kind == k) return name;
    return "";
}

/// Thrown by the reading of a damaged file.
struct Damaged {
    QString why;
};

QJsonValue entry(const QJsonObject& o, const char* key, QJsonValue::Type type) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.type() != type) throw Damaged{QStringLiteral("\"%1\" missing or of the wrong type").arg(QLatin1String(key))};
    if (type == QJsonValue::Double && !std::isfinite(v.toDouble()))
        throw Damaged{QStringLiteral("\"%1\" is no number").arg(QLatin1String(key))};
    return v;
}

// The files are written as text made here, not through QJsonObject: a line of the record is made
// inside the network's tick for every change, and building it as a QJsonObject and serialising
// that took some 95,000 instructions a line (callgrind), this some 4,000. They are read with
// QJsonDocument.

/// One byte of a JSON string's UTF-8: the quotes, the backslash and the control characters escaped.
void putEscaped(std::string& out, unsigned char c) {
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
        if (c < 0x20) {
            const char escaped[] = {'\\', 'u', '0', '0', "0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 0xf]};
            out.append(escaped, sizeof escaped);
        } else {
            out += static_cast<char>(c);
        }
    }
}

/// text as a JSON string, in UTF-8 (plain ASCII, as the journals' texts mostly are, copied as it is).
void putString(std::string& out, const QString& text) {
    out += '"';
    const auto plain = [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x80 && c != u'"' && c != u'\\'; };
    if (std::all_of(text.cbegin(), text.cend(), plain)) {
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
void putItem(std::string& out, const JournalFile::Entry& i) {
    out += R"({"key":)";
    putString(out, i.key);
    out += R"(,"label":)";
    putString(out, i.label);
    out += R"(,"value":)";
    putNumber(out, i.value);
    out += i.result ? R"(,"result":true)" : R"(,"result":false)";
    out += i.returning ? R"(,"returning":true)" : R"(,"returning":false)";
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
    if (!name.isEmpty()) {
        out += R"(,"name":)";
        putString(out, name);
    }
    if (!procedure.isEmpty()) {
        out += R"(,"procedure":)";
        putString(out, procedure);
    }
}

JournalFile::Entry itemOf(const QJsonValue& v) {
    if (!v.isObject()) throw Damaged{QStringLiteral("an item that is no object")};
    const QJsonObject o = v.toObject();
    JournalFile::Entry e;
    JournalRecipe& r = e.recipe;
    const QString kind = entry(o, "kind", QJsonValue::String).toString();
    for (const auto& [k, name] : kKinds)
        if (kind == QLatin1String(name)) r.kind = k;
    if (r.kind == Kind::None) throw Damaged{QStringLiteral("an item of kind \"%1\"").arg(kind)};
    const double number = entry(o, "number", QJsonValue::Double).toDouble();
    if (number != std::trunc(number) || number < 0 || number > 65535)
        throw Damaged{QStringLiteral("a parameter number %1").arg(number)};
    r.number = static_cast<int>(number);
    r.field = entry(o, "field", QJsonValue::String).toString();
    r.a = entry(o, "a", QJsonValue::Double).toDouble();
    r.b = entry(o, "b", QJsonValue::Double).toDouble();
    e.key = entry(o, "key", QJsonValue::String).toString();
    e.label = entry(o, "label", QJsonValue::String).toString();
    e.value = entry(o, "value", QJsonValue::Double).toDouble();
    return e;
}

/// The motor of key in motors (made, last, when there is none).
JournalFile::Motor& motorOf(std::vector<JournalFile::Motor>& motors, const QString& key) {
    const auto it = std::find_if(motors.begin(), motors.end(), [&](const auto& m) { return m.key == key; });
    if (it != motors.end()) return *it;
    JournalFile::Motor& m = motors.emplace_back();
    m.key = key;
    return m;
}

/// The motor named by o ("motor", with its "serial" and "name" when given), in motors.
JournalFile::Motor& motorNamed(std::vector<JournalFile::Motor>& motors, const QJsonObject& o) {
    JournalFile::Motor& m = motorOf(motors, entry(o, "motor", QJsonValue::String).toString());
    if (o.contains(QStringLiteral("serial"))) m.serial = entry(o, "serial", QJsonValue::Double).toDouble();
    if (o.contains(QStringLiteral("name"))) m.name = entry(o, "name", QJsonValue::String).toString();
    if (o.contains(QStringLiteral("procedure"))) m.procedure = entry(o, "procedure", QJsonValue::String).toString();
    return m;
}

/// motor holds e from now on, unless it holds e's key already (then its first value stays).
void holdOnce(JournalFile::Motor& motor, JournalFile::Entry e) {
    if (std::none_of(motor.items.begin(), motor.items.end(), [&](const auto& i) { return i.key == e.key; }))
        motor.items.push_back(std::move(e));
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        throw Damaged{QStringLiteral("cannot be read: %1").arg(file.errorString())};
    return file.readAll();
}

/// Adds the snapshot at path to motors.
void readSnapshot(const QString& path, std::vector<JournalFile::Motor>& motors) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(readAll(path), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw Damaged{QStringLiteral("no JSON object: %1").arg(error.errorString())};
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")) != kFormat || root.value(QStringLiteral("version")) != QJsonValue(1))
        throw Damaged{QStringLiteral("not a journal of version 1")};
    for (const QJsonValue& m : entry(root, "motors", QJsonValue::Array).toArray()) {
        if (!m.isObject()) throw Damaged{QStringLiteral("a motor that is no object")};
        const QJsonObject mo = m.toObject();
        // A motor named twice keeps the items of both, each key once (its first value).
        JournalFile::Motor& motor = motorNamed(motors, mo);
        for (const QJsonValue& v : entry(mo, "items", QJsonValue::Array).toArray())
            holdOnce(motor, itemOf(v));
    }
}

/// Applies the changes the record at path holds to motors. Only its last line may be cut short.
void readLog(const QString& path, std::vector<JournalFile::Motor>& motors) {
    const QList<QByteArray> lines = readAll(path).split('\n');
    // The text after the last line break is a line cut short, or nothing.
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (lines[n].trimmed().isEmpty()) continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(lines[n], &error);
        if (n == lines.size() - 1 && (error.error != QJsonParseError::NoError || !doc.isObject())) {
            DebuggingFlags::DebugTrace(
                QStringLiteral("MotorJournal.Restart %1: its last line was cut short; left out").arg(QDir::toNativeSeparators(path)),
                -1);
            break;
        }
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw Damaged{QStringLiteral("line %1 is no JSON object: %2").arg(n + 1).arg(error.errorString())};
        const QJsonObject o = doc.object();
        JournalFile::Motor& motor = motorNamed(motors, o);
        if (o.contains(QStringLiteral("hold"))) {
            // Held already (a change read a second time): the first value stays.
            holdOnce(motor, itemOf(o.value(QStringLiteral("hold"))));
        } else if (o.contains(QStringLiteral("drop"))) {
            for (const QJsonValue& key : entry(o, "drop", QJsonValue::Array).toArray()) {
                if (!key.isString()) throw Damaged{QStringLiteral("line %1 drops a key that is no text").arg(n + 1)};
                std::erase_if(motor.items, [&](const auto& i) { return i.key == key.toString(); });
            }
        } else {
            throw Damaged{QStringLiteral("line %1 is no change").arg(n + 1)};
        }
    }
}

/// The records set aside beside the snapshot at path ("<path>.log.<n>"), by their numbers.
std::vector<std::pair<int, QString>> logsSetAside(const QString& path) {
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QStringLiteral(".log.");
    std::vector<std::pair<int, QString>> out;
    for (const QString& name : info.dir().entryList({prefix + u'*'}, QDir::Files)) {
        bool ok = false;
        const int n = name.mid(prefix.size()).toInt(&ok);
        if (ok && n > 0) out.emplace_back(n, info.dir().filePath(name));
    }
    std::sort(out.begin(), out.end());
    return out;
}

/// What the damaged journals' files (snapshot and records) still tell: "<motor>: <labels>" for each
/// motor they name (empty when they tell nothing).
QString readableContents(const QString& snapshot, const QStringList& files) {
    struct Told {
        QString key, name;
        QStringList labels;
    };
    std::vector<Told> motors;
    const auto add = [&](const QJsonObject& o, const QString& label) {
        const QString key = o.value(QStringLiteral("motor")).toString();
        if (key.isEmpty()) return;
        auto it = std::find_if(motors.begin(), motors.end(), [&](const Told& m) { return m.key == key; });
        if (it == motors.end()) it = motors.insert(motors.end(), Told{key, {}, {}});
        if (const QString name = o.value(QStringLiteral("name")).toString(); !name.isEmpty()) it->name = name;
        if (!label.isEmpty() && !it->labels.contains(label)) it->labels << label;
    };
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) continue;
        const QByteArray text = file.readAll();
        if (path == snapshot) {
            for (const QJsonValue& m : QJsonDocument::fromJson(text).object().value(QStringLiteral("motors")).toArray()) {
                add(m.toObject(), {});
                for (const QJsonValue& v : m.toObject().value(QStringLiteral("items")).toArray())
                    add(m.toObject(), v.toObject().value(QStringLiteral("label")).toString());
            }
            continue;
        }
        for (const QByteArray& line : text.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.contains(QStringLiteral("hold")))
                add(o, o.value(QStringLiteral("hold")).toObject().value(QStringLiteral("label")).toString());
        }
    }
    QStringList out;
    for (const Told& m : motors) {
        const QString motor = m.name.isEmpty() ? m.key : QStringLiteral("%1 (%2)").arg(m.name, m.key);
        out << (m.labels.isEmpty() ? motor : motor + QStringLiteral(": ") + m.labels.join(QStringLiteral(", ")));
    }
    return out.join(QStringLiteral("; "));
}

/// The snapshot's text: one line for each motor's names and each of its items.
QByteArray snapshotBytes(const std::vector<JournalFile::Motor>& motors) {
    std::string out = R"({"format":)";
    putString(out, kFormat);
    out += R"(,"version":1,"motors":[)";
    bool first = true;
    for (const JournalFile::Motor& motor : motors) {
        if (motor.items.empty()) continue;
        out += first ? "\n{" : ",\n{";
        first = false;
        putMotor(out, motor.key, motor.serial, motor.name, motor.procedure);
        out += R"(,"items":[)";
        for (const JournalFile::Entry& i : motor.items) {
            out += &i == &motor.items.front() ? "\n" : ",\n";
            putItem(out, i);
        }
        out += "]}";
    }
    if (first) return {};
    out += "]}\n";
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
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
    out += "}\n";
}

} // namespace

struct JournalFile::WriteFailure {
    std::mutex mutex;
    QString error;
};

JournalFile::JournalFile(QString path)
    : m_path(std::move(path)), m_failure(std::make_shared<WriteFailure>()),
      m_writer(std::make_unique<platform::FileWorker>()) {
}

// The writer's destructor writes what is still queued.
JournalFile::~JournalFile() = default;

std::vector<JournalFile::Motor> JournalFile::read(QStringList& notices) {
    if (m_path.isEmpty()) return {};
    platform::InterruptedSaves::removeFor({m_path});
    const std::vector<std::pair<int, QString>> aside = logsSetAside(m_path);
    if (!aside.empty()) m_logNumber = aside.back().first;
    // The snapshot, then the records in the order they were made.
    QStringList files;
    if (QFile::exists(m_path)) files << m_path;
    for (const auto& [n, file] : aside)
        files << file;
    if (QFile::exists(logPath())) files << logPath();
    std::vector<Motor> motors;
    QString reading;
    try {
        for (const QString& file : files) {
            reading = file;
            if (file == m_path)
                readSnapshot(file, motors);
            else
                readLog(file, motors);
        }
    } catch (const Damaged& d) {
        // None of the files is used, and none is overwritten.
        const QString readable = readableContents(m_path, files);
        QString damagedAside;
        bool allAside = true;
        for (const QString& file : files) {
            const QString to = platform::DamagedFile::keepAside(file);
            if (file == reading) damagedAside = to;
            allAside = allAside && !to.isEmpty();
        }
        const QString text =
            QStringLiteral("The motor journal %1 could not be used (%2) and was set aside as %3: the settings a "
                           "procedure had changed before the program ended were not put back%4. Check the "
                           "motors' settings")
                .arg(QDir::toNativeSeparators(reading), d.why,
                     damagedAside.isEmpty() ? QStringLiteral("(could not be renamed)")
                                            : QDir::toNativeSeparators(damagedAside),
                     readable.isEmpty() ? QString() : QStringLiteral(" (") + readable + u')');
        DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Restart ") + text, -1);
        notices << text;
        if (!allAside) m_path.clear(); // never overwritten: nothing is kept in a file from now on
        return {};
    }
    std::erase_if(motors, [](const Motor& m) { return m.items.empty(); });
    return motors;
}

void JournalFile::held(const QString& motor, std::optional<double> serial, const QString& name,
                       const QString& procedure, const Entry& e) {
    if (m_path.isEmpty()) return;
    putLine(m_lines, motor, serial, name, procedure, "hold", [&](std::string& out) { putItem(out, e); });
}

void JournalFile::dropped(const QString& motor, std::optional<double> serial, const QString& name,
                          const QString& procedure, const QStringList& keys) {
    if (m_path.isEmpty() || keys.isEmpty()) return;
    putLine(m_lines, motor, serial, name, procedure, "drop", [&](std::string& out) {
        for (const QString& key : keys) {
            out += &key == &keys.front() ? '[' : ',';
            putString(out, key);
        }
        out += ']';
    });
}

void JournalFile::append() {
    if (m_lines.empty()) return;
    const std::string lines = std::exchange(m_lines, std::string());
    if (m_path.isEmpty()) return;
    openLog();
    // One write: a kill leaves the lines whole, or the last one cut short.
    const auto size = static_cast<qint64>(lines.size());
    if (m_log.isOpen() && m_log.write(lines.data(), size) == size) return;
    DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Save %1 not written: %2")
                                   .arg(QDir::toNativeSeparators(logPath()), m_log.errorString()),
                               -1);
    // A line cut short stays the last of its record: the record is set aside, and the next snapshot
    // holds the change.
    setLogAside();
    m_failed = true;
}

void JournalFile::openLog() {
    if (m_log.isOpen()) return;
    m_log.setFileName(logPath());
    constexpr QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
    if (!m_log.open(mode) && QDir().mkpath(QFileInfo(m_path).absolutePath())) m_log.open(mode);
}

void JournalFile::setLogAside() {
    m_log.close();
    if (!QFile::exists(logPath())) return;
    const QString aside = QStringLiteral("%1.%2").arg(logPath()).arg(m_logNumber + 1);
    if (QFile::rename(logPath(), aside)) {
        ++m_logNumber;
        return;
    }
    // Kept as it is: read again over every later snapshot, which leaves what once reading does.
    DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Save %1 could not be renamed to %2")
                                   .arg(QDir::toNativeSeparators(logPath()), QDir::toNativeSeparators(aside)),
                               -1);
}

void JournalFile::snapshot(std::vector<Motor> motors) {
    if (m_path.isEmpty()) return;
    append();
    setLogAside();
    ++m_snapshots;
    const bool holding = !motors.empty();
    // Serialised and written on the writer thread: the UI thread only hands the copy over. A newer
    // snapshot takes the place of one that waits (it holds all the older one did).
    m_writer->postSnapshot(m_path, [path = m_path, motors = std::move(motors), upTo = m_logNumber,
                                    failure = m_failure] {
        const QByteArray bytes = snapshotBytes(motors);
        QString error;
        if (bytes.isEmpty()) {
            if (QFile::exists(path) && !QFile::remove(path)) error = QStringLiteral("cannot be removed");
        } else {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QSaveFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
                error = f.errorString();
        }
        if (error.isEmpty()) {
            // The snapshot holds every change they recorded.
            for (const auto& [n, file] : logsSetAside(path))
                if (n <= upTo) QFile::remove(file);
            return;
        }
        const std::lock_guard<std::mutex> lock(failure->mutex);
        failure->error = error;
    });
    // The record of the changes after it is made now, between ticks: while anything is held, the
    // next change comes inside a tick, which then only appends its line.
    if (holding) openLog();
}

void JournalFile::flush() {
    m_writer->flush();
}

bool JournalFile::takeWriteFailure() {
    QString error;
    {
        const std::lock_guard<std::mutex> lock(m_failure->mutex);
        error = std::exchange(m_failure->error, QString());
    }
    if (!error.isEmpty())
        DebuggingFlags::DebugTrace(
            QStringLiteral("MotorJournal.Save %1 not written: %2").arg(QDir::toNativeSeparators(m_path), error), -1);
    return !error.isEmpty() || std::exchange(m_failed, false);
}

} // namespace halvane
