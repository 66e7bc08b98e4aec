/*
 * Decides which panel fills the area above the scope panel and takes it through release, attach,
 * layout and show. SetupNodeView chooses from the session's node, bindings and motor; the motor
 * case and both offline-panel views then go through SetupSubForm, which does the attaching. The
 * hosted panel is held as a pair, m_hosted for the attach protocol and m_hostedWidget for
 * geometry, and the old panel is released before the next one is attached.
 */
#include "halvane/main/PanelHost.h"

#include "halvane/main/NodeTree.h"

#include "common/Twips.h"

#include "common/StringTable.h"
#include "controls/Tree.h"
#include "halvane/foundation/ProductInfo.h"
#include "halvane/main/MainTrace.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/MenuSwitches.h"
#include "halvane/main/ToolWindows.h"
#include "halvane/main/mainwin.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "panels/motor/MotorPanel.h"
#include "panels/scope/ScopePanel.h"
#include "panels/template/DalOwzTemplateCtl.h"
#include "uitools/UIuserControl.h"

#include <QtWidgets/QLabel>

namespace halvane {

using mainwin::kAllBits;

PanelHost::PanelHost(MainSession& session, MainTrace& log, ToolWindows& toolWindows, MenuSwitches& menus,
                     Panels panels, QWidget* mainWindow, QObject* parent)
    : QObject(parent), m_session(session), m_log(log), m_toolWindows(toolWindows), m_menus(menus), m_p(panels),
      m_mainWindow(mainWindow) {
}

QList<QWidget*> PanelHost::panels() const {
    return {&m_p.placeHolder, m_p.motor.panelWidget(), &m_p.offline};
}

void PanelHost::releasePanels() {
    for (QWidget* panel : panels())
        if (auto* ui = uitools::UIRef(panel)) ui->ReleaseControl();
    forgetHostedPanel();
}

// m_hosted is a plain pointer that stays set when its panel is destroyed, unlike the QPointer
// beside it, so this has to run before the panels go away.
void PanelHost::forgetHostedPanel() {
    m_hosted = nullptr;
    m_hostedWidget = nullptr;
}

QRect PanelHost::hostedArea() const {
    // From the top-left mark to the scope panel's right edge, down to just above the scope panel.
    const int left = m_p.topLeft.x();
    const int top = m_p.topLeft.y();
    const QWidget* scope = m_p.scope.panelWidget();
    // With the mark at (8, 40) and the scope panel at x 8, y 600, width 900, the width is 8 + 900
    // - 8 = 900. If the 60 twips come to 4 pixels, the height is 600 - 40 - 4 = 556.
    const int width = scope->x() + scope->width() - left;
    const int height = scope->y() - top - common::Twips::toPixelsX(60);
    return QRect(left, top, width, height);
}

void PanelHost::relayout() {
    if (m_hostedWidget) m_hostedWidget->setGeometry(hostedArea());
}

void PanelHost::SetupSubForm(QWidget* ctl) {
    try {
        m_p.offline.setVisible(false);
        // The old panel is released even when ctl is that same panel, so hosting it again gives a
        // release followed by a fresh attach.
        if (m_hosted) m_hosted->ReleaseControl();
        uitools::UIuserControl* ui = uitools::UIRef(ctl);
        m_hosted = ui;
        // Both pointers are set before the attach, so a panel whose attach throws still counts as
        // hosted and gets released by the next change.
        m_hostedWidget = ctl;
        if (!ui)
            throw netlib::OutsideError(438, QStringLiteral("frmHalvaneMain:SetupSubForm"),
                                       QStringLiteral("Object doesn't support this property or method"));
        ctl->setGeometry(hostedArea());
        ui->AttachControl(m_session.network(), m_session.currentNode(), m_mainWindow, PROJECT::ProductName(),
                          QString::fromLatin1(uitools::kAttachSection));
        if (auto* t = qobject_cast<panels::DalOwzTemplateCtl*>(ctl))
            t->setEnabledState(m_session.windowActive());
        else if (ctl == m_p.motor.panelWidget())
            m_p.motor.setPanelEnabled(m_session.windowActive());
        // Shown last, once geometry, node and enabled state are in place. An exception from any
        // step above skips this and ends in the trace, so callers carry on as if the call had
        // returned normally.
        ctl->setVisible(true);
    } catch (...) {
        m_log.TraceLine(QStringLiteral(".SetupSubForm control missing interface"), kAllBits);
    }
}

void PanelHost::SetupNodeView() {
    netlib::skipFailure([&] {
        if (m_hosted) m_hosted->ReleaseControl();
        // With the pair cleared, the SetupSubForm call further down finds nothing hosted and does
        // not release the same panel twice.
        forgetHostedPanel();
    });
    m_p.placeHolder.setVisible(false);
    netlib::PhysDriveObj* node = m_session.currentNode();
    if (!node) {
        m_p.logo.setVisible(true);
        m_p.offline.setDisplayMsg(common::LoadResString(17069));
        // Not forced, so flash mode or an adapter that is still online makes it return early; the
        // message set above is then in place but the offline panel is not attached.
        netlib::skipFailure([&] { SetupOfflineView(false); });
    } else if (!m_session.bindings().opMode || !m_session.currentMotor()) {
        m_p.logo.setVisible(true);
        netlib::skipFailure([&] {
            m_p.offline.UpdateNameDesc(node->UserID(),
                                       common::LoadResString(m_session.firmwareTooNew() ? 4098 : 4096));
        });
        netlib::skipFailure([&] { SetupInvalidDrvTypeView(); });
    } else {
        SetupSubForm(m_p.motor.panelWidget());
        m_p.logo.setVisible(false);
    }
}

// The counter also includes requests that return early. One adapter that is online is enough to
// keep the view; an adapter with a negative number or a failing state query counts as not online.
void PanelHost::SetupOfflineView(bool forceOffline) {
    ++m_offlineViewRequests;
    // The flashing message stays while firmware is flashed.
    if (!forceOffline && m_session.flashMode()) return;
    // A network still online through the driver keeps the view.
    netlib::NetLib* net = m_session.network();
    if (!forceOffline && net && m_session.supervisor()) {
        for (netlib::NetAdapter* adapter : m_session.supervisor()->Adapters()) {
            const int number = net->NetNumberOf(adapter);
            std::int16_t online = 0;
            if (number >= 0 && netlib::infcGetOnlineState(static_cast<std::int16_t>(number), online) == 0 &&
                online != 0)
                return;
        }
    }
    // The tool windows let go of the node; the offline view takes the place of the panels and the tree.
    m_toolWindows.ReleaseToolWindows();
    SetupSubForm(&m_p.offline);
    // SetupSubForm releases the previous panel but does not hide it, so the motor panel would
    // otherwise stay visible.
    m_p.motor.panelWidget()->setVisible(false);
    // Needed although SetupSubForm shows its panel: it hides the offline panel first, and a failed
    // attach would leave it hidden.
    m_p.offline.setVisible(true);
    m_p.tree.hideTree();
    m_session.requests().title = true;
    disableNodeMenus(true);
}

// Unlike the offline view, this one leaves the tool windows, the node tree and the technical
// support entry as they are, because a node is still selected.
void PanelHost::SetupInvalidDrvTypeView() {
    SetupSubForm(&m_p.offline);
    m_p.motor.panelWidget()->setVisible(false);
    m_p.offline.setVisible(true);
    m_session.requests().title = true;
    disableNodeMenus(false);
}

// Only switches entries off; nothing in this class switches them on again.
void PanelHost::disableNodeMenus(bool techSupport) {
    m_menus.setMenusEnabled({"mnuFileOpen", "mnuFileSave", "driveClearMotorFileItem", "mnuFileExportXMLitem"},
                            false);
    m_menus.setMruEnabled(false);
    m_menus.setMenusEnabled({"mnuEditMotorIDitem", "nodeResetAlertsItem", "driveZeroItem",
                             "driveResetPeakRMSitem", "mnuMode", "mnuSetupNew", "mnuAdvanced", "mnuEstop",
                             "driveClrShutdown"},
                            false);
    if (techSupport) m_menus.setMenuEnabled("mnuTechSupport", false);
    m_menus.setMenusEnabled({"mnuOnDisable", "mnuTuneSel"}, false);
}

} // namespace halvane
