// The menu bar wired into the main window: the motor commands reach the
// simulated motors (E-stop also while the window is busy, by menu and by Esc),
// the tree follows them, brakes and units show their check marks, and the menu
// state follows attach, offline view and access level.

#include "MainWindowFixture.h"

#include "controls/Tree.h"
#include "halvane/expert/ExpertWindows.h"
#include "halvane/main/MsgForm.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"
#include "support/TestPaths.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <algorithm>

using namespace halvane;

using controls::Tree;

namespace {

int rowImage(frmHalvaneMain& win, int nodeIndex) {
    Tree* tree = win.nodeTree();
    const int row = tree->FindRow(QStringLiteral("Node-%1").arg(nodeIndex));
    return row ? tree->CellImage(row, 0) : -1;
}

} // namespace

TEST_F(MainWindowFixture, MotorCommandsReachEveryMotor) {
    startOnline();
    m_win->WinHook1_Message(6, 1); // active: the next background tick enables the focus items
    ASSERT_TRUE(runUntil([&] { return act("mnuEnableAll")->isEnabled(); }));
    const int imageBefore = rowImage(*m_win, 2);

    // E-Stop All by menu, with the window busy (a tree selection in progress).
    m_win->session().setBusy(true);
    act("mnuEStopItem")->trigger();
    EXPECT_TRUE(sim(1)->eStopped());
    EXPECT_TRUE(sim(2)->eStopped());
    m_clock.clock.advanceMs(200);
    EXPECT_NE(rowImage(*m_win, 2), imageBefore) << "the tree shows the stopped motor";

    // Clear E-Stop waits for the busy flag; then Esc stops them again while busy.
    act("mnuClrEStopItem")->trigger();
    EXPECT_TRUE(sim(1)->eStopped());
    m_win->session().setBusy(false);
    act("mnuClrEStopItem")->trigger();
    EXPECT_FALSE(sim(1)->eStopped());
    EXPECT_FALSE(sim(2)->eStopped());
    m_clock.clock.advanceMs(200);
    EXPECT_EQ(rowImage(*m_win, 2), imageBefore);
    m_win->session().setBusy(true);
    m_win->mainHotKeys()->m_hkEstop_Hit();
    EXPECT_TRUE(sim(1)->eStopped());
    EXPECT_TRUE(sim(2)->eStopped());
    m_win->session().setBusy(false);
    act("mnuClrEStopItem")->trigger();

    // Enable All / Disable All.
    ASSERT_TRUE(act("mnuEnableAll")->isEnabled());
    act("mnuEnableAll")->trigger();
    EXPECT_TRUE(node(1)->EnableReq());
    EXPECT_TRUE(node(2)->EnableReq());
    act("mnuDisableAll")->trigger();
    EXPECT_FALSE(node(1)->EnableReq());
    EXPECT_FALSE(node(2)->EnableReq());
}

TEST_F(MainWindowFixture, EscWritesTheAlertLineOfEveryStoppedNodeAtOnceAndTheAttachedOneOnce) {
    startOnline();
    const qsizetype seen = m_win->driverEventFeed().messageLog()->LogText().size();
    m_win->mainHotKeys()->m_hkEstop_Hit();
    // No tick and no click on the other node: both lines are there now.
    const QString added = m_win->driverEventFeed().messageLog()->LogText().mid(seen);
    EXPECT_EQ(added.count(QStringLiteral(":  Node Axis A Errors: ")), 1) << added.toStdString();
    EXPECT_EQ(added.count(QStringLiteral(":  Node Axis B Errors: ")), 1) << added.toStdString();
    EXPECT_TRUE(added.contains(QStringLiteral("User Stop"))) << added.toStdString();
}

