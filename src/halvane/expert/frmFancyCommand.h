#pragma once
// The multi-command console: sixteen rows of description, command text, "Do" button
// and the node's reply, sent as raw text commands to the node chosen in the Node
// menu. Rows and the chosen node are kept in the settings store; rows 0 to 8 also
// go out with Ctrl+F1 to Ctrl+F9.

#include "halvane/expert/NetworkWindows.h"
#include "uitools/ToolWindow.h"

#include <QtCore/QPointer>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace halvane {

class frmFancyCommand : public uitools::ToolWindow, public ConsoleNetworkRef {
    Q_OBJECT
public:
    static constexpr int kRows = 16;
    static constexpr int kNodeItems = 32;
    static constexpr int kRunItems = 9;
    static constexpr int kTimeoutMs = 2000;

    explicit frmFancyCommand(QWidget* parent = nullptr);
    ~frmFancyCommand() override;

    QString typeName() const override { return QStringLiteral("frmFancyCommand"); }
    void ReleaseControl() override {}
    void AttachControl(netlib::NetLib*, netlib::PhysDriveObj*, QWidget*, const QString&, const QString&) override {}
    /// Binds the console to the network object and rebuilds the Node menu.
    void setNetworkRef(netlib::NetLib* net) override;

    void Command1_Click(int index);
    void runItem_Click(int index) { Command1_Click(index); }
    void NodeItem_Click(int index);
    /// The right mouse button on a row's frame: a new description.
    void editDescription(int index);
    void CmdRespLbl_DblClick(int index);
    /// Confirmed entry in a row's text box: stores the command and sends it.
    void commandConfirmed(int index);

    int selectedIndex() const { return m_selected; }
    netlib::PhysDriveObj* chosenNode() const;
    QMenu* nodeMenu() const { return m_nodeMenu; }
    QAction* nodeItem(int i) const { return m_nodeItems[i]; }
    QAction* runItem(int i) const { return m_runItems[i]; }
    QGroupBox* frame(int i) const { return m_frames[i]; }
    QLineEdit* commandBox(int i) const { return m_commands[i]; }
    QLabel* replyLabel(int i) const { return m_replies[i]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateNodeMenu();

    QPointer<netlib::NetLib> m_net;
    QPointer<netlib::PhysDriveObj> m_node;
    int m_selected = 0;
    QMenu* m_nodeMenu = nullptr;
    QMenu* m_runMenu = nullptr;
    QAction* m_nodeItems[kNodeItems] = {};
    QAction* m_runItems[kRunItems] = {};
    QGroupBox* m_frames[kRows] = {};
    QLineEdit* m_commands[kRows] = {};
    QPushButton* m_buttons[kRows] = {};
    QLabel* m_replies[kRows] = {};
};

} // namespace halvane
