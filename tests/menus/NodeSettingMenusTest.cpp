// Node settings from the menu bar: units and AC source marks (with an unlisted
// code), the access menu, the auto-tune safety warning, the alert summary line,
// the Mode menu placeholder and the input-filtering item.

#include "MenusFixture.h"

#include "common/StringTable.h"
#include "netlib/api/DriveInfoObj.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"

using namespace halvane;

namespace {
// Gives the check state of each item of a menu array, in the order of indices(). Comparing the
// whole list also checks how many items there are: an item added or removed changes its length.
QList<bool> marks(const MainMenuBar& menus, const QString& array) {
    QList<bool> out;
    for (int i : menus.indices(array))
        out << menus.item(array, i)->isChecked();
    return out;
}
} // namespace

// The extra item lives at index 0 and only while the code is unlisted, so the marks go from three
// entries (0, then the listed ones) back to two.
TEST_F(MenusFixture, UnlistedUnitsCodeGetsItsOwnMarkedItemUntilAListedCodeReturns) {
    sim(1)->param(268)->setFromNode(5);
    settings->UpdateUnitsProc();
    QAction* unlisted = menus->item("mnuUnitsSel", 0);
    ASSERT_NE(unlisted, nullptr);
    EXPECT_EQ(unlisted->text(), "Unsupported mode:  5");
    EXPECT_EQ(MainMenuBar::tagOf(unlisted), "5");
    EXPECT_EQ(marks(*menus, "mnuUnitsSel"), (QList<bool>{true, false, false}));

    // A second unlisted code reuses the item.
    sim(1)->param(268)->setFromNode(7);
    settings->UpdateUnitsProc();
    EXPECT_EQ(menus->item("mnuUnitsSel", 0), unlisted);
    EXPECT_EQ(unlisted->text(), "Unsupported mode:  7");

    // Choosing "Counts; RPM; RPM/s" writes 0; that item is then the only one marked.
    menus->item("mnuUnitsSel", 2)->trigger();
    EXPECT_DOUBLE_EQ(node(1)->Param(268)->Value()->DblValue(), 0);
    // The item has left the menu, so the pointer unlisted must not be used from here on.
    EXPECT_EQ(menus->item("mnuUnitsSel", 0), nullptr);
    EXPECT_EQ(marks(*menus, "mnuUnitsSel"), (QList<bool>{false, true}));
    EXPECT_FALSE(session.busy());
}

// Item 2 writes 0, so the parameter starts at 1: a choice that got through would show as a change.
TEST_F(MenusFixture, UnitsChoiceDoesNothingWhileBusyOrWithoutANode) {
    sim(1)->param(268)->setFromNode(1);
    session.setBusy(true);
    menus->item("mnuUnitsSel", 2)->trigger();
    EXPECT_DOUBLE_EQ(node(1)->Param(268)->Value()->DblValue(), 1);
    // Busy is cleared before the node is detached, so that the missing node alone can stop the
    // second choice.
    session.setBusy(false);
    attach(nullptr);
    menus->item("mnuUnitsSel", 2)->trigger();
    EXPECT_DOUBLE_EQ(node(1)->Param(268)->Value()->DblValue(), 1);
}

TEST_F(MenusFixture, AcSourceChoiceNeedsPowerOptionsOneWhileMarksShowForAnyNonZero) {
    netlib::FieldObj* ac = node(1)->Param(170)->Field("AC Source Type");
    ASSERT_NE(ac, nullptr);
    // 0 is the value of item 2, as the last check shows, so the 1 that item 1 writes is a visible
    // change.
    ac->setFieldVal(0);
    menus->item("setupACTypeSel", 1)->trigger();
    EXPECT_EQ(ac->FieldVal(), 1);
    EXPECT_EQ(marks(*menus, "setupACTypeSel"), (QList<bool>{true, false}));

    node(1)->DriveInfo()->set(node(1)->DriveInfo()->ModelName(), 2, 1, 0, nullptr);
    menus->item("setupACTypeSel", 2)->trigger();
    // Still the 1 from the first choice: item 2 would have written 0.
    EXPECT_EQ(ac->FieldVal(), 1);
    // The menu no longer writes the field, so the test sets it directly to see the marks follow.
    ac->setFieldVal(0);
    settings->UpdateACSrcProc();
    EXPECT_EQ(marks(*menus, "setupACTypeSel"), (QList<bool>{false, true}));
}

