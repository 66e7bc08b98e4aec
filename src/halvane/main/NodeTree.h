#pragma once
// The node tree of the main window: one row per network and one per node on the
// Tree control, every row carrying its key as row data ("Net-n": the network's
// 1-based position in the network object's Networks; "Node-k": the node's
// 1-based position in Nodes). Nothing else keeps a copy of the tree's contents:
// rows and nodes are always found again through the keys.
//
// The state this class reads and writes (network object, current node, adapter,
// busy flag, pending node index, tree-click and title requests) is the
// MainSession's; the rename-in-progress flag, the comm-unit-powered flag and the
// state-image table live here. So does the list of nodes each rebuild showed
// (by network name and node number), which tells a node that comes back from
// one that was always there.

#include "halvane/main/PartContracts.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <array>
#include <cstdint>

class QWidget;
namespace controls {
class Tree;
} // namespace controls

namespace netlib {
class NetAdapter;
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

class MainTrace;
class MainSession;

class NodeTree : public QObject, public TreeRename, public TreeTick {
    Q_OBJECT
public:
    static constexpr int kStates = 27;
    static constexpr int kMotionValues = 4;
    using StateImageTable = std::array<std::array<std::int32_t, kMotionValues>, kStates>;

    /// Colours of the rows (BGR Longs).
    static constexpr std::int64_t kRed = 0xFF;
    static constexpr std::int64_t kWhite = 0xFFFFFF;
    static constexpr std::int64_t kWindowBackground = 0x80000005;

    /// window: frozen while a row is selected (may be null).
    NodeTree(controls::Tree* tree, MainSession& session, MainTrace& log, QWidget* window = nullptr,
             QObject* parent = nullptr);

    controls::Tree* tree() const { return m_tree; }
    /// Shows the tree. A hidden tree is shown on the program clock's next turn, after the work
    /// under way (the network's tick and the network events it raises ahead of its handlers: the
    /// show lays out and announces the tree and its rows, a large share of a tick); a hideTree
    /// before then (the offline view) drops that show.
    void showTree();
    /// Hides the tree at once, and drops a show still waiting.
    void hideTree();
    /// Connects the tree's click, key, before-edit and after-edit events to the
    /// handlers below (once, when the window makes the tree).
    void connectEvents();

    /// The tree's image list: icon resources 400 to 417, then 499.
    void LoadImages();

    /// Rebuilds the whole tree from the network object.
    void AssignNetsToForm();
    /// The nodes of network that the last rebuild did not show although an earlier
    /// one showed nodes of that network: nodes that came back (or were added) while
    /// it was online. Empty for a network whose nodes were never shown.
    QList<netlib::PhysDriveObj*> NodesBackOn(netlib::NetAdapter* network) const;
    /// Caption of a network row.
    QString AdapterText(netlib::NetAdapter* network);
    /// "03: " for node number 3.
    static QString NodeLabelPrefix(const netlib::PhysDriveObj* node);
    /// Image number of a node row (1-based into the image list).
    int NodeStateImage(const netlib::PhysDriveObj* node) const;
    /// 1-based position of node in NetworkRef.Nodes; -1 when not there.
    int NodeIndex(const netlib::PhysDriveObj* node) const;
    /// "Node-" and NodeIndex, or "" when the node is not in Nodes.
    QString NodeKey(const netlib::PhysDriveObj* node) const;
    static QString NetKey(int n) { return QStringLiteral("Net-%1").arg(n); }
    /// Splits the row's data at "-": prefix ("Net-", "Node-") and the number text.
    bool ParseTreeKey(int row, QString& prefix, QString& rest) const;
    /// Selects the node row of key.
    void SelectTreeNode(const QString& key);
    void SetPendingNode(int index);
    /// The deferred work of a click; run by the tick while the tree-click request is set.
    void ProcessTreeClick() override;

    // Updates between rebuilds.
    /// Sets the caption of network row "Net-i" to AdapterText when it differs;
    /// false when there is no such row.
    bool UpdateNetworkRow(int i, netlib::NetAdapter* network);
    /// Sets the image of every node row to NodeStateImage.
    void UpdateNodeImages();
    /// After a drive-state change of the current node: the title is asked for when the node is
    /// ready, and the node images follow (nothing while the network is busy or no node is attached).
    void driveStateRefresh() override;
    void setTreeStates(int index) override;
    /// Sets the caption of the node's row to its prefix and user ID; false when it has no row.
    bool UpdateNodeCaption(netlib::PhysDriveObj* node);

    // Handlers of the tree's events.
    void NodeTreeView_Click();
    void NodeTreeView_KeyDown(int keyCode, int shift);
    void NodeTreeView_BeforeCellEdit(int row, int col, QString& value, bool& cancel);
    void NodeTreeView_AfterCellEdit(int Item, int ColIndex, const QString& newCaption);

    /// Set by every before-edit event, cleared when the edit ends.
    bool RenameInProgress() const override { return m_renameInProgress; }
    void endTreeRename() override;
    void setRenameInProgress(bool on) { m_renameInProgress = on; }
    /// The hub-power flag of the last AdapterText that asked the driver.
    bool CommUnitPowered() const { return m_commUnitPowered != 0; }

    /// Longest user ID a node keeps.
    static constexpr int kMaxUserIdLength = 25;
    /// The user ID a typed name gives (blanks around it removed); false, with the
    /// reason, when the node cannot take it.
    static bool CheckUserID(const QString& typed, QString& userId, QString* reason = nullptr);

    // Pure rules, shared with the tests.
    static StateImageTable FillStateImageTable();
    /// inMotion < 0: the node has no "In Motion" field. States outside 0..26 and
    /// motion values outside 0..3 are held to the nearest entry of the table.
    static int StateImageOf(const StateImageTable& table, int nodeState, int inMotion, bool enableReq);
    /// Network row caption from its parts; powered < 0: no power text.
    static QString AdapterTextOf(const QString& netName, bool hasLiveNodes, int kind, int powered,
                                 const QString& stateText);
    /// Node classes that get a row.
    static bool IsListedClass(const QString& typeName);

    /// State of one brake submenu (the brake menus' refresh): visible, and the
    /// item to check (0 Auto, 1 Engaged, 2 Released, -1 none); traceText is set
    /// when the mode could not be read.
    struct BrakeState {
        bool visible = false;
        int checked = -1;
        QString traceText;
    };
    BrakeState BrakeInfo(int brake) const;

private:
    netlib::NetLib* net() const;
    netlib::PhysDriveObj* current() const;
    bool busy() const;
    void setBusy(bool on);
    void trace(const QString& text, int mask) const;
    void logLine(const QString& text) const;
    /// The row's whole caption as its tool tip.
    void showWholeCaptionAsTip(int row);
    /// The node named by a row's key number, or null.
    netlib::PhysDriveObj* nodeOfRow(int row) const;

    controls::Tree* m_tree;
    int m_showSerial = 0; ///< hideTree drops a show still waiting for the clock's next turn
    MainSession& m_session;
    MainTrace& m_log;
    QWidget* m_window;
    StateImageTable m_stateImages;
    bool m_renameInProgress = false;
    std::int16_t m_commUnitPowered = 0;
    /// Node rows of the last rebuild, by network name and node number.
    QSet<QPair<QString, int>> m_shownNodes;
    /// Networks whose nodes some rebuild has shown.
    QSet<QString> m_netsWithNodesShown;
};

} // namespace halvane
