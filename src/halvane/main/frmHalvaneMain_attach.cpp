// Attaching a node; re-attaching and releasing the tool windows; the
// on-connect prompts and the tuner's events.

#include "halvane/main/frmHalvaneMain.h"

#include "halvane/main/NetworkStates.h"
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
#include "halvane/foundation/PROJECT.h"
#include "halvane/main/NodeTree.h"
#include "netlib/api/CTimerMM.h"
#include "netlib/api/DriveInfoObj.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"

#include <QtWidgets/QApplication>

using mainwin::kAllBits;

namespace {

/// The attach arguments' product name.
QString productName() {
    return PROJECT::ProductName();
}


} // namespace

// Sorts a 32-bit firmware version by its upper 16 bits, where 0x107 is the accepted group.
// 0x01080000 exceeds 0x0107FFFF and is TooNew, 0x0106FFFF shifts down to 0x106 and is Old, and
// 0x01070000 to 0x0107FFFF is Current.
frmHalvaneMain::FirmwareClass frmHalvaneMain::classifyFirmware(std::uint32_t fw) {
    if (fw > 0x0107FFFFu) return FirmwareClass::TooNew;
    if ((fw >> 16) < 0x107u) return FirmwareClass::Old;
    return FirmwareClass::Current;
}

// ===========================================================================
// AttachNodeProc
// ===========================================================================

void frmHalvaneMain::AttachNodeProc() {
    try {
        attachNode();
    } catch (...) {
        TraceLine(QStringLiteral("Abort attach because of errors!   Err=") + mainwin::currentErrorText(),
                  kAllBits);
        // The network is quieted after a failed attach, within skip so that a second failure here
        // can't escape the handler. A missing network is itself a cause of failure, hence the
        // test.
        if (m_session.network()) mainwin::skip([&] { m_session.network()->Quiesce(); });
    }
}

