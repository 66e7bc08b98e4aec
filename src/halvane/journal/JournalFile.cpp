#include "halvane/journal/JournalFile.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "platform/DamagedFile.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "platform/InterruptedSaves.h"
#include "platform/SingleInstance.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <utility>

namespace halvane {

namespace {

const QString kFormat = QStringLiteral("halvane-motor-journal");
/// A file of the journals larger than this is not read (its notice says so); a record grows only
/// between two snapshots, and a snapshot with every parameter of a hundred motors is some 3 MB.
constexpr qint64 kMaxFileSize = qint64(1) << 30;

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
    if (!file.open(QIODevice::ReadOnly)) throw Damaged{QStringLiteral("cannot be read: %1").arg(file.errorString())};
    if (file.size() > kMaxFileSize)
        throw Damaged{QStringLiteral("%1 bytes, more than the %2 a file of the journal may have")
                          .arg(file.size())
                          .arg(kMaxFileSize)};
    QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        throw Damaged{QStringLiteral("cannot be read whole: %1").arg(file.errorString())};
    return bytes;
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

/// What the damaged journals' files (snapshot and records) still tell: "<motor>: <label> = <value>, ..."
/// for each motor they name (empty when they tell nothing).
QString readableContents(const QString& snapshot, const QStringList& files) {
    struct Told {
        QString key, name;
        QStringList labels;
    };
    std::vector<Told> motors;
    const auto add = [&](const QJsonObject& o, const QJsonObject& item) {
        const QString key = o.value(QStringLiteral("motor")).toString();
        if (key.isEmpty()) return;
        auto it = std::find_if(motors.begin(), motors.end(), [&](const Told& m) { return m.key == key; });
        if (it == motors.end()) it = motors.insert(motors.end(), Told{key, {}, {}});
        if (const QString name = o.value(QStringLiteral("name")).toString(); !name.isEmpty()) it->name = name;
        QString label = item.value(QStringLiteral("label")).toString();
        if (label.isEmpty()) return;
        if (const QJsonValue v = item.value(QStringLiteral("value")); v.isDouble())
            label += QStringLiteral(" = ") + QString::number(v.toDouble(), 'g', 15);
        if (!it->labels.contains(label)) it->labels << label;
    };
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) continue;
        const QByteArray text = file.readAll();
        if (path == snapshot) {
            for (const QJsonValue& m : QJsonDocument::fromJson(text).object().value(QStringLiteral("motors")).toArray()) {
                add(m.toObject(), {});
                for (const QJsonValue& v : m.toObject().value(QStringLiteral("items")).toArray())
                    add(m.toObject(), v.toObject());
            }
            continue;
        }
        for (const QByteArray& line : text.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.contains(QStringLiteral("hold"))) add(o, o.value(QStringLiteral("hold")).toObject());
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

/// What the user does about a folder the journal cannot write in (errno error).
QString remedyFor(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("free space on that disk");
    case EROFS:
    case EACCES:
    case EPERM: return QStringLiteral("make the folder writable for your user");
    default: return QStringLiteral("check the folder and its disk");
    }
}

} // namespace

/// Whether the journal's files can be written, as the last write (GUI thread or writer thread)
/// found it. Read by the GUI thread: generation changes with every change of failing.
struct JournalFile::Health {
    mutable std::mutex mutex;
    bool failing = false;
    /// Failing for the whole session (another copy holds the folder, a damaged file stayed in place).
    bool forGood = false;
    int error = 0;
    QString why;
    std::atomic<int> generation{0};

    void fail(int e, const QString& w, bool good = false) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (forGood) return;
        const bool news = !failing;
        failing = true;
        forGood = good;
        error = e;
        why = w;
        if (news) generation.fetch_add(1, std::memory_order_release);
    }
    void wrote() {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!failing || forGood) return;
        failing = false;
        generation.fetch_add(1, std::memory_order_release);
    }
};

/// The record the writer made ready for the one after the current one (number), taken by openLog().
struct JournalFile::NextRecord {
    std::mutex mutex;
    /// Something is held: a record for the next change is wanted (a snapshot of nothing removes it).
    bool wanted = false;
    int number = 0;
    std::shared_ptr<Record> record;
};

struct JournalFile::WriteFailure {
    std::mutex mutex;
    QString error;
};

