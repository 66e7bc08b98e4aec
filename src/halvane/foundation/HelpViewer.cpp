/*
 * Hands out one shared help viewer: the one set by setInstance, or else a built-in one that uses
 * the desktop's services.
 */
#include "halvane/foundation/HelpViewer.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QDialog>

namespace halvane {

namespace {

class SystemViewer : public HelpViewer {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    int showModal(QDialog& box) override { return box.exec(); }
};

HelpViewer*& installed() {
    static HelpViewer* viewer = nullptr;
    return viewer;
}

} // namespace

HelpViewer& HelpViewer::instance() {
    static SystemViewer system;
    return installed() ? *installed() : system;
}

void HelpViewer::setInstance(HelpViewer* viewer) {
    // The pointer is only borrowed, so the viewer must outlive its use; null brings the built-in
    // one back.
    installed() = viewer;
}

} // namespace halvane
