/*
 * Draws networks and motor nodes as rows of a tree and turns clicks and edits on those rows into
 * node selection and renaming. AssignNetsToForm builds the rows and records which nodes got one;
 * the update methods then find a row again by its key and change only its caption or image. A
 * click only sets a request, which ProcessTreeClick later works off through SelectTreeNode and the
 * pending node index. Renaming runs from the before-edit handler, which checks access, to the
 * after-edit handler, which writes the name. The session's busy flag keeps click work from
 * overlapping other work, and failures are mostly skipped or logged.
 */
#include "halvane/main/NodeTree.h"

#include "halvane/main/MainTrace.h"
#include "halvane/main/MainSession.h"

#include "common/StringTable.h"
#include "controls/Tree.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"
#include "platform/Clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <exception>

/// Makes sure the icon resources are linked in and registered.
static void initIconResources() {
    // Q_INIT_RESOURCE declares a function at the place where it is used, so this wrapper has to
    // stay outside the namespace below.
    Q_INIT_RESOURCE(icons);
}

namespace halvane {

namespace {
const QString kWindowType = QStringLiteral("frmHalvaneMain");
// As a trace mask, -1 has every bit set, whereas kClickMask below is a single bit.
constexpr int kAllBits = -1;
constexpr int kClickMask = 0x200000;
constexpr int kNotAvailableText = 17004; // "N/A"
// Already a 1-based image number: LoadImages adds 400 to 417 as images 1 to 18, which makes 499
// image 19.
constexpr int kImageOfEnabledShutdown = 19;
constexpr int kBadUserIdText = 19601;

// Matched exactly, including case. AssignNetsToForm and NodesBackOn both filter by this list; if
// they differed, a node without a row would be reported as having come back.
const QStringList kListedClasses = {QStringLiteral("ulxClassEx"),      QStringLiteral("DriveFyk50"),
                                    QStringLiteral("DriveFyk52"),      QStringLiteral("DriveFyk54"),
                                    QStringLiteral("DriveFyk42"),      QStringLiteral("DriveFyk5x"),
                                    QStringLiteral("DriveFyk4x"),      QStringLiteral("nodeMorvekUlx"),
                                    QStringLiteral("nodeBrixelMotor"), QStringLiteral("nodeZORBMotor")};

/// Type name of the network library's motor node class (a single such node on
/// a network means a motor connected by its own USB port).
const QString kMotorNodeClass = QStringLiteral("nodeBrixelMotor");

/// Holds the tree's update bracket for a scope.
struct UpdateBracket {
    controls::Tree* tree;
    explicit UpdateBracket(controls::Tree* t) : tree(t) { tree->BeginUpdate(); }
    // Runs on every way out of the scope, including the early return for an empty network list and
    // an exception, so BeginUpdate is not left without its EndUpdate.
    ~UpdateBracket() { tree->EndUpdate(); }
};
} // namespace

// The state-image table is filled once here and only read afterwards.
NodeTree::NodeTree(controls::Tree* tree, MainSession& session, MainTrace& log, QWidget* window, QObject* parent)
    : QObject(parent), m_tree(tree), m_session(session), m_log(log), m_window(window),
      m_stateImages(FillStateImageTable()) {
    // An edit closed without a confirmed text ends the rename as well.
    connect(m_tree, &controls::Tree::CellEditCancelled, this, [this](int, int) { m_renameInProgress = false; });
}

void NodeTree::showTree() {
    // A tree that is already shown needs no timer. While a show is still waiting the tree is still
    // hidden, so a second call passes this test and starts another one.
    if (!m_tree->isHidden()) return;
    platform::Clock::instance().startTimer(
        0,
        [self = QPointer<NodeTree>(this), serial = ++m_showSerial] {
            // The QPointer turns null if this object is destroyed before the timer runs. The
            // serial must still be the one taken at the start: with two showTree calls waiting,
            // only the later acts, and a hideTree in between makes both stale.
            if (self && serial == self->m_showSerial) self->m_tree->setVisible(true);
        },
        true);
}

void NodeTree::hideTree() {
    // The number must change even when the tree is already hidden, because a show may still be
    // waiting.
    ++m_showSerial;
    m_tree->setVisible(false);
}

void NodeTree::endTreeRename() {
    // The in-place edit ends with the text typed so far, as an Enter key would end it.
    QWidget* target = QApplication::focusWidget();
    // While a cell is edited the focus is normally in the editor, so the key goes there; the tree
    // receives it only when no widget of the program has the focus.
    if (!target) target = m_tree;
    // Posted events are handled when the event loop next runs, and Qt deletes them, so they must
    // be created with new. The edit therefore ends after this method has returned, while the flag
    // below is already cleared.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
    m_renameInProgress = false;
}

// Qt does not merge repeated connections: a second call would make each handler run twice for one
// event.
void NodeTree::connectEvents() {
    connect(m_tree, &controls::Tree::Click, this, &NodeTree::NodeTreeView_Click);
    connect(m_tree, &controls::Tree::KeyDown, this, &NodeTree::NodeTreeView_KeyDown);
    connect(m_tree, &controls::Tree::BeforeCellEdit, this, &NodeTree::NodeTreeView_BeforeCellEdit);
    connect(m_tree, &controls::Tree::AfterCellEdit, this, &NodeTree::NodeTreeView_AfterCellEdit);
}

netlib::NetLib* NodeTree::net() const {
    return m_session.network();
}

netlib::PhysDriveObj* NodeTree::current() const {
    return m_session.currentNode();
}

bool NodeTree::busy() const {
    return m_session.busy();
}

void NodeTree::setBusy(bool on) {
    m_session.setBusy(on);
}

void NodeTree::trace(const QString& text, int mask) const {
    m_log.TraceLine(text, mask);
}

void NodeTree::logLine(const QString& text) const {
    // Logging must not disturb the work it reports on, so a missing network or logger, or a
    // failing write, is passed over.
    netlib::skipFailure([&] {
        if (auto* n = net(); n && n->Logger()) n->Logger()->LogLine(text);
    });
}

void NodeTree::LoadImages() {
    initIconResources();
    // The list is emptied first because images are addressed by position: loading again without
    // this would append a second set.
    m_tree->ClearImages();
    for (int id = 400; id <= 417; ++id)
        m_tree->AddImage(QIcon(QStringLiteral(":/icons/%1.png").arg(id)));
    m_tree->AddImage(QIcon(QStringLiteral(":/icons/499.png")));
}

// ---- Pure rules ------------------------------------------------------------------

NodeTree::StateImageTable NodeTree::FillStateImageTable() {
    // Entries are 0-based and StateImageOf adds 1. Each state starts with its own number in all
    // four motion columns, and the rows below replace the exceptions. State 2 with motion 1 holds
    // 14 and so shows image 15; state 22 holds 1 and shows image 2.
    StateImageTable t{};
    for (int s = 0; s < kStates; ++s)
        for (int m = 0; m < kMotionValues; ++m)
            t[s][m] = s;
    t[2] = {2, 14, 15, 16};
    t[3] = {3, 12, 13, 17};
    for (int s : {10, 18, 19, 24, 25, 26})
        t[s] = {10, 10, 10, 10};
    t[22] = {1, 1, 1, 1};
    return t;
}

int NodeTree::StateImageOf(const StateImageTable& table, int nodeState, int inMotion, bool enableReq) {
    // This case comes before the table and returns a finished image number, so no 1 is added.
    // Without the enable request, state 10 takes the table's 10 and shows image 11.
    if (nodeState == 10 && enableReq) return kImageOfEnabledShutdown;
    // Clamping keeps the index inside the table: state 30 is read as 26, which holds 10 and gives
    // image 11. A motion of -1 uses column 0, and a motion of 7 uses column 3.
    const int s = std::clamp(nodeState, 0, kStates - 1);
    const int m = inMotion < 0 ? 0 : std::min(inMotion, kMotionValues - 1);
    return table[s][m] + 1;
}

QString NodeTree::AdapterTextOf(const QString& netName, bool hasLiveNodes, int kind, int powered,
                                const QString& stateText) {
    // The suffix appears only with live nodes. Name "A", live, kind 1 and state "OK" give "A -
    // Rear USB:  OK"; without live nodes the result is "A:  OK". The power text belongs to the
    // other kinds only.
    QString suffix;
    if (hasLiveNodes) {
        if (kind == 1) {
            suffix = QStringLiteral(" - Rear USB");
        } else {
            suffix = QStringLiteral(" - Vyq Hub");
            if (powered >= 0)
                suffix += powered ? QStringLiteral(" (24V Power)") : QStringLiteral(" (USB Power)");
        }
    }
    return netName + suffix + QStringLiteral(":  ") + stateText;
}

bool NodeTree::IsListedClass(const QString& typeName) {
    return kListedClasses.contains(typeName);
}

bool NodeTree::CheckUserID(const QString& typed, QString& userId, QString* reason) {
    // Blanks at both ends go first, so a trailing tab is accepted while one inside the name is
    // refused. An empty result passes this check; the after-edit handler deals with blank names
    // before calling it.
    const QString id = typed.trimmed();
    for (const QChar c : id) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            if (reason) *reason = QStringLiteral("control character");
            return false;
        }
    }
    // The length is measured after trimming: 25 characters pass and 26 are refused. userId is
    // written only on success, so a refused name leaves the caller's variable as it was.
    if (id.size() > kMaxUserIdLength) {
        if (reason) *reason = QStringLiteral("longer than %1 characters").arg(kMaxUserIdLength);
        return false;
    }
    userId = id;
    return true;
}

