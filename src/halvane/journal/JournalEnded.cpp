/*
 * Stores, finds and drops the record of items that left a journal whose own files could not say
 * so. keep() turns the motors into one JSON text, saves it in the settings at once and hands the
 * same text to the file worker; found() reads the settings first and then the file. Both copies
 * carry the journal's path and the print of its files, and motorsOf() rejects a text where either
 * differs. Failures in the settings store are skipped, so the file can still serve.
 */
#include "halvane/journal/JournalEnded.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/SkipFailure.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "platform/Folders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <unistd.h>

namespace halvane::JournalEnded {

namespace {

// One slot shared by all journals: a later keep() for another path replaces the record, which is
// why readers compare the path stored inside it.
const QString kKey = QStringLiteral("MotorJournal\\Ended");

QString storedText() {
    QString text;
    // Without a store, or when reading it fails, the text stays empty and counts as nothing kept.
    if (XmlRegShimware::HasSettingsStore())
        netlib::skipFailure([&] { text = XmlRegShimware::XmlGetSetting(kKey, QString()); });
    return text;
}

QString fileText(const QString& path) {
    QFile file(filePath(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Reads at most 1 << 20 bytes, which is 1 MiB.
    return QString::fromUtf8(file.read(1 << 20));
}

QByteArray textOf(const QString& path, const QString& print, const Motors& motors) {
    QJsonObject all;
    all[QStringLiteral("journal")] = path;
    all[QStringLiteral("files")] = print;
    QJsonArray list;
    for (const auto& [serial, m] : motors) {
        QJsonObject motor;
        motor[QStringLiteral("serial")] = serial;
        motor[QStringLiteral("keys")] = QJsonArray::fromStringList(m.keys);
        QJsonObject left;
        for (const auto& [n, v] : m.left) {
            // One element when nothing was kept, two otherwise: parameter 12 showing 3.5 and
            // keeping 4 is written as "12":[3.5,4]. motorsOf() relies on this order.
            QJsonArray pair{v.shown};
            if (v.kept) pair.append(*v.kept);
            left[QString::number(n)] = pair;
        }
        motor[QStringLiteral("left")] = left;
        list.append(motor);
    }
    all[QStringLiteral("motors")] = list;
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

/// What text keeps for the journal at path whose files are print; empty when it is for other files.
Motors motorsOf(const QString& text, const QString& path, const QString& print) {
    Motors out;
    // Text that is empty or not valid JSON gives an empty object, whose path then fails the
    // comparison below.
    const QJsonObject all = QJsonDocument::fromJson(text.toUtf8()).object();
    if (all.value(QStringLiteral("journal")).toString() != path || all.value(QStringLiteral("files")).toString() != print)
        return out;
    for (const QJsonValue& value : all.value(QStringLiteral("motors")).toArray()) {
        const QJsonObject motor = value.toObject();
        // Checked before out[] is used, since a missing serial would read as 0 and make an entry
        // for a motor that does not exist.
        if (!motor.value(QStringLiteral("serial")).isDouble()) continue;
        Motor& m = out[motor.value(QStringLiteral("serial")).toDouble()];
        for (const QJsonValue& key : motor.value(QStringLiteral("keys")).toArray())
            m.keys << key.toString();
        const QJsonObject left = motor.value(QStringLiteral("left")).toObject();
        for (auto it = left.begin(); it != left.end(); ++it) {
            bool ok = false;
            const int n = it.key().toInt(&ok);
            const QJsonArray pair = it.value().toArray();
            // Skips an entry with a key that is no number or without a shown value, before
            // m.left[n] could create a zero entry for it.
            if (!ok || pair.isEmpty() || !pair.at(0).isDouble()) continue;
            Left& l = m.left[n];
            l.shown = pair.at(0).toDouble();
            // Otherwise kept stays unset, which is different from a kept value of 0.
            if (pair.size() > 1 && pair.at(1).isDouble()) l.kept = pair.at(1).toDouble();
        }
    }
    return out;
}

} // namespace

QString filePath(const QString& path) {
    // The path is cleaned before hashing, so "/a/./b" and "/a/b" lead to the same file. The first
    // 16 hex digits of the hash keep the name short, and the user id keeps users of a shared
    // temporary folder apart.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(path)), QCryptographicHash::Sha1).toHex().left(16);
    return platform::Folders::tempFolder() +
           QStringLiteral("/halvane-%1-journal-ended-%2.json").arg(::getuid()).arg(QString::fromLatin1(hash));
}

void keep(const QString& path, const QString& print, const Motors& motors) {
    // An empty print could not tie the record to particular files, so nothing is kept.
    if (path.isEmpty() || print.isEmpty()) return;
    const QByteArray text = textOf(path, print, motors);
    // Settled before the job is queued, because the job captures it by value for the trace line.
    bool kept = false;
    if (XmlRegShimware::HasSettingsStore())
        netlib::skipFailure([&] { kept = XmlRegShimware::XmlSaveSettingKept(kKey, QString::fromUtf8(text)); });
    // The file is written by the shared file worker (after a forget() handed over before), never by
    // the GUI thread: this comes at the end of a procedure, in the tick that ended it.
    platform::FileWorker::runLater([path, text, kept] {
        int error = 0;
        QString why;
        const bool inFile = platform::writeWhole(filePath(path), text, error, why);
        // Either place is enough for found(), so the line reports a loss only when both failed.
        const QString line =
            QStringLiteral("MotorJournal.Save what went back while %1 could not be written is %2")
                .arg(QDir::toNativeSeparators(path),
                     kept || inFile ? QStringLiteral("kept beside it")
                                    : QStringLiteral("not kept (the settings and %1: %2)")
                                          .arg(QDir::toNativeSeparators(filePath(path)), why));
        // The trace is the GUI thread's.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [line] { DebuggingFlags::DebugTrace(line, -1); }, Qt::QueuedConnection);
    });
}

Motors found(const QString& path, const QString& print) {
    if (path.isEmpty() || print.isEmpty()) return {};
    Motors out = motorsOf(storedText(), path, print);
    // Also reached when the settings hold a record for another journal or for other files, not
    // just when they are empty.
    if (out.empty()) out = motorsOf(fileText(path), path, print);
    return out;
}

void forget(const QString& path) {
    if (path.isEmpty()) return;
    const QString text = storedText();
    // The settings slot may belong to another journal by now, so it is deleted only when the
    // stored path is this one. The file needs no such test, as its name comes from the path.
    if (!text.isEmpty() &&
        QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("journal")).toString() == path)
        netlib::skipFailure([] { XmlRegShimware::XmlDeleteSettingKept(kKey); });
    // The check spares the worker a job when there is no file to remove.
    if (QFile::exists(filePath(path)))
        platform::FileWorker::runLater([file = filePath(path)] {
            int error = 0;
            QString why;
            platform::removeFile(file, error, why);
        });
}

} // namespace halvane::JournalEnded
