/*
 * Shows rendered sheets one at a time in a scrollable window and reports the user's choices as
 * signals. The caller hands over a sheet with showSheet and then waits for NextPage or Unloaded;
 * the window itself does not know how many sheets follow. Closing deletes the window, so whoever
 * keeps a pointer to it needs a guarded one.
 */
#include "halvane/files/frmPreview.h"

#include "common/Twips.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "netlib/api/SkipFailure.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QScrollArea>

namespace halvane {

frmPreview::frmPreview(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Preview"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_nextMenu = menuBar()->addAction(QStringLiteral("Next Page"));
    m_nextMenu->setObjectName(QStringLiteral("nextMenu"));
    connect(m_nextMenu, &QAction::triggered, this, &frmPreview::NextPage);
    auto* area = new QScrollArea(this);
    m_page = new QLabel(area);
    m_page->setStyleSheet(QStringLiteral("background: white"));
    area->setWidget(m_page);
    area->setStyleSheet(QStringLiteral("background: white"));
    setCentralWidget(area);
    resize(common::Twips::toPixelsX(11925) + 40, std::min(common::Twips::toPixelsY(14505), 900));
    XmlRegFormShimware::RestoreFormLoc(this);
}

void frmPreview::showSheet(const QImage& sheet) {
    m_sheet = sheet;
    m_page->setPixmap(QPixmap::fromImage(sheet));
    // The scroll area does not resize its widget by itself, so the label must take the image's
    // size for the scroll bars to fit.
    m_page->resize(sheet.size());
}

void frmPreview::closeEvent(QCloseEvent* event) {
    // A placement the settings file cannot take (it is kept, and told once) does not keep the window open.
    netlib::skipFailure([this] { XmlRegFormShimware::SaveFormLoc(this); });
    emit Unloaded();
    event->accept();
}

} // namespace halvane