// ---- Keys and row texts -------------------------------------------------------------

int NodeTree::NodeIndex(const netlib::PhysDriveObj* node) const {
    auto* n = net();
    if (!n || !node) return -1;
    // Positions count from 1, so any lower result means the node is not in the list and becomes
    // -1.
    const int i = n->Nodes().IndexOf(node);
    return i >= 1 ? i : -1;
}

QString NodeTree::NodeKey(const netlib::PhysDriveObj* node) const {
    const int i = NodeIndex(node);
    return i < 0 ? QString() : QStringLiteral("Node-%1").arg(i);
}

QString NodeTree::NodeLabelPrefix(const netlib::PhysDriveObj* node) {
    // Two digits is the least width, not a fixed one: 3 gives "03: " and 123 gives "123: ". Code
    // that removes the prefix must therefore use its actual size.
    return QStringLiteral("%1: ").arg(node->NodeNumber(), 2, 10, QLatin1Char('0'));
}

int NodeTree::NodeStateImage(const netlib::PhysDriveObj* node) const {
    // Stays -1 when parameter 180 or its field is missing, which StateImageOf treats like motion
    // 0.
    int inMotion = -1;
    if (node->ParamExists(180)) {
        if (auto* field = node->Param(180)->Field(QStringLiteral("In Motion")))
            inMotion = static_cast<int>(field->FieldVal());
    }
    return StateImageOf(m_stateImages, node->NodeState(), inMotion, node->EnableReq());
}

