// The menu bar of the main window: its creation, the click dispatch (the motor
// commands and node settings first, then the window's own procedures), the menu
// state procedures that forward to the two menu classes, the window's side of
// their Host interfaces, and the hot keys' actions.

#include "halvane/main/frmHalvaneMain.h"

#include "halvane/main/MainMenuBar.h"
#include "halvane/main/DriverEventFeed.h"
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
#include "halvane/foundation/PROJECT.h"
#include "halvane/main/HelpMenu.h"
#include "halvane/main/MsgForm.h"
#include "halvane/main/NodeTree.h"
#include "halvane/main/frmProperties.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

using mainwin::kAllBits;

namespace {
constexpr int kStrNotAvailable = 17004; // "N/A"
// Caption of the torque item while the node's model option is set; updateTorqueLimitCaption uses a
// fixed text otherwise.
constexpr int kStrTorqueLimiting = 18701;
} // namespace

// ===========================================================================
// The bar and the click dispatch
// ===========================================================================

void frmHalvaneMain::buildMenuBar() {
    // The order is fixed by the references handed on: both command classes take the menu bar, and
    // NodeSettingMenus also takes the motor commands. The click signal is connected last, when the
    // objects menuEntryClicked uses exist.
    m_menuBar = new MainMenuBar(menuBar(), this);
    // The window passes itself in several roles; the cast picks its MotorCommandsHost side,
    // through which the commands can call back.
    m_motorCmds = new MotorCommands(m_session, *this, static_cast<MotorCommandsHost&>(*this), *m_menuBar, this);
    m_nodeSettings = new NodeSettingMenus(m_session, *this, static_cast<NodeSettingMenusHost&>(*this), *m_menuBar,
                                          *m_motorCmds, this);
    connect(m_menuBar, &MainMenuBar::entryTriggered, this, &frmHalvaneMain::menuEntryClicked);
}

// Offers a click to the motor commands, then to the node settings, then to the table below. The
// first taker ends the search, so a name handled by an earlier class never reaches a later one.
// The index tells apart entries that share a name; in the table only the recent-file entry uses
// it.
void frmHalvaneMain::menuEntryClicked(const QString& name, int index) {
    if (m_motorCmds && m_motorCmds->handleClick(name, index)) return;
    if (m_nodeSettings && m_nodeSettings->handleClick(name, index)) return;

    // The window's own click procedures; each ignores its errors.
    using Proc = std::function<void(frmHalvaneMain*, int)>;
    // Built once, on the first click that gets this far. The lambdas capture nothing and receive
    // the window as an argument, so the shared table holds no pointer to a particular window. An
    // entry added here needs exactly the name that the menu bar reports in entryTriggered.
    static const QHash<QString, Proc> procs = {
        {QStringLiteral("mnuFileOpen"), [](frmHalvaneMain* w, int) { w->mnuFileOpen_Click(); }},
        {QStringLiteral("mnuFileSave"), [](frmHalvaneMain* w, int) { w->mnuFileSave_Click(); }},
        {QStringLiteral("driveClearMotorFileItem"),
         [](frmHalvaneMain* w, int) { w->driveClearMotorFileItem_Click(); }},
        {QStringLiteral("mnuFileExportXMLitem"),
         [](frmHalvaneMain* w, int) { w->mnuFileExportXMLitem_Click(); }},
        {QStringLiteral("mnuFileMRU"), [](frmHalvaneMain* w, int i) { w->mnuFileMRU_Click(i); }},
        {QStringLiteral("mnuEditMotorIDitem"), [](frmHalvaneMain* w, int) { w->m_toolWindows->mnuEditMotorIDitem_Click(); }},
        {QStringLiteral("mnuInputDefinitions"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowInputSetupDlg(); }},
        {QStringLiteral("mnuTrqLimit"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowTrqLimitDlg(false); }},
        {QStringLiteral("mnuHomingSetup"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowHomingSetupDlg(); }},
        {QStringLiteral("mnuSoftLimSetup"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowSoftLimDlg(); }},
        {QStringLiteral("mnuFineTuning"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowFineTuningDlg(); }},
        {QStringLiteral("mnuOpMode"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowOpModeDlg(); }},
        {QStringLiteral("mnuBlowerSetup"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowBlowerSetupDlg(); }},
        {QStringLiteral("mnuHomingActions"), [](frmHalvaneMain* w, int) { w->m_toolWindows->mnuHomingActions_Click(); }},
        {QStringLiteral("mnuTrackErr"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowTrackingLimitDlg(); }},
        {QStringLiteral("mnuSetupMvDnItem"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowMoveDoneDlg(); }},
        {QStringLiteral("mnuFiltering"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowFilteringDlg(); }},
        {QStringLiteral("mnuEstopDecel"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowEstopDecelDlg(0); }},
        {QStringLiteral("mnuRegenSetup"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowRegenSetupDlg(); }},
        {QStringLiteral("mnuOnDisable"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowOnDisableDlg(); }},
        {QStringLiteral("mnuHVMonitor"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowHVMonitorDlg(); }},
        {QStringLiteral("mnuDrvConfigItem"), [](frmHalvaneMain* w, int) { w->mnuDrvConfigItem_Click(); }},
        {QStringLiteral("mnuTechSupport"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowTechSupportDlg(); }},
        {QStringLiteral("winMessagesItem"), [](frmHalvaneMain* w, int) { w->winMessagesItem_Click(); }},
        {QStringLiteral("mnuTuneSel"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowTuningSetupDlg(); }},
        {QStringLiteral("mnuSdkHelp"), [](frmHalvaneMain* w, int) { w->mnuSdkHelp_Click(); }},
        {QStringLiteral("helpSysManualItem"), [](frmHalvaneMain* w, int) { w->helpSysManualItem_Click(); }},
        {QStringLiteral("mnuHelpAbout"), [](frmHalvaneMain* w, int) { w->mnuHelpAbout_Click(); }},
        {QStringLiteral("winScriptItem"), [](frmHalvaneMain* w, int) { w->m_toolWindows->winScriptItem_Click(); }},
        {QStringLiteral("winMultiCommand"), [](frmHalvaneMain* w, int) { w->m_toolWindows->winMultiCommand_Click(); }},
        {QStringLiteral("mnuAutoTuneDbg"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowAutoTuneMonitor(); }},
        {QStringLiteral("mnuShutdownItem"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowShutdownsDlg(); }},
        {QStringLiteral("mnuAccEnh"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowAccEnhDlg(); }},
        {QStringLiteral("mnuSoftInputs"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowSoftInputsDlg(); }},
        {QStringLiteral("mnuROSetup"), [](frmHalvaneMain* w, int) { w->m_toolWindows->ShowROSetupDlg(); }},
    };
    // Cut, Copy, Paste and the Power Source items have no procedure.
    const auto it = procs.constFind(name);
    if (it == procs.cend()) return;
    // An error in a procedure ends here, and the click has no further effect. The two handleClick
    // calls above are outside this guard.
    mainwin::skip([&] { (*it)(this, index); });
}

