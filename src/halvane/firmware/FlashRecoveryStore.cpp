#include "halvane/firmware/FlashRecoveryStore.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "platform/Folders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QHash>
#include <QtCore/QThread>
#include <QtCore/QXmlStreamReader>
#include <cerrno>
#include <cmath>
#include <mutex>

namespace halvane {

namespace {

const QString kFormat = QStringLiteral("halvane-flash-recovery");
constexpr int kVersion = 1;
/// A motor file holds a few kilobytes, a record a few hundred bytes.
constexpr qint64 kMaxMotorFileBytes = 1024 * 1024;
constexpr qint64 kMaxRecordBytes = 64 * 1024;

QString serialText(double serial) {
    return QString::number(static_cast<qlonglong>(std::llround(serial)));
}

void trace(const QString& text) {
    DebuggingFlags::DebugTrace(QStringLiteral("FlashRecoveryStore ") + text, -1);
}

/// The store's files whose removal is queued on the file worker and has not run yet: the store
/// reads each as gone, so nothing sees a file that is on its way out. A file written again after its
/// removal is written on the same worker, after it, and its writer reads it back only then.
struct QueuedRemovals {
    std::mutex mutex;
    QHash<QString, int> paths;
};

QueuedRemovals& queuedRemovals() {
    static QueuedRemovals removals;
    return removals;
}

QString removalKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool removalQueued(const QString& path) {
    QueuedRemovals& r = queuedRemovals();
    const std::lock_guard<std::mutex> lock(r.mutex);
    return r.paths.contains(removalKey(path));
}

/// A removal's failure, traced on the GUI thread (the trace is not written from the worker).
void traceFromWorker(const QString& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, [text] { trace(text); }, Qt::QueuedConnection);
    else
        trace(text);
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

/// The refusal of a configuration that could not be kept: what went wrong and what the user can do
/// about it, by the system's error (0: none, the file read back wrong).
netlib::OutsideError notKept(const QString& what, int error, const QString& folder) {
    QString todo = QStringLiteral("Check the disk that holds %1, then start the update again.");
    if (platform::troubleOf(error) == platform::FileTrouble::NoSpace)
        todo = QStringLiteral("Free space on the disk that holds %1, then start the update again.");
    if (platform::troubleOf(error) == platform::FileTrouble::NotWritable)
        todo = QStringLiteral("Make the folder %1 writable, then start the update again.");
    return netlib::OutsideError(
        netlib::NetErrors::WriteFailed, QStringLiteral("FlashRecoveryStore"),
        QStringLiteral("The motor's configuration could not be kept before the update: ") + what +
            QStringLiteral(". ") + todo.arg(native(folder)));
}

/// At most limit + 1 bytes of path (more than limit: longer than it may be); ok false when it cannot be
/// opened.
QByteArray readUpTo(const QString& path, qint64 limit, bool& ok) {
    ok = false;
    if (removalQueued(path)) return {};
    QFile f(path);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? f.read(limit + 1) : QByteArray();
}

QByteArray recordBytes(const FlashRecoveryStore::Record& r) {
    QJsonObject o;
    o.insert(QStringLiteral("format"), kFormat);
    o.insert(QStringLiteral("version"), kVersion);
    o.insert(QStringLiteral("serial"), r.serial);
    o.insert(QStringLiteral("nodeNumber"), r.nodeNumber);
    o.insert(QStringLiteral("userId"), r.userId);
    o.insert(QStringLiteral("configFileName"), r.configFileName);
    o.insert(QStringLiteral("nv58"), r.nv58);
    o.insert(QStringLiteral("hardwareId"), r.hardwareId);
    return QJsonDocument(o).toJson();
}

/// The record bytes hold, read strictly (every entry of its type, the serial number the one asked for).
std::optional<FlashRecoveryStore::Record> parseRecord(const QByteArray& bytes, double serial) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject o = doc.object();
    const auto isText = [&](const char* key) { return o.value(QLatin1String(key)).isString(); };
    const auto isNumber = [&](const char* key) { return o.value(QLatin1String(key)).isDouble(); };
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        o.value(QStringLiteral("format")) != kFormat ||
        o.value(QStringLiteral("version")).toInt(-1) != kVersion || !isNumber("serial") ||
        !isNumber("nodeNumber") || !isText("userId") || !isText("configFileName") || !isNumber("nv58") ||
        !isText("hardwareId") || o.value(QStringLiteral("serial")).toDouble() != serial)
        return std::nullopt;
    FlashRecoveryStore::Record r;
    r.serial = serial;
    r.nodeNumber = o.value(QStringLiteral("nodeNumber")).toInt();
    r.userId = o.value(QStringLiteral("userId")).toString();
    r.configFileName = o.value(QStringLiteral("configFileName")).toString();
    r.nv58 = o.value(QStringLiteral("nv58")).toDouble();
    r.hardwareId = o.value(QStringLiteral("hardwareId")).toString();
    return r;
}