QString NodeTree::AdapterText(netlib::NetAdapter* network) {
    QString netName, stateText;
    bool live = false;
    int kind = 0;
    int powered = -1;
    // Each value is read under its own guard, so one failing read leaves its default and the
    // caption is still built from the others.
    netlib::skipFailure([&] { netName = network->NetName(); });
    netlib::skipFailure([&] { live = network->HasLiveNodes(); });
    if (live) {
        netlib::skipFailure([&] { kind = network->LinkType(); });
        netlib::skipFailure([&] {
            const auto& nodes = network->NodeList();
            // A lone motor node overrides the link type just read. The count is tested first, so
            // the first item is looked at only when there is exactly one.
            if (nodes.Count() == 1 && nodes.Item(1)->typeName() == kMotorNodeClass) kind = 1;
        });
        if (kind != 1) {
            auto* app = m_session.appView();
            if (app) {
                // Cleared before the driver is asked, so a failure in the block below leaves "not
                // powered" and not the answer of an earlier call. Without an app view the driver
                // is not asked, powered stays -1 and the caption has no power text.
                m_commUnitPowered = 0;
                netlib::skipFailure([&] {
                    const int number = app->NetNumberOf(network);
                    std::int16_t on = 0;
                    const auto r = netlib::infcCommUnitPowered(static_cast<std::int16_t>(number), on);
                    m_commUnitPowered = (r == 0) ? on : 0;
                });
                powered = m_commUnitPowered != 0 ? 1 : 0;
            }
        }
    }
    netlib::skipFailure([&] { stateText = network->StateText(); });
    return AdapterTextOf(netName, live, kind, powered, stateText);
}

// ---- Rebuild ------------------------------------------------------------------------

