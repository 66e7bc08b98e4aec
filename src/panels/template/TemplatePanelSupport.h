#pragma once
// Support procedures of the template panel library: geometry in twips, the
// stored picture, captions from the string table, and the library's version
// text.

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QPixmap>

class QWidget;

namespace panels::templatepanel {

/// Pixels of a rectangle given in twips.
QRect twipsRect(int left, int top, int width, int height);

/// The panel's stored picture, drawn at the given size.
QPixmap panelPicture(const QSize& size);

/// The string table's text of id.
QString tableText(int id);

/// Replaces ":NNNN:" captions of the panel's children from the string table.
void localizeChildren(QWidget* panel);

/// "major.minor.revision", CR LF, the library's folder, "\" and its file name
/// without extension.
QString ControlVersionStr();

} // namespace panels::templatepanel