// ===========================================================================
// The window's own click procedures
// ===========================================================================

void frmHalvaneMain::mnuFileSave_Click() {
    m_motorFiles->mnuFileSave_Click();
}

void frmHalvaneMain::driveClearMotorFileItem_Click() {
    m_motorFiles->driveClearMotorFileItem_Click();
}

void frmHalvaneMain::mnuFileMRU_Click(int Index) {
    m_motorFiles->mnuFileMRU_Click(Index);
}

void frmHalvaneMain::mnuDrvConfigItem_Click() {
    ShowConfigReport();
}

void frmHalvaneMain::winMessagesItem_Click() {
    MsgForm* log = m_feed->ensureMessageLog();
    // On a log that is already open show changes nothing, so raise is what brings it in front of
    // other windows.
    log->show();
    log->raise();
}

void frmHalvaneMain::mnuSdkHelp_Click() {
    HelpMenu::mnuSdkHelp_Click();
}

// The current node can be null here, because attachNode stores it even when the network has no
// nodes.
void frmHalvaneMain::helpSysManualItem_Click() {
    HelpMenu::helpSysManualItem_Click(m_session.currentNode());
}

void frmHalvaneMain::mnuHelpAbout_Click() {
    QString installer = m_motorFiles->GetInstallerVersion();
    // An empty version is replaced by the "N/A" text, so the About box has something to show.
    if (installer.isEmpty()) installer = LoadResString(kStrNotAvailable);
    HelpMenu::mnuHelpAbout_Click(m_session.currentNode(), installer);
}

// Shared entry to tuning: the on-connect prompt and startAutotune call it too, so they start the
// tuner in the same way as each other.
void frmHalvaneMain::mnuOptimizeItem_Click() {
    m_nodeSettings->mnuOptimizeItem_Click();
}

void frmHalvaneMain::DeveloperMode(bool newState) {
    m_nodeSettings->DeveloperMode(newState);
}

// ===========================================================================
// Menu state: one implementation, in the menu classes
// ===========================================================================

void frmHalvaneMain::UpdateUnitsProc() {
    m_nodeSettings->UpdateUnitsProc();
}

void frmHalvaneMain::UpdateACSrcProc() {
    m_nodeSettings->UpdateACSrcProc();
}

void frmHalvaneMain::UpdateFilterMenu() {
    m_nodeSettings->UpdateFilterMenu();
}

