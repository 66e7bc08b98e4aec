// The main loop of the main window: the services the tick dispatcher calls,
// the drive-state and access-level refreshes and the menu focus.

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

#include "common/ResCaptions.h"
#include "common/StringTable.h"
#include "controls/Tree.h"
#include "halvane/foundation/HotKeyProcessorObj.h"
#include "halvane/foundation/PerformanceTimerObj.h"
#include "halvane/main/MainMenuBar.h"
#include "halvane/main/NodeTree.h"
#include "halvane/main/portDetector.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/ValueObj.h"

#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

using mainwin::kAllBits;

// ===========================================================================
// Tick handlers
// ===========================================================================

void frmHalvaneMain::m_zuqAppEvts_TimerTick() {
    // The dispatcher decides what a tick does and calls back into this window through the Services
    // methods below, so the work of a tick is spread over those methods.
    m_ticks->TimerTick();
}

void frmHalvaneMain::m_zuqAppEvts_BackgroundTick() {
    m_ticks->BackgroundTick();
}

// ===========================================================================
// MainTickDispatcher::Services
// ===========================================================================

bool frmHalvaneMain::hasNetwork() const {
    return m_session.network() != nullptr;
}

void frmHalvaneMain::hotKeyPoll() {
    // Both the key processor and the main form must exist; until then a poll does nothing.
    if (m_hotKeyProc && m_mainForm) m_hotKeyProc->HotKeyTick();
}

void frmHalvaneMain::ProcessTreeClick() {
    m_nodeTree->ProcessTreeClick();
}

int frmHalvaneMain::nodeCount() const {
    // Without a network the count is 0, so a caller can loop or compare without testing for the
    // network first.
    return m_session.network() ? m_session.network()->Nodes().Count() : 0;
}

void frmHalvaneMain::stopLiveAcquisition() {
    // Each link from node to scope to acquisition may be absent, so each is tested before use.
    // StopAcq is called only on an acquisition that is running.
    if (!m_session.currentNode()) return;
    netlib::ScopeObj* scope = m_session.currentNode()->Scope();
    if (scope && scope->LiveAcq() && scope->LiveAcq()->AcqRunning()) scope->LiveAcq()->StopAcq();
}

void frmHalvaneMain::setTreeStates(int index) {
    if (!m_session.network()) return;
    // Exactly the nodes whose tree index matches get 1 and the rest get 0. With nodes at 1, 2 and
    // 3, index 2 gives 0, 1, 0; an index that matches no node clears them all.
    for (netlib::PhysDriveObj* node : m_session.network()->Nodes())
        node->setTreeState(m_nodeTree->NodeIndex(node) == index ? 1 : 0);
}

void frmHalvaneMain::timerTickFailed(const QString& description) {
    // The logger belongs to the network and may be missing. The trace line stands outside this
    // test, so the failure is traced even when nothing can be logged.
    if (m_session.network() && m_session.network()->Logger())
        mainwin::skip([&] {
            m_session.network()->Logger()->LogErrorText(0, typeName(), description,
                                             typeName() + QStringLiteral(".App Tick"));
        });
    TraceLine(QStringLiteral("frmMain.Timer1 (err)=") + description, kAllBits);
}

void frmHalvaneMain::showWindow() {
    show();
}

void frmHalvaneMain::refreshNetworkRows() {
    if (!m_session.supervisor()) return;
    const auto& adapters = m_session.supervisor()->Adapters();
    for (netlib::NetAdapter* adapter : adapters) {
        // Each adapter has its own block: the return inside it ends only that adapter's turn, and
        // the loop goes on with the next one.
        mainwin::skip([&] {
            const int i = m_networkStates->AdapterIndex(adapter);
            if (!m_session.currentNode() || m_networkStates->findNetworkRow(i) == 0) return;
            m_nodeTree->UpdateNetworkRow(i, adapter);
            netlib::NetAdapter* cur = m_session.currentNode()->Adapter();
            if (cur && adapters.Item(i)->AdapterName() == cur->NetName()) UpdateBrakeInfoProc();
        });
    }
}

double frmHalvaneMain::elapsedMs() const {
    // Reads as 0 until the stopwatch exists, so a caller sees no time passed.
    return m_stopwatch ? m_stopwatch->ElapsedTimeMS() : 0.0;
}

void frmHalvaneMain::pollPortDetector() {
    // Hubs of both product ids in one pass: a hub of one id never hides a hub of
    // the other, and a list of only the second id does not vanish and come back
    // on every poll.
    if (!m_zorbDiagDetect) return;
    m_zorbDiagDetect->DalvorPIDclearAll();
    m_zorbDiagDetect->DalvorPIDadd(513);
    m_zorbDiagDetect->DalvorPIDadd(531);
    m_zorbDiagDetect->PollForExar();
}

QString frmHalvaneMain::supervisorPortText() const {
    return m_session.supervisor() ? m_session.supervisor()->PortText() : QString();
}

