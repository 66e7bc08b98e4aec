#include "halvane/main/NodeAttach.h"

#include "halvane/main/MessageFeed.h"

#include "common/StringTable.h"
#include "controls/Tree.h"
#include "halvane/main/MainTrace.h"
#include "halvane/main/MainSession.h"
#include "halvane/files/MotorFileCommands.h"
#include "halvane/main/MenuSwitches.h"
#include "halvane/main/MotorCommands.h"
#include "halvane/main/NetworkStates.h"
#include "halvane/main/NodeAttachHost.h"
#include "halvane/main/NodeSettingMenus.h"
#include "halvane/main/NodeTree.h"
#include "halvane/main/PanelHost.h"
#include "halvane/main/ToolWindows.h"
#include "halvane/main/mainwin.h"
#include "halvane/tuner/AutoTuner.h"
#include "netlib/api/CTimerMM.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/DriveInfoObj.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "panels/scope/ScopePanel.h"
#include "panels/template/DalOwzTemplateCtl.h"
#include "platform/Dialogs.h"
#include "platform/TickGuard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <utility>

namespace halvane {

using mainwin::kAllBits;

NodeAttach::NodeAttach(MainSession& session, MainTrace& log, NodeAttachHost& host, MenuSwitches& menus,
                       Parts parts, QObject* parent)
    : QObject(parent), m_session(session), m_log(log), m_host(host), m_menus(menus), m_v(parts) {
    // The one-shot timer of the on-connect prompts.
    m_timer = new netlib::CTimerMM(this);
    m_timer->setInterval(20);
    m_timer->setEnabled(false);
    connect(m_timer, &netlib::CTimerMM::Timer, this, &NodeAttach::m_internalTmr_Timer);
}

NodeAttach::~NodeAttach() = default;

void NodeAttach::trace(const QString& text) const {
    m_log.TraceLine(text, kAllBits);
}

QString NodeAttach::withProgramName(const QString& text) {
    QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (exe.isEmpty()) exe = QStringLiteral("Halvane");
    QString out = text;
    return out.replace(QStringLiteral("Wvb"), exe, Qt::CaseSensitive);
}

NodeAttach::FirmwareClass NodeAttach::classifyFirmware(std::uint32_t fw) {
    if (fw > 0x0107FFFFu) return FirmwareClass::TooNew;
    if ((fw >> 16) < 0x107u) return FirmwareClass::Old;
    return FirmwareClass::Current;
}

// ===========================================================================
// AttachNodeProc
// ===========================================================================

void NodeAttach::stopLiveAcquisition() {
    if (!m_session.currentNode()) return;
    netlib::ScopeObj* scope = m_session.currentNode()->Scope();
    if (scope && scope->LiveAcq() && scope->LiveAcq()->AcqRunning()) scope->LiveAcq()->StopAcq();
}

void NodeAttach::AttachNodeProc() {
    try {
        attachNode();
    } catch (...) {
        trace(QStringLiteral("Abort attach because of errors!   Err=") + netlib::currentFailureDescription());
        if (m_session.network()) netlib::skipFailure([&] { m_session.network()->Quiesce(); });
    }
}

void NodeAttach::attachNode() {
    // No attach while firmware is written; the request is served.
    if (m_session.flashMode()) return;
    m_session.requests().attach = false;
    // The pending node; a bad index ends the attach through the error path. The
    //    deferred attach (the prompts asked again) finds no pending node, since the
    //    tick served it: it attaches the node attached last again.
    if (!m_session.network())
        throw netlib::OutsideError(91, QStringLiteral("frmHalvaneMain:AttachNodeProc"),
                                   QStringLiteral("Object variable not set"));
    const int index = m_session.pendingNode() != -1 ? m_session.pendingNode() : m_session.lastNodeIndex();
    netlib::PhysDriveObj* node = m_session.network()->Nodes().Item(index);
    m_session.setCurrentNode(node);
    // A network without nodes: the offline view.
    if (!node) {
        m_v.panels.SetupOfflineView(false);
        trace(QStringLiteral(".AttachNodeProc online with no nodes!"));
        return;
    }
    // The node's adapter, the motor when the node is one, the node attached last.
    m_session.setAdapter(node->Adapter());
    m_session.setCurrentMotor(node->NodeType() == 96 ? node : nullptr);
    m_session.setLastNodeIndex(index);
    trace(QStringLiteral("AttachNodeProc going online"));
    // Release every panel of the panel collection.
    m_v.panels.releasePanels();
    // Node menus; the tree follows the node.
    m_menus.setMenusEnabled({"mnuFileOpen", "mnuFileSave", "driveClearMotorFileItem", "mnuFileExportXMLitem",
                             "mnuEditMotorIDitem", "nodeResetAlertsItem", "driveZeroItem",
                             "driveResetPeakRMSitem", "mnuMode", "mnuSetupNew", "mnuAdvanced", "mnuEstop",
                             "driveClrShutdown", "mnuTuneSel"},
                            true);
    m_menus.setMruEnabled(true);
    // The firmware: too new makes the node unusable (offline, not bound), old gives a note.
    bool tooNew = false;
    if (m_session.currentMotor()) {
        m_session.setFirmwareFlags(false, false);
        m_v.scope.setFrameText(QString());
        const std::uint32_t fw = node->FirmwareVersion();
        const FirmwareClass cls = classifyFirmware(fw);
        if (cls == FirmwareClass::TooNew) {
            // The node is declared unusable: it is shown offline and not bound.
            tooNew = true;
            m_session.setFirmwareFlags(true, false);
            // Said once the tick has returned: a message here would hold the network's tick.
            platform::TickGuard::afterTick(this, [text = withProgramName(common::LoadResString(4092))] {
                platform::Dialogs::instance().msgBox(text, platform::Msg::Critical);
            });
            m_v.offline.UpdateNameDesc(node->UserID(), withProgramName(common::LoadResString(4093)));
            // Testing the communication is over and the scope panel is not attached: its
            // "Starting" ends here, as for a motor of another edition.
            m_v.scope.setInitializing(false);
            m_v.scope.UpdateDriveStateEarly();
            m_v.panels.SetupOfflineView(false);
            m_session.setCurrentNode(m_session.network()->Nodes().Item(index));
            m_session.setCurrentMotor(nullptr);
        } else if (cls == FirmwareClass::Old) {
            m_session.setFirmwareFlags(false, true);
            m_v.scope.setFrameText(withProgramName(common::LoadResString(4094)));
        }
    }
    // The tree shows the node attached.
    node->setTreeState(1);
    // Values the window watches.
    bindNodeValues(node);
    // Menus that depend on the node.
    updateNodeMenus(node);
    // The tuner follows the node.
    m_v.tuner.NetRefs(tooNew ? nullptr : m_session.currentNode(), m_session.network());
    m_session.requests().focus = true;
    // A drive without power options has no AC source type and no blower kit.
    if (netlib::DriveInfoObj* info = node->DriveInfo(); info && info->HasPowerOptions() == 0) {
        m_menus.setMenuEnabled("setupACType", false);
        m_menus.setMenuEnabled("mnuBlowerSetup", false);
    }
    // Node-dependent refreshes.
    m_host.UpdateFormCaption();
    // The tree's selection and the motor panel's binding are shown once the attach's tick has
    // returned (each takes milliseconds, the selection with its accessibility events): nothing
    // further in the attach reads them. A release or another attach before then drops them.
    platform::TickGuard::afterTick(this, [this, node, serial = ++m_attachSerial] {
        if (serial != m_attachSerial || m_session.currentNode() != node) return;
        netlib::skipFailure([&] { m_v.tree.SelectTreeNode(m_v.tree.NodeKey(node)); });
        netlib::skipFailure([&] { m_v.panels.SetupNodeView(); });
    });
    m_v.settings.UpdateResProc();
    m_v.settings.UpdateUnitsProc();
    m_v.settings.UpdateACSrcProc();
    m_v.settings.accessLevelRefresh();
    netlib::skipFailure([&] { m_v.commands.UpdateBrakeInfoProc(); },
                        [&](const QString& d) { trace(QStringLiteral(".UpdateBrakeInfoProc err=") + d); });
    netlib::skipFailure([&] { m_v.settings.UpdateFilterMenu(); });
    // The flag first: the developer mode's menus read it.
    m_session.setAccEnhAvail(node->ParamExists(362) && node->ParamExists(363));
    // Developer mode and its menus follow the node (the hot keys).
    Q_EMIT m_session.nodeAttached();
    // The tool windows follow the node, or the on-connect prompts ask first.
    if (!m_session.currentMotor()) {
        m_session.network()->setTimingSetting(2000);
        // An unusable node (too-new firmware) keeps the tool windows released: the
        // program does not bind its windows to a node it declared unusable.
        if (!tooNew) m_v.toolWindows.ReattachToolWindows();
    } else {
        if (m_session.bindings().advOption) m_v.settings.updateTorqueLimitCaption();
        if (m_session.bindings().optimizerRunning && m_session.bindings().optimizerRunning->FieldVal() != 0) {
            // An interrupted tuning run: reset the node once. When the flag is
            // still set after that reset, the node is used as it is rather than
            // reset again and again.
            const QString key = (m_session.adapter() ? m_session.adapter()->NetName() : QString()) +
                                QLatin1Char(':') + QString::number(node->NodeNumber());
            if (m_optimizerResetKey != key) {
                m_optimizerResetKey = key;
                trace(QStringLiteral(".AttachNodeProc resetting node after an interrupted tuning run"));
                node->ResetNode();
                return;
            }
            trace(QStringLiteral(".AttachNodeProc \"Optimizer Running\" survived the reset"));
        }
        m_optimizerResetKey.clear();
        const bool dontAsk =
            m_session.bindings().dontAskLoad && m_session.bindings().dontAskLoad->FieldVal() != 0;
        if (dontAsk || node->NodeLockLevel()->Level() != 2) {
            m_v.toolWindows.ReattachToolWindows();
        } else {
            // The open wizard closes on the prompts' timer, before they ask: its close may
            // ask the user, and a question here would hold the network's tick while it is open.
            m_closeWizardReq = true;
            ArmOnConnectTimer();
        }
    }
    // The node's link setting (P285), written in link mode 32 on a link of type 1.
    {
        netlib::NetAdapter* adapter = m_session.adapter();
        if (adapter && adapter->LinkType() == 1) {
            const int previous = adapter->LinkMode();
            adapter->setLinkMode(32);
            try {
                node->Param(285)->Value()->setDblValue(32.0);
            } catch (...) {
                adapter->setLinkMode(previous);
                throw;
            }
            adapter->setLinkMode(previous);
        } else {
            node->Param(285)->Value()->setDblValue(32.0);
        }
    }
    // The offline message's alignment, the tree shown, the drive state read on the next tick.
    m_v.offline.setDisplayMsgAlignment(2);
    m_v.tree.showTree();
    m_session.requests().driveState = true;
}

void NodeAttach::bindNodeValues(netlib::PhysDriveObj* node) {
    for (const auto& c : m_nodeConnections)
        disconnect(c);
    m_nodeConnections.clear();

    netlib::ValueObj* p168 = node->Param(168);
    m_session.bindings().optimizerRunning = p168->Field(QStringLiteral("Optimizer Running"));
    m_session.bindings().dontAskLoad = p168->Field(QStringLiteral("Don't Ask About Load Change"));

    m_session.bindings().nvChanged = node->Param(58);
    m_nodeConnections << connect(m_session.bindings().nvChanged, &netlib::ValueObj::ContentChanged, this,
                                 [this] { m_session.requests().title = true; });

    m_session.bindings().opMode = node->Param(171)->Field(QStringLiteral("Operational Mode"));
    if (m_session.bindings().opMode) {
        m_nodeConnections << connect(m_session.bindings().opMode, &netlib::FieldObj::UpdateError, &m_v.states,
                                     &NetworkStates::m_opModeFld_UpdateError);
        m_nodeConnections << connect(m_session.bindings().opMode, &netlib::FieldObj::UpdateView, &m_v.states,
                                     &NetworkStates::m_opModeFld_UpdateView);
    }
    m_session.bindings().advOption = node->Param(62)->Field(QStringLiteral("Advanced Model"));
    if (m_session.bindings().advOption)
        m_nodeConnections << connect(m_session.bindings().advOption, &netlib::FieldObj::UpdateView, this,
                                     [this] { m_v.settings.updateTorqueLimitCaption(); });

    m_session.bindings().param449 = node->ParamExists(449) ? node->Param(449) : nullptr;
    m_session.bindings().param71 = node->Param(71);
    m_session.bindings().param103 = node->Param(103);

    m_session.bindings().alertReg = node->Param(175);
    m_nodeConnections << connect(m_session.bindings().alertReg, &netlib::ValueObj::ContentChanged, this,
                                 [this] { m_v.settings.m_alertReg_ContentChanged(); });

    m_session.bindings().wdogHit = nullptr;
    if (node->ParamExists(178)) {
        m_session.bindings().wdogHit = node->Param(178)->Field(QStringLiteral("Link Watchdog"));
        if (m_session.bindings().wdogHit)
            m_nodeConnections << connect(m_session.bindings().wdogHit, &netlib::FieldObj::UpdateView, this,
                                         [this] { trace(QStringLiteral("Net Watchdog Occured")); });
    }
    m_session.bindings().validOpModes = node->Param(358);
    m_session.bindings().alertReg->RefreshValue();

    m_session.bindings().cmdResActive = node->Param(267);
    m_nodeConnections << connect(m_session.bindings().cmdResActive, &netlib::ValueObj::ContentChanged, this,
                                 [this] { m_session.requests().resolution = true; });

    m_session.bindings().busPwrSrc = node->Param(170)->Field(QStringLiteral("Bus Power Source"));
}

void NodeAttach::updateNodeMenus(netlib::PhysDriveObj* node) {
    const QString onDisable = common::LoadResString(17250);
    if (!node->Param(171)->Field(QStringLiteral("Disable Behavior"))) {
        m_menus.setMenuEnabled("mnuOnDisable", false);
        m_menus.setMenuCaption("mnuOnDisable", onDisable + QStringLiteral(" *"));
    } else {
        m_menus.setMenuEnabled("mnuOnDisable", true);
        m_menus.setMenuCaption("mnuOnDisable", onDisable);
    }
    const QString regen = common::LoadResString(10000);
    if (node->ParamExists(136)) {
        m_menus.setMenuCaption("mnuRegenSetup", regen);
        m_menus.setMenuEnabled("mnuRegenSetup", true);
        m_menus.setMenuVisible("mnuRegenSetup", true);
    } else {
        QString c = regen;
        m_menus.setMenuCaption("mnuRegenSetup", c.replace(QStringLiteral("..."), common::LoadResString(10004)));
        m_menus.setMenuEnabled("mnuRegenSetup", false);
    }
    const QString hv = common::LoadResString(10527);
    if (node->ParamExists(461)) {
        m_menus.setMenuCaption("mnuHVMonitor", hv);
        m_menus.setMenuEnabled("mnuHVMonitor", true);
    } else {
        m_menus.setMenuCaption("mnuHVMonitor", hv + QStringLiteral(" *"));
        m_menus.setMenuEnabled("mnuHVMonitor", false);
    }
}

void NodeAttach::dropNodeBindings() {
    ++m_attachSerial; // a view step still waiting for the attach's tick to return is dropped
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

void NodeAttach::ArmOnConnectTimer() {
    m_onConnectReq = true;
    m_timer->setEnabled(true);
}

void NodeAttach::ShowOnConnectDlg() {
    trace(QStringLiteral(".ShowOnConnectDlg"));
    m_session.requests().hold = true;
    m_session.requests().attach = true;
    m_session.requests().portCheck = true;
}

void NodeAttach::m_internalTmr_Timer(double) {
    // One prompt per arming: the request and the timer are cleared on entry, so a
    // timer event that arrives while the prompts are open (modal) does not start
    // them again, and a failing flow leaves nothing armed.
    if (!m_onConnectReq || m_inOnConnect || m_noticeOpen) return;
    m_onConnectReq = false;
    m_timer->setEnabled(false);
    m_inOnConnect = true;
    // A notice waits only while a question is open: whatever the flow opens after it (the tuning
    // wizard, a file load) shows the notices at once.
    const auto ask = [this](ShellRole prompt) {
        m_promptOpen = true;
        struct Closed {
            NodeAttach& a;
            ~Closed() {
                a.m_promptOpen = false;
                if (!a.m_notices.isEmpty()) platform::TickGuard::afterTick(&a, [&a = a] { a.showNotices(); });
            }
        } closed{*this};
        return m_v.toolWindows.runPrompt(prompt);
    };
    try {
        if (std::exchange(m_closeWizardReq, false)) m_v.toolWindows.CloseWizard();
        const int first = ask(ShellRole::ConnectPrompt);
        if (first == 1) {
            m_v.toolWindows.ReattachToolWindows();
        } else if (first == 2) {
            m_v.panels.SetupOfflineView(false);
        } else if (first == 0) {
            const int second = ask(ShellRole::LoadChoicePrompt);
            switch (second) {
            case 0:
                m_v.toolWindows.ReattachToolWindows();
                break;
            case 1:
                // Whatever the load did (loaded, refused or cancelled), the user said the
                // tuning does not fit: the prompt asks again after the next attach.
                netlib::skipFailure([&] { m_v.files.mnuFileOpen_Click(); });
                ShowOnConnectDlg();
                break;
            case 2:
                m_v.toolWindows.ReattachToolWindows();
                m_session.setTuneFromPrompt(true);
                m_v.settings.mnuOptimizeItem_Click();
                m_session.setTuneFromPrompt(false);
                break;
            case 3:
                m_v.panels.SetupOfflineView(false);
                break;
            default:
                trace(QStringLiteral(" AttachNodeProc unknown return code %1").arg(second));
                m_v.toolWindows.ReattachToolWindows();
                break;
            }
        }
    } catch (...) {
        // The flow ends without a message; the dialogs already closed stay closed.
        trace(QStringLiteral(" AttachNodeProc on-connect flow err=") + netlib::currentFailureDescription());
    }
    m_inOnConnect = false;
}

void NodeAttach::JournalNotice(const QString& text) {
    // One line of the log for each line of the notice (the log breaks lines at a carriage return).
    m_v.messages.AddMessage(QString(text).replace(u'\n', u'\r'));
    m_notices << text;
    // The notice never opens inside the network's tick (the tuner tells it from there).
    platform::TickGuard::afterTick(this, [this] { showNotices(); });
}

void NodeAttach::showNotices() {
    // One question at a time: a notice waits for the on-connect prompts (armed or open), and they wait
    // for it (m_internalTmr_Timer); each notice opens after the one before has closed. What the flow
    // opens after its questions (the tuning wizard and its run, a file load) does not hold it back:
    // the user hears at once that the journal cannot be written.
    if (m_noticeOpen || m_promptOpen || m_onConnectReq) return;
    m_noticeOpen = true;
    while (!m_notices.isEmpty())
        platform::Dialogs::instance().msgBox(m_notices.takeFirst(), platform::Msg::Information,
                                             QStringLiteral("Motor settings"));
    m_noticeOpen = false;
}

void NodeAttach::ExportXML() {
    m_v.files.mnuFileExportXMLitem_Click();
}

void NodeAttach::WizardExit(int exitCode) {
    netlib::skipFailure([&] {
        switch (exitCode) {
        case 0:
            if (m_session.bindings().optimizerRunning &&
                m_session.bindings().optimizerRunning->FieldVal() != 0)
                m_session.requests().reset = true;
            else if (m_session.wizardFromPrompt())
                ShowOnConnectDlg();
            break;
        case 4:
            if (m_session.wizardFromPrompt()) ArmOnConnectTimer();
            break;
        case 5:
            m_v.toolWindows.openRole(ShellRole::MotorIdentity);
            break;
        default:
            break;
        }
    });
}

} // namespace halvane
