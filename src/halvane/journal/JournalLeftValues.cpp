/*
 * Remembers in the settings store the raw numbers a motor showed while the journal's files could
 * not be taken in, tied to a print of those files. keep() writes a motor's entry under that print,
 * found() gives it back only while the stored print equals the caller's, and forget() drops the
 * whole tree. Store failures are skipped, so a caller sees at worst an empty result.
 */
#include "halvane/journal/JournalLeftValues.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/NetList.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

namespace halvane::JournalLeftValues {

namespace {

const QString kRoot = QStringLiteral("MotorJournal\\LeftInMotors");
const QString kFiles = kRoot + QStringLiteral("\\Files");

// Fixed notation writes the whole serial: 12345678 gives "S12345678", where the default format
// would round it to 1.23457e+07 and let two motors share an entry.
QString motorKey(double serial) {
    return kRoot + QStringLiteral("\\S") + QString::number(serial, 'f', 0);
}

/// The stored text of key, empty without a settings store or when it cannot be read.
QString stored(const QString& key) {
    QString text;
    if (XmlRegShimware::HasSettingsStore())
        netlib::skipFailure([&] { text = XmlRegShimware::XmlGetSetting(key, QString()); });
    return text;
}

} // namespace

QString filesPrint(const QString& path) {
    if (path.isEmpty()) return {};
    const QFileInfo journal(path);
    QStringList parts;
    // Sorting by name gives the same files the same print each time; two files read like
    // "j:120:5000/j.1:40:6000".
    const QFileInfoList files =
        journal.dir().entryInfoList({journal.fileName() + QStringLiteral("*")}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : files)
        parts << QStringLiteral("%1:%2:%3")
                     .arg(f.fileName())
                     .arg(f.size())
                     .arg(f.lastModified().toMSecsSinceEpoch());
    return parts.join(u'/');
}

void keep(const QString& print, netlib::PhysDriveObj& node, double serial) {
    if (print.isEmpty() || !XmlRegShimware::HasSettingsStore()) return;
    const QString key = motorKey(serial);
    // The print alone is not enough: another motor may have stored it while this one has no entry
    // yet.
    if (stored(kFiles) == print && !stored(key).isEmpty()) return;
    QStringList values;
    netlib::skipFailure([&] {
        const netlib::NetList<netlib::ValueObj>& all = node.ParamsByName();
        for (int i = 1; i <= all.Count(); ++i) {
            const netlib::ValueObj* v = all.Item(i);
            if (!v || v->IsReadOnly() || v->IsVolatile() || v->isTextValue()) continue;
            // 17 significant digits bring a double back exactly, which later equality tests need;
            // parameter 12 showing 0.5 with 0.25 kept becomes "12=0.5/0.25".
            QString value = QStringLiteral("%1=%2").arg(v->Number()).arg(QString::number(v->raw(), 'g', 17));
            if (const std::optional<double> kept = v->KeptValue())
                value += u'/' + QString::number(*kept, 'g', 17);
            values << value;
        }
    });
    if (values.isEmpty()) return;
    const bool saved = netlib::skipFailure([&] {
        // Values kept for other files are of a journal that is gone.
        if (stored(kFiles) != print) {
            // This takes everything under the root, the print included, so it must come before
            // both saves.
            XmlRegShimware::XmlDeleteSetting(kRoot);
            XmlRegShimware::XmlSaveSetting(kFiles, print);
        }
        XmlRegShimware::XmlSaveSetting(key, values.join(u' '));
    });
    DebuggingFlags::DebugTrace(
        QStringLiteral("MotorJournal.Restart what motor %1 shows %2 for the start that takes "
                       "the journal in")
            .arg(QString::number(serial, 'f', 0),
                 saved ? QStringLiteral("is kept") : QStringLiteral("could not be kept")),
        -1);
}

std::map<int, JournalEnded::Left> found(const QString& print, double serial) {
    std::map<int, JournalEnded::Left> out;
    // An absent or unreadable store also reads as empty and would match an empty print, hence the
    // first test.
    if (print.isEmpty() || stored(kFiles) != print) return out;
    for (const QString& pair : stored(motorKey(serial)).split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        const QStringList values = pair.mid(eq + 1).split(u'/');
        bool numberOk = false, valueOk = false, keptOk = false;
        const int number = pair.left(eq).toInt(&numberOk);
        const double value = values.value(0).toDouble(&valueOk);
        const double kept = values.value(1).toDouble(&keptOk);
        if (eq > 0 && numberOk && valueOk)
            out[number] = JournalEnded::Left{value, keptOk ? std::optional<double>(kept) : std::nullopt};
    }
    return out;
}

void forget() {
    if (stored(kFiles).isEmpty()) return;
    netlib::skipFailure([] { XmlRegShimware::XmlDeleteSetting(kRoot); });
}

} // namespace halvane::JournalLeftValues