QList<netlib::PhysDriveObj*> NodeTree::NodesBackOn(netlib::NetAdapter* network) const {
    QList<netlib::PhysDriveObj*> back;
    if (!network) return back;
    const QString netName = network->NetName();
    // This set of names survives rebuilds, while m_shownNodes is emptied by each one. If the last
    // rebuild showed nodes 1 and 3 and the network now lists 1, 2 and 3, the result is node 2. Ask
    // before the next rebuild, which records node 2 as shown.
    if (!m_netsWithNodesShown.contains(netName)) return back;
    for (auto* node : network->NodeList()) {
        if (!node || !IsListedClass(node->typeName())) continue;
        if (!m_shownNodes.contains({netName, node->NodeNumber()})) back << node;
    }
    return back;
}

void NodeTree::AssignNetsToForm() {
    auto* n = net();
    // Cleared before the early return as well, so after a rebuild without networks no node counts
    // as shown.
    m_shownNodes.clear();
    m_tree->RemoveAllColumns();
    m_tree->AddColumn(QString());
    UpdateBracket bracket(m_tree);

    if (!n || n->Networks().isEmpty()) {
        // The placeholder has a node key with number 0, which no real node has because positions
        // start at 1.
        const int row = m_tree->AddRow(QStringLiteral("Node-0"), QStringLiteral("No Port Selected"));
        m_tree->SetCellForeColor(row, 0, kWhite);
        m_tree->SetCellBackColor(row, 0, kRed);
        m_tree->SetCellBold(row, 0, true);
        return;
    }

    int index = 0;
    for (auto* network : n->Networks()) {
        // Counted for unlisted networks too, so the number in "Net-n" stays the position in
        // Networks even when some networks have no row.
        ++index;
        // Each pass moves the session's adapter, so after the loop it is the last network of the
        // list.
        m_session.setAdapter(network);
        if (network->NetListed()) {
            const int row = m_tree->AddRow(NetKey(index), AdapterText(network));
            showWholeCaptionAsTip(row);
            m_tree->SetCellBackColor(row, 0, network->NetStatus() == 0 ? kRed : kWindowBackground);
            m_tree->SetCellBold(row, 0, true);
        }
        for (auto* node : network->NodeList()) {
            if (!node || !IsListedClass(node->typeName())) continue;
            // From the first listed node on, a failing statement is skipped.
            QString userId = common::LoadResString(kNotAvailableText);
            // If the read fails, the "N/A" text stays and the node still gets its row.
            netlib::skipFailure([&] { userId = node->UserID(); });
            QString key;
            netlib::skipFailure([&] { key = NodeKey(node); });
            // A row without a key could not be found again by the update methods, so the node is
            // left out.
            if (key.isEmpty()) continue;
            int row = 0;
            netlib::skipFailure([&] { row = m_tree->AddRow(key, NodeLabelPrefix(node) + userId); });
            if (row == 0) continue;
            netlib::skipFailure([&] { m_tree->SetCellImage(row, 0, NodeStateImage(node)); });
            m_tree->SetCellBold(row, 0, true);
            // Recorded only once the row exists. A node whose row could not be added stays out of
            // the set, so NodesBackOn can still report it.
            netlib::skipFailure([&] {
                m_shownNodes.insert({network->NetName(), node->NodeNumber()});
                m_netsWithNodesShown.insert(network->NetName());
            });
        }
    }
}

bool NodeTree::UpdateNetworkRow(int i, netlib::NetAdapter* network) {
    const int row = m_tree->FindRow(NetKey(i));
    if (row == 0) return false;
    const QString text = AdapterText(network);
    if (m_tree->CellCaption(row, 0) != text) m_tree->SetCellCaption(row, 0, text);
    showWholeCaptionAsTip(row);
    return true;
}

// A row handle is not a position in the widget, so the loop looks for the position whose RowAt
// gives this handle. A handle that is not found changes nothing.
void NodeTree::showWholeCaptionAsTip(int row) {
    // A network row's caption is often wider than the tree; its tip shows all of it.
    for (int i = 0; i < m_tree->RowCount(); ++i)
        if (m_tree->RowAt(i) == row) m_tree->topLevelItem(i)->setToolTip(0, m_tree->CellCaption(row, 0));
}

