#pragma once
// The settings shims every window and class reads and writes settings through,
// over the program-wide settings store that start-up creates and opens with the
// application title (SetSettingsStore). The shims trap nothing: an error of the
// store, or of a store that was never set, reaches the caller as an OutsideError.
//
// Values are text. numberText and truthText give the texts the program stores
// for numbers (the user's number format) and truth values ("True"/"False");
// toTruth reads a truth text back the way the program's text-to-truth conversion
// does ("True"/"False" in any letter case, or a number: 0 false, other true) and
// raises a type-mismatch error (13) for anything else.

#include "netlib/api/XmlRegStore.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace halvane::XmlRegShimware {

void XmlSaveSetting(QString key, QString value);
QString XmlGetSetting(QString key, QString defaultValue);
double XmlGetSettingDbl(QString key, double defaultValue);
qint32 XmlGetSettingLng(QString key, qint32 defaultValue);
void XmlDeleteSetting(QString key);

// Our own helpers.

/// XmlSaveSetting and XmlDeleteSetting for a caller that goes on when the settings file cannot be
/// written. The store writes the file behind the caller (a full disk or a read-only folder is told
/// once by platform::SettingsNotice and the change saved with the next write or at the end of the
/// program); the one error it raises at once, a damaged file it could not move aside
/// (XmlRegStore::ErrWriteFailed), gives false here instead of being raised; any other error
/// reaches the caller. For a caller that writes
/// several settings in a row (one failed write must not leave the rest undone) or whose own work
/// does not depend on the file.
bool XmlSaveSettingKept(const QString& key, const QString& value);
bool XmlDeleteSettingKept(const QString& key);

/// The program-wide settings store (not owned; lives for the whole run).
void SetSettingsStore(netlib::XmlRegStore* store);
/// The program-wide settings store; raises error 91 when none was set.
netlib::XmlRegStore& SettingsStore();
bool HasSettingsStore();
/// What the user is told when store's last Open found its file damaged: that
/// the program starts with default settings and where the damaged file was
/// kept. Empty when the file was sound.
QString DamagedSettingsMessage(const netlib::XmlRegStore& store);

QString numberText(double value);
QString numberText(qint32 value);
QString truthText(bool value);
bool toTruth(const QString& text);

} // namespace halvane::XmlRegShimware
