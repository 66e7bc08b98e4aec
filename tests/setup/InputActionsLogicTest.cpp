// The rules of the input actions dialog and the dialogs it opens, as tables.

#include "halvane/setup/InputActionsLogic.h"

#include <gtest/gtest.h>

using namespace halvane::inputactions;

namespace {

// Checks the decision rules behind the dialogs as plain functions: values go in and a list of
// writes, an index, a message or a set of positions comes out, with no node and no window. Most
// tests are tables whose rows name the case, and SCOPED_TRACE puts that name into a failure.
// Expected lists are compared whole, so order counts as much as content. Indexes carry fixed
// meanings throughout, with -1 for "nothing chosen", and the torque tests go from bits to rows and
// back to bit operations.
std::vector<FlagWrite> fw(std::initializer_list<std::pair<const char*, int>> list) {
    std::vector<FlagWrite> out;
    for (auto [f, v] : list)
        out.push_back({QString::fromLatin1(f), v});
    return out;
}

TEST(InputActionsRules, AlignmentWritesFollowTheSetUpInTheNode) {
    struct Case {
        const char* name;
        AlignState s;
        std::vector<FlagWrite> want;
    };
    // The states build on one another by copying, so each differs from its base only in the lines
    // that follow it. In this one the limit switch mode is left off.
    AlignState limitsOff;
    limitsOff.advanced = true;
    AlignState notAOnPositive = limitsOff;
    notAOnPositive.limitSwitchMode = 1;
    notAOnPositive.inPositiveLimit = true;
    notAOnPositive.pos403.notA = true;
    AlignState sourceWithoutEnable = notAOnPositive;
    // Keeps the source in 403 but takes away the enable in 390. A limit counts only when both are
    // there, so no flag follows.
    sourceWithoutEnable.inPositiveLimit = false;
    AlignState bOnNegative = limitsOff;
    bOnNegative.limitSwitchMode = 7;
    bOnNegative.inNegativeLimit = true;
    bOnNegative.neg404.inB = true;
    AlignState foldB = limitsOff;
    // The mode is on here just to keep the two limit flag clears out of the expected list, which
    // is then about torque alone. The basic state below does the same.
    foldB.limitSwitchMode = 1;
    foldB.minusFoldback = true;
    foldB.neg402.notB = true;
    AlignState foldAlreadySet = foldB;
    // Setting a flag looks at its present value and is skipped when it is already 1.
    foldAlreadySet.bIsTrqLim = true;
    // Not advanced, so the torque and trigger flags of both inputs are listed as 0, even though no
    // torque flag is set in this state.
    AlignState basic;
    basic.limitSwitchMode = 1;
    const std::vector<Case> cases = {
        {"limit switches off clear both limit flags", limitsOff,
         fw({{"Input A as Limit Sensor", 0}, {"Input B as Limit Sensor", 0}})},
        {"a positive limit on Not Input A sets A's flag", notAOnPositive,
         fw({{"Input A as Limit Sensor", 1}})},
        {"a source without its enable sets nothing", sourceWithoutEnable, {}},
        {"a negative limit on Input B sets B's flag", bOnNegative, fw({{"Input B as Limit Sensor", 1}})},
        {"a negative fold-back on Not Input B sets B's torque flag", foldB,
         fw({{"Input B as Torque Limiter", 1}})},
        {"a torque flag already set is not written again", foldAlreadySet, {}},
        {"a basic model clears torque and trigger flags", basic,
         fw({{"Input A as Torque Limiter", 0},
             {"Input B as Torque Limiter", 0},
             {"Input A as Trigger", 0},
             {"Input B as Trigger", 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(alignmentWrites(c.s), c.want);
    }
}

TEST(InputActionsRules, ATickWritesTheFourFlagsOfItsInputInOrder) {
    // The states come in row order (node stop, torque, trigger, limit), but the writes go out as
    // limit, torque, trigger, node stop. The two values that are true therefore end up last.
    EXPECT_EQ(tickWrites('B', {true, false, true, false}), fw({{"Input B as Limit Sensor", 0},
                                                               {"Input B as Torque Limiter", 0},
                                                               {"Input B as Trigger", 1},
                                                               {"Input B as Node Stop", 1}}));
}

TEST(InputActionsRules, CheckBoxEnabling) {
    struct Case {
        const char* name;
        std::int64_t mode;
        bool advanced, canEdit;
        std::array<bool, 4> a, b;
        std::array<bool, 4> wantA, wantB;
    };
    // Empty braces stand for four times false. Node stop and trigger belong to one input at a
    // time, so a tick locks that row on the other input while the ticked box itself stays free to
    // be unticked. Torque and limit can be on both.
    const std::vector<Case> cases = {
        {"all free", 20, true, true, {}, {}, {true, true, true, true}, {true, true, true, true}},
        {"step and direction disables all", 11, true, true, {}, {}, {}, {}},
        {"no edit right", 20, true, false, {}, {}, {}, {}},
        {"basic model: torque and trigger off",
         20,
         false,
         true,
         {},
         {},
         {true, false, false, true},
         {true, false, false, true}},
        {"node stop on A locks B's",
         20,
         true,
         true,
         {true, false, false, false},
         {},
         {true, true, true, true},
         {false, true, true, true}},
        {"trigger on B locks A's",
         20,
         true,
         true,
         {},
         {false, false, true, false},
         {true, true, false, true},
         {true, true, true, true}},
        {"torque and limit allow both inputs",
         20,
         true,
         true,
         {false, true, false, true},
         {false, true, false, true},
         {true, true, true, true},
         {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnablingState s{c.mode, c.advanced, c.canEdit, c.a, c.b};
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(checkBoxEnabled(s, 'A', row), c.wantA[std::size_t(row)]) << "A row " << row;
            EXPECT_EQ(checkBoxEnabled(s, 'B', row), c.wantB[std::size_t(row)]) << "B row " << row;
        }
    }
}

TEST(InputActionsRules, WarningNeedsAShownAndAnOtherFunction) {
    EXPECT_TRUE(inputWarning(true, true));
    EXPECT_FALSE(inputWarning(true, false));
    EXPECT_FALSE(inputWarning(false, true));
    EXPECT_EQ(warningTip('B').left(8), QStringLiteral("Input B "));
    // "XX" must not be left in the text: the letter of the input has to appear in its place.
    EXPECT_FALSE(warningTip('A').contains(QStringLiteral("XX")));
}

TEST(LimitSwitchRules, PolarityAndDirectionFromTheNode) {
    struct Case {
        const char* name;
        Sources p403, n404;
        bool inPos, inNeg;
        int polA, dirA, polB, dirB;
    };
    // Sources are listed as A, not A, B, not B. Polarity is 0 for none, 1 for on and 2 for off;
    // direction is 0 for the positive limit, 1 for the negative and -1 for none. A source in 403
    // with only the negative enable gives nothing, and an input on both limits shows the positive
    // one.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, false, false, 0, -1, 0, -1},
        {"A on, positive", {true, false, false, false}, {}, true, false, 1, 0, 0, -1},
        {"A off, negative", {}, {false, true, false, false}, false, true, 2, 1, 0, -1},
        {"source without enable", {true, false, false, false}, {}, false, true, 0, -1, 0, -1},
        {"A on both limits shows CCW",
         {true, false, false, false},
         {true, false, false, false},
         true,
         true,
         1,
         0,
         0,
         -1},
        {"B off positive, A on negative",
         {false, false, false, true},
         {true, false, false, false},
         true,
         true,
         1,
         1,
         2,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(limitPolarityIndex('A', c.p403, c.n404, c.inPos, c.inNeg), c.polA);
        EXPECT_EQ(limitDirectionOption('A', c.p403, c.n404, c.inPos, c.inNeg), c.dirA);
        EXPECT_EQ(limitPolarityIndex('B', c.p403, c.n404, c.inPos, c.inNeg), c.polB);
        EXPECT_EQ(limitDirectionOption('B', c.p403, c.n404, c.inPos, c.inNeg), c.dirB);
    }
}

TEST(LimitSwitchRules, SummarySentences) {
    EXPECT_EQ(limitSummary(QStringLiteral("A"), 0, 1),
              QStringLiteral("When Input A turns On any Counterclockwise motion will be stopped. Further "
                             "Counterclockwise motion commands will be rejected while Input A remains On."));
    // The letter is accepted in lower case and printed in upper case. Letters other than A and B
    // give an empty sentence, as the last check shows for C.
    EXPECT_EQ(limitSummary(QStringLiteral("b"), 1, 2),
              QStringLiteral(
                  "When Input B turns Off any Clockwise motion will be stopped. Further Clockwise motion "
                  "commands will be rejected while Input B remains Off."));
    EXPECT_EQ(limitSummary(QStringLiteral("C"), 0, 1), QString());
}

TEST(LimitSwitchRules, SameDirectionWarning) {
    EXPECT_TRUE(sameDirectionWarning(true, true, 0, 0));
    EXPECT_TRUE(sameDirectionWarning(true, true, 1, 1));
    EXPECT_FALSE(sameDirectionWarning(true, true, 0, 1));
    EXPECT_FALSE(sameDirectionWarning(true, false, 0, 0));
    // Both directions are equal here, but -1 means not chosen yet, so equality alone is not enough
    // for the warning.
    EXPECT_FALSE(sameDirectionWarning(true, true, -1, -1));
}

TEST(LimitSwitchRules, TheFormShrinksAroundTheSummary) {
    // With one input shown, the form height, the frame height and the last position each shrink by
    // 800: 4620 to 3820, 1860 to 1060 and 3720 to 2920. B alone moves up from 1020 to 300. With
    // none, the form height and last position lose the full 1860 of the frame.
    const SummaryLayout l{4620, 1860, 1020, 3720, 300, 600};
    struct Case {
        const char* name;
        bool a, b;
        SummaryPlacement want;
    };
    const std::vector<Case> cases = {
        {"both", true, true, {true, true, true, 4620, 1860, 1020, 3720}},
        {"A only", true, false, {true, true, false, 3820, 1060, 1020, 2920}},
        {"B only moves B up", false, true, {true, false, true, 3820, 1060, 300, 2920}},
        {"none hides the frame", false, false, {false, false, false, 2760, 1860, 1020, 1860}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summaryPlacement(l, c.a, c.b), c.want);
    }
}

TEST(LimitSwitchRules, OkChecksAndFields) {
    // A choice holds whether the input is in use, its direction and its polarity. Input A is
    // checked before B and direction before polarity, and an input not in use is never complained
    // about.
    const LimitChoice none{true, -1, 0}, noPol{true, 0, 0}, good{true, 1, 2}, unused{false, -1, 0};
    EXPECT_EQ(limitChoiceComplaint(none, none),
              QStringLiteral("Please choose the Stop Direction for Input A."));
    EXPECT_EQ(limitChoiceComplaint(noPol, none), QStringLiteral("Please choose when to stop for Input A."));
    EXPECT_EQ(limitChoiceComplaint(good, noPol), QStringLiteral("Please choose when to stop for Input B."));
    EXPECT_EQ(limitChoiceComplaint(unused, none),
              QStringLiteral("Please choose the Stop Direction for Input B."));
    EXPECT_EQ(limitChoiceComplaint(good, unused), QString());
    // Direction 1 picks the negative limit, so enable 390 goes with source parameter 404. Polarity
    // 2 means "off", which picks the "Not" source.
    const auto fields = limitSetFields('A', good);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], std::make_pair(390, QStringLiteral("In Negative Limit")));
    EXPECT_EQ(fields[1], std::make_pair(404, QStringLiteral("Not Input A")));
    EXPECT_TRUE(limitSetFields('B', unused).empty());
    // With a limit in use bit 0 is added and the rest kept: 4 becomes 5. Without one, 15 becomes
    // 6, since bit 0 is cleared and only the two bits above it are kept.
    EXPECT_EQ(limitSwitchModeAfterOk(4, true), 5);
    EXPECT_EQ(limitSwitchModeAfterOk(15, false), 6);
}

TEST(NodeStopRules, OnlyTheThreeStylesSelectAnOption) {
    // Styles 2, 3, 5 and 7 map to -1, so the dialog shows no selection for them instead of a wrong
    // one.
    const std::vector<std::pair<std::int64_t, int>> cases = {{0, 0},  {1, 1},  {4, 4}, {2, -1},
                                                             {3, -1}, {5, -1}, {7, -1}};
    for (auto [v, want] : cases)
        EXPECT_EQ(stopStyleOption(v), want) << v;
    EXPECT_EQ(comboWriteValue(-1), -1);
    EXPECT_EQ(comboWriteValue(0), 0);
    EXPECT_EQ(comboWriteValue(1), 1);
}

TEST(TorqueLimitRules, RowsFromBits) {
    // Move done CCW, position CW with "<=", input A turns off on both, input B both bits in 565.
    const TrqRows r = rowsFromBits(0x2 | 0x100, 0x10 | 0x100 | 0x80 | 0x200, 0x10, false, false);
    EXPECT_EQ(r.rows[0], (TrqRow{0, DirCcw, -1}));
    EXPECT_EQ(r.rows[1], (TrqRow{1, DirNone, -1}));
    EXPECT_EQ(r.rows[3], (TrqRow{0, DirCw, -1}));
    EXPECT_EQ(r.rows[4], (TrqRow{0, DirBoth, 1}));
    EXPECT_EQ(r.rows[5], (TrqRow{0, DirCw, 0})) << "\"Turns On\" beats \"Turns Off\"";
    EXPECT_EQ(r.atPos, 1);
    // The torque flag of Input A is set but no condition bit is. The row shows as limited with
    // direction and polarity open, so the user has to complete it.
    const TrqRows flagOnly = rowsFromBits(0, 0, 0, true, false);
    EXPECT_EQ(flagOnly.rows[4], (TrqRow{0, DirNone, -1}));
    EXPECT_EQ(flagOnly.rows[5], (TrqRow{1, DirNone, -1}));
    EXPECT_EQ(flagOnly.atPos, 0);
}

TEST(TorqueLimitRules, OkBitsClearUnknownBitsAndDeriveTheEnables) {
    // Unknown bits (0x4, 0x8000) of the node are not carried: OK starts from 0.
    TrqRows r = rowsFromBits(0x2 | 0x4 | 0x8000, 0x40, 0x0, false, false);
    r.rows[0].limit = 1; // "Don't Limit" with its direction still shown: its bit is cleared
    // Row 0 was the only condition in 564, so switching it off clears 0x2 and also the enable
    // 0x1000. Input A turning on is still in 565, so 0x2000 is set.
    const std::vector<BitOp> want = {
        {564, 0x2, false}, {565, 0x40, true}, {545, 0x2000, true}, {545, 0x1000, false}};
    EXPECT_EQ(trqBitOps(r), want);
    // The position condition in both directions puts 0x10 into 564 and 565, and "<=" puts 0x10
    // into 550. Since 564 now holds a condition, its enable 0x1000 turns on.
    r.rows[3] = {0, DirBoth, -1};
    r.atPos = 1;
    const std::vector<BitOp> withPosition = {{564, 0x2, false},  {564, 0x10, true}, {565, 0x10, true},
                                             {550, 0x10, true},  {565, 0x40, true}, {545, 0x2000, true},
                                             {545, 0x1000, true}};
    EXPECT_EQ(trqBitOps(r), withPosition);
}

TEST(TorqueLimitRules, ComplaintsInRowOrderJoinedByCrLf) {
    TrqRows r = rowsFromBits(0, 0, 0, true, false);
    // Makes an upper row incomplete as well. Input A is incomplete from its flag alone, and its
    // two complaints must come after this one.
    r.rows[1].limit = 0;
    EXPECT_EQ(trqComplaints(r), QStringLiteral("A After Start: Please choose the Direction.\r\n"
                                               "Input A: Please choose the Direction.\r\n"
                                               "Input A: Please choose \"Turns On\" or \"Turns Off\"."));
    r.rows[3] = {0, DirCcw, -1};
    // A position row needs a comparison besides its direction; -1 means neither has been picked.
    r.atPos = -1;
    EXPECT_TRUE(trqComplaints(r).contains(QStringLiteral("Position: Please choose > or <=.")));
}

TEST(TorqueLimitRules, LayoutNumbers) {
    // Rows are 500 apart from 960 on. The limits frame starts at 3460 + 420 + 275 = 4155, the
    // outer frame is 4155 + 1500 + 230 = 5885 high, the buttons sit at 120 + 5885 + 150 = 6155,
    // and the window is 7145 high.
    const TrqLayout full = trqLayout({false, false, 420, 420, 1500}, 120);
    EXPECT_EQ(full.rowTop, (std::array<int, 6>{960, 1460, 1960, 2460, 2960, 3460}));
    EXPECT_EQ(full.limitsFrameTop, 3460 + 420 + 275);
    EXPECT_EQ(full.outerFrameHeight, full.limitsFrameTop + 1500 + 230);
    EXPECT_EQ(full.buttonTop, 120 + full.outerFrameHeight + 150);
    EXPECT_EQ(full.windowHeight, full.buttonTop + 990);
    const TrqLayout shortForm = trqLayout({true, false, 420, 420, 1500}, 120);
    EXPECT_EQ(shortForm.rowVisible, (std::array<bool, 6>{false, false, false, false, true, true}));
    EXPECT_EQ(shortForm.rowTop[4], 960);
    EXPECT_EQ(shortForm.rowTop[5], 1460);
    EXPECT_EQ(shortForm.limitsFrameTop, 1460 + 420 + 275);
    // The step and direction label comes directly below the last row, at 1460 + 420 = 1880, and
    // pushes the limits frame down to 1880 + 420 + 215 = 2515.
    const TrqLayout stepDir = trqLayout({true, true, 420, 420, 1500}, 120);
    EXPECT_TRUE(stepDir.labelVisible);
    EXPECT_EQ(stepDir.labelTop, 1880);
    EXPECT_EQ(stepDir.limitsFrameTop, 1880 + 420 + 215);
}

TEST(TorqueLimitRules, WholeValuesRoundHalvesToEven) {
    // Halves go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4. The largest unsigned
    // 32-bit value still passes, and a larger number throws instead of wrapping round.
    EXPECT_EQ(wholeValue(2.5), 2u);
    EXPECT_EQ(wholeValue(3.5), 4u);
    EXPECT_EQ(wholeValue(4294967295.0), 4294967295u);
    EXPECT_THROW(wholeValue(1e12), std::exception);
}

} // namespace
