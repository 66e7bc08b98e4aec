// The Access menu of the running program: a choice reaches the node, and the
// window's caption and check mark follow on the next tick.

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/PROJECT.h"
#include "halvane/main/MainMenuBar.h"
#include "halvane/main/frmHalvaneMain.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "platform/Clock.h"
#include "support/DarkPixels.h"
#include "support/OnConnectAnswer.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

using namespace halvane;

namespace {

// Finds the window by type among the top-level widgets. The null result for no match is what ends
// the loop in TearDown and what the tests assert against.
frmHalvaneMain* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<frmHalvaneMain*>(w)) return m;
    return nullptr;
}

class AccessMenuWindow : public ::testing::Test {
protected:
    void TearDown() override {
        // The search starts afresh on each round because deleting a window changes the list of
        // top-level widgets. close() alone may leave the object alive, and the loop would then
        // find it again; the delete takes it off the list at once. The windows go before Shutdown,
        // while the objects they refer to still exist.
        while (frmHalvaneMain* w = mainWindow()) {
            w->close();
            delete w;
        }
        PROJECT::Shutdown();
        halvane::DebuggingFlags::resetTraceState();
    }
    // Time moves in these tests when advanceMs is called, so each test decides whether start-up or
    // a tick has happened yet.
    platform::ScopedManualClock clock;
    testsupport::ScriptedDialogs dialogs;
    testsupport::OnConnectAnswer onConnect; // the motors ask on connection: "Yes"
};

} // namespace

TEST_F(AccessMenuWindow, ChoosingAModeMovesTheCaptionAndTheCheckMark) {
    ASSERT_TRUE(PROJECT::Main(QString(), onConnect.registry()));
    // Start-up attaches the node as the clock runs. Before this step the caption would still read
    // "&Access [N/A]", as the next test shows.
    clock.clock.advanceMs(3000);
    frmHalvaneMain* window = mainWindow();
    ASSERT_NE(window, nullptr);
    MainMenuBar* menus = window->menus();
    QAction* access = menus->action(QStringLiteral("mnuNetAccessLvl"));
    ASSERT_NE(access, nullptr);
    ASSERT_EQ(access->text(), QStringLiteral("&Access [Full]"));

    // The program starts at Full, so Full comes last: each choice then differs from the level
    // before it, and a caption that failed to move would be noticed.
    const struct { const char* name; } cases[] = {{"Operator"}, {"Locked"}, {"Full"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        QAction* chosen = nullptr;
        // The item is found by its text, as the menu array's indices say nothing about the level.
        // A missing level leaves chosen null and fails below.
        for (int i : menus->indices(QStringLiteral("netAccessLevelItem")))
            if (menus->item(QStringLiteral("netAccessLevelItem"), i)->text() == name)
                chosen = menus->item(QStringLiteral("netAccessLevelItem"), i);
        ASSERT_NE(chosen, nullptr);
        chosen->trigger();
        // The caption is refreshed on a tick, so without this advance it would still show the
        // previous level.
        clock.clock.advanceMs(300);
        EXPECT_EQ(access->text(), QStringLiteral("&Access [%1]").arg(name));
        for (int i : menus->indices(QStringLiteral("netAccessLevelItem"))) {
            QAction* item = menus->item(QStringLiteral("netAccessLevelItem"), i);
            // Checks both directions: the chosen item must be checked and the other visible ones
            // unchecked. Hidden items are left out.
            if (item->isVisible()) EXPECT_EQ(item->isChecked(), item == chosen) << item->text().toStdString();
        }
        // Item counts from 1, so this is the first node. Comparing its mode with the chosen item's
        // tag catches a menu that changes its own look without reaching the node.
        EXPECT_EQ(PROJECT::NetworkObject()->Nodes().Item(1)->NodeAccessMode(),
                  MainMenuBar::tagOf(chosen).toInt());
    }
}

TEST_F(AccessMenuWindow, TheCaptionShowsNoEmptyBracketsBeforeANodeIsAttached) {
    ASSERT_TRUE(PROJECT::Main(QString(), onConnect.registry()));
    // The clock has not been advanced since Main, which keeps the window in its state before a
    // node is attached.
    frmHalvaneMain* window = mainWindow();
    ASSERT_NE(window, nullptr);
    QAction* access = window->menus()->action(QStringLiteral("mnuNetAccessLvl"));
    ASSERT_NE(access, nullptr);
    ASSERT_EQ(window->session().currentNode(), nullptr);
    EXPECT_EQ(access->text(), QStringLiteral("&Access [N/A]"));
    EXPECT_TRUE(window->grab().save(testsupport::screenPath(QStringLiteral("frmHalvaneMain_before_attach"))));

    clock.clock.advanceMs(3000);
    ASSERT_NE(window->session().currentNode(), nullptr);
    EXPECT_EQ(access->text(), QStringLiteral("&Access [Full]"));
}

TEST_F(AccessMenuWindow, InputActionsOpenedAtOperatorLevelLooksDisabled) {
    // Chosen from the Access menu, Operator level reaches the Input Actions window as the
    // user opens it from the Setup menu: no row caption looks usable.
    int looked = 0;
    // This test needs its own registry because one modal handler has to do two jobs: answer the
    // motors' question during start-up, and inspect the Input Actions window later.
    halvane::ToolWindowRegistry registry = halvane::productionRegistry();
    registry.setModalHandler([&](uitools::ToolWindow& w) {
        if (onConnect.answer(w) || w.typeName() != QLatin1String("frmInputSetup")) return;
        ++looked;
        // Pending events are delivered first, so the labels are measured in their settled state.
        QApplication::processEvents();
        for (auto* l : w.findChildren<QLabel*>())
            if (l->isVisibleTo(&w) && !l->text().trimmed().isEmpty())
                EXPECT_LT(testsupport::darkPixels(l), 10) << l->text().toStdString() << " is drawn black";
        EXPECT_TRUE(w.grab().save(testsupport::screenPath(QStringLiteral("frmInputSetup_operator_menu"))));
    });
    ASSERT_TRUE(PROJECT::Main(QString(), registry));
    clock.clock.advanceMs(3000);
    frmHalvaneMain* window = mainWindow();
    ASSERT_NE(window, nullptr);
    MainMenuBar* menus = window->menus();
    for (int i : menus->indices(QStringLiteral("netAccessLevelItem")))
        if (QAction* item = menus->item(QStringLiteral("netAccessLevelItem"), i);
            item->text() == QLatin1String("Operator"))
            item->trigger();
    clock.clock.advanceMs(300);
    ASSERT_EQ(menus->action(QStringLiteral("mnuNetAccessLvl"))->text(), QStringLiteral("&Access [Operator]"));
    QAction* open = menus->action(QStringLiteral("mnuInputDefinitions"));
    ASSERT_NE(open, nullptr);
    // Triggering a disabled action does nothing, so a disabled entry is reported here and not as a
    // window that never opened.
    ASSERT_TRUE(open->isEnabled());
    open->trigger();
    // The label checks sit inside the handler and would pass unnoticed if it never met the window;
    // the count proves that it ran once.
    EXPECT_EQ(looked, 1);
}