void frmHalvaneMain::openForcedPorts(const QString& ports) {
    // The ports are closed before the list is replaced and opened afterwards, so the new list is
    // in place when they open. There is no null test: a network must exist, which callers can ask
    // through hasNetwork().
    m_session.network()->setPortsOpen(false);
    m_session.network()->setPortList(ports);
    m_session.network()->setPortsOpen(true);
}

void frmHalvaneMain::resetCurrentNode() {
    if (m_session.currentNode()) m_session.currentNode()->ResetNode();
}

void frmHalvaneMain::backgroundStepFailed(const QString& step, const QString& description) {
    // Background failures are traced under the single bit 0x40, not under kAllBits as the timer
    // tick failures are, so the two can be filtered apart.
    TraceLine(QStringLiteral(".BackgroundTick %1 err=%2").arg(step, description), 0x40);
}

// ===========================================================================
// Drive-state refresh and driver events that only request it
// ===========================================================================

void frmHalvaneMain::driveStateRefresh() {
    mainwin::skip([&] {
        // A busy network is left in peace and the refresh is dropped, not queued. The node and the
        // adapter must both be set, since the rest describes the current drive.
        if (!m_session.network() || m_session.network()->NetworkBusy() || !m_session.currentNode() || !m_session.adapter()) return;
        // The title request has a block of its own, so trouble in asking the node whether it is
        // ready does not cost the tree its image update.
        mainwin::skip([&] {
            if (m_session.currentNode()->NodeReady()) RequestTitleUpdate();
        });
        if (NodeTreeView->RowCount() == 0) return;
        m_nodeTree->UpdateNodeImages();
        // Qt only schedules the repaint here; several refreshes before the next pass of the event
        // loop end in one paint.
        update();
    });
}

// ===========================================================================
// Access-level refresh
// ===========================================================================

void frmHalvaneMain::accessLevelRefresh() {
    mainwin::skip([&] {
        if (!m_session.currentNode()) {
            // Without a node both levels are withdrawn, which also blocks the menus that need
            // level 2. The menu entries themselves stay as they were.
            m_session.setAccessLevels(false, false);
            return;
        }
        netlib::NetAdapter* adapter = m_session.currentNode()->Adapter();
        if (!adapter) return;
        const auto& modes = adapter->AccessModes();
        const int nodeMode = m_session.currentNode()->NodeAccessMode();
        // The access-level entries are existing menu actions numbered from 0 that are reused on
        // each refresh, not created. Every property is therefore set anew in fill, including
        // visibility, because an earlier refresh may have hidden the entry.
        auto item = [this](int k) { return m_menuBar->item(QStringLiteral("netAccessLevelItem"), k); };
        auto fill = [&](int k, int tag, bool checked, const QString& caption, bool enabled) {
            if (QAction* a = item(k)) {
                // The tag carries the mode's number as text, so the entry can be traced back to
                // its mode without reading the caption.
                MainMenuBar::setTag(a, QString::number(tag));
                a->setVisible(true);
                a->setCheckable(true);
                a->setChecked(checked);
                a->setText(caption);
                a->setEnabled(enabled);
            }
        };
        int k = 0;
        bool found = false;
        // On link type 0 the mode is shown but cannot be chosen: one checked, disabled entry for
        // the node's own mode. On other links each mode gets an enabled entry. With modes 1, 2 and
        // 5 and a node in mode 2, the first case fills entry 0 only, the second fills 0 to 2 and
        // checks entry 1.
        if (adapter->LinkType() == 0) {
            for (auto it = modes.cbegin(); it != modes.cend(); ++it)
                if (it.key() == nodeMode) {
                    fill(k++, it.key(), true, it.value(), false);
                    found = true;
                }
        } else {
            for (auto it = modes.cbegin(); it != modes.cend(); ++it) {
                const bool checked = it.key() == nodeMode;
                fill(k++, it.key(), checked, it.value(), true);
                found = found || checked;
            }
        }
        if (!found) {
            // The node is in a mode the adapter does not list, so one more entry shows it in hex:
            // mode 26 reads "Internal mode: 0x1A". Its tag is the adapter's link mode, not the
            // node's mode.
            fill(k++, adapter->LinkMode(), true,
                 QStringLiteral("Internal mode: 0x") + QString::number(nodeMode, 16).toUpper(), true);
        } else if (QAction* a = item(3)) {
            // After three listed modes the extra entry of an earlier refresh sits at 3, which the
            // hiding loop below does not reach. It is put away here once the node's mode is a
            // listed one again.
            a->setEnabled(false);
            a->setVisible(false);
            a->setChecked(false);
        }
        // Hides the entries this pass did not fill. With one filled, k is 1 and entries 1 and 2
        // disappear.
        for (int i = k; i <= 2; ++i)
            if (QAction* a = item(i)) a->setVisible(false);
        const int level = adapter->AccessLevel();
        // The levels are cumulative: 2 grants both, 1 only the first and 0 neither. This must come
        // before the level2() tests below, which would otherwise work with the levels of the
        // previous refresh.
        m_session.setAccessLevels(level >= 1, level >= 2);
        mainwin::skip([&] {
            QString caption = LoadResString(17373);
            // The string from the table holds an empty pair of brackets as the place for the lock
            // level's name. A caption without that pair is shown unchanged.
            caption.replace(QStringLiteral("[]"),
                            QStringLiteral("[") +
                                adapter->LockLevelName(m_session.currentNode()->NodeLockLevel()->Level()) +
                                QStringLiteral("]"));
            setMenuEnabled("mnuNetAccessLvl", !modes.isEmpty());
            setMenuCaption("mnuNetAccessLvl", caption);
        });
        // The AC entries need level 2 and also a bound bus power source; the blower entry needs
        // the level alone.
        const bool acOk = m_session.bindings().busPwrSrc && m_session.level2();
        setMenuEnabled("setupACitem", acOk);
        setMenuEnabled("setupACType", acOk);
        setMenuEnabled("mnuBlowerSetup", m_session.level2());
        // UpdateFocus depends on level 2 as well, so a change of level has to be followed by a new
        // pass over the controls and menus.
        m_session.requests().focus = true;
        RequestTitleUpdate();
    });
}