// The item takes the level to write from its tag at the moment it is triggered, so changing the
// tag between two triggers changes the outcome: "Full" leaves the link mode alone, "1" sets it to
// 1.
TEST_F(MenusFixture, AccessItemWritesOnlyANumericTag) {
    QAction* item = menus->item("netAccessLevelItem", 1);
    const int before = node(1)->Adapter()->LinkMode();
    MainMenuBar::setTag(item, "Full");
    item->trigger();
    EXPECT_EQ(node(1)->Adapter()->LinkMode(), before);
    MainMenuBar::setTag(item, "1");
    item->trigger();
    EXPECT_EQ(node(1)->Adapter()->LinkMode(), 1);
}

TEST_F(MenusFixture, AutoTuneSafetyWarningEndsWithAReasonInsteadOfLooping) {
    struct Case {
        const char* what;
        bool enabled;
        int accessLevel;
        bool failDisable;
        // Queued for the first box only, and not used in a row without boxes.
        int answer;
        int boxes;      // message boxes shown
        int reasonText; // string of the second box, 0 none
        bool wizardOpened;
        // The enable request once the menu item has returned.
        bool enabledAfter;
    };
    const Case cases[] = {
        {"disabled drive: no warning", false, 2, false, platform::Msg::OK, 0, 0, true, false},
        {"OK disables and tunes", true, 2, false, platform::Msg::OK, 1, 0, true, false},
        {"Cancel leaves it enabled", true, 2, false, platform::Msg::Cancel, 1, 0, false, true},
        {"OK below level 2 says why", true, 1, false, platform::Msg::OK, 2, 17411, false, true},
        {"OK with a failing disable says why", true, 2, true, platform::Msg::OK, 2, 17412, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.shown.clear();
        host.calls.clear();
        // The rows share one fixture. A write fault or an access level of 1 left by the row before
        // would spoil the set-up of this one, so both are reset before the motor is enabled.
        sim(1)->clearFaults();
        node(1)->Adapter()->setAccessLevel(2);
        node(1)->setEnableReq(c.enabled);
        advance(200);
        // Lowered only after the motor is enabled. In the fourth row the motor is thus enabled at
        // level 2, OK then meets level 1, the second box shows string 17411 and the request stays
        // on.
        node(1)->Adapter()->setAccessLevel(c.accessLevel);
        // DisableNow writes 410 around the disable, so refusing that write is what makes the
        // disable fail.
        if (c.failDisable) sim(1)->failWrite(410, netlib::NetErrors::WriteFailed);
        if (c.boxes > 0) dialogs.answer(c.answer);
        act("mnuOptimizeItem")->trigger();
        // Must stop the test on a mismatch, as the checks below index into shown.
        ASSERT_EQ(static_cast<int>(dialogs.shown.size()), c.boxes);
        if (c.boxes > 0) {
            EXPECT_EQ(dialogs.shown[0].text, common::LoadResString(4110));
            EXPECT_EQ(dialogs.shown[0].title, "Safety Warning");
            EXPECT_EQ(dialogs.shown[0].style, int(platform::Msg::OKCancel) | platform::Msg::Information);
        }
        if (c.reasonText) {
            EXPECT_EQ(dialogs.shown[1].text, common::LoadResString(c.reasonText));
        }
        EXPECT_EQ(host.calls.contains("openAutotuneWizard(modeless=0)"), c.wizardOpened);
        EXPECT_EQ(node(1)->EnableReq(), c.enabledAfter);
    }
}

TEST_F(MenusFixture, AutoTuneWarnsOfAnEStoppedMotorOnlyWhileItsEnableRequestIsOn) {
    // An E-stop latches the stop but leaves the enable request as it was: clearing
    // the stop would let the motor run again, so the warning follows the request.
    const struct {
        const char* what;
        bool enableRequest;
        int boxes;
    } cases[] = {
        {"E-stopped and disabled: no warning", false, 0},
        {"E-stopped with the enable request on: warning", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.shown.clear();
        host.calls.clear();
        // Clears the stop the row before left latched; the request is then set and given time to
        // act before the new stop.
        commands->mnuClrEStopItem_Click();
        node(1)->setEnableReq(c.enableRequest);
        advance(200);
        commands->mnuEStopItem_Click();
        advance(200);
        // Both rows must reach the same stopped state, so that only the enable request can explain
        // the different number of boxes.
        ASSERT_EQ(node(1)->NodeState(), 4);
        if (c.boxes) dialogs.answer(platform::Msg::OK);
        act("mnuOptimizeItem")->trigger();
        ASSERT_EQ(static_cast<int>(dialogs.shown.size()), c.boxes);
        EXPECT_TRUE(host.calls.contains("openAutotuneWizard(modeless=0)"));
        // Off in both rows: never on in the first, turned off by the OK in the second.
        EXPECT_FALSE(node(1)->EnableReq());
    }
}

TEST_F(MenusFixture, AutoTuneWizardIsModelessInDeveloperMode) {
    // Set before the wizard opens; wizardFromPrompt() reports it afterwards.
    session.setTuneFromPrompt(true);
    settings->DeveloperMode(true);
    EXPECT_TRUE(session.devMode());
    EXPECT_TRUE(session.techSupport());
    settings->mnuOptimizeItem_Click();
    // The developer menus are set once, by the session's signal.
    EXPECT_EQ(host.calls, (QStringList{"modesChanged", "openAutotuneWizard(modeless=1)"}));
    EXPECT_TRUE(session.wizardFromPrompt());
}

TEST_F(MenusFixture, AlertSummaryLinesOnlyForSetFields) {
    // The handler reads the register through this binding. No signal is connected here, so the
    // test calls the handler itself after each change.
    session.bindings().alertReg = node(1)->Param(175);
    settings->m_alertReg_ContentChanged();
    EXPECT_TRUE(log.messages.isEmpty());
    ASSERT_TRUE(sim(1)->latchAlert("AC Power Lost"));
    settings->m_alertReg_ContentChanged();
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].startsWith(" Node Axis A Errors: [52]: AC Power Lost"))
        << log.messages[0].toStdString();
}

TEST_F(MenusFixture, ModePlaceholderAndFilteringItem) {
    settings->ModeMenuClear();
    QAction* placeholder = menus->item("mnuModeSel", 0);
    EXPECT_EQ(placeholder->text(), "N/A...");
    EXPECT_FALSE(placeholder->isEnabled());
    EXPECT_EQ(menus->indices("mnuModeSel"), (QList<int>{0}));

    // No operating mode is bound yet, and the update throws in that case. This check has to stay
    // ahead of the binding below.
    EXPECT_THROW(settings->UpdateFilterMenu(), std::exception);
    netlib::FieldObj* mode = node(1)->Param(171)->Field("Operational Mode");
    ASSERT_NE(mode, nullptr);
    session.bindings().opMode = mode;
    // Mode 11 disables the filtering item and 13 enables it. Going from 11 to 13 shows that the
    // update also turns the item back on.
    mode->setFieldVal(11);
    settings->UpdateFilterMenu();
    EXPECT_FALSE(act("mnuFiltering")->isEnabled());
    mode->setFieldVal(13);
    settings->UpdateFilterMenu();
    EXPECT_TRUE(act("mnuFiltering")->isEnabled());
}