TEST_F(MainWindowFixture, BrakesAndUnitsShowTheirCheckMarks) {
    startOnline();
    EXPECT_TRUE(m_win->menus()->menu(QStringLiteral("actionBrake"), 0)->menuAction()->isVisible());
    act("actionBrake0Engaged")->trigger();
    EXPECT_EQ(hub()->brakeMode(0), 1);
    EXPECT_TRUE(act("actionBrake0Engaged")->isChecked());
    EXPECT_FALSE(act("actionBrake0Auto")->isChecked());
    act("actionBrake0Auto")->trigger();
    EXPECT_TRUE(act("actionBrake0Auto")->isChecked());
    EXPECT_FALSE(act("actionBrake0Engaged")->isChecked());

    // The units item whose tag is the node's units code carries the mark.
    const int code = static_cast<int>(node(1)->Param(268)->Value()->DblValue());
    for (int i : {1, 2}) {
        QAction* a = m_win->menus()->item(QStringLiteral("mnuUnitsSel"), i);
        EXPECT_EQ(a->isChecked(), MainMenuBar::tagOf(a).toInt() == code) << i;
    }
    // Choosing the other one writes it to the node and moves the mark.
    const int other = code == 1 ? 2 : 1;
    m_win->menus()->item(QStringLiteral("mnuUnitsSel"), other)->trigger();
    EXPECT_TRUE(m_win->menus()->item(QStringLiteral("mnuUnitsSel"), other)->isChecked());
    EXPECT_FALSE(m_win->menus()->item(QStringLiteral("mnuUnitsSel"), code == 1 ? 1 : 2)->isChecked());
}

TEST_F(MainWindowFixture, MenuStateFollowsAttachAndAccessLevel) {
    start();
    EXPECT_FALSE(act("mnuSetupNew")->isEnabled()) << "offline at first";
    EXPECT_FALSE(act("mnuEditMotorIDitem")->isEnabled());
    EXPECT_TRUE(act("filePreferences")->isEnabled());
    ASSERT_TRUE(
        runUntil([&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));
    // A recent file's entry shows (the others stay hidden): the focus rule enables what shows.
    QAction* recent = m_win->menus()->item(QStringLiteral("mnuFileMRU"), 2);
    ASSERT_TRUE(recent);
    recent->setVisible(true);
    m_win->WinHook1_Message(6, 1); // active: the next background tick enables the focus items
    ASSERT_TRUE(runUntil([&] { return act("mnuEnableAll")->isEnabled(); }));
    for (const char* name : {"mnuSetupNew", "mnuEstop", "mnuAdvanced", "mnuEditMotorIDitem", "mnuEnableAll"})
        EXPECT_TRUE(act(name)->isEnabled()) << name;
    for (int i : m_win->menus()->indices(QStringLiteral("mnuFileMRU"))) {
        QAction* entry = m_win->menus()->item(QStringLiteral("mnuFileMRU"), i);
        EXPECT_EQ(entry->isEnabled(), entry->isVisible()) << i;
    }
    // The Access menu's first item carries the node's access mode as its tag.
    QAction* access0 = m_win->menus()->item(QStringLiteral("netAccessLevelItem"), 0);
    EXPECT_TRUE(access0->isVisible());
    EXPECT_FALSE(MainMenuBar::tagOf(access0).isEmpty());

    node(1)->Adapter()->setAccessLevel(1);
    ASSERT_TRUE(runUntil([&] { return !m_win->session().level2(); }));
    EXPECT_TRUE(runUntil([&] { return !act("mnuEnableAll")->isEnabled(); }));
    EXPECT_FALSE(recent->isEnabled()) << "a recent file needs full access";
    EXPECT_TRUE(act("mnuEStopItem")->isEnabled()) << "E-Stop All is never held back";

    hub()->setCablePulled(true);
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() == nullptr; }));
    EXPECT_FALSE(act("mnuSetupNew")->isEnabled());
    EXPECT_FALSE(act("mnuTechSupport")->isEnabled());
}

