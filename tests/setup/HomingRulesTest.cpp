// The homing windows' rules, by table.
#include "halvane/setup/logic/HomingRules.h"

#include <gtest/gtest.h>
#include <vector>

using namespace halvane::homing;

// Without a hard stop the offset runs clockwise exactly when the two direction values are equal: 1
// and 1, or 0 and 0, give "CW (-)", while 1 and 0 give "CCW (+)". With a hard stop only the homing
// direction counts. The eight rows are all the combinations of the three inputs, so a change to
// either half of the rule fails here.
TEST(HomingRules, OffsetDirectionFollowsHomingDirectionOffsetDirectionAndTarget) {
    struct Case {
        int homingDir;
        int offsetDir;
        bool hardStop;
        const char* text;
    };
    const std::vector<Case> cases = {
        {1, 0, false, "CCW (+)"}, {1, 1, false, "CW (-)"}, {0, 0, false, "CW (-)"}, {0, 1, false, "CCW (+)"},
        // A hard stop always reverses the homing move, whatever the offset direction.
        {1, 0, true, "CCW (+)"}, {1, 1, true, "CCW (+)"}, {0, 0, true, "CW (-)"}, {0, 1, true, "CW (-)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(offsetDirectionText(offsetRunsCw(c.homingDir, c.offsetDir, c.hardStop)), QString::fromLatin1(c.text))
            << c.homingDir << " " << c.offsetDir << " " << c.hardStop;
}

TEST(HomingRules, SmallOffsetThresholdAndWarning) {
    struct Case {
        double countsPerRev;
        std::int64_t threshold;
    };
    // A quarter, rounded first to the even neighbour, then the remainder dropped.
    for (const Case& c : std::vector<Case>{{4000, 1000}, {8001, 2000}, {8000, 2000}, {3, 0}, {5.5, 1}, {6.5, 1},
                                           {7.5, 2}, {-9, -2}})
        EXPECT_EQ(smallOffsetThreshold(c.countsPerRev), c.threshold) << c.countsPerRev;

    EXPECT_TRUE(smallOffsetWarning(true, 100, 1000));
    // The comparison is strict: an offset equal to the threshold is already large enough.
    EXPECT_FALSE(smallOffsetWarning(true, 1000, 1000));
    EXPECT_FALSE(smallOffsetWarning(false, 100, 1000)); // change of input never warns
    // No threshold (a node without 267): only a negative offset warns; no absolute value.
    EXPECT_TRUE(smallOffsetWarning(true, -1, 0));
    EXPECT_FALSE(smallOffsetWarning(true, 0, 0));
    // The size of -5000 is well above 1000, yet it warns because the signed value is compared, as
    // in the case without a threshold.
    EXPECT_TRUE(smallOffsetWarning(true, -5000, 1000));
}

TEST(HomingRules, InputWarningOnlyForAHomeSensorWithAnotherFunction) {
    // Declared without braces, so the result below relies on every flag of InputUses starting as
    // false.
    InputUses none;
    EXPECT_FALSE(inputWarning(none));
    InputUses homeOnly;
    homeOnly.homeSensor = true;
    EXPECT_FALSE(inputWarning(homeOnly));
    // Pointers to members let the loop raise one flag at a time. A use added to InputUses is
    // covered here only once it is added to this list.
    bool InputUses::*others[] = {&InputUses::enable,   &InputUses::timerReset, &InputUses::attention,
                                 &InputUses::limit,    &InputUses::nodeStop,   &InputUses::trigger,
                                 &InputUses::torqueLimiter};
    for (auto member : others) {
        // A fresh copy for each member keeps the flags of earlier rounds out, so each function has
        // to raise the warning on its own.
        InputUses u = homeOnly;
        u.*member = true;
        EXPECT_TRUE(inputWarning(u));
        u.homeSensor = false; // not the home sensor: never, whatever else it does
        EXPECT_FALSE(inputWarning(u));
    }
}

// The flags of a row stand in the order A, not A, B, not B, and the option is the index of the
// flag. When several are set the highest index wins: A together with not B gives 3, and the first
// three together give 2. No flag at all gives -1.
TEST(HomingRules, SwitchOptionFromTheSourcesFirstMatchNotBThenBThenNotAThenA) {
    struct Case {
        HomeSources s;
        int option;
    };
    const std::vector<Case> cases = {
        {{false, false, false, false}, -1}, {{true, false, false, false}, 0}, {{false, true, false, false}, 1},
        {{false, false, true, false}, 2},   {{false, false, false, true}, 3}, {{true, false, false, true}, 3},
        {{true, true, true, false}, 2},     {{true, true, false, false}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(switchOptionFromSources(c.s), c.option);
    // The round trip starts at -1 so that "no option" is covered too: it has to turn into four
    // clear sources and back into -1, not into option 0.
    for (int option = -1; option <= 3; ++option)
        EXPECT_EQ(switchOptionFromSources(sourcesOfSwitchOption(option)), option);
}

// The pair holds the flag for input A, then the one for input B. Options 0 and 1 both give A, 2
// and 3 both give B, so the pair tells which input is used but not whether it turns on or off. A
// first argument of true clears both flags whatever the option, and option -1 does the same.
TEST(HomingRules, HomeSensorFlagsAreOneNeverMinusOne) {
    EXPECT_EQ(homeSensorFlags(true, 0), qMakePair(0, 0));
    EXPECT_EQ(homeSensorFlags(false, 0), qMakePair(1, 0));
    EXPECT_EQ(homeSensorFlags(false, 1), qMakePair(1, 0));
    EXPECT_EQ(homeSensorFlags(false, 2), qMakePair(0, 1));
    EXPECT_EQ(homeSensorFlags(false, 3), qMakePair(0, 1));
    EXPECT_EQ(homeSensorFlags(false, -1), qMakePair(0, 0));
}

// Mode 11 is the one in this table that rules out a change of input, and with it the switches. In
// modes 13 and 20 the switches also need the edit right and change of input selected. The label's
// visibility follows the mode alone and its enabling the edit right alone, so in mode 11 without
// the right it is visible but disabled.
TEST(HomingRules, StepAndDirectionTakesTheInputs) {
    struct Case {
        int mode;
        bool edit;
        bool changeSelected;
        TargetEnabling e;
    };
    const std::vector<Case> cases = {
        // mode, edit, change of input selected -> change, hard stop, switches, label visible, label enabled
        {20, true, true, {true, true, true, false, true}},
        {20, true, false, {true, true, false, false, true}},
        {20, false, true, {false, false, false, false, false}},
        {11, true, true, {false, true, false, true, true}},
        {11, false, false, {false, false, false, true, false}},
        {13, true, true, {true, true, true, false, true}},
    };
    // Each member is compared by itself so that a failure names the control. The printed values
    // are the mode, the edit right and the selection run together, as in 2011.
    for (const Case& c : cases) {
        const TargetEnabling e = targetEnabling(c.mode, c.edit, c.changeSelected);
        EXPECT_EQ(e.changeOfInput, c.e.changeOfInput) << c.mode << c.edit << c.changeSelected;
        EXPECT_EQ(e.hardStop, c.e.hardStop) << c.mode << c.edit << c.changeSelected;
        EXPECT_EQ(e.switches, c.e.switches) << c.mode << c.edit << c.changeSelected;
        EXPECT_EQ(e.stepAndDirVisible, c.e.stepAndDirVisible) << c.mode;
        EXPECT_EQ(e.stepAndDirEnabled, c.e.stepAndDirEnabled) << c.edit;
    }
    // The arguments are the homing type, then the mode. Either one is enough: type 1 in mode 20,
    // or mode 11 although the type is still 0. Mode 13 with type 0 opens with change of input.
    EXPECT_TRUE(opensWithHardStop(1, 20));
    EXPECT_TRUE(opensWithHardStop(0, 11));
    EXPECT_FALSE(opensWithHardStop(0, 13));
}

// The sign comes from the same rule as the label, and the size is rounded with halves going to the
// even neighbour: 2.5 becomes 2 and 3.5 becomes 4. A negative entry keeps its own sign under the
// direction's sign, so -700 in a counter-clockwise case stays -700.
TEST(HomingRules, SignedOffsetAgreesWithTheOffsetDirectionText) {
    struct Case {
        double offset;
        int homingDir;
        int type;
        int offsetDir;
        std::int64_t signedOffset;
    };
    const std::vector<Case> cases = {
        {1000, 1, 0, 0, 1000}, {1000, 1, 0, 1, -1000}, {1000, 0, 0, 0, -1000}, {1000, 0, 0, 1, 1000},
        {1000, 1, 1, 1, 1000}, {1000, 0, 1, 0, -1000}, {2.5, 1, 0, 0, 2},      {3.5, 1, 0, 0, 4},
        {-700, 1, 0, 0, -700},
    };
    for (const Case& c : cases) {
        // Only positive offsets are compared with the label below. A negative entry flips the
        // signed result but not the direction text, so for -700 the two would disagree although
        // both follow their rule.
        const std::int64_t s = computeHomeOffset(c.offset, c.homingDir, c.type, c.offsetDir);
        EXPECT_EQ(s, c.signedOffset) << c.offset << " " << c.homingDir << c.type << c.offsetDir;
        // A positive signed offset is the "CCW (+)" direction of the label.
        if (c.offset > 0)
            EXPECT_EQ(offsetRunsCw(c.homingDir, c.offsetDir, c.type == 1), s < 0);
    }
}

// The argument is the name of a source field of 400 as the node spells it. A leading "Not" selects
// "turns off", and the letter moves to the front of the text.
TEST(HomingRules, InputConditionText) {
    EXPECT_EQ(inputConditionText(QStringLiteral("Input A")), QStringLiteral("A Input turns on"));
    EXPECT_EQ(inputConditionText(QStringLiteral("Not Input A")), QStringLiteral("A Input turns off"));
    EXPECT_EQ(inputConditionText(QStringLiteral("Input B")), QStringLiteral("B Input turns on"));
    EXPECT_EQ(inputConditionText(QStringLiteral("Not Input B")), QStringLiteral("B Input turns off"));
}

namespace {

// A complete, configured baseline with the edit right. The summary tests copy it and change only
// what they are about, so a change here shifts the expected text in several of them. It leaves
// hasSources at its default, which has to be true for the sources to be read.
SummaryInput changeOfInput() {
    SummaryInput in;
    in.homingType = 0;
    // The order matters twice: the target line joins active sources in this order, and TargetLines
    // reaches into the list by position, index 0 for A and 3 for not B.
    in.sources = {{QStringLiteral("Input A"), 1},
                  {QStringLiteral("Not Input A"), 0},
                  {QStringLiteral("Input B"), 0},
                  {QStringLiteral("Not Input B"), 0}};
    in.homingDirectionText = QStringLiteral("Positive");
    in.homingDirection = 1;
    in.offsetDirection = 0;
    in.velocity = ValueLineData{QStringLiteral("HomingVel"), QStringLiteral("20000"), QStringLiteral("counts/sec")};
    // The empty unit covers a value line without one: it has to end right after 200000, with no
    // trailing space.
    in.acceleration = ValueLineData{QStringLiteral("Homing Accel"), QStringLiteral("200000"), QString()};
    in.offset = 1000;
    in.editAllowed = true;
    return in;
}

// Builds on the production bullet prefix, so a wrong prefix would pass unnoticed in tests that use
// only this helper. The exact-text test therefore pins the prefix to a literal as well.
QString line(const QString& text) {
    return summaryBulletPrefix() + text + QStringLiteral("\\par\r\n");
}

const QString kHead = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 "
                                     "Arial;}{\\f2\\fnil\\fcharset2 Symbol;}}\r\n\\viewkind4\\pard\\slmult1\\ql\\fs18");

} // namespace

TEST(HomingSummary, ChangeOfInputOnInputAIsTheWholeTextExactly) {
    const Summary s = buildSummary(changeOfInput());
    EXPECT_TRUE(s.configured);
    // The space at the end of the prefix belongs to the RTF: it ends the last control word, so
    // that the text after it is not read as part of it.
    EXPECT_EQ(summaryBulletPrefix(), QStringLiteral("\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0"
                                                    "{\\pntxtb\\'B7}}\\sa90\\fi-220\\li220\\f0\\fs16 "));
    // Compared as a whole, so the order of the lines and the closing brace are fixed too. The
    // offset line is derived: homing direction 1 with offset direction 0 gives "CCW (+)", and 1000
    // is grouped to 1,000.
    EXPECT_EQ(s.rtf, kHead + line(QStringLiteral("Homing Target: A Input turns on")) +
                         line(QStringLiteral("Homing Direction: Positive")) +
                         line(QStringLiteral("HomingVel: 20000 counts/sec")) +
                         line(QStringLiteral("Homing Accel: 200000")) +
                         line(QStringLiteral("Offset from Homing Target: 1,000 counts CCW (+)")) +
                         QStringLiteral("}\r\n"));
}

TEST(HomingSummary, TargetLines) {
    struct Case {
        const char* what;
        SummaryInput in;
        const char* target;
        bool configured;
    };
    SummaryInput hardStop = changeOfInput();
    hardStop.homingType = 1;
    hardStop.hardStopTorque = 30;
    SummaryInput both = changeOfInput();
    // Index 3 is "Not Input B". With "Input A" still set, two sources are active and their
    // conditions are joined by "or".
    both.sources[3].second = 1;
    SummaryInput nothing = changeOfInput();
    nothing.sources[0].second = 0;
    // Both cases without a source are unconfigured. The edit right only decides the wording: a
    // hint to use the setup for those who can, an error for those who cannot.
    SummaryInput nothingNoRight = nothing;
    nothingNoRight.editAllowed = false;
    // Without 400 there are no sources to judge, so the summary names a plain "Switch" and counts
    // as configured, unlike a node whose sources are all 0.
    SummaryInput no400 = changeOfInput();
    no400.hasSources = false;
    no400.sources.clear();
    const std::vector<Case> cases = {
        {"hard stop", hardStop, "Homing Target: Hardstop (30% of max trq)", true},
        {"two sources", both, "Homing Target: A Input turns on or B Input turns off", true},
        {"nothing, edit right", nothing, "Homing Target: Set Target using Homing Setup", false},
        {"nothing, no edit right", nothingNoRight, "Homing Target: *** Error: No Home Configured ***", false},
        {"node without 400", no400, "Homing Target: Switch", true},
    };
    for (const Case& c : cases) {
        const Summary s = buildSummary(c.in);
        EXPECT_TRUE(s.rtf.contains(line(QString::fromLatin1(c.target)))) << c.what << "\n" << s.rtf.toStdString();
        EXPECT_EQ(s.configured, c.configured) << c.what;
    }
}

TEST(HomingSummary, OffsetLineGroupsThousandsAndNamesTheDirection) {
    SummaryInput in = changeOfInput();
    in.offset = 1234567;
    in.offsetDirection = 1;
    EXPECT_TRUE(buildSummary(in).rtf.contains(line(QStringLiteral("Offset from Homing Target: 1,234,567 counts CW (-)"))));
    // The expected text stops before the direction, so this checks only that the minus sign stays
    // outside the grouping.
    in.offset = -1000;
    EXPECT_TRUE(buildSummary(in).rtf.contains(QStringLiteral("Offset from Homing Target: -1,000 counts")));
    // Rounding comes before grouping: 999.5 gains a fourth digit and with it a separator.
    EXPECT_EQ(formatGrouped(999.5), QStringLiteral("1,000"));
    EXPECT_EQ(formatGrouped(0), QStringLiteral("0"));
}

TEST(HomingPanel, ButtonTruthTable) {
    // active, homing, done, edit, configured, ready -> cancel start simulate goHome setHome setup
    struct Case {
        // Both structs are filled by position, so reordering their members changes the meaning of
        // the rows without a compile error.
        ButtonInputs in;
        ButtonStates out;
    };
    const std::vector<Case> cases = {
        {{false, 0, 1, true, true, true}, {false, false, false, false, false, false}},
        {{true, 0, 0, true, true, true}, {false, true, false, false, true, true}},
        {{true, 1, 0, true, true, true}, {true, false, true, false, false, false}},
        {{true, 0, 1, true, true, true}, {false, true, false, true, true, true}},
        {{true, 0, 1, true, true, false}, {false, false, false, false, true, true}},
        {{true, 0, 1, false, true, true}, {false, false, false, false, false, true}},
        {{true, 0, 0, true, false, true}, {false, false, false, false, true, true}},
        {{true, 1, 1, true, true, true}, {true, false, true, true, false, false}},
        {{true, 1, 0, false, true, true}, {false, false, false, false, false, false}},
    };
    // The messages print the row's index, counted from 0. Row 5 shows that setup needs no edit
    // right, and row 7 that going home stays available during homing once a home is done.
    for (size_t i = 0; i < cases.size(); ++i) {
        const ButtonStates b = buttonStates(cases[i].in);
        const ButtonStates& e = cases[i].out;
        EXPECT_EQ(b.cancel, e.cancel) << i;
        EXPECT_EQ(b.start, e.start) << i;
        EXPECT_EQ(b.simulate, e.simulate) << i;
        EXPECT_EQ(b.goHome, e.goHome) << i;
        EXPECT_EQ(b.setThisAsHome, e.setThisAsHome) << i;
        EXPECT_EQ(b.setup, e.setup) << i;
    }
    // The warning needs the first argument set and the other two clear. Each following line
    // changes one argument of this case, and each change alone removes the warning.
    EXPECT_TRUE(targetWarning(1, 0, 0));
    EXPECT_FALSE(targetWarning(1, 1, 0));
    EXPECT_FALSE(targetWarning(1, 0, 1));
    EXPECT_FALSE(targetWarning(0, 0, 0));
}

// A found home gives an empty text whatever else is set. Otherwise a known stop reason comes
// before the general state: a limit switch beats both "User Stop" and the cancel flag, and a
// tracking error beats plain "disabled". An unknown reason such as "Bus Low" falls through to the
// general sentence and is not quoted.
TEST(HomingPanel, WhyARunEndedWithoutAHome) {
    const struct {
        HomingEnd end;
        const char* shown;
    } cases[] = {
        {{true, false, true, {}}, ""},
        {{false, false, true, {"Soft Limit Exceeded"}},
         "Homing failed: the motor reached a software position limit (Soft Limit Exceeded)."},
        {{false, true, true, {"Limit Switch activated", "User Stop"}},
         "Homing failed: a limit switch stopped the motor (Limit Switch activated)."},
        {{false, false, false, {"Tracking Error Limit"}},
         "Homing failed: the tracking error limit was exceeded and the motor was disabled (Tracking Error Limit)."},
        {{false, false, true, {"User Stop"}}, "Homing failed: the motor was stopped (User Stop)."},
        {{false, true, true, {}}, "Homing was cancelled; the motor has no home."},
        {{false, false, false, {}}, "Homing failed: the motor was disabled."},
        {{false, false, true, {"Bus Low"}}, "Homing failed: the motor stopped before it found the home target."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(homingEndText(c.end), QString::fromLatin1(c.shown)) << c.shown;
}
