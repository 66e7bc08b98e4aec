/*
 * Carries out the main window's motor commands: stop, enable, disable and alert clearing over all
 * nodes, brake modes, resets and the firmware update. A click arrives as an item name in
 * handleClick, which finds the member to run; the commands take the network and the current node
 * afresh from the session. An E-stop that may have missed motors of an open network leaves a debt
 * in m_stopOwed: networkChanged pays it when that network reports itself back, Clear E-Stop
 * cancels it, and Enable All is refused while it stands. FlashMode shares this state: after a
 * firmware write it marks the networks in m_restarting, otherwise it settles the debts itself.
 */
#include "halvane/main/MotorCommands.h"

#include "halvane/main/AlertSummary.h"
#include "halvane/main/MainTrace.h"
#include "halvane/main/MessageFeed.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/MotorCommandsHost.h"

#include "common/StringTable.h"
#include "halvane/main/MainMenuBar.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>

#include <exception>
#include <utility>

namespace halvane {

namespace {

constexpr int kAllBits = -1;
constexpr int kStrNotAvailable = 17004; // "N/A"
constexpr int kStrEStopFailed = 17410;  // "E-Stop All failed on node "
constexpr int kDisableDelayParam = 410;
constexpr int kAlertRegisterParam = 175;

// Returned rather than thrown, so the throw stands visibly at the place where the object is
// missing. The member name becomes the error's source: "NetNumberOf" gives
// "frmHalvaneMain:NetNumberOf".
netlib::OutsideError noObject(const char* member) {
    return netlib::OutsideError(netlib::NetErrors::NotAvailable,
                                QStringLiteral("frmHalvaneMain:%1").arg(member),
                                QStringLiteral("Object variable not set"));
}

// Runs inside catch handlers after a call on the node has failed, so a second failure here must
// not escape: it gives the "N/A" text instead. The node must not be null; both callers get here
// only after using it.
QString nodeName(netlib::PhysDriveObj* node) {
    try {
        return node->UserID();
    } catch (const std::exception&) {
        return common::LoadResString(kStrNotAvailable);
    }
}

/// The driver library's text of code.
QString driverErrorText(std::int32_t code) {
    // Zero-filled, so the conversion below finds a terminator and yields an empty text if the
    // driver writes nothing.
    char text[256] = {};
    netlib::infcErrCodeStrA(code, sizeof text, text);
    return QString::fromLocal8Bit(text);
}

/// The driver's network number of the node's network (16 bits, as the driver takes it).
std::int16_t networkNumber(netlib::NetLib* net, netlib::PhysDriveObj* node) {
    if (!net) throw noObject("NetNumberOf");
    int number = -1;
    net->NetNumberOf(node->Adapter(), number);
    // A plain cast would wrap a larger number onto a different one: 40000 would become -25536 and
    // the driver call would name another network. Such a number ends the command with an error
    // instead.
    if (number < INT16_MIN || number > INT16_MAX)
        throw netlib::OutsideError(netlib::NetErrors::InvalidArgument,
                                   QStringLiteral("frmHalvaneMain:NetNumberOf"), QStringLiteral("Overflow"));
    return static_cast<std::int16_t>(number);
}

} // namespace

bool MotorCommands::InFlashMode() const {
    return m_session.flashMode();
}

void MotorCommands::trace(const QString& text) const {
    m_log.TraceLine(text, -1);
}

MotorCommands::MotorCommands(MainSession& session, MainTrace& log, MessageFeed& messages, MotorCommandsHost& host, Parts parts,
                             MainMenuBar& menus, QObject* parent)
    : QObject(parent), m_session(session), m_log(log), m_messages(messages), m_host(host), m_parts(parts), m_menus(menus) {
    connect(&m_session, &MainSession::networkChanged, this, [this] { bindSupervisor(); });
    // The session may already hold a network by now, and networkChanged reports only later
    // changes, so the first binding is made by hand.
    bindSupervisor();
}

// Both lists name adapters of the network being replaced, so they are emptied along with its
// connection. A stop owed to the former network is not carried over to the new one. Without a
// supervisor nothing is connected until the next networkChanged of the session.
void MotorCommands::bindSupervisor() {
    disconnect(m_superConnection);
    m_stopOwed.clear();
    m_restarting.clear();
    if (netlib::NetSupervisor* super = m_session.supervisor())
        m_superConnection = connect(super, &netlib::NetSupervisor::NetworkChanged, this, &MotorCommands::networkChanged);
}

void MotorCommands::networkChanged(netlib::NetAdapter* adapter, int state) {
    // A network back on line gets its owed stop before anything else of the tick reaches its motors;
    // while firmware is written it is restarted and reset again, so the stop stays owed until then.
    if (!adapter) return;
    // Comes before the test for a debt, so a network that is owed nothing loses its restart mark
    // as well. States 0 and 6 only end the mark; state 1 goes on to pay the stop.
    if (state == 0 || state == 1 || state == 6) m_restarting.removeAll(adapter);
    if (state != 1 || !m_stopOwed.contains(adapter)) return;
    payStop(adapter, !m_session.flashMode());
}

// The entries are guarded pointers that turn null when an adapter is destroyed, so this gives only
// the debts that still have a network. Ask this rather than m_stopOwed when a debt is to block
// something. The result is a separate list, which lets FlashMode change m_stopOwed while it walks
// it.
QList<netlib::NetAdapter*> MotorCommands::stopOwed() const {
    QList<netlib::NetAdapter*> owed;
    for (const QPointer<netlib::NetAdapter>& a : m_stopOwed)
        if (a) owed.append(a);
    return owed;
}

// Runs after the stop has gone to all nodes and compares each open network with the nodes that
// took it. With three nodes on a network and two of them in stopped, whole ends false and the
// network is owed the stop. A failure in the middle keeps the debts recorded so far.
void MotorCommands::oweStop(netlib::NetLib* net, const QList<netlib::PhysDriveObj*>& stopped) {
    netlib::skipFailure([&] {
        for (netlib::NetAdapter* a : net->Networks()) {
            if (!a || !a->IsOpen() || m_stopOwed.contains(a)) continue;
            // A network that is searching or has no motors is owed nothing, unless its restart is under
            // way (the program restarted it, or firmware is written on it).
            const bool restarting = m_session.flashMode() || m_restarting.contains(a);
            if (!restarting && a->LastTransition() != 1) continue;
            // During a restart whole starts as false, so the network is owed the stop even if each
            // node it lists has just taken it. An empty node list counts as not whole too.
            bool whole = !restarting && a->AdapterNodes().Count() > 0;
            for (netlib::PhysDriveObj* n : a->AdapterNodes())
                whole = whole && stopped.contains(n);
            if (whole) continue;
            m_stopOwed.append(a);
            trace(QStringLiteral(".mnuEStopItem_Click: the stop is owed to %1 until it is back").arg(a->NetName()));
        }
    });
}

// Sends the stop to the nodes of one network. With drop the debt is removed before the loop,
// because the catch below may enter it again for a node that failed; removing it afterwards would
// erase that new debt. Without drop the debt stays however the stops go, and the next return of
// the network sends them again.
void MotorCommands::payStop(netlib::NetAdapter* adapter, bool drop) {
    if (drop) m_stopOwed.removeAll(adapter);
    QList<netlib::PhysDriveObj*> stopped;
    for (netlib::PhysDriveObj* node : adapter->AdapterNodes()) {
        try {
            // A null node or one without a motion object is passed over and does not renew the
            // debt.
            if (netlib::MotionObj* motion = node ? node->Motion() : nullptr) {
                motion->NodeStop(kStopCodeEStopAll);
                stopped << node;
            }
        } catch (const std::exception& e) {
            const QString who = nodeName(node);
            const QString why = netlib::failureDescription(e);
            trace(QStringLiteral(".mnuEStopItem_Click failed on node %1 as its network came back: %2").arg(who, why));
            netlib::skipFailure([&] {
                m_messages.AddMessage(common::LoadResString(kStrEStopFailed) + who + QStringLiteral(": ") + why);
            });
            // Several nodes of one network can fail in the same pass; the test keeps the network
            // in the list once.
            if (!m_stopOwed.contains(adapter)) m_stopOwed.append(adapter);
        }
    }
    for (netlib::PhysDriveObj* node : stopped)
        logStoppedNode(node);
    // Raised even when no node took the stop, so listeners that move motors of their own hear of
    // it in either case.
    netlib::skipFailure([&] {
        if (netlib::AppEvents* events = m_session.network() ? m_session.network()->AppEvents() : nullptr)
            events->RaiseEStopAll();
    });
}

// Returns false for a name that is not in the table, so the caller can tell that the click belongs
// elsewhere. True means that a handler ran, not that it had an effect: many return at once without
// a network or an attached node.
bool MotorCommands::handleClick(const QString& name, int index) {
    Q_UNUSED(index);
    using Proc = void (MotorCommands::*)();
    // Built on the first click and kept. It holds member pointers and no object, so one table
    // serves any instance. A new menu command needs its item name here, spelled exactly as the
    // menu has it.
    static const QHash<QString, Proc> procs = {
        {QStringLiteral("mnuEStopItem"), &MotorCommands::mnuEStopItem_Click},
        {QStringLiteral("mnuClrEStopItem"), &MotorCommands::mnuClrEStopItem_Click},
        {QStringLiteral("nodeResetAlertsItem"), &MotorCommands::nodeResetAlertsItem_Click},
        {QStringLiteral("mnuEnableAll"), &MotorCommands::mnuEnableAll_Click},
        {QStringLiteral("mnuDisableAll"), &MotorCommands::mnuDisableAll_Click},
        {QStringLiteral("actionBrake0Auto"), &MotorCommands::actionBrake0Auto_Click},
        {QStringLiteral("actionBrake0Engaged"), &MotorCommands::actionBrake0Engaged_Click},
        {QStringLiteral("actionBrake0Released"), &MotorCommands::actionBrake0Released_Click},
        {QStringLiteral("actionBrake1Auto"), &MotorCommands::actionBrake1Auto_Click},
        {QStringLiteral("actionBrake1Engaged"), &MotorCommands::actionBrake1Engaged_Click},
        {QStringLiteral("actionBrake1Released"), &MotorCommands::actionBrake1Released_Click},
        {QStringLiteral("resetNode"), &MotorCommands::resetNode_Click},
        {QStringLiteral("resetAllNodes"), &MotorCommands::resetAllNodes_Click},
        {QStringLiteral("driveClrShutdown"), &MotorCommands::driveClrShutdown_Click},
        {QStringLiteral("driveResetPeakRMSitem"), &MotorCommands::driveResetPeakRMSitem_Click},
        {QStringLiteral("driveZeroItem"), &MotorCommands::driveZeroItem_Click},
        {QStringLiteral("FWupdateItem"), &MotorCommands::FWupdateItem_Click},
        {QStringLiteral("filePreferences"), &MotorCommands::filePreferences_Click},
        {QStringLiteral("fileExitItem"), &MotorCommands::fileExitItem_Click},
    };
    const auto it = procs.constFind(name);
    if (it == procs.cend()) return false;
    (this->*it.value())();
    return true;
}

// ---- Commands over all nodes -------------------------------------------------------------

void MotorCommands::allNodesCommand(AllNodes what) {
    // The four all-node commands share this loop, and a node that fails does not keep the command
    // from the nodes after it. For an E-stop the order is fixed: stop all nodes, write their log
    // lines, record the debts, then tell the listeners.
    netlib::NetLib* net = m_session.network();
    if (!net) return;
    // An E-stop must reach every motor: it does not wait for a tree selection or a
    // units choice in progress, as the other commands do.
    if (what != AllNodes::EStop && m_session.busy()) return;
    // The debt goes before any node is touched and even if no node needs clearing; otherwise a
    // network coming back later would be stopped again after the user had cleared the stop. While
    // the session is busy the command has already returned above and the debt stands.
    if (what == AllNodes::ClearEStop && !m_stopOwed.isEmpty()) {
        trace(QStringLiteral(".mnuClrEStopItem_Click: the owed stop is cleared"));
        m_stopOwed.clear();
    }
    // One network that is still owed a stop refuses the command for all nodes, including those on
    // other networks. Debts of destroyed adapters do not count, since stopOwed leaves them out.
    if (what == AllNodes::Enable && !stopOwed().isEmpty()) {
        // Motors that E-Stop All has not reached yet (their network restarts) are not enabled by it.
        QStringList names;
        for (const netlib::NetAdapter* a : stopOwed())
            names << a->NetName();
        netlib::skipFailure([&] {
            m_messages.AddMessage(QStringLiteral("Enable All refused: E-Stop All waits for the motors of %1 to come "
                                                 "back. Clear the stop with Clear E-Stop first.")
                                      .arg(names.join(QStringLiteral(", "))));
        });
        return;
    }
    // The loop walks its own copy of the list, so a change to the network's node collection during
    // these calls does not disturb it.
    const QList<netlib::PhysDriveObj*> nodes = net->Nodes().items();
    QList<netlib::PhysDriveObj*> stopped;
    for (netlib::PhysDriveObj* node : nodes) {
        if (!node) continue;
        try {
            if (what == AllNodes::ClearEStop) {
                netlib::LockLevelObj* lock = node->NodeLockLevel();
                // Only nodes at lock level 2 or above are cleared; a node at level 1, or without a
                // lock object, is passed over and keeps its stop.
                if (!lock || lock->Level() < 2) continue;
            }
            netlib::MotionObj* motion = node->Motion();
            if (!motion) continue;
            switch (what) {
            case AllNodes::EStop:
                motion->NodeStop(kStopCodeEStopAll);
                stopped << node;
                break;
            case AllNodes::ClearEStop:
                motion->ClearNodeStop();
                break;
            case AllNodes::Enable:
                motion->setMotionEnable(true);
                break;
            case AllNodes::Disable:
                motion->setMotionEnable(false);
                break;
            }
        } catch (const std::exception& e) {
            // Only a failed stop is reported. The failed node is missing from stopped, which is
            // how oweStop later sees that its network was not fully reached.
            if (what != AllNodes::EStop) continue;
            const QString who = nodeName(node);
            const QString why = netlib::failureDescription(e);
            trace(QStringLiteral(".mnuEStopItem_Click failed on node %1: %2").arg(who, why));
            netlib::skipFailure([&] {
                m_messages.AddMessage(common::LoadResString(kStrEStopFailed) + who + QStringLiteral(": ") + why);
            });
        }
    }
    // Kept out of the loop above because each line reads a register from its node, and those reads
    // would delay the stop for the motors still waiting.
    for (netlib::PhysDriveObj* node : stopped)
        logStoppedNode(node);
    if (what == AllNodes::EStop) oweStop(net, stopped);
    // Motors already E-stopped report no change: the windows that move motors of their own
    // are told of every E-stop.
    if (what == AllNodes::EStop)
        netlib::skipFailure([&] {
            if (netlib::AppEvents* events = net->AppEvents()) events->RaiseEStopAll();
        });
}

void MotorCommands::logStoppedNode(netlib::PhysDriveObj* node) {
    // The attached node's alert register is followed: its line is written when the
    // register changes. Every other stopped node gets its line here, at once, rather
    // than when the user next attaches it.
    netlib::ValueObj* bound = m_session.bindings().alertReg.data();
    // Without a bound alert register nothing would write the current node's line later, so it then
    // gets its line here like the others.
    if (node == m_session.currentNode() && bound) return;
    netlib::skipFailure([&] {
        if (!node->ParamExists(kAlertRegisterParam)) return;
        netlib::ValueObj* reg = node->Param(kAlertRegisterParam);
        // The register is read anew, since the value held may date from before the stop. An empty
        // summary writes no line.
        reg->Refresh();
        const QString summary = AlertSummaryOf(reg);
        if (!summary.isEmpty()) m_messages.AddMessage(AlertSummaryLine(node->UserID(), summary));
    });
}

void MotorCommands::mnuEStopItem_Click() {
    allNodesCommand(AllNodes::EStop);
}
void MotorCommands::mnuClrEStopItem_Click() {
    allNodesCommand(AllNodes::ClearEStop);
}
void MotorCommands::mnuEnableAll_Click() {
    allNodesCommand(AllNodes::Enable);
}
void MotorCommands::mnuDisableAll_Click() {
    allNodesCommand(AllNodes::Disable);
}

// Needs access level 2 in the session and lock level 2 on each node. It clears node stops and
// alerts but leaves m_stopOwed alone, so a network that is owed a stop still gets it on its
// return.
void MotorCommands::nodeResetAlertsItem_Click() {
    netlib::NetLib* net = m_session.network();
    if (!m_session.level2() || !net) return;
    const QList<netlib::PhysDriveObj*> nodes = net->Nodes().items();
    for (netlib::PhysDriveObj* node : nodes) {
        if (!node) continue;
        bool allowed = false;
        // If the level can't be read, allowed stays false and the node is left untouched.
        netlib::skipFailure([&] { allowed = node->NodeLockLevel()->Level() >= 2; });
        if (!allowed) continue;
        // Two separate guards: a failure to clear the stop does not keep the alerts from being
        // cleared.
        netlib::skipFailure([&] {
            if (netlib::MotionObj* motion = node->Motion()) motion->ClearNodeStop();
        });
        netlib::skipFailure([&] { node->ClearNodeAlerts(); });
    }
}

// ---- Brakes ---------------------------------------------------------------------------------

void MotorCommands::SetBrakeMode(int brake, std::int32_t mode) {
    netlib::PhysDriveObj* node = m_session.currentNode();
    if (!node) {
        // Without an attached node there is no brake to set, but the refresh still runs and hides
        // both brake submenus.
        netlib::skipFailure([&] { UpdateBrakeInfoProc(); });
        return;
    }
    std::int16_t number = -1;
    // Lookup, driver call and refresh each have their own guard, so a failure in one never keeps
    // the menus from being brought up to date.
    netlib::skipFailure([&] { number = networkNumber(m_session.network(), node); });
    // The result is not examined: the menus show what the driver reports afterwards.
    netlib::skipFailure([&] { netlib::infcBrakeControlSet(number, static_cast<std::int16_t>(brake), mode); });
    netlib::skipFailure([&] { UpdateBrakeInfoProc(); });
}

// Works in two passes: the first asks the driver for each brake and shows or hides its submenu,
// the second sets the check marks from marks. Mode 4 on brake 0 gives marks[0] = 1, so
// actionBrake0Engaged is checked and its two neighbours are unchecked.
void MotorCommands::UpdateBrakeInfoProc() {
    static const char* const kItems[2][3] = {
        {"actionBrake0Auto", "actionBrake0Engaged", "actionBrake0Released"},
        {"actionBrake1Auto", "actionBrake1Engaged", "actionBrake1Released"},
    };
    // The item each brake's mode marks (-1: none); every item is set once, to what it ends as, so
    // an unchanged mode (this runs on every background tick) changes no item.
    int marks[2] = {-1, -1};
    netlib::PhysDriveObj* node = m_session.currentNode();
    for (int i = 0; i < 2; ++i) {
        QMenu* sub = m_menus.menu(QStringLiteral("actionBrake"), i);
        QAction* subAction = sub ? sub->menuAction() : nullptr;
        auto setVisible = [&](bool on) {
            if (subAction) subAction->setVisible(on);
        };
        if (!node) {
            setVisible(false);
            continue;
        }
        // Can throw, for instance without a network, which leaves the function before any check
        // mark changes. Callers must expect this, as SetBrakeMode does with its guard.
        const std::int16_t number = networkNumber(m_session.network(), node);
        std::int16_t powered = 0;
        std::int32_t r = netlib::infcCommUnitPowered(number, powered);
        // An unpowered unit and a failed query are treated alike: the submenu is hidden and the
        // brake keeps mark -1.
        if (r != 0 || powered == 0) {
            setVisible(false);
            continue;
        }
        std::int32_t mode = 0;
        r = netlib::infcBrakeControlGet(number, i, mode);
        setVisible(r == 0);
        if (r != 0) {
            trace(QStringLiteral(".UpdateBrakeInfoProc failed get: ") + driverErrorText(r));
            continue;
        }
        int marked = -1; // 0 Auto, 1 Engaged, 2 Released
        switch (mode) {
        case 0:
            marked = 0;
            break;
        case 1:
        case 4:
            marked = 1;
            break;
        case 2:
        case 3:
            marked = 2;
            break;
        // An unlisted mode leaves the submenu visible with none of its items checked.
        default:
            break;
        }
        marks[i] = marked;
    }
    // Covers hidden submenus too: with mark -1 no item matches, so all three end unchecked and no
    // old mark shows when the submenu returns.
    for (int i = 0; i < 2; ++i)
        for (int item = 0; item < 3; ++item)
            if (QAction* a = m_menus.action(QString::fromLatin1(kItems[i][item]))) a->setChecked(item == marks[i]);
    // The separator follows brake 0's submenu alone; brake 1 has no influence on it.
    QMenu* brake0 = m_menus.menu(QStringLiteral("actionBrake"), 0);
    if (QAction* sep = m_menus.action(QStringLiteral("actionNil3")); sep && brake0)
        sep->setVisible(brake0->menuAction()->isVisible());
}

// ---- Node commands --------------------------------------------------------------------------

void MotorCommands::resetCommand(bool allNodes) {
    // An attached node is needed even for resetting all nodes, because that call is made through
    // the node as well.
    netlib::PhysDriveObj* node = m_session.currentNode();
    if (!node) return;
    if (m_parts.tree.RenameInProgress()) netlib::skipFailure([&] { m_parts.tree.endTreeRename(); });
    // The busy pointer is the icon resource 200; the previous pointer comes back
    // whether or not the reset succeeds.
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui) {
        const QPixmap busyIcon(QStringLiteral(":/icons/200.png"));
        // If the icon resource is missing, the pixmap is null and the standard wait pointer takes
        // its place.
        QGuiApplication::setOverrideCursor(busyIcon.isNull() ? QCursor(Qt::WaitCursor) : QCursor(busyIcon));
    }
    netlib::skipFailure([&] {
        if (allNodes)
            node->ResetAllNodes();
        else
            node->ResetNode();
    });
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore. The reset
    // is guarded above, so a failure there still reaches this line.
    if (gui) QGuiApplication::restoreOverrideCursor();
}