/// Writes bytes as the whole of path (named among the interrupted saves while it runs) and reads
/// them back; throws notKept() when the file is not on the disk as meant.
void writeChecked(const QString& path, const QByteArray& bytes, const QString& folder) {
    {
        int error = 0;
        QString why;
        bool written = false;
        // On the file worker: the update's window goes on serving ticks and keys meanwhile. Named
        // among the interrupted saves (its folder is made before), and counted only once its folder
        // is synced: the motor is changed after it.
        platform::FileWorker::runWaiting([&] {
            written = platform::writeWhole(path, bytes, error, why, {.userFile = true, .durableOnly = true});
        });
        if (!written) {
            trace(why);
            throw notKept(QStringLiteral("the file %1 could not be written (%2)")
                              .arg(native(path), platform::errorText(error)),
                          error, folder);
        }
    }
    bool ok = false;
    const QByteArray back = readUpTo(path, bytes.size(), ok);
    if (!ok || back != bytes)
        throw notKept(QStringLiteral("the file %1 did not read back as it was written (%2)")
                          .arg(native(path), !ok              ? QStringLiteral("it cannot be read")
                                             : back.isEmpty() ? QStringLiteral("it is empty")
                                                              : QStringLiteral("its content differs")),
                      0, folder);
}

} // namespace

FlashRecoveryStore::FlashRecoveryStore(const QString& folder)
    : m_folder(folder.isEmpty() ? defaultFolder() : folder) {
}

QString FlashRecoveryStore::defaultFolder() {
    return platform::Folders::commonAppDataFolder() + QStringLiteral("/Dalvor/Halvane/firmware-backups");
}

QString FlashRecoveryStore::backupPath(double serial) const {
    return QDir(m_folder).filePath(QStringLiteral("node-%1.mtr").arg(serialText(serial)));
}

QString FlashRecoveryStore::recordPath(double serial) const {
    return QDir(m_folder).filePath(QStringLiteral("node-%1.json").arg(serialText(serial)));
}

void FlashRecoveryStore::checkWritable() const {
    // On the file worker: the update's window goes on serving ticks and keys while the folder is
    // made and a file is written, synced and removed in it.
    int error = 0;
    QString why;
    bool made = false;
    bool writable = false;
    platform::FileWorker::runWaiting([&] {
        made = platform::makeFolder(m_folder, error, why);
        writable = made && platform::probeFolder(m_folder, true, error, why);
    });
    if (!made) {
        trace(why);
        throw notKept(QStringLiteral("the folder %1 cannot be made (%2)")
                          .arg(native(m_folder), platform::errorText(error)),
                      error, m_folder);
    }
    if (!writable) {
        trace(why);
        throw notKept(QStringLiteral("no file can be written in %1 (%2)")
                          .arg(native(m_folder), platform::errorText(error)),
                      error, m_folder);
    }
}

void FlashRecoveryStore::keep(const QString& backup, const QByteArray& motorFile,
                              const Record* record) const {
    const QString fault =
        motorFileFault(motorFile, record ? std::optional<double>(record->serial) : std::nullopt);
    if (!fault.isEmpty())
        throw notKept(QStringLiteral("the motor file the node saved is not whole (%1)").arg(fault), 0,
                      m_folder);
    try {
        writeChecked(backup, motorFile, m_folder);
        if (record) {
            const QString path = recordPath(record->serial);
            writeChecked(path, recordBytes(*record), m_folder);
            bool ok = false;
            const std::optional<Record> back =
                parseRecord(readUpTo(path, kMaxRecordBytes, ok), record->serial);
            if (!ok || !back || *back != *record)
                throw notKept(
                    QStringLiteral("the file %1 does not read back as the record meant").arg(native(path)), 0,
                    m_folder);
        }
    } catch (...) {
        // Neither file without the other: what an update cannot rely on is not left behind.
        removeBackup(backup);
        if (record) removeBackup(recordPath(record->serial));
        throw;
    }
}