/// The current record of changes, open for appending; closed once no one uses it (the writer
/// syncs a record it was handed after it was set aside).
struct JournalFile::Record {
    int fd = -1;
    QString path;
    /// Bytes were written to it (or a write of it failed).
    bool used = false;
    ~Record() {
        if (fd >= 0) platform::FileCalls::instance().close(fd);
    }
};

JournalFile::JournalFile(QString path)
    : m_path(std::move(path)), m_health(std::make_shared<Health>()),
      m_syncPending(std::make_shared<std::atomic<bool>>(false)), m_next(std::make_shared<NextRecord>()), m_failure(std::make_shared<WriteFailure>()),
      m_writer(std::make_unique<platform::FileWorker>()) {
    if (m_path.isEmpty()) return;
    const QFileInfo info(m_path);
    m_folder = info.absolutePath();
    QDir().mkpath(m_folder);
    // The folder is this copy's while it runs: a second copy, whatever its runtime folder, leaves it alone.
    m_lock = std::make_unique<platform::SingleInstance>(info.fileName(), m_folder);
    if (m_lock->isFirst()) return;
    const QString holder = m_lock->holder().isEmpty() ? QString() : QStringLiteral(" (process %1)").arg(m_lock->holder());
    m_health->fail(EBUSY, QStringLiteral("in use by another copy of the program%1").arg(holder), true);
    m_path.clear();
}

// The writer's destructor writes what is still queued.
JournalFile::~JournalFile() {
    m_writer.reset();
}

QString JournalFile::folder() const {
    return QDir::toNativeSeparators(m_folder);
}

bool JournalFile::lockedOut() const {
    return m_lock && !m_lock->isFirst();
}

int JournalFile::healthGeneration() const {
    return m_health->generation.load(std::memory_order_acquire);
}

QString JournalFile::unwritable() const {
    const std::lock_guard<std::mutex> lock(m_health->mutex);
    return m_health->failing ? m_health->why : QString();
}

QString JournalFile::remedy() const {
    const std::lock_guard<std::mutex> lock(m_health->mutex);
    if (lockedOut()) return QStringLiteral("close this copy, or close the other copy and start this one again");
    return remedyFor(m_health->error);
}

