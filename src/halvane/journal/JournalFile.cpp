#include "halvane/journal/JournalFile.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "platform/DamagedFile.h"
#include "platform/FileWorker.h"
#include "platform/InterruptedSaves.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <cmath>
#include <mutex>
#include <utility>

namespace halvane {

namespace {

const QString kFormat = QStringLiteral("halvane-motor-journal");

using Kind = JournalRecipe::Kind;
const std::pair<Kind, const char*> kKinds[] = {
    {Kind::Param, "parameter"},        {Kind::SecondView, "second view"},
    {Kind::Field, "field"},            {Kind::Enable, "enable request"},
    {Kind::Generator, "stimulus generator"}, {Kind::MoveSettings, "move settings"},
    {Kind::MoveParam, "move parameter"},     {Kind::GeneratorType, "move generator type"},
    {Kind::GeneratorValue, "move generator value"},
};

QString kindName(Kind k) {
    for (const auto& [kind, name] : kKinds)
        if (kind == k) return QString::fromLatin1(name);
    return {};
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

/// What a damaged journals' file still tells: "<motor>: <labels>" for each motor it names (empty
/// when it tells nothing).
QString readableContents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    QStringList motors;
    for (const QJsonValue& m : doc.object().value(QStringLiteral("motors")).toArray()) {
        const QString key = m.toObject().value(QStringLiteral("motor")).toString();
        const QString name = m.toObject().value(QStringLiteral("name")).toString();
        const QString motor = name.isEmpty() ? key : QStringLiteral("%1 (%2)").arg(name, key);
        if (motor.isEmpty()) continue;
        QStringList labels;
        for (const QJsonValue& v : m.toObject().value(QStringLiteral("items")).toArray()) {
            const QString label = v.toObject().value(QStringLiteral("label")).toString();
            if (!label.isEmpty() && !labels.contains(label)) labels << label;
        }
        motors << (labels.isEmpty() ? motor : motor + QStringLiteral(": ") + labels.join(QStringLiteral(", ")));
    }
    return motors.join(QStringLiteral("; "));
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
    if (!QFile::exists(m_path)) return {};
    std::vector<Motor> motors;
    try {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024)
            throw Damaged{QStringLiteral("cannot be read: %1").arg(file.errorString())};
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw Damaged{QStringLiteral("no JSON object: %1").arg(error.errorString())};
        const QJsonObject root = doc.object();
        if (root.value(QStringLiteral("format")) != kFormat || root.value(QStringLiteral("version")) != QJsonValue(1))
            throw Damaged{QStringLiteral("not a journal of version 1")};
        for (const QJsonValue& m : entry(root, "motors", QJsonValue::Array).toArray()) {
            if (!m.isObject()) throw Damaged{QStringLiteral("a motor that is no object")};
            const QJsonObject mo = m.toObject();
            Motor& motor = motors.emplace_back();
            motor.key = entry(mo, "motor", QJsonValue::String).toString();
            if (mo.contains(QStringLiteral("serial"))) motor.serial = entry(mo, "serial", QJsonValue::Double).toDouble();
            if (mo.contains(QStringLiteral("name"))) motor.name = entry(mo, "name", QJsonValue::String).toString();
            if (mo.contains(QStringLiteral("procedure")))
                motor.procedure = entry(mo, "procedure", QJsonValue::String).toString();
            for (const QJsonValue& v : entry(mo, "items", QJsonValue::Array).toArray()) {
                if (!v.isObject()) throw Damaged{QStringLiteral("an item that is no object")};
                const QJsonObject o = v.toObject();
                Entry& e = motor.items.emplace_back();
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
            }
        }
    } catch (const Damaged& d) {
        const QString readable = readableContents(m_path);
        const QString aside = platform::DamagedFile::keepAside(m_path);
        const QString text =
            QStringLiteral("The motor journal %1 could not be used (%2) and was set aside as %3: the settings a "
                           "procedure had changed before the program ended were not put back%4. Check the "
                           "motors' settings")
                .arg(QDir::toNativeSeparators(m_path), d.why,
                     aside.isEmpty() ? QStringLiteral("(could not be renamed)") : QDir::toNativeSeparators(aside),
                     readable.isEmpty() ? QString() : QStringLiteral(" (") + readable + u')');
        DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Restart ") + text, -1);
        notices << text;
        if (aside.isEmpty()) m_path.clear(); // never overwritten: nothing is kept in a file from now on
        return {};
    }
    // The file is written again with what was taken in (an empty one is removed).
    m_written = QByteArrayLiteral("?");
    return motors;
}

void JournalFile::write(const std::vector<Motor>& motors) {
    if (m_path.isEmpty()) return;
    takeWriteFailure();
    QJsonArray array;
    for (const Motor& motor : motors) {
        QJsonArray items;
        for (const Entry& i : motor.items)
            items.append(QJsonObject{{QStringLiteral("key"), i.key},
                                     {QStringLiteral("label"), i.label},
                                     {QStringLiteral("value"), i.value},
                                     {QStringLiteral("result"), i.result},
                                     {QStringLiteral("returning"), i.returning},
                                     {QStringLiteral("kind"), kindName(i.recipe.kind)},
                                     {QStringLiteral("number"), i.recipe.number},
                                     {QStringLiteral("field"), i.recipe.field},
                                     {QStringLiteral("a"), i.recipe.a},
                                     {QStringLiteral("b"), i.recipe.b}});
        if (items.isEmpty()) continue;
        QJsonObject m{{QStringLiteral("motor"), motor.key}, {QStringLiteral("items"), items}};
        if (motor.serial) m.insert(QStringLiteral("serial"), *motor.serial);
        if (!motor.name.isEmpty()) m.insert(QStringLiteral("name"), motor.name);
        if (!motor.procedure.isEmpty()) m.insert(QStringLiteral("procedure"), motor.procedure);
        array.append(m);
    }
    const QByteArray bytes =
        array.isEmpty() ? QByteArray()
                        : QJsonDocument(QJsonObject{{QStringLiteral("format"), kFormat},
                                                    {QStringLiteral("version"), 1},
                                                    {QStringLiteral("motors"), array}})
                              .toJson();
    if (bytes == m_written) return;
    m_written = bytes;
    // The file work goes to the writer thread: the network's tick never waits for the disk.
    m_writer->postSnapshot(m_path, [path = m_path, bytes, failure = m_failure] {
        QString error;
        if (bytes.isEmpty()) {
            if (QFile::exists(path) && !QFile::remove(path)) error = QStringLiteral("cannot be removed");
        } else {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QSaveFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
                error = f.errorString();
        }
        if (error.isEmpty()) return;
        const std::lock_guard<std::mutex> lock(failure->mutex);
        failure->error = error;
    });
}

void JournalFile::flush() {
    m_writer->flush();
    takeWriteFailure();
}

void JournalFile::takeWriteFailure() {
    QString error;
    {
        const std::lock_guard<std::mutex> lock(m_failure->mutex);
        error = std::exchange(m_failure->error, QString());
    }
    if (error.isEmpty()) return;
    DebuggingFlags::DebugTrace(
        QStringLiteral("MotorJournal.Save %1 not written: %2").arg(QDir::toNativeSeparators(m_path), error), -1);
    m_written = QByteArrayLiteral("?"); // written again at the next save
}

} // namespace halvane