// Runs the attach in numbered steps: pick the node, rebuild panels and menus, bind the watched
// values, then decide whether the tool windows return at once, after the on-connect prompts or not
// at all. The order counts, because later steps read the current node, motor and bindings that
// earlier ones set.
void frmHalvaneMain::attachNode() {
    // 1-2.
    if (m_session.flashMode()) return;
    // The request is dropped before the work starts, so an attach that throws is not left
    // requested. In flash mode the return above comes first and the request stays as it was.
    m_session.requests().attach = false;
    // 3. The pending node; a bad index ends the attach through the error path.
    if (!m_session.network())
        throw netlib::OutsideError(91, typeName() + QStringLiteral(":AttachNodeProc"),
                                   QStringLiteral("Object variable not set"));
    netlib::PhysDriveObj* node = m_session.network()->Nodes().Item(m_session.pendingNode());
    m_session.setCurrentNode(node);
    // 4.
    if (!node) {
        SetupOfflineView(false);
        TraceLine(QStringLiteral(".AttachNodeProc online with no nodes!"), kAllBits);
        return;
    }
    // 5.
    m_session.setAdapter(node->Adapter());
    // Only node type 96 counts as a motor here. For other types the current motor is null, which
    // skips the firmware check and later picks the branch without tuning reset and prompts.
    m_session.setCurrentMotor(node->NodeType() == 96 ? node : nullptr);
    m_session.setLastNodeIndex(m_session.pendingNode());
    // 6.
    TraceLine(QStringLiteral("AttachNodeProc going online"), kAllBits);
    // 7. Release every panel of the panel collection.
    m_panelHost->releasePanels();
    // 8. Node menus; the tree follows the node.
    for (const char* name :
         {"mnuFileOpen", "mnuFileSave", "driveClearMotorFileItem", "mnuFileExportXMLitem",
          "mnuEditMotorIDitem", "nodeResetAlertsItem", "driveZeroItem", "driveResetPeakRMSitem", "mnuMode",
          "mnuSetupNew", "mnuAdvanced", "mnuEstop", "driveClrShutdown", "mnuTuneSel"})
        setMenuEnabled(name, true);
    setMruEnabled(true);
    m_nodeTree->SelectTreeNode(m_nodeTree->NodeKey(node));
    // 9. Firmware.
    bool tooNew = false;
    if (m_session.currentMotor()) {
        // Both flags and the scope's frame text start clear, since the previous node may have left
        // them set and a Current node sets neither.
        m_session.setFirmwareFlags(false, false);
        ScopeFormBrx1->setFrameText(QString());
        const std::uint32_t fw = node->FirmwareVersion();
        const FirmwareClass cls = classifyFirmware(fw);
        if (cls == FirmwareClass::TooNew) {
            // The node is declared unusable: it is shown offline and not bound.
            tooNew = true;
            m_session.setFirmwareFlags(true, false);
            platform::Dialogs::instance().msgBox(withProgramName(LoadResString(4092)),
                                                 platform::Msg::Critical);
            OfflineSubForm->UpdateNameDesc(node->UserID(), withProgramName(LoadResString(4093)));
            SetupOfflineView(false);
            // The session gets the node again after SetupOfflineView, fetched by the same pending
            // index. The local node pointer is unchanged, so the steps below still run for it, now
            // on the branch for nodes without a motor.
            m_session.setCurrentNode(m_session.network()->Nodes().Item(m_session.pendingNode()));
            m_session.setCurrentMotor(nullptr);
        } else if (cls == FirmwareClass::Old) {
            m_session.setFirmwareFlags(false, true);
            ScopeFormBrx1->setFrameText(withProgramName(LoadResString(4094)));
        }
    }
    // 10.
    node->setTreeState(1);
    // 11. Values the window watches.
    bindNodeValues(node);
    // 12. Menus that depend on the node.
    updateNodeMenus(node);
    // 13. The tuner follows the node.
    m_autoTuner->NetRefs(tooNew ? nullptr : m_session.currentNode(), m_session.network());
    m_session.requests().focus = true;
    // 14.
    if (netlib::DriveInfoObj* info = node->DriveInfo(); info && info->HasPowerOptions() == 0) {
        setMenuEnabled("setupACType", false);
        setMenuEnabled("mnuBlowerSetup", false);
    }
    // 15. Node-dependent refreshes.
    UpdateFormCaption();
    m_panelHost->SetupNodeView();
    // These four refreshes run unguarded: an error in one ends the attach through AttachNodeProc.
    // The brake info and the filter menu below run under skip, so a failure there costs only that
    // refresh.
    UpdateResProc();
    UpdateUnitsProc();
    UpdateACSrcProc();
    accessLevelRefresh();
    mainwin::skip(
        [&] { UpdateBrakeInfoProc(); },
        [&](const QString& d) { TraceLine(QStringLiteral(".UpdateBrakeInfoProc err=") + d, kAllBits); });
    mainwin::skip([&] { UpdateFilterMenu(); });
    // The flag first: the developer mode's menus read it.
    m_session.setAccEnhAvail(node->ParamExists(362) && node->ParamExists(363));
    if (m_mainKeys) m_mainKeys->RecomputeDevMode();
    UpdateDevMenus();
    // 16-17.
    if (!m_session.currentMotor()) {
        m_session.network()->setTimingSetting(2000);
        // An unusable node (too-new firmware) keeps the tool windows released: the
        // program does not bind its windows to a node it declared unusable.
        if (!tooNew) ReattachToolWindows();
    } else {
        // Set once directly, because the UpdateView connection made in bindNodeValues acts only on
        // a later update of the field.
        if (m_session.bindings().advOption) updateTorqueLimitCaption();
        if (m_session.bindings().optimizerRunning && m_session.bindings().optimizerRunning->FieldVal() != 0) {
            // An interrupted tuning run: reset the node once. When the flag is
            // still set after that reset, the node is used as it is rather than
            // reset again and again.
            const QString key = (m_session.adapter() ? m_session.adapter()->NetName() : QString()) + QLatin1Char(':') +
                                QString::number(node->NodeNumber());
            // The key joins adapter name and node number, such as "A:3". On the first attach the
            // stored key differs, so it is stored, the node is reset and the remaining steps are
            // skipped. On the next attach with the flag still set the keys match, and the attach
            // goes on without a reset.
            if (m_optimizerResetKey != key) {
                m_optimizerResetKey = key;
                TraceLine(QStringLiteral(".AttachNodeProc resetting node after an interrupted tuning run"),
                          kAllBits);
                node->ResetNode();
                return;
            }
            TraceLine(QStringLiteral(".AttachNodeProc \"Optimizer Running\" survived the reset"), kAllBits);
        }
        // Forgetting the key lets a later interrupted run on the same node be reset once again.
        m_optimizerResetKey.clear();
        const bool dontAsk = m_session.bindings().dontAskLoad && m_session.bindings().dontAskLoad->FieldVal() != 0;
        // The prompts are armed only for lock level 2 and only when the node's "Don't Ask" field
        // is not set; a missing field counts as not set. With the field set, the lock level isn't
        // read.
        if (dontAsk || node->NodeLockLevel()->Level() != 2) {
            ReattachToolWindows();
        } else {
            m_toolWindows->CloseWizard();
            // The prompts open from the timer's handler and not from here, so modal dialogs don't
            // hold up the remaining attach steps. Whether the tool windows come back then depends
            // on the answers.
            ArmOnConnectTimer();
        }
    }
    // 18.
    {
        netlib::NetAdapter* adapter = m_session.adapter();
        // On link type 1 the adapter's link mode is 32 while the parameter is written. A null
        // adapter or another link type gets the same write without a change of mode.
        if (adapter && adapter->LinkType() == 1) {
            const int previous = adapter->LinkMode();
            adapter->setLinkMode(32);
            try {
                node->Param(285)->Value()->setDblValue(32.0);
            } catch (...) {
                // The old mode is put back on the failing path as well, then the error travels on
                // to AttachNodeProc.
                adapter->setLinkMode(previous);
                throw;
            }
            adapter->setLinkMode(previous);
        } else {
            node->Param(285)->Value()->setDblValue(32.0);
        }
    }
    // 19.
    OfflineSubForm->setDisplayMsgAlignment(2);
    NodeTreeView->setVisible(true);
    UpdateDriveState();
}

