/*
 * Hands documents to the desktop's registered handler and runs dialogs in their own modal event
 * loop.
 */
#include "halvane/foundation/SystemHelpViewer.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QDialog>

namespace halvane {

bool SystemHelpViewer::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

int SystemHelpViewer::showModal(QDialog& box) {
    return box.exec();
}

} // namespace halvane