TEST_F(MainWindowFixture, Pictures) {
    startOnline();
    m_clock.clock.advanceMs(300);
    const QPixmap online = m_win->grab();
    ASSERT_EQ(online.size(), m_win->size());
    const QString onlinePath = testsupport::screenPath(QStringLiteral("frmHalvaneMain_online"));
    ASSERT_TRUE(online.save(onlinePath));
    EXPECT_EQ(QImage(onlinePath).size(), m_win->size()) << "the picture file holds the whole window";

    // The Action menu open below its title.
    QMenu* menu = m_win->menus()->menu(QStringLiteral("mnuEstop"));
    QMenuBar* bar = m_win->menuBar();
    const QRect title = bar->actionGeometry(menu->menuAction());
    menu->popup(bar->mapToGlobal(title.bottomLeft()));
    QPixmap picture = m_win->grab();
    {
        QPainter p(&picture);
        p.drawPixmap(bar->mapTo(m_win.get(), title.bottomLeft()), menu->grab());
    }
    menu->hide();
    const QString menuPath = testsupport::screenPath(QStringLiteral("frmHalvaneMain_menu"));
    ASSERT_TRUE(picture.save(menuPath));
    const QImage withMenu(menuPath);
    ASSERT_EQ(withMenu.size(), m_win->size());
    EXPECT_NE(withMenu, QImage(onlinePath)) << "the open menu is in the picture";
}

TEST_F(MainWindowFixture, PictureOfEveryMenuOfTheBarOnline) {
    // Both modes on, so that the expert and developer menus are in the picture too.
    startOnline();
    m_win->session().setTechSupport(true);
    m_win->session().setDevMode(true);
    m_win->WinHook1_Message(6, 1);
    ASSERT_TRUE(runUntil([&] { return act("mnuEnableAll")->isEnabled(); }));
    QMenuBar* bar = m_win->menuBar();
    QList<QMenu*> menus;
    for (QAction* top : bar->actions())
        if (top->menu() && top->isVisible()) menus << top->menu();
    ASSERT_GE(menus.size(), 8);
    // The bar across the top, each menu as it drops down below it, side by side.
    const QPixmap barPicture = bar->grab();
    QList<QPixmap> dropped;
    int width = 0, height = 0;
    for (QMenu* m : menus) {
        m->popup(bar->mapToGlobal(QPoint(0, bar->height())));
        QApplication::processEvents();
        dropped << m->grab();
        m->hide();
        width += dropped.last().width() + 4;
        height = std::max(height, dropped.last().height());
    }
    QImage picture(std::max(width, barPicture.width()), barPicture.height() + 4 + height,
                   QImage::Format_ARGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.drawPixmap(0, 0, barPicture);
        int x = 0;
        for (const QPixmap& d : dropped) {
            p.drawPixmap(x, barPicture.height() + 4, d);
            x += d.width() + 4;
        }
    }
    EXPECT_TRUE(picture.save(testsupport::screenPath(QStringLiteral("frmHalvaneMain_menus"))));
}