// Points the session's bindings at the node's parameters and fields and connects their change
// signals. Parameters 449 and 178 are tested with ParamExists first, and their bindings are null
// when the node lacks them. The connections are collected in m_nodeConnections, which is how the
// next call and dropNodeBindings find them.
void frmHalvaneMain::bindNodeValues(netlib::PhysDriveObj* node) {
    // Old connections go first; otherwise the previous node's signals would still run the handlers
    // beside the new node's.
    for (const auto& c : m_nodeConnections)
        disconnect(c);
    m_nodeConnections.clear();

    netlib::ValueObj* p168 = node->Param(168);
    m_session.bindings().optimizerRunning = p168->Field(QStringLiteral("Optimizer Running"));
    m_session.bindings().dontAskLoad = p168->Field(QStringLiteral("Don't Ask About Load Change"));

    m_session.bindings().nvChanged = node->Param(58);
    m_nodeConnections << connect(m_session.bindings().nvChanged, &netlib::ValueObj::ContentChanged, this,
                                 [this] { m_nvChanged_ContentChanged(); });

    m_session.bindings().opMode = node->Param(171)->Field(QStringLiteral("Operational Mode"));
    if (m_session.bindings().opMode) {
        m_nodeConnections << connect(m_session.bindings().opMode, &netlib::FieldObj::UpdateError,
                                     m_networkStates, &NetworkStates::m_opModeFld_UpdateError);
        m_nodeConnections << connect(m_session.bindings().opMode, &netlib::FieldObj::UpdateView,
                                     m_networkStates, &NetworkStates::m_opModeFld_UpdateView);
    }
    m_session.bindings().advOption = node->Param(62)->Field(QStringLiteral("Advanced Model"));
    if (m_session.bindings().advOption)
        m_nodeConnections << connect(m_session.bindings().advOption, &netlib::FieldObj::UpdateView, this,
                                     [this] { updateTorqueLimitCaption(); });

    m_session.bindings().param449 = node->ParamExists(449) ? node->Param(449) : nullptr;
    m_session.bindings().param71 = node->Param(71);
    m_session.bindings().param103 = node->Param(103);

    m_session.bindings().alertReg = node->Param(175);
    m_nodeConnections << connect(m_session.bindings().alertReg, &netlib::ValueObj::ContentChanged, this,
                                 [this] { m_alertReg_ContentChanged(); });

    // Cleared first, so a node without parameter 178 doesn't keep the previous node's field.
    m_session.bindings().wdogHit = nullptr;
    if (node->ParamExists(178)) {
        m_session.bindings().wdogHit = node->Param(178)->Field(QStringLiteral("Link Watchdog"));
        if (m_session.bindings().wdogHit)
            m_nodeConnections << connect(m_session.bindings().wdogHit, &netlib::FieldObj::UpdateView, this,
                                         [this] { m_wdogHitFld_UpdateView(); });
    }
    m_session.bindings().validOpModes = node->Param(358);
    // Refreshed only after its ContentChanged is connected, so a change that this read brings
    // reaches m_alertReg_ContentChanged. The watchdog and valid-mode bindings are already set by
    // then.
    m_session.bindings().alertReg->RefreshValue();

    m_session.bindings().cmdResActive = node->Param(267);
    m_nodeConnections << connect(m_session.bindings().cmdResActive, &netlib::ValueObj::ContentChanged, this,
                                 [this] { m_cmdResActive_ContentChanged(); });

    m_session.bindings().busPwrSrc = node->Param(170)->Field(QStringLiteral("Bus Power Source"));
}

