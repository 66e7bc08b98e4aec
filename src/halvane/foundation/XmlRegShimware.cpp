/*
 * Forwards settings reads and writes to one process-wide store, held as a pointer that start-up
 * code must set before the first access. Each access fetches the store through SettingsStore, so a
 * missing store shows up as an error at the call and not as a null dereference. The Kept variants
 * turn one particular write error into a false result. The rest converts values to and from their
 * stored text and words the notice about a damaged file.
 */
#include "halvane/foundation/XmlRegShimware.h"

#include "netlib/api/OutsideError.h"

#include <QtCore/QDir>

namespace halvane::XmlRegShimware {

namespace {
// Returns a reference to the pointer itself, so SetSettingsStore can assign through it; it stays
// null until then.
netlib::XmlRegStore*& store() {
    static netlib::XmlRegStore* s = nullptr;
    return s;
}
} // namespace

void SetSettingsStore(netlib::XmlRegStore* s) {
    store() = s;
}

bool HasSettingsStore() {
    return store() != nullptr;
}

netlib::XmlRegStore& SettingsStore() {
    if (!store())
        throw netlib::OutsideError(91, QStringLiteral("XmlRegShimware"),
                                   QStringLiteral("Object variable or With block variable not set"));
    return *store();
}

void XmlSaveSetting(QString key, QString value) {
    SettingsStore().SetValue(key, value);
}

QString XmlGetSetting(QString key, QString defaultValue) {
    return SettingsStore().GetValue(key, defaultValue);
}

double XmlGetSettingDbl(QString key, double defaultValue) {
    return SettingsStore().GetValueDbl(key, defaultValue);
}

qint32 XmlGetSettingLng(QString key, qint32 defaultValue) {
    return SettingsStore().GetValueLng(key, defaultValue);
}

void XmlDeleteSetting(QString key) {
    SettingsStore().RemoveKey(key);
}

namespace {
/// Runs a settings write; a write of the file that failed gives false (the store traced it and
/// told the user once).
template <typename F> bool kept(F&& write) {
    try {
        write();
        return true;
    } catch (const netlib::OutsideError& e) {
        // Only the failed write becomes false. The bare throw passes on the original exception,
        // including error 91, as the store is looked up inside the callable.
        if (e.number() != netlib::XmlRegStore::ErrWriteFailed) throw;
        return false;
    }
}
} // namespace

bool XmlSaveSettingKept(const QString& key, const QString& value) {
    return kept([&] { SettingsStore().SetValue(key, value); });
}

bool XmlDeleteSettingKept(const QString& key) {
    return kept([&] { SettingsStore().RemoveKey(key); });
}

QString numberText(double value) {
    return netlib::XmlRegStore::numberText(value);
}

QString numberText(qint32 value) {
    return netlib::XmlRegStore::numberText(value);
}

QString truthText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool toTruth(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    // Reached only when the text is neither word: "0" gives false, while "-1" or "2" gives true.
    if (const std::optional<double> v = netlib::XmlRegStore::parseNumber(t)) return *v != 0.0;
    throw netlib::OutsideError(13, QStringLiteral("XmlRegShimware"), QStringLiteral("Type mismatch"));
}

QString DamagedSettingsMessage(const netlib::XmlRegStore& store) {
    const QString kept = store.DamagedFileKeptAs();
    if (kept.isEmpty()) return {};
    const QString crlf = QStringLiteral("\r\n");
    // A kept path equal to the store's own path means the damaged file is still in place, so the
    // user must also hear that changes will not be saved.
    if (kept == store.FilePath())
        return QStringLiteral("The settings file could not be read, and it could not be moved aside:") +
               crlf + QDir::toNativeSeparators(kept) + crlf + crlf +
               QStringLiteral("The program starts with its default settings and leaves that file as it is; "
                              "settings changed in this session are not saved.");
    return QStringLiteral(
               "The settings file could not be read, so the program starts with its default settings.") +
           crlf + crlf + QStringLiteral("The damaged file was kept as:") + crlf +
           QDir::toNativeSeparators(kept);
}

} // namespace halvane::XmlRegShimware
