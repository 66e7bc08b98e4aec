/*
 * Lets the user type text commands, send them to one chosen node and read the answers, with
 * descriptions, commands and node choice kept in the settings store. The constructor builds the
 * rows and a fixed pool of node menu items, then fills them from the settings; the nodes
 * themselves arrive later through setNetworkRef, which has UpdateNodeMenu show the items in use
 * and resolve the chosen node. The "Do" button, the Return key and the run shortcuts all end in
 * Command1_Click, which writes the answer or a failure mark into the row's label. Settings access
 * is wrapped in skipFailure, so a store that fails does not disable the window.
 */
#include "halvane/expert/frmFancyCommand.h"
#include "uitools/DeliberateControl.h"

#include "common/ControlUtils.h"
#include "common/StringTable.h"
#include "halvane/expert/CommandReplies.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "platform/Dialogs.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

using namespace XmlRegShimware;
using namespace XmlRegFormShimware;

namespace {
// Builds a settings path per row, for example key("Cmd", 3) gives "FancyTool\Cmd3".
QString key(const char* what, int i) { return QStringLiteral("FancyTool\\%1%2").arg(QLatin1String(what)).arg(i); }
} // namespace

frmFancyCommand::frmFancyCommand(QWidget* parent) : uitools::ToolWindow(parent) {
    setObjectName(QStringLiteral("frmFancyCommand"));
    setWindowTitle(common::LoadResString(7100).remove(QStringLiteral("...")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 0, 6, 6);
    auto* bar = new QMenuBar(this);
    outer->setMenuBar(bar);
    m_nodeMenu = bar->addMenu(common::LoadResString(17300));
    m_nodeMenu->setObjectName(QStringLiteral("nodeMenu"));
    // All items are created once, and UpdateNodeMenu only shows or hides them, so the index
    // captured by each connection stays valid for the life of the window.
    for (int i = 0; i < kNodeItems; ++i) {
        m_nodeItems[i] = m_nodeMenu->addAction(QString::number(i));
        m_nodeItems[i]->setObjectName(QStringLiteral("NodeItem%1").arg(i));
        m_nodeItems[i]->setCheckable(true);
        connect(m_nodeItems[i], &QAction::triggered, this, [this, i] { NodeItem_Click(i); });
    }
    // the Run menu stays out of the menu bar: its items live on the window for their shortcuts
    m_runMenu = new QMenu(QStringLiteral("&Run"), this);
    m_runMenu->setObjectName(QStringLiteral("runMenu"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    for (int i = 0; i < kRows; ++i) {
        auto* frame = new QGroupBox(this);
        frame->setObjectName(QStringLiteral("Frame2_%1").arg(i));
        // Frames and reply labels have no click signals for these gestures, so their mouse events
        // are picked up in eventFilter.
        frame->installEventFilter(this);
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(4, 2, 4, 2);
        auto* cmd = new QLineEdit(frame);
        cmd->setObjectName(QStringLiteral("CmdToolTxt%1").arg(i));
        cmd->setMinimumWidth(150);
        auto* button = new QPushButton(QStringLiteral("Do"), frame);
        button->setObjectName(QStringLiteral("Command1_%1").arg(i));
        button->setFixedWidth(40);
        auto* reply = new QLabel(frame);
        reply->setObjectName(QStringLiteral("CmdRespLbl%1").arg(i));
        reply->setMinimumWidth(130);
        reply->setFrameShape(QFrame::StyledPanel);
        reply->setToolTip(QStringLiteral("Double-click: hexadecimal / decimal"));
        reply->installEventFilter(this);
        row->addWidget(cmd, 1);
        row->addWidget(button);
        row->addWidget(reply, 1);
        // Rows fill the grid downwards, eight to a column: row 10 lands in grid row 2 (10 % 8) of
        // column 1 (10 / 8).
        grid->addWidget(frame, i % 8, i / 8);
        m_frames[i] = frame;
        m_commands[i] = cmd;
        m_buttons[i] = button;
        m_replies[i] = reply;
        connect(button, &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        uitools::makeDeliberate(button); // a command may enable or move a motor
        // Return stores the command and then sends it, while the button sends the text without
        // storing it.
        connect(cmd, &QLineEdit::returnPressed, this, [this, i] { commandConfirmed(i); });
    }
    outer->addLayout(grid);

    // form load
    netlib::skipFailure([&] { RestoreFormLoc(this); });
    netlib::skipFailure([&] { common::ControlUtils::LocalizeForm(this); });
    // Each read has its own skipFailure, so one unreadable entry costs only that entry and the
    // other rows are still restored.
    for (int i = 0; i < kRows; ++i) {
        netlib::skipFailure([&] {
            m_frames[i]->setTitle(XmlGetSetting(key("Desc", i), QStringLiteral("Description %1").arg(i)));
        });
        netlib::skipFailure([&] { m_commands[i]->setText(XmlGetSetting(key("Cmd", i), QString())); });
    }
    // The stored index is taken over unchecked, because the node count is not known yet;
    // UpdateNodeMenu clamps it once a network is set.
    netlib::skipFailure([&] { m_selected = XmlGetSettingLng(QStringLiteral("FancyTool\\Node"), 0); });
    for (int i = 0; i < kRunItems; ++i) {
        // The item texts are copied from the frame titles, so this loop has to come after the
        // descriptions were restored.
        m_runItems[i] = m_runMenu->addAction(m_frames[i]->title());
        m_runItems[i]->setObjectName(QStringLiteral("runItem%1").arg(i));
        m_runItems[i]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_F1 + i)));
        m_runItems[i]->setShortcutContext(Qt::WindowShortcut);
        addAction(m_runItems[i]);
        connect(m_runItems[i], &QAction::triggered, this, [this, i] { runItem_Click(i); });
    }
}

frmFancyCommand::~frmFancyCommand() = default;

netlib::PhysDriveObj* frmFancyCommand::chosenNode() const { return m_node; }

void frmFancyCommand::setNetworkRef(netlib::NetLib* net) {
    m_net = net;
    int adapters = 1;
    // The count is at least 1, also with a null network or a failing adapter query, so the menu is
    // refreshed in those cases too.
    netlib::skipFailure([&] { adapters = std::max(1, net ? net->NetSupervisor()->Adapters().Count() : 1); });
    for (int i = 0; i < adapters; ++i)
        UpdateNodeMenu();
}

// Brings the menu in line with the current node list: clamps the selection, shows one item per
// node up to kNodeItems, and checks the selected one. A failing node query counts as no nodes,
// which hides every item.
void frmFancyCommand::UpdateNodeMenu() {
    int count = 0;
    netlib::skipFailure([&] { count = m_net ? m_net->Nodes().Count() : 0; });
    m_selected = clampNodeIndex(m_selected, count);
    for (int i = 0; i < kNodeItems; ++i) {
        const bool shown = i < count;
        m_nodeItems[i]->setVisible(shown);
        m_nodeItems[i]->setChecked(shown && i == m_selected);
        // Menu items count from 0 but the node collection from 1, so menu item 0 stands for
        // Item(1). If the lookup throws, m_node keeps its previous value.
        if (shown && i == m_selected) netlib::skipFailure([&] { m_node = m_net->Nodes().Item(i + 1); });
    }
    m_nodeMenu->setTitle(QStringLiteral("Node %1").arg(m_selected));
}

void frmFancyCommand::NodeItem_Click(int index) {
    if (index < 0 || index >= kNodeItems)
        return;
    // The selection must be set before UpdateNodeMenu runs, as that method works from m_selected.
    m_selected = index;
    netlib::skipFailure(
        [&] { XmlSaveSetting(QStringLiteral("FancyTool\\Node"), numberText(qint32(index))); });
    netlib::skipFailure([&] { m_node = m_net ? m_net->Nodes().Item(index + 1) : nullptr; });
    m_nodeMenu->setTitle(QStringLiteral("Node %1").arg(index));
    // A checkable action flips its own check mark when clicked, so clicking the node already
    // chosen would uncheck it. The refresh sets the marks again from m_selected and clears the one
    // on the previous item.
    UpdateNodeMenu();
}

// Sends the row's text to the chosen node and shows the outcome in the row's label. The index test
// matters because this method is public and the index goes straight into the arrays.
void frmFancyCommand::Command1_Click(int index) {
    if (index < 0 || index >= kRows)
        return;
    // m_node is a QPointer, so this also catches a node object that was destroyed after it was
    // chosen.
    if (!m_node) {
        m_replies[index]->setText(QStringLiteral("<No Node>"));
        return;
    }
    QString reply;
    bool failed = false;
    try {
        m_node->TextCommand(m_commands[index]->text(), kTimeoutMs, 0, reply);
    } catch (const std::exception&) {
        failed = true;
    }
    // On an exception the label shows "ERR", and anything already written to the reply is
    // discarded.
    m_replies[index]->setText(failed ? QStringLiteral("ERR") : reply);
}

void frmFancyCommand::commandConfirmed(int index) {
    // Storing comes first and may fail without consequence for the sending, which happens either
    // way.
    netlib::skipFailure([&] { XmlSaveSetting(key("Cmd", index), m_commands[index]->text()); });
    Command1_Click(index);
}

void frmFancyCommand::editDescription(int index) {
    const auto text = platform::Dialogs::instance().inputBox(QStringLiteral("Enter new description"),
                                                             QStringLiteral("Edit/Enter a New Description"),
                                                             m_frames[index]->title());
    // a cancelled box keeps the description (it used to erase it)
    if (!text)
        return;
    // The title changes even if storing fails; the new description then lasts only as long as the
    // window.
    netlib::skipFailure([&] { XmlSaveSetting(key("Desc", index), *text); });
    m_frames[index]->setTitle(*text);
}

void frmFancyCommand::CmdRespLbl_DblClick(int index) {
    m_replies[index]->setText(toggleReplyDisplay(m_replies[index]->text()));
}

// Turns a right press on a frame into a description edit and a double-click on a reply into a
// display toggle. Returning true consumes the event, so the watched widget does not handle it as
// well; all other events go to the base class.
bool frmFancyCommand::eventFilter(QObject* watched, QEvent* event) {
    for (int i = 0; i < kRows; ++i) {
        if (watched == m_frames[i] && event->type() == QEvent::MouseButtonPress
            && (static_cast<QMouseEvent*>(event)->button() & Qt::RightButton)) {
            editDescription(i);
            return true;
        }
        if (watched == m_replies[i] && event->type() == QEvent::MouseButtonDblClick) {
            CmdRespLbl_DblClick(i);
            return true;
        }
    }
    return uitools::ToolWindow::eventFilter(watched, event);
}

void frmFancyCommand::closeEvent(QCloseEvent* event) {
    // The position is saved before the base class handles the close, and a failure to save it does
    // not hold the close up.
    netlib::skipFailure([&] { SaveFormLoc(this); });
    uitools::ToolWindow::closeEvent(event);
}

} // namespace halvane