// Turns three entries on or off by what the node offers, and marks the caption of an entry the
// node lacks. The captions are loaded from the string table on each call, so the marks don't pile
// up as nodes change.
void frmHalvaneMain::updateNodeMenus(netlib::PhysDriveObj* node) {
    const QString onDisable = LoadResString(17250);
    if (!node->Param(171)->Field(QStringLiteral("Disable Behavior"))) {
        setMenuEnabled("mnuOnDisable", false);
        setMenuCaption("mnuOnDisable", onDisable + QStringLiteral(" *"));
    } else {
        setMenuEnabled("mnuOnDisable", true);
        setMenuCaption("mnuOnDisable", onDisable);
    }
    const QString regen = LoadResString(10000);
    if (node->ParamExists(136)) {
        setMenuCaption("mnuRegenSetup", regen);
        setMenuEnabled("mnuRegenSetup", true);
        setMenuVisible("mnuRegenSetup", true);
    } else {
        QString c = regen;
        setMenuCaption("mnuRegenSetup", c.replace(QStringLiteral("..."), LoadResString(10004)));
        setMenuEnabled("mnuRegenSetup", false);
    }
    const QString hv = LoadResString(10527);
    if (node->ParamExists(461)) {
        setMenuCaption("mnuHVMonitor", hv);
        setMenuEnabled("mnuHVMonitor", true);
    } else {
        setMenuCaption("mnuHVMonitor", hv + QStringLiteral(" *"));
        setMenuEnabled("mnuHVMonitor", false);
    }
}

// Disconnects first and sets the pointers to null afterwards, so a later signal from the node
// can't run a handler that expects one of them. Emptying the list lets bindNodeValues start
// afresh.
void frmHalvaneMain::dropNodeBindings() {
    for (const auto& c : m_nodeConnections)
        disconnect(c);
    m_nodeConnections.clear();
    m_session.bindings().nvChanged = nullptr;
    m_session.bindings().opMode = nullptr;
    m_session.bindings().advOption = nullptr;
    m_session.bindings().param71 = nullptr;
    m_session.bindings().param449 = nullptr;
    m_session.bindings().param103 = nullptr;
    m_session.bindings().cmdResActive = nullptr;
    m_session.bindings().alertReg = nullptr;
    m_session.bindings().wdogHit = nullptr;
}