TEST_F(MainWindowFixture, ClosingTechSupportLeavesTheModesAndTheirMenus) {
    ToolWindowRegistry r = recordingRegistry();
    registerExpertWindows(r); // the technical-support panel itself
    startOnline(std::move(r));
    MainHotKeys* keys = m_win->mainHotKeys();
    keys->setModes(true, true);
    MainHotKeys::setLibraryTechSupport(m_net.get(), true);
    const auto menusShown = [&] {
        return m_win->menus()->menu(QStringLiteral("mnuExpert"))->menuAction()->isVisible() &&
               m_win->menus()->menu(QStringLiteral("mnuDalDevOnly"))->menuAction()->isVisible() &&
               act("mnuTechSupport")->isEnabled();
    };
    ASSERT_TRUE(menusShown());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first close" : "opened again from the Expert menu and closed");
        click("mnuTechSupport");
        QWidget* panel = m_win->toolWindows().FindForm(QStringLiteral("frmTechSupport"));
        ASSERT_NE(panel, nullptr) << "Expert > Tech Support opens the panel";
        panel->close();
        m_clock.clock.advanceMs(100);
        EXPECT_EQ(m_win->toolWindows().FindForm(QStringLiteral("frmTechSupport")), nullptr);
        EXPECT_FALSE(m_net->TechSupport()) << "the panel clears the library's flag as it closes";
        EXPECT_TRUE(keys->techSupport());
        EXPECT_TRUE(keys->devMode());
        EXPECT_TRUE(menusShown()) << "the Expert and developer menus stay";
    }
    // Ctrl+Shift+P still switches tuning support, and developer mode with it, off.
    keys->m_hkTechSupport_Hit();
    m_clock.clock.advanceMs(100);
    EXPECT_FALSE(keys->techSupport());
    EXPECT_FALSE(keys->devMode());
    EXPECT_FALSE(m_win->menus()->menu(QStringLiteral("mnuExpert"))->menuAction()->isVisible());
}

TEST_F(MainWindowFixture, EveryEntryOfTheDesignOpensItsWindowOrRunsItsCommand) {
    // The entries the design gives no procedure (choosing them does nothing).
    const QStringList noProcedure = {"mnuEditCut", "mnuEditCopy", "mnuEditPaste", "mnuModeSel",
                                     "setupACitemSel"};
    const QStringList motorFileEntries = {"mnuFileOpen", "mnuFileSave", "driveClearMotorFileItem",
                                          "mnuFileExportXMLitem", "mnuFileMRU"};
    // Every menu entry that a window's registration names is an entry of the design.
    QStringList designNames;
    for (const MainMenuBar::Entry& e : MainMenuBar::design())
        designNames << e.name;
    const ToolWindowRegistry program = productionRegistry();
    for (const WindowRegistration& r : program.registrations())
        if (!r.menu.isEmpty())
            EXPECT_TRUE(designNames.contains(r.menu))
                << r.type.toStdString() << " names " << r.menu.toStdString();
    startOnline();
    m_win->session().setTechSupport(true); // Tech Support opens only in tuning-support mode
    // The settings dialog and the About box are real modal dialogs: closed once they show.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    closer.start(20);
    // Every item of the design file, in menu order; Exit ends the window, so it comes last.
    QList<MainMenuBar::Entry> items;
    for (const MainMenuBar::Entry& e : MainMenuBar::design())
        if (!e.submenu && e.caption != QLatin1String("-")) items << e;
    std::stable_partition(items.begin(), items.end(), [](const MainMenuBar::Entry& e) {
        return e.name != QLatin1String("fileExitItem");
    });
    ASSERT_EQ(items.last().name, QStringLiteral("fileExitItem"));
    for (const MainMenuBar::Entry& e : items) {
        const QString name = e.index >= 0 ? MainMenuBar::elementName(e.name, e.index) : e.name;
        SCOPED_TRACE(name.toStdString());
        // Each entry is chosen with a node attached (an earlier one may have reset it).
        ASSERT_TRUE(runUntil(
            [&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));
        m_modalShown.clear();
        const int filesBefore = motorFiles()->callLog().size();
        const bool ran = m_win->menuEntryClicked(e.name, e.index);
        if (noProcedure.contains(e.name)) {
            EXPECT_FALSE(ran);
            continue;
        }
        EXPECT_TRUE(ran) << "the entry opens no window and runs no command";
        if (const WindowRegistration* r = program.registrationOfMenu(e.name)) {
            EXPECT_TRUE(m_modalShown.contains(r->type) || found(r->type))
                << "opens " << r->type.toStdString();
        }
        if (motorFileEntries.contains(e.name))
            EXPECT_GT(motorFiles()->callLog().size(), filesBefore) << "reaches the motor-file procedures";
    }
    EXPECT_FALSE(m_win->isVisible()) << "Exit closes the window";
}
