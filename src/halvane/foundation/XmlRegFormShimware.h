#pragma once
// Small procedures that windows share: placement (RestoreFormLoc/SaveFormLoc on
// the program-wide settings store), caption localisation (from ResCaptions), the
// program's version text, a nesting hourglass and plain screen centring.
//
// Mouse-pointer codes are the old runtime's: 0 default, 1 arrow, 2 cross,
// 3 I-beam, 4 icon, 5 size all, 6 size NE-SW, 7 size N-S, 8 size NW-SE,
// 9 size W-E, 10 up arrow, 11 hourglass, 12 no drop, 13 arrow and hourglass,
// 14 arrow and question mark, 15 size all, 99 custom. The screen's pointer is
// QGuiApplication's override cursor (none = 0).

#include "common/ResCaptions.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

class QWidget;

namespace halvane::XmlRegFormShimware {

void RestoreFormLoc(QWidget* window, float offset = 0);
void SaveFormLoc(QWidget* window);

using common::ResCaptions::IsInputControl;
using common::ResCaptions::LocalizeForm;
using common::ResCaptions::ResolveResCaption;

/// "V" major "." minor "." revision of the program.
QString AppVersionText();
/// Saves the screen's pointer and shows pointer (callers pass 11, the hourglass).
/// Raises an overflow error (6) when 32,767 entries are already in use.
void PushHourglass(qint16 pointer = 11);
/// Restores the pointer saved by the matching push; nothing when none is saved.
void PopHourglass();
/// Centres the window on the primary screen, keeping its size.
void CenterForm(QWidget* window);
/// Centres the window on owner's window, below the owner's menu bar and wholly on the
/// work area of the owner's screen; on the primary screen when owner is null.
void CenterFormOn(QWidget* window, const QWidget* owner);

// Our own helpers.

QString versionText(int major, int minor, int revision);
/// The screen's mouse-pointer code, and setting it (0 removes the override cursor).
int screenPointer();
void setScreenPointer(int code);
/// Entries of the pointer stack in use.
int hourglassDepth();

} // namespace halvane::XmlRegFormShimware