// Goes to the motor commands, unlike its neighbours, which go to the node settings. In attachNode
// an error from it is traced and the attach carries on.
void frmHalvaneMain::UpdateBrakeInfoProc() {
    m_motorCmds->UpdateBrakeInfoProc();
}

void frmHalvaneMain::UpdateResProc() {
    m_nodeSettings->UpdateResProc();
}

void frmHalvaneMain::ModeMenuClear() {
    m_nodeSettings->ModeMenuClear();
}

void frmHalvaneMain::alertRegisterChanged() {
    m_nodeSettings->m_alertReg_ContentChanged();
}

void frmHalvaneMain::startAutotune() {
    mnuOptimizeItem_Click();
}

// Runs on each UpdateView of the model option and once directly from attachNode. It changes
// nothing when the binding is null, as after dropNodeBindings, or when the menu has no such item.
void frmHalvaneMain::updateTorqueLimitCaption() {
    // m_advOptionFld_UpdateView: the torque-limit item follows the node's model option.
    mainwin::skip([&] {
        if (!m_session.bindings().advOption) return;
        QAction* item = m_menuBar->action(QStringLiteral("mnuTrqLimit"));
        if (!item) return;
        // Any non-zero value offers the entry; 0 disables it and names the needed model in the
        // caption.
        if (m_session.bindings().advOption->FieldVal() != 0) {
            item->setText(LoadResString(kStrTorqueLimiting));
            item->setEnabled(true);
        } else {
            item->setText(QStringLiteral("Torque Limiting (Advanced model)"));
            item->setEnabled(false);
        }
    });
}

void frmHalvaneMain::UpdateDevMenus() {
    if (m_mainKeys) mainwin::skip([&] { m_mainKeys->UpdateDevMenus(); });
}

// ===========================================================================
// Menu entries by name
// ===========================================================================

void frmHalvaneMain::setMenuEnabled(const char* name, bool enabled) {
    // A missing bar or an unknown name is passed over silently, so a misspelt name shows up only
    // as an entry that doesn't change. The caption and visibility setters below behave the same
    // way.
    if (QAction* a = m_menuBar ? m_menuBar->action(QString::fromLatin1(name)) : nullptr)
        a->setEnabled(enabled);
}

void frmHalvaneMain::setMenuCaption(const char* name, const QString& caption) {
    // Submenus are tried first, since their caption is a menu title; a name that is no submenu
    // falls through to the action's text.
    if (QMenu* m = m_menuBar ? m_menuBar->menu(QString::fromLatin1(name)) : nullptr)
        m->setTitle(caption);
    else if (QAction* a = m_menuBar ? m_menuBar->action(QString::fromLatin1(name)) : nullptr)
        a->setText(caption);
}

void frmHalvaneMain::setMenuVisible(const char* name, bool visible) {
    if (QAction* a = m_menuBar ? m_menuBar->action(QString::fromLatin1(name)) : nullptr)
        a->setVisible(visible);
}

void frmHalvaneMain::setMruEnabled(bool enabled) {
    if (!m_menuBar) return;
    // Recent-file entries share one name and differ by index, so each index is looked up; with no
    // entries the loop does nothing.
    for (int i : m_menuBar->indices(QStringLiteral("mnuFileMRU")))
        if (QAction* a = m_menuBar->item(QStringLiteral("mnuFileMRU"), i)) a->setEnabled(enabled);
}

// ===========================================================================
// Hot-key actions
// ===========================================================================

void frmHalvaneMain::EStopAll() {
    // The procedure of Action > E-Stop All: every node, whatever the busy flag.
    m_motorCmds->mnuEStopItem_Click();
}

void frmHalvaneMain::ZeroPosition() {
    m_motorCmds->driveZeroItem_Click();
}

// ===========================================================================
// MotorCommands::Host and NodeSettingMenus::Host
// ===========================================================================

bool frmHalvaneMain::renameInProgress() const {
    return m_nodeTree->RenameInProgress();
}

void frmHalvaneMain::endTreeRename() {
    // The in-place edit ends with the text typed so far, as an Enter key would end it.
    QWidget* target = QApplication::focusWidget();
    // During an edit the focus is normally on the editor, which has to get the key; without a
    // focus widget the tree view takes it.
    if (!target) target = NodeTreeView;
    // postEvent queues the events and Qt deletes them after delivery, so they must come from new.
    // They arrive when the event loop next handles its queue, and not during this call.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
    // Cleared by hand because the Return key is still queued; code that asks for the rename state
    // right after this call should no longer see an edit in progress.
    m_nodeTree->setRenameInProgress(false);
}

void frmHalvaneMain::setOfflineMessage(const QString& text) {
    OfflineSubForm->setDisplayMsg(text);
}

void frmHalvaneMain::scopeClearAlerts() {
    ScopeFormBrx1->ClearAlerts();
}

