#pragma once
// The scope panel's settings profile: string and number values under
// HKEY_CURRENT_USER (or HKEY_LOCAL_MACHINE) \Software\Dalvor\<application>\<section>,
// one registry object per call. The application name and the section are held
// once for the whole library; the last AttachControl of any scope panel sets them.
//
// A key may carry a sub-path: "3\sweepSetting" (or "3/sweepSetting") is the
// value "sweepSetting" of the sub-key "3". Numbers are stored as text in the C
// locale, in the shortest form that reads back to the same Double.
//
// Reads never fail: any error, a text that is not a finite number, or a value
// too long for the registry's read buffer gives the default. Writes let the
// registry's error reach the caller.

#include <QtCore/QString>

namespace panels::scopepanel::ProfileIO32 {

/// Sets the application name and the section of every later call.
void setApplication(const QString& appName, const QString& section);
QString appName();
QString section();

/// "Software\Dalvor\" & application & "\" & section.
QString ProfileBasePath();
/// The registry path of key; valueName receives the value's name.
QString SplitProfileKey(const QString& key, QString& valueName);

void WriteProfileString(const QString& key, const QString& value, bool perUser = true);
/// Writes a number as its text (NumberText).
void WriteProfileNumber(const QString& key, double value, bool perUser = true);
QString ReadProfileString(const QString& key, const QString& defaultText, bool perUser = true);
double ReadProfileNumber(const QString& key, double defaultValue, bool perUser = true);

/// The stored text of a number: C locale, shortest exact form ("0.1", "25", "-1").
QString NumberText(double value);
/// The number a stored text holds, when it is a finite number (blanks around it allowed).
bool ParseNumber(const QString& text, double& value);

} // namespace panels::scopepanel::ProfileIO32
