// Network states, network errors, the access-level request, the node-value
// handlers of the title and the operating mode, and the ports.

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
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/NodeTree.h"
#include "halvane/main/portDetector.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "platform/Dialogs.h"

#include <QtWidgets/QLabel>

using mainwin::kAllBits;

namespace {

/// Text of a refused move, or an empty text for any other code.
QString moveProblemText(std::int32_t code) {
    // The codes arrive signed, and with the top bit set they are negative: 0x80040107 comes in as
    // -2147221241. The cast to unsigned brings them back to the form the case labels are written
    // in.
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

// Red sits in the low byte, so yellow is red and green together. The constants are 64 bits wide
// because 0x80000005 is above the largest positive 32-bit int and would turn negative there.
constexpr std::int64_t kRed = 255;
constexpr std::int64_t kYellow = 0xFFFF;
constexpr std::int64_t kWindowColour = 0x80000005;

} // namespace

// ===========================================================================
// NetworkChanged
// ===========================================================================

int frmHalvaneMain::findNetworkRow(int index) const {
    // Rows are found by key on each call and not remembered, since a rebuild of the tree replaces
    // them. The callers read 0 as "no such row".
    return NodeTreeView->FindRow(NodeTree::NetKey(index));
}

void frmHalvaneMain::setNetworkRowColour(int index, std::int64_t colour) {
    const int row = findNetworkRow(index);
    if (row != 0) NodeTreeView->SetCellBackColor(row, 0, colour);
}

// The adapter must be open and in NetworkState() 3 for theState to be looked at. Most states pass
// through the switch to the tree rebuild and the menu update at the end; a return on the way skips
// both, so use break for a state that still needs its row coloured.
void frmHalvaneMain::m_netSuper_NetworkChanged(netlib::NetAdapter* theAdapter, int theState) {
    // Library failures end the handler; what was set so far stays set.
    try {
        // 1.
        if (!m_session.network() || m_session.flashMode()) return;
        // 2. All ports closed.
        if (!theAdapter) {
            // With no adapter there is only the offline view to show. It is left alone while no
            // panel is hosted, and a view that is already up keeps the message it has.
            if (!m_hostedPanel) return;
            if (OfflineSubForm->isVisible()) return;
            OfflineSubForm->setDisplayMsg(LoadResString(17069));
            SetupOfflineView(false);
            return;
        }
        // 3. Only an open, live adapter counts.
        if (!theAdapter->IsOpen() || theAdapter->NetworkState() != 3) return;
        // 4. The network's row caption.
        const int index = AdapterIndex(theAdapter);
        if (findNetworkRow(index) != 0) m_nodeTree->UpdateNetworkRow(index, theAdapter);
        // 5. Does another network still have live nodes?
        bool other = false;
        // The result decides whether losing this network takes the window offline. If A goes down
        // while B still has live nodes, the message text changes but the offline view is not set
        // up. Adapter lists count from 1, hence the loop bounds.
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
        // 6.
        TraceLine(QStringLiteral(".m_session.supervisor() %1 now %2(%3)")
                      .arg(theAdapter->NetName(), theAdapter->StateText())
                      .arg(theState),
                  mainwin::kNetworkState);
        // 7.
        std::int64_t colour = 0;
        const QString stateLine = theAdapter->NetName() + QStringLiteral(":  ") + theAdapter->StateText();
        switch (theState) {
        case 0:
            // Ends the initializing mark that state 5 sets. In this state the tool windows survive
            // if another network is live, unlike in states 2, 6 and 10, which release them in
            // either case.
            ScopeFormBrx1->setInitializing(false);
            colour = kRed;
            OfflineSubForm->setDisplayMsg(LoadResString(17060));
            if (!other) {
                ReleaseToolWindows();
                SetupOfflineView(false);
            }
            AddMessage(stateLine);
            break;
        case 2:
        case 6:
        case 10:
            colour = kRed;
            // The string ids run in step with the state numbers: state 2 loads 17062, state 6
            // loads 17066 and state 10 loads 17070. A new state added to this group needs a string
            // at its own offset.
            OfflineSubForm->setDisplayMsg(LoadResString(17060 + theState));
            ReleaseToolWindows();
            if (!other) SetupOfflineView(false);
            AddMessage(stateLine);
            break;
        case 5:
            OfflineSubForm->setDisplayMsg(LoadResString(17065));
            ReleaseToolWindows();
            ScopeFormBrx1->setInitializing(true);
            ScopeFormBrx1->UpdateDriveStateEarly();
            break;
        case 9:
            // While the port detector stands in error state 3 the message already on show is kept;
            // without a detector, or in another error state, it is replaced.
            if (!m_zorbDiagDetect || m_zorbDiagDetect->ErrorState() != 3)
                OfflineSubForm->setDisplayMsg(LoadResString(17069));
            ReleaseToolWindows();
            m_session.setAdapter(theAdapter);
            break;
        case 1: {
            OfflineSubForm->setDisplayMsg(LoadResString(17061));
            m_session.setAdapter(theAdapter);
            const auto& nodes = theAdapter->NodeList();
            AddMessage(stateLine + QStringLiteral(";  Node Count: ") + QString::number(nodes.Count()));
            if (nodes.Count() == 0) {
                // An empty network is not an error: the break still lets the tree be rebuilt and
                // the row take the plain window colour. It also keeps Item(1) below from being
                // asked of an empty list.
                colour = kWindowColour;
                break;
            }
            netlib::PhysDriveObj* first = nodes.Item(1);
            // Only the first node is tested. If its type is not 96 and developer mode is off, the
            // window goes offline and the handler ends before the tree rebuild, so no node becomes
            // pending.
            if (first->NodeType() != 96 && !developerModeOn()) {
                OfflineSubForm->setDisplayMsg(LoadResString(17072));
                SetupOfflineView(false);
                return;
            }
            // The node is only noted as pending here, not selected. A remembered index of 3 gives
            // 3; -1 means none is remembered and gives the first node, 1.
            m_session.setPendingNode(m_session.lastNodeIndex() != -1 ? m_session.lastNodeIndex() : 1);
            NodeTreeView->setVisible(true);
            colour = kWindowColour;
            break;
        }
        default:
            colour = kYellow;
            break;
        }
        // 8. Rebuild the tree, then colour the network's row. The row is looked up
        //    again after the rebuild: rows of the earlier build are gone.
        m_nodeTree->AssignNetsToForm();
        if (findNetworkRow(index) != 0) {
            // The colour is remembered only when there was a row to paint, so m_lastRowColour is
            // left as it was for a network missing from the tree.
            setNetworkRowColour(index, colour);
            m_lastRowColour = colour;
        }
        // 9-10.
        if (m_mainKeys) {
            // The mode is worked out afresh before the menus are updated, so that they follow the
            // new result.
            m_mainKeys->RecomputeDevMode();
            m_mainKeys->UpdateDevMenus();
        }
    } catch (...) {
        TraceLine(QStringLiteral(".m_netSuper_NetworkChanged err=") + mainwin::currentErrorText(), kAllBits);
    }
}

// ===========================================================================
// NetworkError, access level, node values
// ===========================================================================

void frmHalvaneMain::m_netSuper_NetworkError(netlib::NetAdapter* NetRef,
                                             const QVector<std::int32_t>& theErr) {
    if (!NetRef) return;
    try {
        // Entry 1 holds the address and entry 2 the code; entry 0 is not read. A vector that is
        // too short falls back to address -1 and code 0 instead of being read past its end.
        const std::int32_t address = theErr.value(1, -1);
        const std::int32_t code = theErr.value(2, 0);
        QString text;
        // A negative address means no node, so the text has no prefix. Address 17 reads "Host: "
        // while the network state is 3, but "Node 17: " in any other state; address 3 reads "Node
        // 3: " in both.
        if (address < 0)
            text = NetRef->ErrorText(code);
        else if (NetRef->NetworkState() == 3 && address >= 16)
            text = QStringLiteral("Host: ") + NetRef->ErrorText(code);
        else
            text = QStringLiteral("Node ") + QString::number(address) + QStringLiteral(": ") +
                   NetRef->ErrorText(code);
        AddMessage(NetRef->NetName() + QStringLiteral(":  ") + text);
        const QString problem = moveProblemText(code);
        // Other errors do not touch the scope panel's move problem, so an earlier text is not
        // wiped by an unrelated code.
        if (!problem.isEmpty()) ScopeFormBrx1->setMoveProblem(problem);
        UpdateDriveState();
    } catch (...) {
        TraceLine(QStringLiteral(".m_netSuper_NetworkError err=") + mainwin::currentErrorText(), kAllBits);
    }
}

void frmHalvaneMain::m_netSuper_SysAccessLevelChanged(netlib::NetAdapter* adapter) {
    // Only the session's own adapter matters here. The handler just raises the request flag and
    // leaves the menu work to a later refresh.
    if (adapter && adapter == m_session.adapter()) m_session.requests().access = true;
}

void frmHalvaneMain::m_nvChanged_ContentChanged() {
    RequestTitleUpdate();
}

void frmHalvaneMain::m_opModeFld_UpdateError(std::int32_t code, const QString& Description) {
    Q_UNUSED(code);
    mainwin::skip([&] {
        const QString title = QStringLiteral("Node Rejected Request");
        // If the current node has an enable request, the box shows the title with no further text;
        // otherwise it names the mode as unsupported.
        if (m_session.currentNode() && m_session.currentNode()->EnableReq())
            platform::Dialogs::instance().msgBox(QString(), platform::Msg::Exclamation, title);
        else
            platform::Dialogs::instance().msgBox(QStringLiteral("Unsupported Operational Mode"),
                                                 platform::Msg::Exclamation, title);
    });
    TraceLine(QStringLiteral(".opmode failed ") + Description, kAllBits);
}

void frmHalvaneMain::m_opModeFld_UpdateView(netlib::FieldObj* obj) {
    mainwin::skip([&] {
        const std::int64_t v = obj->FieldVal();
        TraceLine(QStringLiteral(".opmode changed to %1 (%2)").arg(v).arg(obj->ValueTextOf(v)), kAllBits);
        UpdateFilterMenu();
    });
}

int frmHalvaneMain::AdapterIndex(const netlib::NetAdapter* adapter) const {
    // Returns 0 when there is no supervisor or adapter. Positions in the list start at 1, so 0
    // cannot be mistaken for a real one.
    if (!m_session.supervisor() || !adapter) return 0;
    return m_session.supervisor()->Adapters().IndexOf(adapter);
}

QString frmHalvaneMain::ErrCodeStr(std::int32_t code) {
    char buffer[256];
    // Zeroed first, so a call that writes nothing yields an empty text and not stack contents. The
    // size handed to the library must stay equal to the size of the buffer.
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

void frmHalvaneMain::CheckPorts() {
    if (!m_session.network() || !m_zorbDiagDetect) return;
    // The window passes itself as the receiver of the results: the detector reports through the
    // PortViews methods at the end of the file.
    m_zorbDiagDetect->CheckPorts(m_session.network(), *this);
}

void frmHalvaneMain::m_zorbDiagDetect_PortRemoved(int) {
    // Arrival and removal are handled alike: the port number is ignored and a check is requested,
    // not run inside the detector's own event.
    RequestPortCheck();
}

void frmHalvaneMain::m_zorbDiagDetect_PortArrived(int) {
    RequestPortCheck();
}

void frmHalvaneMain::m_zorbDiagDetect_PortError(int errNum) {
    if (!m_zorbDiagDetect) return;
    mainwin::skip([&] {
        m_zorbDiagDetect->HandlePortError(m_session.network(), errNum, *this);
    });
}

// ===========================================================================
// PortViews: what the port check shows
// ===========================================================================

void frmHalvaneMain::setFoundExar(bool on) {
    ScopeFormBrx1->setFoundExar(on);
}

void frmHalvaneMain::setInitializing(bool on) {
    ScopeFormBrx1->setInitializing(on);
}

void frmHalvaneMain::updateDriveStateEarly() {
    ScopeFormBrx1->UpdateDriveStateEarly();
}

void frmHalvaneMain::setPortLabel(const QString& text) {
    portLabel->setText(text);
}