// The node parameter is a reference to the caller's own pointer, so the call can change what it
// points to; read that variable again afterwards and don't rely on an earlier copy.
void frmHalvaneMain::firmwareWindowAttach(netlib::NetLib* net, netlib::PhysDriveObj*& node) {
    m_toolWindows->firmwareWindowAttach(net, node);
}

void frmHalvaneMain::firmwareWindowShowModal() {
    m_toolWindows->firmwareWindowShowModal();
}

void frmHalvaneMain::firmwareWindowRelease() {
    m_toolWindows->firmwareWindowRelease();
}

void frmHalvaneMain::showPreferences() {
    frmProperties dlg(this);
    // The dialog is shown only if MyApp, given the network, returns true. It lives on the stack
    // and is destroyed on return, so the blocking exec is what keeps it open.
    if (dlg.MyApp(m_session.network(), m_zorbDiagDetect)) dlg.exec();
}

void frmHalvaneMain::unloadMainWindow() {
    // Takes Qt's normal close path, where the close event can still be refused, so the window may
    // stay open after this call.
    close();
}

void frmHalvaneMain::openAutotuneWizard(bool modeless) {
    m_toolWindows->openAutotuneWizard(modeless);
}

// ===========================================================================
// Entries of windows this version does not have
// ===========================================================================

void frmHalvaneMain::disableUnavailableEntries() {
    // Such an entry stays disabled whatever enables the menus later.
    for (const ToolWindows::Show& row : ToolWindows::table()) {
        // A row is passed over when it names no menu or when its window type is registered, so the
        // rest of the loop sees only entries with no window to open. The menu bar must be built by
        // now, since it is used without a test.
        if (!*row.menu || m_registry.has(QString::fromLatin1(row.type))) continue;
        QAction* a = m_menuBar->action(QString::fromLatin1(row.menu));
        if (!a) continue;
        a->setToolTip(QStringLiteral("Not available in this version"));
        a->setEnabled(false);
        // When a later step such as attachNode enables the entry, QAction emits changed and the
        // handler disables it once more. That emits changed a second time, but the entry is then
        // already disabled and the handler does nothing, so there is no endless loop.
        connect(a, &QAction::changed, this, [a] {
            if (a->isEnabled()) a->setEnabled(false);
        });
    }
}

// ===========================================================================
// Tool windows: what the window forwards to them, and what they ask of it
// ===========================================================================

void frmHalvaneMain::ShowTuningSetupDlg() {
    m_toolWindows->ShowTuningSetupDlg();
}

void frmHalvaneMain::CloseTechSupport() {
    m_toolWindows->CloseTechSupport();
}

void frmHalvaneMain::CloseTuningSetup() {
    m_toolWindows->CloseTuningSetup();
}

QList<uitools::ToolWindow*> frmHalvaneMain::openWindows() const {
    return m_toolWindows->openWindows();
}

uitools::ToolWindow* frmHalvaneMain::FindForm(const QString& className) const {
    return m_toolWindows->FindForm(className);
}

uitools::ToolWindow* frmHalvaneMain::dialogMember(const QString& memberName) const {
    return m_toolWindows->dialogMember(memberName);
}

int frmHalvaneMain::releaseCount() const {
    return m_toolWindows->releaseCount();
}

int frmHalvaneMain::reattachCount() const {
    return m_toolWindows->reattachCount();
}

// Called by attachNode when no prompt is due, and otherwise by m_internalTmr_Timer once the answer
// asks for it. attachNode doesn't call it for a node whose firmware is too new.
void frmHalvaneMain::ReattachToolWindows() {
    m_toolWindows->ReattachToolWindows();
}

void frmHalvaneMain::ReleaseToolWindows() {
    m_toolWindows->ReleaseToolWindows();
}

// Does nothing while m_mainKeys is null; the widget then keeps its place.
void frmHalvaneMain::centerOverMain(QWidget* w) {
    if (m_mainKeys) m_mainKeys->CenterOverMain(w);
}

void frmHalvaneMain::UpdateAlertSummary() {
    m_nodeSettings->UpdateAlertSummary();
}

// Clearing from the status legend goes through the motor commands, while scopeClearAlerts acts on
// the scope panel itself.
void frmHalvaneMain::statusLegendClearAlerts() {
    m_motorCmds->m_frmStatLgnd_ClearAlerts();
}

void frmHalvaneMain::ShowLegend() {
    m_toolWindows->ScopeFormBrx1_ShowLegend();
}

void frmHalvaneMain::ShowStatusLegend() {
    m_toolWindows->ScopeFormBrx1_ShowStatusLegend();
}

// Like the two legend calls above, hands the scope panel's request on to the matching handler in
// m_toolWindows.
void frmHalvaneMain::UpdateTransientException(const QString& newMsg) {
    m_toolWindows->ScopeFormBrx1_UpdateTransientException(newMsg);
}