// Exactly the node at this 1-based position gets 1 and the others 0; an index that matches no node
// sets them all to 0.
void NodeTree::setTreeStates(int index) {
    if (!m_session.network()) return;
    for (netlib::PhysDriveObj* node : m_session.network()->Nodes())
        node->setTreeState(NodeIndex(node) == index ? 1 : 0);
}

void NodeTree::driveStateRefresh() {
    netlib::skipFailure([&] {
        if (!m_session.network() || m_session.network()->NetworkBusy() || !m_session.currentNode() ||
            !m_session.adapter())
            return;
        // Guarded separately, so a failing readiness check does not keep the images from being
        // updated.
        netlib::skipFailure([&] {
            if (m_session.currentNode()->NodeReady()) m_session.requests().title = true;
        });
        if (m_tree->RowCount() == 0) return;
        UpdateNodeImages(); // a changed image repaints its row; an unchanged one costs nothing

    });
}

void NodeTree::UpdateNodeImages() {
    auto* n = net();
    if (!n || m_tree->RowCount() == 0) return;
    for (auto* node : n->Nodes()) {
        // The guard is inside the loop so that one failing node does not stop the rest. A node
        // without a key or row is passed over.
        netlib::skipFailure([&] {
            const QString key = NodeKey(node);
            if (key.isEmpty()) return;
            if (const int row = m_tree->FindRow(key)) m_tree->SetCellImage(row, 0, NodeStateImage(node));
        });
    }
}

bool NodeTree::UpdateNodeCaption(netlib::PhysDriveObj* node) {
    const QString key = NodeKey(node);
    if (key.isEmpty()) return false;
    const int row = m_tree->FindRow(key);
    if (row == 0) return false;
    const QString text = NodeLabelPrefix(node) + node->UserID();
    if (m_tree->CellCaption(row, 0) != text) m_tree->SetCellCaption(row, 0, text);
    return true;
}

// ---- Selection -----------------------------------------------------------------------

bool NodeTree::ParseTreeKey(int row, QString& prefix, QString& rest) const {
    // Row 0 means no row was found. On false the outputs are left untouched, which SelectTreeNode
    // relies on: its prefix stays empty and no row is selected. "Node-3" gives "Node-" and "3".
    if (row == 0) return false;
    const QStringList parts = m_tree->RowData(row).split(QLatin1Char('-'));
    if (parts.size() != 2) return false;
    prefix = parts[0] + QLatin1Char('-');
    rest = parts[1];
    return true;
}

void NodeTree::SetPendingNode(int index) {
    // NodeIndex uses -1 for "not in the list"; ignoring it keeps a pending index that was set
    // earlier.
    if (index != -1) m_session.setPendingNode(index);
}

void NodeTree::SelectTreeNode(const QString& key) {
    // The earlier value is restored at the end, not simply cleared, because ProcessTreeClick calls
    // this while it holds the busy flag itself.
    const bool wasBusy = busy();
    setBusy(true);
    XmlRegFormShimware::PushHourglass(11);
    QWidget* frozen = nullptr;
    try {
        if (current() && m_tree->RowCount() > 1) {
            // Only a window that is currently updating is frozen. One already frozen by a caller
            // is left alone, so the thaw at the end does not undo the caller's freeze.
            if (m_window && m_window->updatesEnabled()) {
                frozen = m_window;
                frozen->setUpdatesEnabled(false);
            }
            const int row = m_tree->FindRow(key);
            QString prefix, rest;
            ParseTreeKey(row, prefix, rest);
            if (prefix == QLatin1String("Node-") && row != 0) m_tree->SelectRow(row);
        }
    } catch (const std::exception& e) {
        // Logging and restarting are guarded separately, so neither can prevent the current node
        // from being cleared after a failed selection.
        netlib::skipFailure([&] {
            if (auto* n = net(); n && n->Logger()) {
                if (const auto* oe = dynamic_cast<const netlib::OutsideError*>(&e))
                    n->Logger()->LogError(*oe, kWindowType + QStringLiteral(".SelectTreeNode"));
                else
                    n->Logger()->LogErrorText(0, kWindowType, netlib::failureDescription(e),
                                              kWindowType + QStringLiteral(".SelectTreeNode"));
            }
        });
        netlib::skipFailure([&] {
            if (auto* n = net()) n->RestartNetworks();
        });
        m_session.setCurrentNode(nullptr);
    }
    // Placed after the catch block so that the window is also thawed when the selection failed;
    // the hourglass and the busy flag are undone here for the same reason.
    if (frozen) frozen->setUpdatesEnabled(true);
    m_session.requests().title = true;
    XmlRegFormShimware::PopHourglass();
    setBusy(wasBusy);
}

