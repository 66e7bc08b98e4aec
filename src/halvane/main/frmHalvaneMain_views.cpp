// Panel hosting and the views of the panel area; the scope panel's events;
// the window title; menu items by name and the node menus' small refreshes;
// the motor-file procedures and the hot keys' actions.

#include "halvane/main/frmHalvaneMain.h"

#include "halvane/main/PanelHost.h"
#include "halvane/main/ToolWindows.h"
#include "panels/motor/MotorPanel.h"
#include "panels/scope/ScopePanel.h"
#include "uitools/ToolWindow.h"
#include "halvane/tuner/AutoTuner.h"
#include "halvane/main/MotorFileCommands.h"
#include "halvane/main/frmHalvaneMain_p.h"
#include "panels/template/DalOwzTemplateCtl.h"

#include "common/StringTable.h"
#include "controls/Tree.h"
#include "halvane/foundation/NodeCaptionSuffix.h"
#include "halvane/foundation/PROJECT.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/MsgForm.h"
#include "halvane/main/NodeTree.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

using mainwin::kAllBits;

namespace {

QString productName() {
    return PROJECT::ProductName();
}

} // namespace

// ===========================================================================
// Hosting: the panel host does the work
// ===========================================================================

void frmHalvaneMain::SetupSubForm(QWidget* ctl) {
    m_panelHost->SetupSubForm(ctl);
}

void frmHalvaneMain::SetupOfflineView(bool forceOffline) {
    m_panelHost->SetupOfflineView(forceOffline);
}

void frmHalvaneMain::SetupInvalidDrvTypeView() {
    m_panelHost->SetupInvalidDrvTypeView();
}

// ===========================================================================
// Scope panel events
// ===========================================================================

void frmHalvaneMain::ScopeFormBrx1_ScopeHeightChanged(int newHeight) {
    // The height travels through m_scopeHeight, as applyScopeHeight takes no argument, so it has
    // to be stored first.
    m_scopeHeight = newHeight;
    applyScopeHeight();
}

// ===========================================================================
// Tree
// ===========================================================================

void frmHalvaneMain::NodeTreeView_AfterCellEdit(int Item, int ColIndex, const QString& newCaption) {
    m_nodeTree->NodeTreeView_AfterCellEdit(Item, ColIndex, newCaption);
}

// Builds the title piece by piece: network text, version, node suffix. With the text "Net A" and
// version 1.2.3 it reads "Net A V1.2.3" followed by the suffix. Without a network the text is
// empty and the title starts with the blank before the V.
void frmHalvaneMain::UpdateFormCaption() {
    QString title;
    try {
        title = m_session.network() ? m_session.network()->TitleText() : QString();
        title += QStringLiteral(" V%1.%2.%3")
                     .arg(HALVANE_VERSION_MAJOR)
                     .arg(HALVANE_VERSION_MINOR)
                     .arg(HALVANE_VERSION_PATCH);
        title += PROJECT::NodeCaptionSuffix(m_session.currentNode());
    } catch (const netlib::OutsideError& e) {
        // What was built before the failure is kept. If the suffix fails, the title still shows
        // network and version, then the error and its source; if the network text fails, only the
        // error part is left. Other exception types are not caught here.
        TraceLine(QStringLiteral(".UpdateFormCaption err=") + e.description(), kAllBits);
        title += QStringLiteral(" Err=") + e.description() + QStringLiteral(", src=") + e.source();
    }
    setWindowTitle(title);
}

// ===========================================================================
// Motor files (the file procedures of the main window, on their stand-in)
// ===========================================================================

void frmHalvaneMain::LoadMotorProc(const QString& path, QString& text) {
    // text goes both ways: its present content is handed in, and the result then replaces it.
    text = m_motorFiles->LoadMotorProc(path, text);
}

// The menu handler drops the result that openMotorFile returns to its caller; both run the same
// open procedure.
void frmHalvaneMain::mnuFileOpen_Click() {
    m_motorFiles->mnuFileOpen_Click();
}

bool frmHalvaneMain::openMotorFile() {
    return m_motorFiles->mnuFileOpen_Click();
}

// Goes through the menu handler, so an export started from code and one from the menu take the
// same path.
void frmHalvaneMain::exportXml() {
    mnuFileExportXMLitem_Click();
}

void frmHalvaneMain::mnuFileExportXMLitem_Click() {
    m_motorFiles->mnuFileExportXMLitem_Click();
}

void frmHalvaneMain::RebuildMruMenu() {
    m_motorFiles->RebuildMruMenu();
}

void frmHalvaneMain::ShowConfigReport() {
    m_motorFiles->ShowConfigReport();
}