void MotorCommands::resetNode_Click() {
    resetCommand(false);
}
void MotorCommands::resetAllNodes_Click() {
    resetCommand(true);
}

void MotorCommands::driveClrShutdown_Click() {
    if (netlib::PhysDriveObj* node = m_session.currentNode())
        netlib::skipFailure([&] { node->ClearShutdown(); });
}

void MotorCommands::ResetPeakRMS() {
    // Stores the larger of param449 and param71 in param103, or param71 alone when param449 is not
    // bound. With 3.0 in param449 and 5.0 in param71, 5.0 is stored.
    if (!m_session.currentNode()) return;
    netlib::ValueObj* p71 = m_session.bindings().param71.data();
    netlib::ValueObj* p449 = m_session.bindings().param449.data();
    netlib::ValueObj* p103 = m_session.bindings().param103.data();
    // Turns a missing binding into an error, so the guard around each step skips just that step
    // instead of following a null pointer.
    auto need = [](netlib::ValueObj* v) -> netlib::ValueObj* {
        if (!v) throw noObject("ResetPeakRMS");
        return v;
    };
    netlib::skipFailure([&] { need(p71)->Refresh(); });
    if (!p449) {
        netlib::skipFailure([&] { need(p103)->Value()->StoreDbl(need(p71)->Value()->DblValue()); });
        return;
    }
    netlib::skipFailure([&] { p449->Refresh(); });
    // A read that fails leaves its 0 here, so a positive value from the other parameter wins the
    // comparison.
    double a = 0;
    double b = 0;
    netlib::skipFailure([&] { a = p449->Value()->DblValue(); });
    netlib::skipFailure([&] { b = need(p71)->Value()->DblValue(); });
    netlib::skipFailure([&] { need(p103)->Value()->StoreDbl(a <= b ? b : a); });
}

