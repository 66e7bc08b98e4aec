#pragma once
// The fonts the windows are laid out for. The windows ask for "Arial", "Helvetica",
// "MS Sans Serif" and "Courier New" by name, and for the application's font without one; each
// is mapped onto a font of the Debian packages that scripts/setup.sh installs (listed in
// scripts/packages.txt): Liberation Sans and Liberation Mono (fonts-liberation2, with the widths
// of Arial and Courier New) and DejaVu Sans at 9 points (fonts-dejavu-core) for the application's
// font. So a window looks the same on every machine where the scripts ran, whatever other fonts
// it has (a machine with Arial itself keeps it for "Arial": it has the same widths). use() runs once at start, before the first window: in the program and in the window
// tests' main.
//
// A font the font database does not list is loaded from its package's files; when those are
// missing too (a machine set up by hand), use() says so once on the debugger output, and the
// windows go on with the nearest font the machine has.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform::WindowFonts {

struct Face {
    QString family;                // the font the windows get
    QString package;               // the Debian package that installs it
    QStringList files;             // its files, loaded when the font database does not list it
    QStringList asked;             // the families the windows ask for that it stands for
    double applicationPoints = 0;  // > 0: the application's font, at this size
};

/// The program's fonts.
const QList<Face>& faces();

/// Maps the families the windows ask for onto faces, loading a face's files where needed,
/// and sets the application's font. Returns what is missing (see missing()).
QString use(const QList<Face>& faces = WindowFonts::faces());

/// The text naming the faces the last use() could not find ("The windows' font is not
/// installed: ..."), empty when every face was found.
QString missing();

} // namespace platform::WindowFonts
