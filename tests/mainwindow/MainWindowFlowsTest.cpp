// Main flows of the main window on the simulated network that need more than a
// state table: the tuner's events, the access-level refresh, the two
// communication errors with their own lines, the node-dependent menu captions,
// an attach that fails half-way, the operating mode's refusal, and the layout
// following the window.

#include "common/Twips.h"
#include "MainWindowFixture.h"

#include "common/StringTable.h"
#include "controls/Tree.h"
#include "halvane/main/MsgForm.h"
#include "halvane/main/PanelHost.h"
#include "halvane/main/mainwin.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"
#include "support/TestPaths.h"

#include <QtGui/QAction>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeWidgetItem>
#include <algorithm>

using namespace halvane;

using controls::Tree;

namespace {

class MainWindowFlows : public MainWindowFixture {
public:
    struct Item {
        QString caption;
        bool checked;
        bool enabled;
    };

protected:
    QString lastLogLine() const {
        const QStringList lines =
            m_win->driverEventFeed().messageLog()->LogText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (lines.isEmpty()) return {};
        // After the date and time.
        return lines.last().section(QStringLiteral(": "), 1);
    }
    /// Runs the ticks until the access-level request has been served.
    void refreshAccessLevel() {
        m_win->session().requests().access = true;
        ASSERT_TRUE(runUntil([&] { return !m_win->session().requests().access; }));
    }
    QList<Item> accessItems() const {
        QList<Item> out;
        for (int k = 0; k <= 3; ++k)
            if (QAction* a = m_win->menus()->item(QStringLiteral("netAccessLevelItem"), k);
                a && a->isVisible())
                out << Item{a->text(), a->isChecked(), a->isEnabled()};
        return out;
    }
    QString menuCaption(const char* name) const {
        if (QMenu* m = m_win->menus()->menu(QString::fromLatin1(name))) return m->title();
        return act(name)->text();
    }
};

void PrintTo(const QList<MainWindowFlows::Item>& items, std::ostream* os) {
    for (const auto& i : items)
        *os << "[" << i.caption.toStdString() << (i.checked ? " checked" : "")
            << (i.enabled ? "" : " disabled") << "]";
}

bool operator==(const MainWindowFlows::Item& a, const MainWindowFlows::Item& b) {
    return a.caption == b.caption && a.checked == b.checked && a.enabled == b.enabled;
}

TEST_F(MainWindowFlows, TunerEventsReachTheirProcedures) {
    startOnline();
    netlib::FieldObj* running = node(1)->Param(168)->Field(QStringLiteral("Optimizer Running"));
    ASSERT_NE(running, nullptr);
    auto& req = m_win->session().requests();

    // 0 with an interrupted run: the node is reset by the next background tick.
    running->setFieldVal(1);
    req.reset = false;
    tuner()->raiseEvent(QStringLiteral("WizardExit"), {0});
    EXPECT_TRUE(req.reset);
    running->setFieldVal(0);
    req.reset = false;

    // 0 after a wizard started from the prompts: the deferred attach shows them again.
    struct Case {
        int code;
        bool fromPrompt;
        bool deferredAttach; // hold, attach and port check requested
        bool promptsArmed;
    } cases[] = {
        {0, true, true, false},   {0, false, false, false}, {4, true, false, true},
        {4, false, false, false}, {9, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " from prompt " << c.fromPrompt);
        req.hold = req.attach = req.portCheck = false;
        m_win->session().setWizardFromPrompt(c.fromPrompt);
        tuner()->raiseEvent(QStringLiteral("WizardExit"), {c.code});
        EXPECT_EQ(req.hold && req.attach && req.portCheck, c.deferredAttach);
        EXPECT_EQ(m_win->nodeAttach().onConnectArmed(), c.promptsArmed);
        EXPECT_FALSE(req.reset);
        // Let an armed prompt run (answered "go on") before the next case.
        setPromptScript([](StandInWindow& p) { p.scriptResult(QStringLiteral("ExitType"), 1); });
        ASSERT_TRUE(runUntil([&] { return !m_win->nodeAttach().onConnectArmed(); }));
        req.hold = req.attach = req.portCheck = false;
        m_clock.clock.advanceMs(100);
    }

    // 5: the motor identity dialog, modally; ExportXML: the XML export.
    m_modalShown.clear();
    tuner()->raiseEvent(QStringLiteral("WizardExit"), {5});
    EXPECT_EQ(m_modalShown, QStringList{"frmMotorID"});
    motorFiles()->clearCalls();
    tuner()->raiseEvent(QStringLiteral("ExportXML"));
    EXPECT_EQ(motorFiles()->callLog(), QStringList{"invoke mnuFileExportXMLitem_Click()"});
}

TEST_F(MainWindowFlows, AccessLevelRefreshListsTheModesAndMarksTheNodes) {
    startOnline();
    netlib::NetAdapter* a = node(1)->Adapter();
    ASSERT_EQ(node(1)->NodeAccessMode(), 2);
    const struct {
        const char* what;
        int linkType;
        QMap<int, QString> modes;
        QList<Item> expected;
    } cases[] = {
        {"every mode, the node's marked",
         1,
         {{1, "Monitor"}, {2, "Full"}},
         {{"Monitor", false, true}, {"Full", true, true}}},
        {"a direct link lists only the node's mode",
         0,
         {{1, "Monitor"}, {2, "Full"}},
         {{"Full", true, false}}},
        {"a mode no entry has",
         1,
         {{1, "Monitor"}, {3, "Factory"}},
         {{"Monitor", false, true}, {"Factory", false, true}, {"Internal mode: 0x2", true, true}}},
        {"a mode no entry has, direct link", 0, {{1, "Monitor"}}, {{"Internal mode: 0x2", true, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        a->setLinkType(c.linkType);
        a->setAccessModes(c.modes);
        refreshAccessLevel();
        EXPECT_EQ(accessItems(), c.expected);
    }
    // The menu's caption names the node's lock level; below level 2 the edit menus follow.
    a->setLinkType(1);
    a->setAccessModes({{1, QStringLiteral("Monitor")}, {2, QStringLiteral("Full")}});
    refreshAccessLevel();
    EXPECT_EQ(menuCaption("mnuNetAccessLvl"), QStringLiteral("&Access [") + a->LockLevelName(2) + "]");
    EXPECT_TRUE(m_win->session().level2());
    a->setAccessLevel(1);
    ASSERT_TRUE(runUntil([&] { return !m_win->session().level2(); }));
    EXPECT_EQ(menuCaption("mnuNetAccessLvl"), QStringLiteral("&Access [") + a->LockLevelName(1) + "]");
    EXPECT_TRUE(m_win->session().level1());
    EXPECT_FALSE(act("mnuBlowerSetup")->isEnabled());
}

TEST_F(MainWindowFlows, PortAndNodeCommunicationErrors) {
    startOnline();
    DriverEventFeed& feed = m_win->driverEventFeed();
    // A port error names the port and the node number.
    feed.m_zuqDrvEvts_CommError(node(2), netlib::NetErrors::CommPortError, 0);
    EXPECT_EQ(lastLogLine(), QStringLiteral("COM") + m_net->CommErrorPort() + common::LoadResString(3048) +
                                 QStringLiteral(" @ ") + QString::number(node(2)->NodeNumber()));
    // A node error names the node in front and has no number behind.
    feed.m_zuqDrvEvts_CommError(node(2), netlib::NetErrors::CommNodeError, 0);
    EXPECT_EQ(lastLogLine(), QStringLiteral("Node %1: ").arg(node(2)->NodeNumber()) +
                                 m_net->CommErrorText(netlib::NetErrors::CommNodeError));
    // Without a node the port error's line stops before the number; nothing is thrown.
    const int lines = m_win->driverEventFeed().messageLog()->LogText().count(QStringLiteral("\r\n"));
    feed.m_zuqDrvEvts_CommError(nullptr, netlib::NetErrors::CommPortError, 0);
    EXPECT_EQ(m_win->driverEventFeed().messageLog()->LogText().count(QStringLiteral("\r\n")), lines + 1);
    EXPECT_TRUE(lastLogLine().endsWith(common::LoadResString(3048)));
}

TEST_F(MainWindowFlows, MenuCaptionsFollowTheNodesParameters) {
    startOnline();
    const QString regen = common::LoadResString(10000);
    const QString hv = common::LoadResString(10527);
    EXPECT_EQ(menuCaption("mnuRegenSetup"), regen);
    EXPECT_EQ(menuCaption("mnuHVMonitor"), hv);
    EXPECT_TRUE(act("mnuRegenSetup")->isEnabled());
    EXPECT_TRUE(act("mnuHVMonitor")->isEnabled());
    EXPECT_EQ(menuCaption("mnuOnDisable"), common::LoadResString(17250)) << "the node has its disable behaviour";

    // A node without the regeneration and input-power parameters.
    sim(2)->removeParam(136);
    sim(2)->removeParam(461);
    setPromptScript([](StandInWindow& p) { p.scriptResult(QStringLiteral("ExitType"), 1); });
    ASSERT_TRUE(attachNode(2));
    QString cut = regen;
    EXPECT_EQ(menuCaption("mnuRegenSetup"), cut.replace(QStringLiteral("..."), common::LoadResString(10004)));
    EXPECT_FALSE(act("mnuRegenSetup")->isEnabled());
    EXPECT_EQ(menuCaption("mnuHVMonitor"), hv + QStringLiteral(" *"));
    EXPECT_FALSE(act("mnuHVMonitor")->isEnabled());

    // Back on a node that has them.
    ASSERT_TRUE(attachNode(1));
    EXPECT_EQ(menuCaption("mnuRegenSetup"), regen);
    EXPECT_EQ(menuCaption("mnuHVMonitor"), hv);
    EXPECT_TRUE(act("mnuHVMonitor")->isEnabled());
}

TEST_F(MainWindowFlows, AnAttachThatFailsHalfWayStopsThereAndTheNextOneWorks) {
    startOnline();
    // Node 2 lacks the parameter the attach binds first: the attach ends there.
    sim(2)->removeParam(168);
    tuner()->clearCalls();
    const int reattached = m_win->toolWindows().reattachCount();
    m_win->session().setPendingNode(2);
    ASSERT_TRUE(runUntil([&] { return m_win->session().pendingNode() == -1; }));
    m_clock.clock.advanceMs(200);
    EXPECT_EQ(m_win->session().currentNode(), node(2)) << "the node was taken before the failing step";
    EXPECT_FALSE(tuner()->callLog().join(' ').contains(QStringLiteral("NetRefs")))
        << "the tuner does not follow a node whose attach failed";
    EXPECT_EQ(m_win->toolWindows().reattachCount(), reattached);
    EXPECT_FALSE(m_win->nodeAttach().onConnectArmed());

    // The window is still usable: the next attach runs to its end.
    setPromptScript([](StandInWindow& p) { p.scriptResult(QStringLiteral("ExitType"), 1); });
    ASSERT_TRUE(attachNode(1));
    EXPECT_GT(tuner()->count(QStringLiteral("NetRefs")), 0);
    EXPECT_EQ(m_win->session().currentNode(), node(1));
    EXPECT_GT(m_win->toolWindows().reattachCount(), reattached);
}

// The journals' notice (values put back after the program ended during a procedure) and the
// on-connect question never open together: a notice that comes while the question is open waits for
// it, and a question armed while a notice is open waits for the notice.
TEST_F(MainWindowFlows, AJournalNoticeAndTheOnConnectQuestionOpenOneAfterTheOther) {
    startOnline();
    NodeAttach& attach = m_win->nodeAttach();
    const auto prompts = [&] { return int(m_modalShown.count(QStringLiteral("frmOnConnect"))); };
    const auto ticksPass = [&] { runUntil([] { return false; }, 300); };

    int noticesWhileAsked = -1;
    setPromptScript([&](StandInWindow& p) {
        if (p.typeName() != QLatin1String("frmOnConnect")) return;
        p.scriptResult(QStringLiteral("ExitType"), 1);
        // The tuner tells a notice while the question is open; the network's ticks go on.
        attach.JournalNotice(QStringLiteral("The first notice"));
        ticksPass();
        noticesWhileAsked = int(m_dialogs.shown.size());
    });
    attach.ArmOnConnectTimer();
    ASSERT_TRUE(runUntil([&] { return !attach.onConnectArmed() && !m_dialogs.shown.empty(); }));
    EXPECT_EQ(noticesWhileAsked, 0) << "no notice over the question";
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].text, QStringLiteral("The first notice"));
    EXPECT_EQ(m_dialogs.shown[0].title, QStringLiteral("Motor settings"));

    // A notice open, the question armed: it comes once the notice is closed.
    setPromptScript([](StandInWindow& p) { p.scriptResult(QStringLiteral("ExitType"), 1); });
    const int before = prompts();
    int promptsWhileNotice = -1;
    m_dialogs.whileShown = [&] {
        attach.ArmOnConnectTimer();
        ticksPass();
        promptsWhileNotice = prompts();
    };
    attach.JournalNotice(QStringLiteral("The second notice"));
    m_dialogs.whileShown = nullptr;
    ASSERT_EQ(m_dialogs.shown.size(), 2u);
    EXPECT_EQ(promptsWhileNotice, before) << "no question over the notice";
    ASSERT_TRUE(runUntil([&] { return prompts() > before && !attach.onConnectArmed(); }))
        << "the question after the notice";
    EXPECT_EQ(m_dialogs.shown.size(), 2u);
    // Both are in the message log too.
    ASSERT_NE(m_win->driverEventFeed().messageLog(), nullptr);
    EXPECT_TRUE(m_win->driverEventFeed().messageLog()->LogText().contains(QStringLiteral("The second notice")));
}

// The motor's reason where it names one (the access level, with what to do), the standard texts where
// the mode itself is refused; one box at a time.
TEST_F(MainWindowFlows, OperatingModeRefusalSaysWhy) {
    startOnline();
    const QString accessLevel =
        QStringLiteral("Access level too low: the motor takes a change of its operating "
                       "mode only at a higher access level. Choose one in the Access menu.");
    constexpr std::int32_t kOther = netlib::NetErrors::code(0x80040001);
    const struct {
        bool enabled;
        std::int32_t code;
        QString description;
        QString text;
    } cases[] = {
        {true, kOther, QStringLiteral("refused"),
         QStringLiteral(
             "Mode was changed while the drive was enabled. \r\n\r\nDisable the drive and try again.")},
        {false, kOther, QStringLiteral("refused"), QStringLiteral("Unsupported Operational Mode")},
        {false, netlib::NetErrors::AccessDenied, QStringLiteral("Access level too low"), accessLevel},
        {true, netlib::NetErrors::AccessDenied, QStringLiteral("Access level too low"), accessLevel},
        {false, netlib::NetErrors::NodeNotResponding, QStringLiteral("Node not responding"),
         QStringLiteral("Node not responding")},
    };
    for (const bool inTick : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << ", code " << c.code
                                            << ", refused inside the tick " << inTick);
            node(1)->setEnableReq(c.enabled);
            m_dialogs.shown.clear();
            netlib::FieldObj* opMode = m_win->session().bindings().opMode;
            ASSERT_NE(opMode, nullptr);
            const auto refuse = [opMode, &c] { emit opMode->UpdateError(c.code, c.description); };
            // A refusal while the box is open (the user has not answered it yet) raises no other.
            int whileOpen = 0;
            m_dialogs.whileShown = [&] {
                if (whileOpen++ == 0) refuse();
            };
            if (inTick) {
                // A write refused inside the tick (the tuner's INIT): the message waits until it returns.
                QMetaObject::Connection once;
                once = QObject::connect(m_net->AppEvents(), &netlib::AppEvents::TimerTick, [&] {
                    QObject::disconnect(once);
                    refuse();
                    EXPECT_TRUE(m_dialogs.shown.empty()) << "asked inside the tick";
                });
                m_clock.clock.advanceMs(100);
            } else {
                refuse();
            }
            m_clock.clock.advanceMs(100);
            m_dialogs.whileShown = nullptr;
            ASSERT_EQ(m_dialogs.shown.size(), 1u);
            EXPECT_EQ(m_dialogs.shown[0].text, c.text);
            EXPECT_EQ(m_dialogs.shown[0].title, QStringLiteral("Node Rejected Request"));
        }
}

// The journals' notice waits only while a question of the on-connect flow is open: over what the flow
// opens after its questions (the tuning wizard, after "No" and the choice to tune) it shows at once.
TEST_F(MainWindowFlows, AJournalNoticeShowsAtOnceOverTheWizardTheOnConnectFlowOpens) {
    startOnline();
    NodeAttach& attach = m_win->nodeAttach();
    setPromptScript([](StandInWindow& p) {
        // "No" at the question, then "tune the motor".
        p.scriptResult(QStringLiteral("ExitType"), p.typeName() == QLatin1String("frmOnConnect") ? 0 : 2);
    });
    const auto notices = [&] {
        return std::count_if(m_dialogs.shown.begin(), m_dialogs.shown.end(),
                             [](const auto& d) { return d.title == QLatin1String("Motor settings"); });
    };
    long whileWizard = -1;
    m_modal = [&](StandInWindow& w) {
        if (w.typeName() != QLatin1String("frmAutotuneWizard")) return;
        // The tuner tells it from its tick while the wizard is open; the network's ticks go on.
        attach.JournalNotice(QStringLiteral("The motor journal cannot be written"));
        runUntil([] { return false; }, 300);
        whileWizard = notices();
    };
    attach.ArmOnConnectTimer();
    ASSERT_TRUE(runUntil([&] { return whileWizard >= 0 && !attach.onConnectArmed(); }));
    m_modal = nullptr;
    EXPECT_EQ(whileWizard, 1) << "shown while the wizard is open";
    EXPECT_EQ(notices(), 1);
}

TEST_F(MainWindowFlows, TheLayoutFollowsTheWindow) {
    startOnline();
    QWidget* scope = m_win->scopePanel()->panelWidget();
    const QRect scopeBefore = scope->geometry();
    const int treeBefore = m_win->nodeTree()->height();

    m_win->resize(1500, 1100);
    EXPECT_EQ(m_win->height(), 1100) << "the window is not held to the scope's height";
    const QSize area = m_win->centralWidget()->size();
    const int margin = common::Twips::toPixelsX(120);
    EXPECT_GT(m_win->nodeTree()->height(), treeBefore);
    EXPECT_EQ(m_win->nodeTree()->geometry().bottom() + 1, area.height() - margin);
    EXPECT_EQ(scope->geometry().right() + 1, area.width() - margin);
    EXPECT_EQ(scope->geometry().bottom() + 1, area.height() - margin);
    EXPECT_GT(scope->width(), scopeBefore.width());
    // The hosted panel follows the scope panel's width.
    QWidget* hosted = m_win->panelHost().hostedPanelWidget();
    ASSERT_NE(hosted, nullptr);
    EXPECT_EQ(hosted->geometry().right(), scope->geometry().right());
    ASSERT_TRUE(m_win->grab().save(testsupport::screenPath(QStringLiteral("frmHalvaneMain_large"))));

    // Shrunk as far as it goes: the window keeps the size its panels need, all of them in view.
    m_win->resize(300, 200);
    const QSize small = m_win->centralWidget()->size();
    EXPECT_EQ(scope->width(), scopeBefore.width());
    EXPECT_LT(scope->geometry().right(), small.width()) << "the scope panel's right edge is in the window";
    EXPECT_LT(scope->geometry().bottom(), small.height()) << "and its bottom";
    EXPECT_LT(hosted->geometry().right(), small.width());
    EXPECT_LT(m_win->nodeTree()->geometry().bottom(), small.height());

    // The hub's row shows its whole caption (port, hub, power and state) in the tree, on a
    // second line where it is longer than the tree is wide; its tip has it too.
    Tree* tree = m_win->nodeTree();
    const int row = tree->FindRow(QStringLiteral("Net-1"));
    ASSERT_NE(row, 0);
    ASSERT_GT(tree->RowCount(), 0);
    QTreeWidgetItem* hub = tree->topLevelItem(0);
    QApplication::processEvents(); // the tree lays its rows out for its width
    EXPECT_EQ(hub->toolTip(0), tree->CellCaption(row, 0));
    EXPECT_TRUE(tree->CellCaption(row, 0).startsWith(QStringLiteral("COM3")));
    const QRect place = tree->visualItemRect(hub);
    const QFontMetrics bold(hub->font(0));
    EXPECT_LE(bold.horizontalAdvance(QStringLiteral("COM3 - Vyq Hub (24V Power):")), place.width() - 8)
        << "the port, hub and power on one line";
    const QRect text = bold.boundingRect(QRect(0, 0, place.width() - 8, 1000), Qt::TextWordWrap, hub->text(0));
    EXPECT_LE(text.height(), place.height()) << hub->text(0).toStdString();
    EXPECT_LE(place.right(), tree->viewport()->width());
}

} // namespace