void MotorCommands::driveZeroItem_Click() {
    netlib::PhysDriveObj* node = m_session.currentNode();
    QAction* item = m_menus.action(QStringLiteral("driveZeroItem"));
    // handleClick runs handlers by name, so the enabled state of the menu item is checked here and
    // not left to the menu.
    if (!node || !item || !item->isEnabled()) return;
    netlib::skipFailure([&] {
        netlib::ValueObj* p = node->PositionParam();
        if (!p) throw noObject("driveZeroItem_Click");
        // The position is handed over negated: a reading of 12.5 becomes an adjustment of -12.5.
        const double v = p->AltValue()->DblValue();
        node->AdjustPosition(-v);
    });
}

void MotorCommands::DisableNow() {
    // Disables the node with its disable delay set to 0 for the moment. The flags saved and
    // rangeCheckOff record how far the sequence got, so the part after the catch undoes only the
    // steps that were done.
    netlib::PhysDriveObj* node = m_session.currentNode();
    netlib::ValueObj* p = nullptr;
    bool saved = false;
    double savedValue = 0;
    bool rangeCheckOff = false;
    try {
        if (!node) throw noObject("DisableNow");
        p = node->Param(kDisableDelayParam);
        // Read the delay from the node; a failed read leaves nothing to put back.
        p->Refresh();
        // A failed read can show as an invalid value without an exception. It is raised as an
        // error here, before saved is set, so a value that was never read is not written back as
        // the delay.
        if (!p->BoolValue())
            throw netlib::OutsideError(p->LastErrorCode(),
                                       QStringLiteral("ValueObj:%1").arg(kDisableDelayParam),
                                       p->LastErrorText());
        savedValue = p->Value()->DblValue();
        saved = true;
        // Off before the 0 is written, so that the check can't refuse it. The flag is set only
        // after the call has succeeded.
        p->setRangeCheck(false);
        rangeCheckOff = true;
        p->Value()->setDblValue(0);
        node->setEnableReq(false);
    } catch (const std::exception& e) {
        trace(QStringLiteral(" DisableNow error: ") + netlib::failureDescription(e));
    }
    // Put back exactly what was taken: the saved delay (only when it was read) and the range check.
    if (p && saved) {
        // Has its own handler so that a failed write-back is traced and the range check below is
        // still switched on again.
        try {
            p->Value()->setDblValue(savedValue);
        } catch (const std::exception& e) {
            trace(QStringLiteral(" DisableNow error: ") + netlib::failureDescription(e));
        }
    }
    // Comes last, so the saved delay is written under the same conditions as the 0 was.
    if (p && rangeCheckOff) p->setRangeCheck(true);
}

