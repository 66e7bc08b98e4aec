// Panel hosting and the views of the panel area; the scope panel's events;
// the window title; menu items by name and the node menus' small refreshes;
// the motor-file procedures and the hot keys' actions.

#include "halvane/main/frmHalvaneMain.h"

#include "halvane/main/StandInWindow.h"
#include "halvane/main/frmHalvaneMain_p.h"
#include "panels/template/DalOwzTemplateCtl.h"

#include "common/StringTable.h"
#include "controls/Tree.h"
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

/// The caption suffix that names the node a window shows.
QString nodeCaptionSuffix(netlib::PhysDriveObj* node) {
    if (!node) return {};
    QString s = QStringLiteral(" [Axis %1]").arg(node->NodeNumber());
    const QString file = node->ConfigFileName();
    s += LoadResString(4048) + QLatin1Char('<') + (file.isEmpty() ? node->UserID() : file) + QLatin1Char('>');
    if (node->ConfigModified()) s += LoadResString(4047);
    return s;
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
        const int width = ScopeFormBrx1->x() + ScopeFormBrx1->width() - left;
        const int height = ScopeFormBrx1->y() - top - mainwin::twipsToPixels(60);
        ctl->setGeometry(left, top, width, height);
        ui->AttachControl(m_netRef, m_curNode, this, productName(),
                          QString::fromLatin1(uitools::kAttachSection));
        if (auto* t = qobject_cast<DalOwzTemplateCtl*>(ctl))
            t->setEnabledState(m_windowActive);
        else if (auto* s = qobject_cast<StandInWindow*>(ctl))
            s->letMember(QStringLiteral("Enabled"), m_windowActive);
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
    if (!m_curNode) {
        ImageBrxLogo->setVisible(true);
        OfflineSubForm->setDisplayMsg(LoadResString(17069));
        mainwin::skip([&] { SetupOfflineView(false); });
    } else if (!m_opModeFld || !m_curMotor) {
        ImageBrxLogo->setVisible(true);
        mainwin::skip([&] {
            OfflineSubForm->UpdateNameDesc(m_curNode->UserID(), LoadResString(m_fwTooNew ? 4098 : 4096));
        });
        mainwin::skip([&] { SetupInvalidDrvTypeView(); });
    } else {
        SetupSubForm(DalZorbCtl1);
        ImageBrxLogo->setVisible(false);
    }
}

void frmHalvaneMain::SetupOfflineView(bool forceOffline) {
    ++m_offlineViewRequests;
    // 1. The flashing message stays while firmware is flashed.
    if (!forceOffline && m_flashMode) return;
    // 2. A network still online through the driver keeps the view.
    if (!forceOffline && m_netRef && m_netSuper) {
        for (netlib::NetAdapter* adapter : m_netSuper->Adapters()) {
            const int number = m_netRef->NetNumberOf(adapter);
            std::int16_t online = 0;
            if (number >= 0 && netlib::infcGetOnlineState(static_cast<std::int16_t>(number), online) == 0 &&
                online != 0)
                return;
        }
    }
    // 3-6.
    ReleaseToolWindows();
    SetupSubForm(OfflineSubForm);
    DalZorbCtl1->setVisible(false);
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
    DalZorbCtl1->setVisible(false);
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

void frmHalvaneMain::ScopeFormBrx1_event(const QString& name, const QVariantList& args) {
    if (name.compare(QStringLiteral("ScopeHeightChanged"), Qt::CaseInsensitive) == 0)
        ScopeFormBrx1_ScopeHeightChanged(args.value(0).toInt());
    // ShowLegend, ShowStatusLegend and UpdateTransientException open and feed
    // the legend windows, which are built with the tool windows.
}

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
        title = m_netRef ? m_netRef->TitleText() : QString();
        title += QStringLiteral(" V%1.%2.%3")
                     .arg(HALVANE_VERSION_MAJOR)
                     .arg(HALVANE_VERSION_MINOR)
                     .arg(HALVANE_VERSION_PATCH);
        title += nodeCaptionSuffix(m_curNode);
    } catch (const netlib::OutsideError& e) {
        TraceLine(QStringLiteral(".UpdateFormCaption err=") + e.description(), kAllBits);
        title += QStringLiteral(" Err=") + e.description() + QStringLiteral(", src=") + e.source();
    }
    setWindowTitle(title);
}

// ===========================================================================
// Menu items by name
// ===========================================================================

void frmHalvaneMain::setMenuEnabled(const char* name, bool enabled) {
    if (QAction* a = findChild<QAction*>(QString::fromLatin1(name)))
        a->setEnabled(enabled);
    else if (QMenu* m = findChild<QMenu*>(QString::fromLatin1(name)))
        m->setEnabled(enabled);
}

void frmHalvaneMain::setMenuCaption(const char* name, const QString& caption) {
    if (QAction* a = findChild<QAction*>(QString::fromLatin1(name)))
        a->setText(caption);
    else if (QMenu* m = findChild<QMenu*>(QString::fromLatin1(name)))
        m->setTitle(caption);
}