// ===========================================================================
// Menu focus (enabling of the window's controls and node menus)
// ===========================================================================

void frmHalvaneMain::UpdateFocus(bool enable) {
    TraceLine(QStringLiteral(".UpdateFocus=") + (enable ? QStringLiteral("True") : QStringLiteral("False")),
              kAllBits);
    // Built once, on the first call. The names are compared with the actions' object names, so
    // renaming an action without changing this list drops it from the focus handling.
    static const QStringList focusMenus = {QStringLiteral("mnuFileOpen"),
                                           QStringLiteral("mnuFileSave"),
                                           QStringLiteral("mnuClrEStopItem"),
                                           QStringLiteral("mnuFileMRU"),
                                           QStringLiteral("driveClearMotorFileItem"),
                                           QStringLiteral("driveClrShutdown"),
                                           QStringLiteral("resetNode"),
                                           QStringLiteral("resetAllNodes"),
                                           QStringLiteral("nodeResetAlertsItem"),
                                           QStringLiteral("driveZeroItem"),
                                           QStringLiteral("FWupdateItem"),
                                           QStringLiteral("mnuHomingActions"),
                                           QStringLiteral("mnuEnableAll"),
                                           QStringLiteral("mnuDisableAll"),
                                           QStringLiteral("mnuOptimizeItem")};
    // Input controls, labels, the tree and the panels.
    QWidget* area = centralWidget();
    // Direct children are enough because Qt disables the contents of a widget along with it. Each
    // widget is handled in its own block, and a failure is traced with the widget's class name.
    for (QWidget* w : area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        mainwin::skip(
            [&] {
                if (w == m_panelHost->hostedPanelWidget() || w == DalZorbCtl1->panelWidget() || w == OfflineSubForm ||
                    w == DalPlaceHolderSubForm) {
                    // Of these stacked panels a hidden one is disabled even when focus is being
                    // given, so it cannot take input behind the visible one. It has to be enabled
                    // by another pass after it is shown.
                    const bool on = enable && w->isVisible();
                    // Template panels get the state through their own method, so they can apply it
                    // themselves; plain widgets use Qt's switch.
                    if (auto* t = qobject_cast<DalOwzTemplateCtl*>(w))
                        t->setEnabledState(on);
                    else
                        w->setEnabled(on);
                } else if (w == ScopeFormBrx1->panelWidget() || w == NodeTreeView || qobject_cast<QLabel*>(w) ||
                           ResCaptions::IsInputControl(w)) {
                    // These follow the argument alone, whether visible or not. A widget that fits
                    // neither branch keeps its present state.
                    w->setEnabled(enable);
                }
            },
            [&](const QString& d) {
                TraceLine(QStringLiteral(".UpdateFocus err=") + d + QStringLiteral(" ctl=") +
                              QString::fromLatin1(w->metaObject()->className()),
                          kAllBits);
            });
    }
    // The node menus: enabled only while visible and at edit access.
    for (QAction* a : findChildren<QAction*>()) {
        const QString name = a->objectName();
        // The prefix test takes in recent-file entries whose names continue after mnuFileMRU, for
        // example with a number, which the fixed list cannot name one by one.
        const bool listed = focusMenus.contains(name) || name.startsWith(QStringLiteral("mnuFileMRU"));
        // Actions outside the list are not touched. For a listed one all three conditions must
        // hold, so passing true still leaves it disabled below level 2.
        if (listed) a->setEnabled(enable && a->isVisible() && m_session.level2());
    }
}