std::vector<JournalFile::Motor> JournalFile::read(QStringList& notices) {
    if (lockedOut()) {
        m_told = healthGeneration();
        const QString text = QStringLiteral("The motor journal in %1 is %2: this copy leaves it alone, puts back "
                                            "nothing it holds, and starts no procedure that changes a motor's "
                                            "settings. To use it, %3.")
                                 .arg(folder(), unwritable(), remedy());
        DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Restart ") + text, -1);
        notices << text;
    }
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
    if (files.isEmpty()) return {};
    // What is taken in is put back, and then its files go: in a folder where they cannot go, the
    // next start would put the same values back over whatever the user set since. So nothing is
    // taken in there; the files stay for a start that can write.
    int error = 0;
    QString why;
    if (!platform::probeFolder(m_folder, false, error, why)) {
        m_health->fail(error, why);
        m_told = healthGeneration();
        const QString readable = readableContents(m_path, files);
        const QString text =
            QStringLiteral("The motor journal in %1 was not taken in: the folder cannot be written (%2), so the "
                           "program could not record that the settings went back and would put them back again at "
                           "every start. Nothing was put back%3. No procedure that changes a motor's settings starts "
                           "until the folder can be written: %4 and start the program again (the settings then go "
                           "back), or check the motors' settings")
                .arg(folder(), why, readable.isEmpty() ? QString() : QStringLiteral(" (") + readable + u')',
                     remedyFor(error));
        DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Restart ") + text, -1);
        notices << text;
        m_path.clear(); // nothing is written or removed from now on
        return {};
    }
    // The record an earlier program appended to under one name is numbered as the last of them, so
    // that the next snapshot removes it with the others.
    if (files.last() == logPath()) {
        const QString numbered = recordPath(m_logNumber + 1);
        if (platform::FileCalls::instance().rename(QFile::encodeName(logPath()), QFile::encodeName(numbered)) == 0) {
            files.last() = numbered;
            ++m_logNumber;
        }
    }
    std::vector<Motor> motors;
    qsizetype reading = 0;
    try {
        for (; reading < files.size(); ++reading) {
            if (files[reading] == m_path)
                readSnapshot(files[reading], motors);
            else
                readLog(files[reading], motors);
        }
    } catch (const Damaged& d) {
        // A damaged record: the snapshot and the changes before the damaged line are whole and
        // are used; the damaged record and every one after it are set aside, and what they still
        // tell is named. A damaged snapshot: none of the files is used. None is overwritten.
        const bool inRecord = files[reading] != m_path;
        if (!inRecord) {
            motors.clear();
            reading = 0;
        }
        const QStringList unused = files.mid(inRecord ? reading : 0);
        const QString readable = readableContents(m_path, unused);
        QString damagedAside;
        bool allAside = true;
        for (const QString& file : unused) {
            const QString to = platform::DamagedFile::keepAside(file);
            if (file == files[reading]) damagedAside = to;
            allAside = allAside && !to.isEmpty();
        }
        const QString text =
            QStringLiteral("The motor journal %1 could not be used (%2) and was set aside as %3: %4 were not put "
                           "back%5. Check %6")
                .arg(QDir::toNativeSeparators(files[reading]), d.why,
                     damagedAside.isEmpty() ? QStringLiteral("(could not be renamed)")
                                            : QDir::toNativeSeparators(damagedAside),
                     inRecord ? QStringLiteral("the settings it and the records after it name")
                              : QStringLiteral("the settings a procedure had changed before the program ended"),
                     readable.isEmpty() ? QString() : QStringLiteral(" (") + readable + u')',
                     inRecord ? QStringLiteral("these settings") : QStringLiteral("the motors' settings"));
        DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Restart ") + text, -1);
        notices << text;
        if (!allAside) {
            // Never overwritten: nothing is kept in a file from now on, and the user hears so.
            m_health->fail(EIO, QStringLiteral("a damaged file of it could not be set aside"), true);
            m_path.clear();
            return {};
        }
        if (!inRecord) return {};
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
    const auto size = static_cast<ssize_t>(lines.size());
    errno = 0;
    ssize_t n = -1;
    if (m_record) {
        n = platform::FileCalls::instance().write(m_record->fd, lines.data(), lines.size());
        m_record->used = true;
    }
    if (n == size) {
        syncRecord();
        return;
    }
    const int error = n >= 0 ? ENOSPC : (errno ? errno : EIO);
    const QString why = QStringLiteral("cannot write %1: %2")
                            .arg(QDir::toNativeSeparators(recordPath(m_logNumber + 1)), platform::errorText(error));
    DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Save ") + why, -1);
    m_health->fail(error, why);
    // A line cut short stays the last of its record: the next line goes into the next record, and
    // the next snapshot holds the change.
    nextRecord();
    m_failed = true;
}

void JournalFile::syncRecord() {
    // The writer syncs it soon after; the lines of the ticks until then go in the same sync.
    if (m_syncPending->exchange(true)) return;
    m_writer->post([record = m_record, pending = m_syncPending, health = m_health] {
        pending->store(false);
        if (platform::FileCalls::instance().fsync(record->fd) == 0) return;
        const int error = errno;
        health->fail(error, QStringLiteral("cannot sync %1: %2")
                                .arg(QDir::toNativeSeparators(record->path), platform::errorText(error)));
    });
}

QString JournalFile::recordPath(int number) const {
    return QStringLiteral("%1.%2").arg(logPath()).arg(number);
}

namespace {

/// Opens the record at path for appending (made when there is none); null when it cannot be.
std::shared_ptr<JournalFile::Record> openRecord(const QString& path, const QString& folder) {
    const QByteArray name = QFile::encodeName(path);
    platform::FileCalls& calls = platform::FileCalls::instance();
    int fd = calls.open(name, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0 && QDir().mkpath(folder)) fd = calls.open(name, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return nullptr;
    auto record = std::make_shared<JournalFile::Record>();
    record->fd = fd;
    record->path = path;
    return record;
}

} // namespace

void JournalFile::openLog() {
    if (m_record) return;
    const int number = m_logNumber + 1;
    {
        // The record the writer made ready, or one made now (the first change after nothing was
        // held, or the writer had not got to it): under the lock, so that the writer never removes
        // a record this thread has.
        const std::lock_guard<std::mutex> lock(m_next->mutex);
        if (m_next->record && m_next->number == number) {
            m_record = std::move(m_next->record);
        } else {
            m_record = openRecord(recordPath(number), m_folder);
            if (!m_record) return;
        }
        m_next->record.reset();
        m_next->wanted = true;
    }
    // The writer makes the one after it ready, so that the next snapshot's hand-over opens no file.
    // Not once a snapshot of nothing was handed over since (it may have run before this job).
    m_writer->post([next = m_next, path = recordPath(number + 1), folder = m_folder, number] {
        {
            const std::lock_guard<std::mutex> lock(next->mutex);
            if (!next->wanted) return;
        }
        std::shared_ptr<Record> record = openRecord(path, folder);
        const std::lock_guard<std::mutex> lock(next->mutex);
        if (!record || next->number > number + 1) return;
        next->record = std::move(record);
        next->number = number + 1;
    });
}

void JournalFile::nextRecord(bool keepUnused) {
    // A record never opened keeps its number, and so does an open one nothing was written to while
    // a snapshot is handed over with something held (the snapshot does not cover it; the next
    // change goes into it): a journal whose snapshots keep failing adds no file per try. A sync
    // handed to the writer keeps the record open until it has run.
    if (!m_record || (keepUnused && !m_record->used)) return;
    m_record.reset();
    m_syncPending->store(false);
    ++m_logNumber;
}

void JournalFile::snapshot(std::vector<Motor> motors) {
    if (m_path.isEmpty()) return;
    append();
    const bool holding = !motors.empty();
    nextRecord(holding);
    ++m_snapshots;
    {
        const std::lock_guard<std::mutex> lock(m_next->mutex);
        m_next->wanted = holding;
    }
    // Serialised and written on the writer thread: the UI thread only hands the copy over. A newer
    // snapshot takes the place of one that waits (it holds all the older one did).
    m_writer->postSnapshot(m_path, [path = m_path, folder = m_folder, motors = std::move(motors), upTo = m_logNumber,
                                    failure = m_failure, health = m_health, next = m_next,
                                    probe = std::exchange(m_probeNext, false)] {
        const QByteArray bytes = snapshotBytes(motors);
        int error = 0;
        QString why;
        // Written whole and synced, or the snapshot before stays with its records.
        bool ok = bytes.isEmpty() ? platform::removeFile(path, error, why)
                                  : platform::writeWhole(path, bytes, error, why);
        if (ok) {
            // The snapshot holds every change they recorded.
            for (const auto& [n, file] : logsSetAside(path))
                if (n <= upTo) ok = platform::removeFile(file, error, why) && ok;
            if (bytes.isEmpty()) {
                // Nothing held: the record made ready for the next change goes too (unless taken).
                const std::lock_guard<std::mutex> lock(next->mutex);
                if (next->record) {
                    const QString ready = next->record->path;
                    next->record.reset();
                    ok = platform::removeFile(ready, error, why) && ok;
                }
            }
            ok = ok && platform::syncFolder(folder, error, why);
        }
        // With nothing to write, a folder that failed, and the folder at the start, is tried with a
        // file of some size: a procedure never starts on a folder that cannot be written.
        bool failing = false;
        {
            const std::lock_guard<std::mutex> lock(health->mutex);
            failing = health->failing;
        }
        if (ok && bytes.isEmpty() && (failing || probe)) ok = platform::probeFolder(folder, true, error, why);
        if (ok) {
            health->wrote();
            return;
        }
        health->fail(error, why);
        const std::lock_guard<std::mutex> lock(failure->mutex);
        failure->error = why;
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
    // Traced when the reason changes: a snapshot tried again every period for the same reason
    // (the user was told it once) adds no line each time.
    if (!error.isEmpty() && error != std::exchange(m_tracedFailure, error))
        DebuggingFlags::DebugTrace(
            QStringLiteral("MotorJournal.Save %1 not written: %2").arg(QDir::toNativeSeparators(m_path), error), -1);
    if (error.isEmpty()) {
        const std::lock_guard<std::mutex> lock(m_health->mutex);
        if (!m_health->failing) m_tracedFailure.clear();
    }
    return !error.isEmpty() || std::exchange(m_failed, false);
}

} // namespace halvane
