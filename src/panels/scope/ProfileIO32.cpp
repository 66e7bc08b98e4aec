/*
 * Turns a setting's key into a registry path and value name and keeps each value as text; the
 * number calls convert and then go through the string calls. Paths are built from the application
 * name and section held here, so setApplication has to come before the first read or write, or
 * both parts are empty.
 */
#include "panels/scope/ProfileIO32.h"

#include "common/CRegistry.h"

#include <QtCore/QLocale>

#include <cmath>

namespace panels::scopepanel::ProfileIO32 {

namespace {

struct Application {
    QString name;
    QString section;
};

Application& application() {
    // Built on the first call and shared by the whole process.
    static Application app;
    return app;
}

std::uint32_t hiveOf(bool perUser) {
    return perUser ? common::CRegistry::HKEY_CURRENT_USER : common::CRegistry::HKEY_LOCAL_MACHINE;
}

} // namespace

void setApplication(const QString& appName, const QString& section) {
    application() = {appName, section};
}

QString appName() {
    return application().name;
}

QString section() {
    return application().section;
}

QString ProfileBasePath() {
    return QStringLiteral("Software\\Dalvor\\") + application().name + QLatin1Char('\\') + application().section;
}

QString SplitProfileKey(const QString& key, QString& valueName) {
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The last separator splits the key: "3\a/b" is value "b" under sub-key "3\a", and a key
    // ending in a separator gives an empty value name.
    const qsizetype p = k.lastIndexOf(QLatin1Char('\\'));
    if (p < 0) {
        valueName = k;
        return ProfileBasePath();
    }
    valueName = k.mid(p + 1);
    return ProfileBasePath() + QLatin1Char('\\') + k.left(p);
}

void WriteProfileString(const QString& key, const QString& value, bool perUser) {
    QString name;
    QString path = SplitProfileKey(key, name);
    common::CRegistry reg;
    reg.OpenKey(hiveOf(perUser), path, true);
    reg.WriteValue(name, value); // a failure reaches the caller
    reg.CloseKey();
}

void WriteProfileNumber(const QString& key, double value, bool perUser) {
    WriteProfileString(key, NumberText(value), perUser);
}

QString ReadProfileString(const QString& key, const QString& defaultText, bool perUser) {
    QString name;
    QString path = SplitProfileKey(key, name);
    common::CRegistry reg;
    // Stays the result when the key does not open and no error is thrown.
    QString result = defaultText;
    try {
        // A read makes no key: a key made would write the registry's file on the caller's
        // thread (the network's tick, where the scope reads its settings).
        reg.OpenKey(hiveOf(perUser), path, false);
        if (reg.isOpen()) result = reg.ReadValue(name, defaultText);
    } catch (...) {
        result = defaultText;
    }
    reg.CloseKey();
    return result;
}

double ReadProfileNumber(const QString& key, double defaultValue, bool perUser) {
    // The default goes in as text and comes back through ParseNumber; a default that is not finite
    // fails there and is returned as it is.
    const QString text = ReadProfileString(key, NumberText(defaultValue), perUser);
    double value = 0;
    return ParseNumber(text, value) ? value : defaultValue;
}

QString NumberText(double value) {
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

bool ParseNumber(const QString& text, double& value) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return false;
    // Set on success only, so a rejected text leaves the caller's variable as it was.
    value = v;
    return true;
}

} // namespace panels::scopepanel::ProfileIO32
