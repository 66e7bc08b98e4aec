// Panel hosting and the views of the panel area; the scope panel's events;
// the window title; menu items by name and the node menus' small refreshes;
// the motor-file procedures and the hot keys' actions.

#include "halvane/main/frmHalvaneMain.h"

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
// Hosting
// ===========================================================================

void frmHalvaneMain::SetupSubForm(QWidget* ctl) {
    try {
        OfflineSubForm->setVisible(false);
        if (m_hostedPanel) m_hostedPanel->ReleaseControl();
        uitools::UIuserControl* ui = uitools::UIRef(ctl);
        m_hostedPanel = ui;
        m_hostedPanelWidget = ctl;
        if (!ui)
            throw netlib::OutsideError(438, typeName() + QStringLiteral(":SetupSubForm"),
                                       QStringLiteral("Object doesn't support this property or method"));
        const int left = TopLeftHeightTargetLbl->x();
        const int top = TopLeftHeightTargetLbl->y();
        const QWidget* scope = ScopeFormBrx1->panelWidget();
        const int width = scope->x() + scope->width() - left;
        const int height = scope->y() - top - mainwin::twipsToPixels(60);
        ctl->setGeometry(left, top, width, height);
        ui->AttachControl(m_session.network(), m_session.currentNode(), this, productName(),
                          QString::fromLatin1(uitools::kAttachSection));
        if (auto* t = qobject_cast<DalOwzTemplateCtl*>(ctl))
            t->setEnabledState(m_session.windowActive());
        else if (ctl == DalZorbCtl1->panelWidget())
            DalZorbCtl1->setPanelEnabled(m_session.windowActive());
        ctl->setVisible(true);
    } catch (...) {
        TraceLine(QStringLiteral(".SetupSubForm control missing interface"), kAllBits);
    }
}

void frmHalvaneMain::SetupNodeView() {
    mainwin::skip([&] {
        if (m_hostedPanel) m_hostedPanel->ReleaseControl();
        m_hostedPanel = nullptr;
        m_hostedPanelWidget = nullptr;
    });
    DalPlaceHolderSubForm->setVisible(false);
    if (!m_session.currentNode()) {
        ImageBrxLogo->setVisible(true);
        OfflineSubForm->setDisplayMsg(LoadResString(17069));
        mainwin::skip([&] { SetupOfflineView(false); });
    } else if (!m_session.bindings().opMode || !m_session.currentMotor()) {
        ImageBrxLogo->setVisible(true);
        mainwin::skip([&] {
            OfflineSubForm->UpdateNameDesc(m_session.currentNode()->UserID(), LoadResString(m_session.firmwareTooNew() ? 4098 : 4096));
        });
        mainwin::skip([&] { SetupInvalidDrvTypeView(); });
    } else {
        SetupSubForm(DalZorbCtl1->panelWidget());
        ImageBrxLogo->setVisible(false);
    }
}

void frmHalvaneMain::SetupOfflineView(bool forceOffline) {
    ++m_offlineViewRequests;
    // 1. The flashing message stays while firmware is flashed.
    if (!forceOffline && m_session.flashMode()) return;
    // 2. A network still online through the driver keeps the view.
    if (!forceOffline && m_session.network() && m_session.supervisor()) {
        for (netlib::NetAdapter* adapter : m_session.supervisor()->Adapters()) {
            const int number = m_session.network()->NetNumberOf(adapter);
            std::int16_t online = 0;
            if (number >= 0 && netlib::infcGetOnlineState(static_cast<std::int16_t>(number), online) == 0 &&
                online != 0)
                return;
        }
    }
    // 3-6.
    ReleaseToolWindows();
    SetupSubForm(OfflineSubForm);
    DalZorbCtl1->panelWidget()->setVisible(false);
    OfflineSubForm->setVisible(true);
    NodeTreeView->setVisible(false);
    RequestTitleUpdate();
    // 7.
    for (const char* name : {"mnuFileOpen", "mnuFileSave", "driveClearMotorFileItem", "mnuFileExportXMLitem"})
        setMenuEnabled(name, false);
    setMruEnabled(false);
    for (const char* name : {"mnuEditMotorIDitem", "nodeResetAlertsItem", "driveZeroItem",
                             "driveResetPeakRMSitem", "mnuMode", "mnuSetupNew", "mnuAdvanced", "mnuEstop",
                             "driveClrShutdown", "mnuTechSupport", "mnuOnDisable", "mnuTuneSel"})
        setMenuEnabled(name, false);
}

void frmHalvaneMain::SetupInvalidDrvTypeView() {
    SetupSubForm(OfflineSubForm);
    DalZorbCtl1->panelWidget()->setVisible(false);
    OfflineSubForm->setVisible(true);
    RequestTitleUpdate();
    for (const char* name : {"mnuFileOpen", "mnuFileSave", "driveClearMotorFileItem", "mnuFileExportXMLitem"})
        setMenuEnabled(name, false);
    setMruEnabled(false);
    for (const char* name :
         {"mnuEditMotorIDitem", "nodeResetAlertsItem", "driveZeroItem", "driveResetPeakRMSitem", "mnuMode",
          "mnuSetupNew", "mnuAdvanced", "mnuEstop", "driveClrShutdown", "mnuOnDisable", "mnuTuneSel"})
        setMenuEnabled(name, false);
}

// ===========================================================================
// Scope panel events
// ===========================================================================

void frmHalvaneMain::ScopeFormBrx1_ScopeHeightChanged(int newHeight) {
    m_scopeHeight = newHeight;
    applyScopeHeight();
}

// ===========================================================================
// Tree
// ===========================================================================

void frmHalvaneMain::NodeTreeView_AfterCellEdit(int Item, int ColIndex, const QString& newCaption) {
    m_nodeTree->NodeTreeView_AfterCellEdit(Item, ColIndex, newCaption);
}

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
        TraceLine(QStringLiteral(".UpdateFormCaption err=") + e.description(), kAllBits);
        title += QStringLiteral(" Err=") + e.description() + QStringLiteral(", src=") + e.source();
    }
    setWindowTitle(title);
}

// ===========================================================================
// Motor files (the file procedures of the main window, on their stand-in)
// ===========================================================================

void frmHalvaneMain::LoadMotorProc(const QString& path, QString& text) {
    text = m_motorFiles->LoadMotorProc(path, text);
}

void frmHalvaneMain::mnuFileOpen_Click() {
    if (m_motorFiles->mnuFileOpen_Click()) m_fileLoaded = true;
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
