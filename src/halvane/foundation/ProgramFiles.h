#pragma once
// The files that lie in the program's folder (the manuals, the kit help) and
// opening one of them with a document viewer. A file that is missing, or that
// no viewer opens, is reported in a message box.

#include <QtCore/QString>

namespace halvane {
class HelpViewer;
}

namespace halvane::ProgramFiles {

/// This program's own user manual (HTML, copied beside the program by the build).
inline const QString kUserManualFile = QStringLiteral("HalvaneManual.html");

/// The absolute path of a file in the program's folder.
QString programFile(const QString& fileName);
/// Opens a file of the program's folder (at section, when given) with viewer;
/// reports a missing file or a failing viewer. Returns whether it opened.
bool openProgramFile(HelpViewer& viewer, const QString& fileName, const QString& section = {});

} // namespace halvane::ProgramFiles
