/*
 * Turns a file name into a path in the program's folder and opens it through the viewer passed in.
 * Both failures end in a message box here, so a caller needs no message of its own for a false
 * result.
 */
#include "halvane/foundation/ProgramFiles.h"

#include "halvane/foundation/HelpViewer.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

namespace halvane::ProgramFiles {

QString programFile(const QString& fileName) {
    // QDir returns a name that is already absolute unchanged.
    return QDir(platform::Folders::programFolder()).absoluteFilePath(fileName);
}

bool openProgramFile(HelpViewer& viewer, const QString& fileName, const QString& section) {
    const QString path = programFile(fileName);
    // isFile also turns away a folder of that name.
    if (!QFileInfo(path).isFile()) {
        platform::Dialogs::instance().msgBox(
            QStringLiteral("The file \"%1\" was not found.\r\n\r\nIt is expected in the program's folder.")
                .arg(path),
            platform::Msg::Exclamation);
        return false;
    }
    QUrl url = QUrl::fromLocalFile(path);
    // The section becomes the URL's fragment, the part after "#", set apart from the path so that
    // the path's own characters stay untouched.
    if (!section.isEmpty()) url.setFragment(section);
    const bool opened = viewer.openUrl(url);
    if (!opened) {
        platform::Dialogs::instance().msgBox(
            QStringLiteral("The file \"%1\" could not be opened: no program to show it was found.").arg(path),
            platform::Msg::Exclamation);
    }
    return opened;
}

} // namespace halvane::ProgramFiles