// ---- Firmware update, settings, exit ----------------------------------------------------------

void MotorCommands::FWupdateItem_Click() {
    netlib::NetLib* net = m_session.network();
    netlib::PhysDriveObj* node = m_session.currentNode();
    // Without an attached node, a motor that runs only its boot loader is the one to update.
    const bool recovery = !node && m_session.bootLoaderNode();
    if (recovery) node = m_session.bootLoaderNode();
    if (!net || !node) return;
    try {
        netlib::PhysDriveObj* nodeVar = node;
        // Cleared before the window opens, so only a write reported by FlashingStarted during this
        // run can cause a restart.
        m_flashWritten = false;
        m_parts.firmware.firmwareWindowAttach(net, nodeVar);
        // In recovery the session's current node stays unset: the motor in its boot loader is
        // updated without becoming the attached node.
        if (!recovery) m_session.setCurrentNode(nodeVar);
        FlashMode(true);
        // Events still run while the modal window is open: FlashingStarted can be called and an
        // E-stop can arrive. FlashMode(false) deals with the results of both once the window is
        // closed.
        m_parts.firmware.firmwareWindowShowModal();
        m_parts.firmware.firmwareWindowRelease();
        FlashMode(false);
    } catch (const std::exception& e) {
        // Flash mode must end on this path too. If the FlashMode(false) above was what failed,
        // m_flashWritten has already been taken, so this second call does not restart the networks
        // again.
        netlib::skipFailure([&] { FlashMode(false); });
        const QString text = QStringLiteral("Flash Failed: err=") + netlib::failureDescription(e);
        netlib::skipFailure([&] {
            if (netlib::LoggerObj* log = net->Logger()) log->LogMessage(text, QString());
        });
    }
}

