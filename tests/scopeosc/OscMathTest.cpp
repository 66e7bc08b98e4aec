// The oscilloscope's small rules: cursor value text, trigger location and its
// options, "Show" placement, monitor lists and the section states.

#include "panels/scope/osc/OscMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace panels::osc;

// Table-driven checks of the oscilloscope's pure rule functions, which need no node, widget or
// clock. Each test feeds literal rows or lists to a function and compares the result with values
// worked out by hand. No state passes between tests, so they can run in any order. The failure
// messages print the row's inputs, or its state, to identify the row in a loop.
TEST(OscMath, CursorValueShowsThreeSignificantDigitsOfFullScaleAndMarksSaturation) {
    struct Case {
        // The value is a fraction of full scale, so 0.43217 of 2000 is 864.34. The "?" depends on
        // this fraction, not on the rounded text: 0.9980 and 0.998046875 both round to 2000, but
        // only the second is marked.
        double fullScale, value;
        const char* format;
        const char* expected;
    } cases[] = {
        {2000, 0.43217, "0", "860"},   // e = 1: 864.34 -> 86 tens
        {2000, 0.999, "0", "2000?"},   // 1998 -> 200 tens, at the end of the range
        {2000, -0.999, "0", "-2000?"},
        {2000, 0.998046875, "0", "2000?"},
        {2000, 0.9980, "0", "2000"},   // just inside the range: no mark
        {100, 0.12345, "0.0", "12.0"}, // e = 0: whole units of a full scale of 100
        {0, 0.5, "0", "0"},            // no scale: e = 3, nothing to show
        {2000, 0.4375, "0", "880"},    // 87.5 tens: ties go to the even 88
        {2000, 0.4325, "0", "860"},    // 86.5 tens: ties go to the even 86
    };
    for (const Case& c : cases)
        EXPECT_EQ(cursorValueText(c.fullScale, c.value, QString::fromLatin1(c.format)), QString::fromLatin1(c.expected))
            << c.fullScale << " " << c.value;
}

TEST(OscMath, TriggerLocationIsClampedAndPicksItsOption) {
    // NaN must come out as 0. A NaN passed through would fail the comparison below, since NaN
    // equals nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double location;
        double applied;
        int selected;
        // Caption of the first option, in percent. It takes over a location that is neither 0.5
        // nor 0.9, so 0.25 reads "25"; with one of those two selected it reads "10".
        const char* caption0;
    } cases[] = {
        {0.25, 0.25, 0, "25"}, {0.5, 0.5, 1, "10"}, {0.1, 0.1, 0, "10"}, {0.9, 0.9, 2, "10"},
        {1.7, 1.0, 0, "100"},  {-0.2, 0.0, 0, "0"}, {nan, 0.0, 0, "0"},
    };
    for (const Case& c : cases) {
        const double applied = clampTriggerLocation(c.location);
        EXPECT_DOUBLE_EQ(applied, c.applied) << c.location;
        // The options are built from the clamped location, so 1.7 gives the caption "100", not
        // "170".
        const TriggerOptions o = triggerOptionsFor(applied);
        EXPECT_EQ(o.selected, c.selected) << c.location;
        EXPECT_EQ(o.caption0, QString::fromLatin1(c.caption0)) << c.location;
    }
}

TEST(OscMath, ShowBringsCursorsIntoTheVisibleSweep) {
    struct Case {
        double x1, x2, offset;
        // An empty optional means that the cursor stays where it is.
        std::optional<double> newX1, newX2;
    } cases[] = {
        {10, 10.05, 0, 1.0, 7.0},           // too close (and outside the -1..9 window): both move
        {2, 2.05, 0, 1.0, 7.0},             // both visible but too close: both move
        {2, 20, 0, std::nullopt, 7.0},      // only X2 outside
        {-50, 5, 0, 1.0, std::nullopt},     // only X1 outside
        {2, 5, 0, std::nullopt, std::nullopt},
        {2, 8, 4, std::nullopt, 3.0},       // panned by 4 ms: the window is -5..5, X2 left it
    };
    for (const Case& c : cases) {
        // With 1.0 and 0.1 the sweep is 10 ms long and starts 1 ms before the trigger, hence -1..9
        // at offset 0. A moved X1 lands 2 ms from the left edge and a moved X2 8 ms from it: -1 +
        // 8 = 7, or -5 + 8 = 3 when panned by 4.
        const ShowPlacement p = placeCursorsForShow(1.0, 0.1, c.offset, c.x1, c.x2);
        EXPECT_EQ(p.x1, c.newX1) << c.x1 << " " << c.x2;
        EXPECT_EQ(p.x2, c.newX2) << c.x1 << " " << c.x2;
    }
}