std::optional<FlashRecoveryStore::Record> FlashRecoveryStore::find(double serial, QString* damage) const {
    const QString path = recordPath(serial);
    const QString backup = backupPath(serial);
    if (!isKept(path) || !isKept(backup)) return std::nullopt;
    const auto unusable = [&](const QString& what) {
        trace(QStringLiteral("record %1 is not used: %2").arg(path, what));
        if (damage) *damage = what;
        return std::nullopt;
    };
    bool ok = false;
    const QByteArray bytes = readUpTo(path, kMaxRecordBytes, ok);
    if (!ok || bytes.size() > kMaxRecordBytes)
        return unusable(QStringLiteral("the record %1 cannot be read").arg(native(path)));
    const std::optional<Record> r = parseRecord(bytes, serial);
    if (!r) return unusable(QStringLiteral("the record %1 is damaged").arg(native(path)));
    const QByteArray motorFile = readUpTo(backup, kMaxMotorFileBytes, ok);
    const QString fault = ok ? motorFileFault(motorFile, serial) : QStringLiteral("it cannot be read");
    if (!fault.isEmpty())
        return unusable(QStringLiteral("the motor file %1 is damaged (%2)").arg(native(backup), fault));
    return r;
}

void FlashRecoveryStore::forget(double serial, bool keepBackup) const {
    // The motor file first: a program killed between the two removals leaves a record without its
    // motor file, which brings nothing back and goes when the motor is next found (dropLoneRecord),
    // never a motor file without its record, which may be one the user was told to load.
    if (!keepBackup) removeBackup(backupPath(serial));
    removeBackup(recordPath(serial));
}

bool FlashRecoveryStore::dropLoneRecord(double serial) const {
    if (!isKept(recordPath(serial)) || isKept(backupPath(serial))) return false;
    trace(QStringLiteral("record %1 has no motor file: it goes").arg(recordPath(serial)));
    removeBackup(recordPath(serial));
    return true;
}

void FlashRecoveryStore::removeBackup(const QString& backup) {
    // On the file worker, not waited for: the callers (an update's end or refusal, the restore offer
    // after a tick) go on serving ticks and keys. Read as gone from now on.
    const QString key = removalKey(backup);
    {
        QueuedRemovals& r = queuedRemovals();
        const std::lock_guard<std::mutex> lock(r.mutex);
        ++r.paths[key];
    }
    platform::FileWorker::runLater([backup, key] {
        int error = 0;
        QString why;
        const bool removed = platform::removeFile(backup, error, why);
        {
            QueuedRemovals& r = queuedRemovals();
            const std::lock_guard<std::mutex> lock(r.mutex);
            if (--r.paths[key] <= 0) r.paths.remove(key);
        }
        if (!removed) traceFromWorker(why);
    });
}

bool FlashRecoveryStore::isKept(const QString& path) {
    return !removalQueued(path) && QFile::exists(path);
}

bool FlashRecoveryStore::keepsAnything(double serial) const {
    return isKept(backupPath(serial)) || isKept(recordPath(serial));
}

QString FlashRecoveryStore::setAside(const QString& backup, std::optional<double> serial) const {
    bool ok = false;
    const QByteArray bytes = readUpTo(backup, kMaxMotorFileBytes, ok);
    if (!ok)
        throw notKept(QStringLiteral("the motor file %1 an earlier update kept cannot be read").arg(native(backup)), 0,
                      m_folder);
    const QFileInfo info(backup);
    const QString stem = info.completeBaseName() + QStringLiteral("-earlier-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = info.dir().filePath(stem + QStringLiteral(".mtr"));
    for (int i = 2; isKept(aside); ++i)
        aside = info.dir().filePath(stem + QStringLiteral("-%1.mtr").arg(i));
    writeChecked(aside, bytes, m_folder);
    removeBackup(backup);
    if (serial) removeBackup(recordPath(*serial));
    trace(QStringLiteral("%1 set aside as %2").arg(backup, aside));
    return aside;
}

QString FlashRecoveryStore::motorFileFault(const QByteArray& bytes, std::optional<double> serial) {
    if (bytes.isEmpty()) return QStringLiteral("it is empty");
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("motorFile") ||
        xml.attributes().value(QStringLiteral("format")) != QLatin1String("halvane-motor-file"))
        return QStringLiteral("it is not a motor file");
    bool identity = false;
    int values = 0;
    bool otherMotor = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("node")) {
            identity = true;
            bool ok = false;
            const double s = xml.attributes().value(QStringLiteral("serial")).toDouble(&ok);
            otherMotor = otherMotor || (serial && (!ok || s != *serial));
        } else if (xml.name() == QLatin1String("param")) {
            ++values;
        }
        xml.skipCurrentElement();
    }
    if (xml.hasError()) return QStringLiteral("%1 at line %2").arg(xml.errorString()).arg(xml.lineNumber());
    if (otherMotor) return QStringLiteral("it holds the configuration of another motor");
    if (!identity || values == 0) return QStringLiteral("it holds no configuration");
    return {};
}

} // namespace halvane