void NodeTree::ProcessTreeClick() {
    const bool wasBusy = busy();
    // The focused row is read now and not when the click came in, so the latest focus counts. When
    // the session is busy or no row has the focus, the call ends without changing anything.
    const int row = m_tree->FocusedRow();
    if (wasBusy || row < 1) return;
    setBusy(true);
    try {
        auto* n = net();
        if (n && !n->Nodes().isEmpty()) {
            const QString data = m_tree->RowData(row);
            const QStringList parts = data.split(QLatin1Char('-'));
            if (parts.size() != 2) {
                logLine(kWindowType + QStringLiteral(".Tree Click - bad user data"));
            } else {
                bool ok = false;
                int k = parts[1].toInt(&ok);
                // Caught at the end of this method, so a key without a number is logged and the
                // busy flag is still restored.
                if (!ok) throw netlib::OutsideError(13, kWindowType, QStringLiteral("Type mismatch"));
                // A number past the end of the list falls back to the first node: with 3 nodes, 4
                // becomes 1.
                if (k > n->Nodes().Count()) k = 1;
                trace(QStringLiteral(".NodeTreeView clicked: %1, drv indx=%2, handle=%3")
                          .arg(data)
                          .arg(k)
                          .arg(row),
                      kClickMask);
                netlib::PhysDriveObj* node = n->Nodes().Item(k);
                if (!node) {
                    trace(QStringLiteral(".NodeTreeView: Illegal click---no corresponding drive"), kAllBits);
                } else if (parts[0] + QLatin1Char('-') != QLatin1String("Net-")) {
                    SelectTreeNode(data);
                    // The switch is only requested here, through the pending index; a click on the
                    // node that is already current requests nothing.
                    if (node != current()) SetPendingNode(k);
                    // The choice is remembered only while the node's network has live nodes, so a
                    // click in an offline tree does not replace the stored one.
                    if (node->Adapter() && node->Adapter()->HasLiveNodes()) {
                        XmlRegShimware::XmlSaveSettingKept(QStringLiteral("VadezOro\\lastNode"), data);
                        XmlRegShimware::XmlSaveSettingKept(QStringLiteral("VadezOro\\lastNode%1").arg(k),
                                                           data);
                        XmlRegShimware::XmlSaveSettingKept(QStringLiteral("VadezOro\\TreeIndex"),
                                                           QString::number(k));
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        logLine(kWindowType + QStringLiteral(".NodeTreeView click. err=") + netlib::failureDescription(e));
    }
    setBusy(wasBusy);
}

// ---- Events of the tree --------------------------------------------------------------

void NodeTree::NodeTreeView_Click() {
    // Several clicks before the request is handled merge into one, since this is a flag and not a
    // queue.
    m_session.requests().treeClick = true;
}

void NodeTree::NodeTreeView_KeyDown(int keyCode, int) {
    try {
        if (m_tree->SelectedCount() < 1) return;
        const int row = m_tree->SelectedRow(0);
        // 13 is the Enter key. The "Node-0" placeholder passes this prefix test too, but the
        // before-edit handler cancels it because nodeOfRow finds no node for 0.
        if (keyCode == 13 && row >= 1 && m_tree->RowData(row).startsWith(QLatin1String("Node-")))
            m_tree->EditCell(row, 0);
    } catch (const std::exception& e) {
        trace(QStringLiteral(".NodeTreeView_KeyDown err=") + netlib::failureDescription(e), kAllBits);
    }
}

netlib::PhysDriveObj* NodeTree::nodeOfRow(int row) const {
    auto* n = net();
    const QString data = m_tree->RowData(row);
    if (!n || !data.startsWith(QLatin1String("Node-"))) return nullptr;
    bool ok = false;
    const int k = data.mid(5).toInt(&ok);
    // An out-of-range number gives null and not the first node as in ProcessTreeClick, so a rename
    // cannot land on a different motor.
    if (!ok || k < 1 || k > n->Nodes().Count()) return nullptr;
    return n->Nodes().Item(k);
}

void NodeTree::NodeTreeView_BeforeCellEdit(int row, int col, QString& value, bool& cancel) {
    m_renameInProgress = true;
    netlib::PhysDriveObj* node = nullptr;
    try {
        // A row without a node and a lock level below 2 both cancel the edit, and so does a
        // failure while reading the level.
        node = nodeOfRow(row);
        // The node being renamed must allow full access.
        cancel = !node || node->NodeLockLevel()->Level() < 2;
    } catch (const std::exception&) {
        cancel = true;
    }
    if (cancel) {
        m_renameInProgress = false;
        return;
    }
    const QString caption = m_tree->CellCaption(row, col);
    // Cuts off all of the prefix but its last blank, which the trim below removes. For "03: Axis"
    // the prefix has 4 characters, so mid(3) gives " Axis" and the editor starts with "Axis".
    const QString bare = caption.mid(NodeLabelPrefix(node).size() - 1);
    trace(QStringLiteral("new caption before ") + bare, kAllBits);
    value = bare.trimmed();
}

void NodeTree::NodeTreeView_AfterCellEdit(int Item, int ColIndex, const QString& newCaption) {
    try {
        if (auto* node = nodeOfRow(Item)) {
            QString userId, reason;
            // Checked again because the access level may have changed while the editor was open.
            if (node->NodeLockLevel()->Level() < 2) {
                trace(QStringLiteral(".NodeTreeView_AfterCellEdit: access level too low, name kept"),
                      kAllBits);
            } else if (newCaption.trimmed().isEmpty()) {
                // Nothing but blanks (a Space that replaced the name it started with): no name
                // typed, the motor keeps its own.
                trace(QStringLiteral(".NodeTreeView_AfterCellEdit: no name typed, name kept"), kAllBits);
            } else if (!CheckUserID(newCaption, userId, &reason)) {
                trace(QStringLiteral(".NodeTreeView_AfterCellEdit: name refused (%1)").arg(reason), kAllBits);
                platform::Dialogs::instance().msgBox(common::LoadResString(kBadUserIdText),
                                                     int(platform::Msg::OKOnly) | platform::Msg::Exclamation);
            } else {
                node->setUserID(userId);
            }
            // Runs after every branch above: the typed text lacks the number prefix and may have
            // been refused, so the caption is rebuilt from the ID the node reports.
            m_tree->SetCellCaption(Item, 0, NodeLabelPrefix(node) + node->UserID());
        }
    } catch (const std::exception& e) {
        trace(QStringLiteral(".NodeTreeView_AfterCellEdit err=") + netlib::failureDescription(e), kAllBits);
    }
    Q_UNUSED(ColIndex);
    // Outside the try block, so the rename also counts as ended when writing the name failed.
    m_renameInProgress = false;
}

// ---- Brakes ----------------------------------------------------------------------------

NodeTree::BrakeState NodeTree::BrakeInfo(int brake) const {
    // Starts as hidden with nothing checked, which is what the early returns below give back when
    // there is no node, network object or adapter.
    BrakeState st;
    auto* node = current();
    auto* n = net();
    if (!node || !n || !node->Adapter()) return st;
    const int number = n->NetNumberOf(node->Adapter());
    std::int16_t powered = 0;
    // A failed power query and an unpowered hub both hide the menu without a trace text; only a
    // failed mode read further down sets one.
    if (netlib::infcCommUnitPowered(static_cast<std::int16_t>(number), powered) != 0 || powered == 0)
        return st;
    std::int32_t mode = 0;
    const auto r = netlib::infcBrakeControlGet(static_cast<std::int16_t>(number), brake, mode);
    st.visible = (r == 0);
    if (r != 0) {
        char text[256] = {};
        netlib::infcErrCodeStrA(r, sizeof text, text);
        st.traceText = QStringLiteral(".UpdateBrakeInfoProc failed get: ") + QString::fromLocal8Bit(text);
        return st;
    }
    // Five modes map to three menu items: 1 and 4 check item 1, 2 and 3 check item 2. An unknown
    // mode leaves the menu visible with no item checked.
    switch (mode) {
    case 0:
        st.checked = 0;
        break;
    case 1:
    case 4:
        st.checked = 1;
        break;
    case 2:
    case 3:
        st.checked = 2;
        break;
    default:
        st.checked = -1;
    }
    return st;
}

} // namespace halvane