TEST(OscMath, MonitorListsMarkTaggedVariablesAndAddWhatTheNodeDoesNotList) {
    const NamedItems vars = {{1, QStringLiteral("Commanded Position")},
                             {27, QStringLiteral("Tracking Error")},
                             {3, QStringLiteral("Velocity")},
                             {35, QStringLiteral("Torque")},
                             {15, QStringLiteral("Commanded Torque")}};
    ListModel m = variableList(vars, 27, QStringLiteral("Internal Variable: "));
    // Stops the test here if the size is wrong, before the indexing below could run past the end.
    ASSERT_EQ(m.entries.size(), 5u);
    // The selection is a position in the list, not an item number: variable 27 is at index 1.
    EXPECT_EQ(m.selected, 1);
    EXPECT_EQ(m.entries[1].text, QStringLiteral("Tracking Error [F3]"));
    EXPECT_EQ(m.entries[2].text, QStringLiteral("Velocity [F4]"));
    EXPECT_EQ(m.entries[0].text, QStringLiteral("Commanded Position"));
    EXPECT_EQ(findTagged(m, QStringLiteral(" [F5]")), 3);
    EXPECT_EQ(findTagged(m, QStringLiteral(" [F7]")), -1);

    // No item has number 99, so an entry made from the prefix and the number is appended and
    // selected.
    m = variableList(vars, 99, QStringLiteral("Internal Variable: "));
    ASSERT_EQ(m.entries.size(), 6u);
    EXPECT_EQ(m.selected, 5);
    EXPECT_EQ(m.entries[5].text, QStringLiteral("Internal Variable: 99"));
    EXPECT_TRUE(m.entries[5].synthetic);

    const NamedItems filters = {{0, QStringLiteral("Off")}, {1, QStringLiteral("Light")}, {2, QStringLiteral("Medium")}};
    // Filters match with a tolerance: 2.05 still selects item 2, while 2.2 is too far off and gets
    // an entry of its own.
    m = filterList(filters, 2.05, QStringLiteral("Filter: "));
    EXPECT_EQ(m.entries.size(), 3u);
    EXPECT_EQ(m.selected, 2);
    m = filterList(filters, 2.2, QStringLiteral("Filter: "));
    ASSERT_EQ(m.entries.size(), 4u);
    EXPECT_EQ(m.selected, 3);
    EXPECT_EQ(m.entries[3].text, QStringLiteral("Filter: 2.2"));
    EXPECT_TRUE(m.entries[3].synthetic);
}

TEST(OscMath, SectionStatesHaveTheirHeightsAndButtons) {
    struct Case {
        ScopeState state;
        int frame;
        bool scope, advanced, advButton, scopeMinus, advMinus;
        // The text top stays 255 above the frame's bottom edge in each state, for example 990 -
        // 255 = 735. The advanced button has a top even in SCOPE_NONE, where it is hidden.
        int advTop, textTop;
    } cases[] = {
        {SCOPE_NONE, 990, false, false, false, false, false, 5865, 735},
        {SCOPE_SHOW, 6360, true, false, true, true, false, 5865, 6105},
        {SCOPE_PLUS_STRIP_CHART, 8265, true, true, true, true, true, 6330, 8010},
    };
    for (const Case& c : cases) {
        const SectionLayout l = sectionLayout(c.state);
        EXPECT_EQ(l.frameHeight, c.frame) << c.state;
        EXPECT_EQ(l.hostHeight(), c.frame + 300) << c.state;
        EXPECT_EQ(l.scopeShown, c.scope) << c.state;
        EXPECT_EQ(l.advancedShown, c.advanced) << c.state;
        EXPECT_EQ(l.advButtonShown, c.advButton) << c.state;
        EXPECT_EQ(l.scopeButtonMinus, c.scopeMinus) << c.state;
        EXPECT_EQ(l.advButtonMinus, c.advMinus) << c.state;
        EXPECT_EQ(l.advButtonTop, c.advTop) << c.state;
        EXPECT_EQ(l.frameTextTop, c.textTop) << c.state;
    }
    // The scope button toggles none <-> show and hides the advanced section with the scope.
    EXPECT_EQ(afterScopeButton(SCOPE_NONE), SCOPE_SHOW);
    EXPECT_EQ(afterScopeButton(SCOPE_SHOW), SCOPE_NONE);
    // The advanced section is not remembered: the next press leads from SCOPE_NONE to SCOPE_SHOW.
    EXPECT_EQ(afterScopeButton(SCOPE_PLUS_STRIP_CHART), SCOPE_NONE);
    EXPECT_EQ(afterAdvancedButton(SCOPE_SHOW), SCOPE_PLUS_STRIP_CHART);
    EXPECT_EQ(afterAdvancedButton(SCOPE_PLUS_STRIP_CHART), SCOPE_SHOW);
    // The advanced button is hidden in this state, and a press must not open the section without
    // the scope.
    EXPECT_EQ(afterAdvancedButton(SCOPE_NONE), SCOPE_NONE);
}