void MotorCommands::FlashMode(bool going) {
    trace(QStringLiteral(".FlashMode going to ") +
          (going ? QStringLiteral("True") : QStringLiteral("False")));
    if (going) {
        // The window holds still from here on; it says "flashing" only once firmware is written
        // (FlashingStarted), not while the user still reads the warning or picks a file.
        m_session.setFlashMode(true);
    } else {
        // The networks restart only when firmware was written: a window left without a write (its
        // Cancel or Esc, a cancelled file choice, a refusal, Cancel to a question) touches no motor.
        const bool written = std::exchange(m_flashWritten, false);
        // Flash mode is left before the networks restart, because networkChanged reads it: when a
        // network comes back from this restart, its owed stop is sent and the debt dropped.
        m_session.leaveFlashMode(written);
        netlib::NetLib* net = m_session.network();
        if (written && net) {
            // The marks are set before the restart, so a state change reported during it finds its
            // mark and removes it. Until then oweStop treats these networks as restarting and
            // records a stop for them.
            netlib::skipFailure([&] {
                for (netlib::NetAdapter* a : net->Networks())
                    if (a && a->IsOpen() && !m_restarting.contains(a)) m_restarting.append(a);
            });
            net->RestartNetworks();
        } else {
            trace(QStringLiteral(".FlashMode nothing was written: the networks are not restarted"));
            // A stop that came while the window was open reached every motor that answers: it is owed
            // no more where the network is whole, and sent again to a motor there that is not E-stopped.
            for (netlib::NetAdapter* a : stopOwed()) {
                // A network that is not ready or lists no nodes keeps its debt, to be paid by
                // networkChanged when it returns.
                if (!a->Ready() || a->AdapterNodes().Count() == 0) continue;
                bool allStopped = true;
                try {
                    // A null node or a failed read counts as not stopped. With states 4 and 1 on
                    // two nodes allStopped is false, and payStop sends the stop to both.
                    for (netlib::PhysDriveObj* n : a->AdapterNodes())
                        allStopped = allStopped && n && n->NodeState() == 4;
                } catch (const std::exception&) {
                    allStopped = false;
                }
                if (allStopped) m_stopOwed.removeAll(a);
                else
                    payStop(a, true);
            }
        }
    }
}

void MotorCommands::FlashingStarted() {
    // Ignored outside flash mode, so a late call can neither bring up the offline view nor leave a
    // write recorded.
    if (!m_session.flashMode()) return;
    m_flashWritten = true;
    m_host.setOfflineMessage(
        QStringLiteral("*** FLASHING FIRMWARE ***\r\nDo Not Disconnect Motor or Disconnect Power"));
    m_parts.offline.SetupOfflineView(true);
}

void MotorCommands::filePreferences_Click() {
    m_host.showPreferences();
}

void MotorCommands::fileExitItem_Click() {
    // A failure while unloading ends here and does not pass through handleClick to its caller.
    netlib::skipFailure([&] { m_host.unloadMainWindow(); });
}

} // namespace halvane