void frmHalvaneMain::setMenuVisible(const char* name, bool visible) {
    if (QAction* a = findChild<QAction*>(QString::fromLatin1(name))) a->setVisible(visible);
}

void frmHalvaneMain::setMruEnabled(bool enabled) {
    for (QAction* a : findChildren<QAction*>())
        if (a->objectName().startsWith(QStringLiteral("mnuFileMRU"))) a->setEnabled(enabled);
}

void frmHalvaneMain::UpdateFilterMenu() {
    if (m_opModeFld) setMenuEnabled("mnuFiltering", m_opModeFld->FieldVal() != 11);
}

void frmHalvaneMain::updateTorqueLimitCaption() {
    // The torque-limit item's caption follows the node's model option; it is
    // set with the Setup menu.
}

void frmHalvaneMain::UpdateUnitsProc() {
    // The Setup > Units items follow the node's units; built with the Setup menu.
}

void frmHalvaneMain::UpdateACSrcProc() {
    // The Setup > AC Source Type items follow the node's source; built with the Setup menu.
}

void frmHalvaneMain::UpdateBrakeInfoProc() {
    // The brake submenus show the hub's brake modes; built with the Action menu.
}

void frmHalvaneMain::updateModeMenuState() {
    // The Mode menu follows the node's operating mode; built with the Mode menu.
}

void frmHalvaneMain::ModeMenuClear() {
    // Back to the Mode menu's single placeholder item; built with the Mode menu.
}

void frmHalvaneMain::UpdateDevMenus() {
    if (m_mainKeys) mainwin::skip([&] { m_mainKeys->UpdateDevMenus(); });
}

void frmHalvaneMain::m_alertReg_ContentChanged() {
    // The alert summary line (" Node ", user ID, " Errors: ", the set alerts).
    mainwin::skip([&] {
        if (!m_curNode || !m_alertReg) return;
        QStringList set;
        for (netlib::FieldObj* f : m_alertReg->Fields())
            if (f->FieldVal() != 0) set << f->FieldName();
        if (!set.isEmpty())
            AddMessage(QStringLiteral(" Node ") + m_curNode->UserID() + QStringLiteral(" Errors: ") +
                       set.join(QStringLiteral(", ")));
    });
}

// ===========================================================================
// Motor files (the file procedures of the main window, on their stand-in)
// ===========================================================================

void frmHalvaneMain::LoadMotorProc(const QString& path, QString& text) {
    const QVariant r = m_motorFiles->invoke(QStringLiteral("LoadMotorProc"), {path, text});
    if (r.isValid()) text = r.toString();
}

void frmHalvaneMain::mnuFileOpen_Click() {
    const QVariant loaded = m_motorFiles->invoke(QStringLiteral("mnuFileOpen_Click"));
    if (loaded.toBool()) m_fileLoaded = true;
}

void frmHalvaneMain::mnuFileExportXMLitem_Click() {
    m_motorFiles->invoke(QStringLiteral("mnuFileExportXMLitem_Click"));
}

void frmHalvaneMain::RebuildMruMenu() {
    m_motorFiles->invoke(QStringLiteral("RebuildMruMenu"));
}

void frmHalvaneMain::ShowConfigReport() {
    m_motorFiles->invoke(QStringLiteral("ShowConfigReport"));
}

void frmHalvaneMain::mnuEditMotorIDitem_Click() {
    // Edit > Motor ID opens the motor identity dialog; built with the tool windows.
    TraceLine(QStringLiteral(".mnuEditMotorIDitem_Click"), 0x40);
}

void frmHalvaneMain::mnuOptimizeItem_Click() {
    // The auto-tune start hands the tuner to the wizard; built with the tuning tools.
    m_wizardFromPrompt = m_tuneFromPrompt;
    TraceLine(QStringLiteral(".mnuOptimizeItem_Click"), 0x40);
}

// ===========================================================================
// Actions of the window's hot keys (the menus that carry them are built with
// the menu bar; until then the keys do what the menus will do)
// ===========================================================================

void frmHalvaneMain::EStopAll() {
    // E-Stop All: stop code 17 on every node, whatever its access level.
    if (!m_netRef || m_busy) return;
    for (netlib::PhysDriveObj* node : m_netRef->Nodes())
        mainwin::skip([&] {
            if (netlib::MotionObj* motion = node->Motion()) motion->NodeStop(17);
        });
}

void frmHalvaneMain::ZeroPosition() {
    TraceLine(QStringLiteral(".ZeroPosition"), kAllBits);
}

void frmHalvaneMain::ShowTuningSetupDlg() {
    TraceLine(QStringLiteral(".ShowTuningSetupDlg"), kAllBits);
}

void frmHalvaneMain::CloseTechSupport() {
}

void frmHalvaneMain::CloseTuningSetup() {
}
