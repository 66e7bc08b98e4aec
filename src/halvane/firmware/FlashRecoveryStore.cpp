#include "halvane/firmware/FlashRecoveryStore.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"
#include "platform/Folders.h"
#include "platform/SaveFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <cmath>

namespace halvane {

namespace {

const QString kFormat = QStringLiteral("halvane-flash-recovery");
constexpr int kVersion = 1;

QString serialText(double serial) {
    return QString::number(static_cast<qlonglong>(std::llround(serial)));
}

void trace(const QString& text) {
    DebuggingFlags::DebugTrace(QStringLiteral("FlashRecoveryStore ") + text, -1);
}

} // namespace

FlashRecoveryStore::FlashRecoveryStore(const QString& folder) : m_folder(folder.isEmpty() ? defaultFolder() : folder) {}

QString FlashRecoveryStore::defaultFolder() {
    return platform::Folders::commonAppDataFolder() + QStringLiteral("/Dalvor/Halvane/firmware-backups");
}

QString FlashRecoveryStore::backupPath(double serial) const {
    QDir().mkpath(m_folder);
    return QDir(m_folder).filePath(QStringLiteral("node-%1.mtr").arg(serialText(serial)));
}

QString FlashRecoveryStore::recordPath(double serial) const {
    return QDir(m_folder).filePath(QStringLiteral("node-%1.json").arg(serialText(serial)));
}

void FlashRecoveryStore::save(const Record& r) const {
    QDir().mkpath(m_folder);
    QJsonObject o;
    o.insert(QStringLiteral("format"), kFormat);
    o.insert(QStringLiteral("version"), kVersion);
    o.insert(QStringLiteral("serial"), r.serial);
    o.insert(QStringLiteral("nodeNumber"), r.nodeNumber);
    o.insert(QStringLiteral("userId"), r.userId);
    o.insert(QStringLiteral("configFileName"), r.configFileName);
    o.insert(QStringLiteral("nv58"), r.nv58);
    o.insert(QStringLiteral("hardwareId"), r.hardwareId);
    platform::SaveFile f(recordPath(r.serial));
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson()) < 0 || !f.commit())
        throw netlib::OutsideError(netlib::NetErrors::WriteFailed, QStringLiteral("FlashRecoveryStore"),
                                   QStringLiteral("The configuration record %1 could not be written: %2")
                                       .arg(QDir::toNativeSeparators(f.fileName()), f.errorString()));
}

std::optional<FlashRecoveryStore::Record> FlashRecoveryStore::find(double serial) const {
    QFile f(recordPath(serial));
    if (!f.exists() || !QFile::exists(backupPath(serial))) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024) {
        trace(QStringLiteral("record %1 cannot be read").arg(f.fileName()));
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    const QJsonObject o = doc.object();
    const auto isText = [&](const char* key) { return o.value(QLatin1String(key)).isString(); };
    const auto isNumber = [&](const char* key) { return o.value(QLatin1String(key)).isDouble(); };
    if (error.error != QJsonParseError::NoError || !doc.isObject() || o.value(QStringLiteral("format")) != kFormat ||
        o.value(QStringLiteral("version")).toInt(-1) != kVersion || !isNumber("serial") || !isNumber("nodeNumber") ||
        !isText("userId") || !isText("configFileName") || !isNumber("nv58") || !isText("hardwareId") ||
        o.value(QStringLiteral("serial")).toDouble() != serial) {
        trace(QStringLiteral("record %1 is damaged and is not used").arg(f.fileName()));
        return std::nullopt;
    }
    Record r;
    r.serial = serial;
    r.nodeNumber = o.value(QStringLiteral("nodeNumber")).toInt();
    r.userId = o.value(QStringLiteral("userId")).toString();
    r.configFileName = o.value(QStringLiteral("configFileName")).toString();
    r.nv58 = o.value(QStringLiteral("nv58")).toDouble();
    r.hardwareId = o.value(QStringLiteral("hardwareId")).toString();
    return r;
}

void FlashRecoveryStore::forget(double serial, bool keepBackup) const {
    QFile::remove(recordPath(serial));
    if (!keepBackup) QFile::remove(QDir(m_folder).filePath(QStringLiteral("node-%1.mtr").arg(serialText(serial))));
}

} // namespace halvane
