#pragma once
// Keeps a window's placement in the settings store under "FormLoc\<type name>"
// (and "\<instance>" when the instance is not 0): top, left, width, height in
// twips and the window state (0 normal, 1 minimised, 2 maximised), separated by
// single blanks, written only while the window is in its normal state. A
// restored top-left corner must lie inside the virtual desktop's upper-left 90 %
// and on some monitor's work area with 20 pixels to spare; otherwise the window
// is centred on the primary monitor. Sizable windows (those whose minimum and
// maximum sizes differ) also get the stored width and height; fixed-size
// windows keep their size. A window restored before it is shown gets the same
// outer rectangle again once it shows with its frame, so saving right after
// restoring writes the same text.

#include <QtCore/QString>

class QWidget;

namespace netlib {
class XmlRegStore;
}

namespace halvane {
class clsMonitor;
}

namespace halvane::FormFuncsXML {

void RestoreWinLook(netlib::XmlRegStore& store, QWidget* window, float offset, int instance);
void SaveWinLook(netlib::XmlRegStore& store, QWidget* window, int instance);
bool TopLeftOnMonitor(const clsMonitor& monitor, float top, float left);

// Our own helpers.

/// "FormLoc\" + the window's type name (+ "\" + instance when it is not 0).
QString placementKey(const QWidget* window, int instance);
/// 0 normal, 1 minimised, 2 maximised (or full screen).
int windowStateCode(const QWidget* window);
/// True when the user can resize the window.
bool isSizable(const QWidget* window);

} // namespace halvane::FormFuncsXML
