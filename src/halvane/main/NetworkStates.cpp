#include "halvane/main/NetworkStates.h"

#include "common/StringTable.h"
#include "controls/Tree.h"
#include "halvane/foundation/BootLoaderNode.h"
#include "halvane/foundation/GeneralMsgs.h"
#include "halvane/main/MainTrace.h"
#include "halvane/main/MessageFeed.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/NodeTree.h"
#include "halvane/main/mainwin.h"
#include "halvane/main/portDetector.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "panels/scope/ScopePanel.h"
#include "panels/template/DalOwzTemplateCtl.h"
#include "platform/Dialogs.h"
#include "platform/TickGuard.h"

#include <QtWidgets/QLabel>
#include <cstring>
#include <utility>

namespace halvane {

using mainwin::kAllBits;

namespace {

/// Text of a refused move, or an empty text for any other code.
QString moveProblemText(std::int32_t code) {
    switch (static_cast<std::uint32_t>(code)) {
    case 0x80040107u:
        return QStringLiteral("Invalid Move Attempted");
    case 0x8004010Au:
        return QStringLiteral("Move When Not Enabled");
    case 0x80040106u:
        return QStringLiteral("Move Buffer Full");
    case 0x80040108u:
        return QStringLiteral("Move Attempted When E-Stopped");
    case 0x80040109u:
        return QStringLiteral("Move Out Of Range");
    default:
        return {};
    }
}

/// The offline panel's text for a first node that runs only its boot loader.
QString bootLoaderNodeText() {
    return QStringLiteral("A motor on this network runs only its boot loader: its firmware update did not "
                          "finish.\r\n\r\nChoose File > Firmware Update... to write its firmware again.");
}

constexpr std::int64_t kRed = 255;
constexpr std::int64_t kYellow = 0xFFFF;
constexpr std::int64_t kWindowColour = 0x80000005;

} // namespace

NetworkStates::NetworkStates(MainSession& session, MainTrace& log, MessageFeed& messages, Parts parts, Views views,
                             QObject* parent)
    : QObject(parent), m_session(session), m_log(log), m_messages(messages), m_parts(parts), m_views(views) {
    // The supervisor's events follow the session's network.
    connect(&m_session, &MainSession::networkChanged, this, [this] { bind(m_session.supervisor()); });
    connect(&m_views.detector, &portDetector::PortRemoved, this,
            &NetworkStates::m_zorbDiagDetect_PortRemoved);
    connect(&m_views.detector, &portDetector::PortArrived, this,
            &NetworkStates::m_zorbDiagDetect_PortArrived);
    connect(&m_views.detector, &portDetector::PortError, this, &NetworkStates::m_zorbDiagDetect_PortError);
    connect(&m_session, &MainSession::flashModeLeft, this, &NetworkStates::replayMissed);
}

void NetworkStates::replayMissed(bool restartFollows) {
    // While firmware was written the state changes were let pass; a restart that follows raises them all
    // again. Without one (nothing was written, no motor touched) the view catches up with the last state
    // each network reported meanwhile.
    const QList<QPointer<netlib::NetAdapter>> missed = std::exchange(m_missed, {});
    const bool allClosed = std::exchange(m_missedAllClosed, false);
    if (restartFollows) return;
    if (allClosed) m_netSuper_NetworkChanged(nullptr, 0);
    for (const QPointer<netlib::NetAdapter>& a : missed)
        if (a) m_netSuper_NetworkChanged(a, a->LastTransition());
}

NetworkStates::~NetworkStates() {
    bind(nullptr);
}

void NetworkStates::bind(netlib::NetSupervisor* supervisor) {
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    if (!supervisor) return;
    using S = netlib::NetSupervisor;
    m_connections << connect(supervisor, &S::NetworkChanged, this, &NetworkStates::m_netSuper_NetworkChanged);
    m_connections << connect(supervisor, &S::NetworkError, this, &NetworkStates::m_netSuper_NetworkError);
    m_connections << connect(supervisor, &S::SysAccessLevelChanged, this,
                             &NetworkStates::m_netSuper_SysAccessLevelChanged);
}

void NetworkStates::trace(const QString& text, int mask) const {
    m_log.TraceLine(text, mask);
}

// ===========================================================================
// NetworkChanged
// ===========================================================================

int NetworkStates::findNetworkRow(int index) const {
    return m_views.tree.tree()->FindRow(NodeTree::NetKey(index));
}

void NetworkStates::setNetworkRowColour(int index, std::int64_t colour) {
    const int row = findNetworkRow(index);
    if (row != 0) m_views.tree.tree()->SetCellBackColor(row, 0, colour);
}

void NetworkStates::m_netSuper_NetworkChanged(netlib::NetAdapter* theAdapter, int theState) {
    // Library failures end the handler; what was set so far stays set.
    try {
        // Nothing while there is no network or firmware is written (what came then is replayed when
        // the firmware window closes without a restart, replayMissed).
        if (!m_session.network()) return;
        if (m_session.flashMode()) {
            if (!theAdapter) m_missedAllClosed = true;
            else if (!m_missed.contains(theAdapter)) m_missed.append(theAdapter);
            return;
        }
        // All ports closed.
        if (!theAdapter) {
            if (!m_parts.panels.hasHostedPanel()) return;
            if (m_views.offline.isVisible()) return;
            m_views.offline.setDisplayMsg(common::LoadResString(17069));
            m_parts.panels.SetupOfflineView(false);
            return;
        }
        // Only an open, live adapter counts.
        if (!theAdapter->IsOpen() || theAdapter->NetworkState() != 3) return;
        // The network's row caption.
        const int index = AdapterIndex(theAdapter);
        if (findNetworkRow(index) != 0) m_views.tree.UpdateNetworkRow(index, theAdapter);
        // Does another network still have live nodes?
        bool other = false;
        if (m_session.supervisor()) {
            const auto& adapters = m_session.supervisor()->Adapters();
            for (int i = 1; i <= adapters.Count(); ++i) {
                netlib::NetAdapter* a = adapters.Item(i);
                if (a != theAdapter && a->HasLiveNodes()) {
                    other = true;
                    break;
                }
            }
        }
        trace(QStringLiteral(".m_netSuper %1 now %2(%3)")
                  .arg(theAdapter->NetName(), theAdapter->StateText())
                  .arg(theState),
              mainwin::kNetworkState);
        // The network's new state: its row colour, the message log and the views.
        std::int64_t colour = 0;
        const QString stateLine = theAdapter->NetName() + QStringLiteral(":  ") + theAdapter->StateText();
        switch (theState) {
        case 0:
            m_views.scope.setInitializing(false);
            colour = kRed;
            m_views.offline.setDisplayMsg(common::LoadResString(17060));
            if (!other) {
                m_parts.tools.ReleaseToolWindows();
                m_parts.panels.SetupOfflineView(false);
            }
            m_messages.AddMessage(stateLine);
            break;
        case 2:
        case 6:
        case 10:
            colour = kRed;
            m_views.offline.setDisplayMsg(common::LoadResString(17060 + theState));
            m_parts.tools.ReleaseToolWindows();
            if (!other) m_parts.panels.SetupOfflineView(false);
            m_messages.AddMessage(stateLine);
            break;
        case 5:
            m_views.offline.setDisplayMsg(common::LoadResString(17065));
            m_parts.tools.ReleaseToolWindows();
            m_views.scope.setInitializing(true);
            m_views.scope.UpdateDriveStateEarly();
            break;
        case 9:
            if (m_views.detector.ErrorState() != 3) m_views.offline.setDisplayMsg(common::LoadResString(17069));
            m_parts.tools.ReleaseToolWindows();
            m_session.setAdapter(theAdapter);
            break;
        case 1: {
            m_views.offline.setDisplayMsg(common::LoadResString(17061));
            m_session.setAdapter(theAdapter);
            const auto& nodes = theAdapter->NodeList();
            m_messages.AddMessage(stateLine + QStringLiteral(";  Node Count: ") + QString::number(nodes.Count()));
            // A node that went (its power, its cable) and is listed again gets its line;
            // the rebuild below gives it its row back.
            for (netlib::PhysDriveObj* node : m_views.tree.NodesBackOn(theAdapter))
                netlib::skipFailure([&] { m_messages.AddMessage(NodeBackLine(theAdapter->NetName(), node)); });
            if (nodes.Count() == 0) {
                colour = kWindowColour;
                break;
            }
            netlib::PhysDriveObj* first = nodes.Item(1);
            m_session.setBootLoaderNode(nullptr);
            if (first->NodeType() != 96 && !m_session.devMode()) {
                if (BootLoaderNode::RunsOnlyBootLoader(*first)) {
                    // A motor whose firmware update did not finish is no motor of another
                    // edition: the firmware update brings it back.
                    m_session.setBootLoaderNode(first);
                    m_views.offline.setDisplayMsg(bootLoaderNodeText());
                } else {
                    m_views.offline.setDisplayMsg(common::LoadResString(17072));
                }
                // Testing the communication is over: no attach follows that would end the
                // scope panel's "Starting", so it is ended here.
                m_views.scope.setInitializing(false);
                m_views.scope.UpdateDriveStateEarly();
                m_parts.panels.SetupOfflineView(false);
                return;
            }
            m_session.setPendingNode(m_session.lastNodeIndex() != -1 ? m_session.lastNodeIndex() : 1);
            m_views.tree.showTree();
            colour = kWindowColour;
            break;
        }
        default:
            colour = kYellow;
            break;
        }
        // Rebuild the tree, then colour the network's row. The row is looked up
        //    again after the rebuild: rows of the earlier build are gone.
        m_views.tree.AssignNetsToForm();
        if (findNetworkRow(index) != 0) {
            setNetworkRowColour(index, colour);
            m_lastRowColour = colour;
        }
        // Developer mode and its menus follow the state (the hot keys).
        Q_EMIT m_session.networkStateChanged();
    } catch (...) {
        trace(QStringLiteral(".m_netSuper_NetworkChanged err=") + netlib::currentFailureDescription(), kAllBits);
    }
}

// ===========================================================================
// NetworkError, access level, node values
// ===========================================================================

void NetworkStates::m_netSuper_NetworkError(netlib::NetAdapter* NetRef, const QVector<std::int32_t>& theErr) {
    if (!NetRef) return;
    try {
        const std::int32_t address = theErr.value(1, -1);
        const std::int32_t code = theErr.value(2, 0);
        QString text;
        if (address < 0)
            text = NetRef->ErrorText(code);
        else if (NetRef->NetworkState() == 3 && address >= 16)
            text = QStringLiteral("Host: ") + NetRef->ErrorText(code);
        else
            text = QStringLiteral("Node ") + QString::number(address) + QStringLiteral(": ") +
                   NetRef->ErrorText(code);
        m_messages.AddMessage(NetRef->NetName() + QStringLiteral(":  ") + text);
        const QString problem = moveProblemText(code);
        if (!problem.isEmpty()) m_views.scope.setMoveProblem(problem);
        m_session.requests().driveState = true;
    } catch (...) {
        trace(QStringLiteral(".m_netSuper_NetworkError err=") + netlib::currentFailureDescription(), kAllBits);
    }
}

void NetworkStates::m_netSuper_SysAccessLevelChanged(netlib::NetAdapter* adapter) {
    if (adapter && adapter == m_session.adapter()) m_session.requests().access = true;
}

QString NetworkStates::opModeRefusalText(std::int32_t code, const QString& description, bool enabled) {
    using namespace netlib::NetErrors;
    // The motor's own reason where it names one; the standard texts where it is the mode itself.
    if (code == AccessDenied)
        return description +
               QStringLiteral(": the motor takes a change of its operating mode only at a higher "
                              "access level. Choose one in the Access menu.");
    if (code == NodeNotResponding || code == ReadOnly || code == NotAvailable || code == ParamMissing ||
        code == WriteFailed)
        return description;
    if (enabled) return GeneralMsgs::ErrorMsgText(1, QString());
    return QStringLiteral("Unsupported Operational Mode");
}

void NetworkStates::m_opModeFld_UpdateError(std::int32_t code, const QString& Description) {
    netlib::skipFailure([&] {
        // One box at a time: a refusal while one is open, or waiting for the tick's end, raises no
        // other (a put-back that waits is tried again without raising any: MotorJournal). The refusal
        // may come from a write inside the network's tick (the tuner's, the journal's): the box waits
        // until the tick has returned.
        if (m_opModeBox) return;
        const bool enabled = m_session.currentNode() && m_session.currentNode()->EnableReq();
        m_opModeBox = true;
        platform::TickGuard::afterTick(this, [this, text = opModeRefusalText(code, Description, enabled)] {
            struct Closed {
                bool& open;
                ~Closed() { open = false; }
            } closed{m_opModeBox};
            GeneralMsgs::ShowErrorMsg(2, text, QStringLiteral("Node Rejected Request"));
        });
    });
    trace(QStringLiteral(".opmode failed ") + Description, kAllBits);
}

void NetworkStates::m_opModeFld_UpdateView(netlib::FieldObj* obj) {
    netlib::skipFailure([&] {
        const std::int64_t v = obj->FieldVal();
        trace(QStringLiteral(".opmode changed to %1 (%2)").arg(v).arg(obj->ValueTextOf(v)), kAllBits);
        m_parts.filter.UpdateFilterMenu();
    });
}

QString NetworkStates::NodeBackLine(const QString& netName, netlib::PhysDriveObj* node) {
    return netName + QStringLiteral(":  Node ") + QString::number(node->NodeNumber()) + QStringLiteral(": ") +
           node->UserID() + QStringLiteral(" responding again");
}

int NetworkStates::AdapterIndex(const netlib::NetAdapter* adapter) const {
    if (!m_session.supervisor() || !adapter) return 0;
    return m_session.supervisor()->Adapters().IndexOf(adapter);
}

QString NetworkStates::ErrCodeStr(std::int32_t code) {
    char buffer[256];
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    netlib::infcErrCodeStrA(code, 256, buffer);
    // The text ends at the first NUL; a buffer without one, or an empty text, gives "".
    const void* nul = std::memchr(buffer, '\0', sizeof(buffer));
    if (!nul) return {};
    const auto len = static_cast<const char*>(nul) - buffer;
    if (len < 1) return {};
    return QString::fromLocal8Bit(buffer, static_cast<int>(len));
}

// ===========================================================================
// Ports
// ===========================================================================

void NetworkStates::CheckPorts() {
    if (!m_session.network()) return;
    m_views.detector.CheckPorts(m_session.network(), *this);
}

void NetworkStates::refreshNetworkRows() {
    if (!m_session.supervisor()) return;
    const auto& adapters = m_session.supervisor()->Adapters();
    for (netlib::NetAdapter* adapter : adapters) {
        netlib::skipFailure([&] {
            const int i = AdapterIndex(adapter);
            if (!m_session.currentNode() || findNetworkRow(i) == 0) return;
            m_views.tree.UpdateNetworkRow(i, adapter);
            netlib::NetAdapter* cur = m_session.currentNode()->Adapter();
            if (cur && adapters.Item(i)->AdapterName() == cur->NetName()) m_parts.brakes.UpdateBrakeInfoProc();
        });
    }
}

void NetworkStates::pollPortDetector() {
    // Hubs of both product ids in one pass: a hub of one id never hides a hub of
    // the other, and a list of only the second id does not vanish and come back
    // on every poll.
    m_views.detector.DalvorPIDclearAll();
    m_views.detector.DalvorPIDadd(513);
    m_views.detector.DalvorPIDadd(531);
    m_views.detector.PollForExar();
}

void NetworkStates::openForcedPorts(const QString& ports) {
    m_session.network()->setPortsOpen(false);
    m_session.network()->setPortList(ports);
    m_session.network()->setPortsOpen(true);
}

void NetworkStates::m_zorbDiagDetect_PortRemoved(int) {
    m_session.requests().portCheck = true;
}

void NetworkStates::m_zorbDiagDetect_PortArrived(int) {
    m_session.requests().portCheck = true;
}

void NetworkStates::m_zorbDiagDetect_PortError(int errNum) {
    netlib::skipFailure([&] { m_views.detector.HandlePortError(m_session.network(), errNum, *this); });
}

// ===========================================================================
// PortViews: what the port check shows
// ===========================================================================

void NetworkStates::setOfflineMessage(const QString& text) {
    m_views.offline.setDisplayMsg(text);
}

void NetworkStates::setFoundExar(bool on) {
    m_views.scope.setFoundExar(on);
}

void NetworkStates::setInitializing(bool on) {
    m_views.scope.setInitializing(on);
}

void NetworkStates::updateDriveStateEarly() {
    m_views.scope.UpdateDriveStateEarly();
}

void NetworkStates::setPortLabel(const QString& text) {
    m_views.portLabel.setText(text);
}

void NetworkStates::TraceLine(const QString& text, int mask) {
    m_log.TraceLine(text, mask);
}

} // namespace halvane