// ===========================================================================
// On-connect prompts and the tuner's events
// ===========================================================================

void frmHalvaneMain::ArmOnConnectTimer() {
    m_onConnectReq = true;
    if (m_internalTmr) m_internalTmr->setEnabled(true);
}

// Opens no dialog itself. It raises the hold, attach and port-check requests, so the prompt comes
// back, if at all, by way of a fresh attach that reaches ArmOnConnectTimer.
void frmHalvaneMain::ShowOnConnectDlg() {
    TraceLine(QStringLiteral(".ShowOnConnectDlg"), kAllBits);
    m_session.requests().hold = true;
    m_session.requests().attach = true;
    m_session.requests().portCheck = true;
}

// Runs the prompts armed by ArmOnConnectTimer. On the first prompt, 1 reattaches the tool windows,
// 2 goes offline and 0 leads to the second prompt; another value does nothing. On the second, an
// unknown value is traced and then treated like 0, so the windows return.
void frmHalvaneMain::m_internalTmr_Timer(double) {
    // One prompt per arming: the request and the timer are cleared on entry, so a
    // timer event that arrives while the prompts are open (modal) does not start
    // them again, and a failing flow leaves nothing armed.
    if (!m_onConnectReq || m_inOnConnect) return;
    m_onConnectReq = false;
    if (m_internalTmr) m_internalTmr->setEnabled(false);
    // A request armed while a prompt is open is kept, since the check at the top returns before
    // clearing it, and a later tick can serve it.
    m_inOnConnect = true;
    try {
        const int first = m_toolWindows->runPrompt(QStringLiteral("frmOnConnect"));
        if (first == 1) {
            ReattachToolWindows();
        } else if (first == 2) {
            SetupOfflineView(false);
        } else if (first == 0) {
            const int second = m_toolWindows->runPrompt(QStringLiteral("frmOptOrLoad"));
            switch (second) {
            case 0:
                ReattachToolWindows();
                break;
            case 1:
                // Cleared before the open, so that a true value afterwards comes from this call
                // and not from an earlier load.
                m_fileLoaded = false;
                mnuFileOpen_Click();
                if (m_fileLoaded) ShowOnConnectDlg();
                break;
            case 2:
                ReattachToolWindows();
                m_session.setTuneFromPrompt(true);
                mnuOptimizeItem_Click();
                m_session.setTuneFromPrompt(false);
                break;
            case 3:
                SetupOfflineView(false);
                break;
            default:
                TraceLine(QStringLiteral(" AttachNodeProc unknown return code %1").arg(second), kAllBits);
                ReattachToolWindows();
                break;
            }
        }
    } catch (...) {
        // The flow ends without a message; the dialogs already closed stay closed.
    }
    // Reached after an error too, since the handler above swallows it; otherwise one failure would
    // block later prompts.
    m_inOnConnect = false;
}

void frmHalvaneMain::m_autoTuner_ExportXML() {
    mnuFileExportXMLitem_Click();
}

// Exit code 0 asks for a node reset while "Optimizer Running" is non-zero, and only otherwise goes
// back to the prompts through a new attach. Code 4 returns to the prompts through the timer alone.
// Both returns need a wizard started from the prompt. Code 5 opens the motor ID edit.
void frmHalvaneMain::m_autoTuner_WizardExit(int exitCode) {
    mainwin::skip([&] {
        switch (exitCode) {
        case 0:
            if (m_session.bindings().optimizerRunning && m_session.bindings().optimizerRunning->FieldVal() != 0)
                m_session.requests().reset = true;
            else if (m_session.wizardFromPrompt())
                ShowOnConnectDlg();
            break;
        case 4:
            if (m_session.wizardFromPrompt()) ArmOnConnectTimer();
            break;
        case 5:
            m_toolWindows->mnuEditMotorIDitem_Click();
            break;
        default:
            break;
        }
    });
}
