// The rules behind the scope panel's status displays, apart from any widget:
// online colours, the lights' hold and fade, the shutdown text, input captions
// and input-function texts, the RMS bar and marker, the position readout by mode
// and the cursor difference.

#include "panels/scope/ScopeStatusRules.h"

#include "common/StringTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace panels::scopepanel;

namespace {

// Feeds plain values to the display rules and compares the colours, texts and numbers they return.
// The table tests treat their rows as independent. The held light and the cursor difference carry
// state instead: LightRun puts one HeldLight through its calls in the order a tick needs, and the
// cursor tests expect each step to be judged against the steps before it, so their lines must not
// be reordered. The colours named here are shared by the online label and RMS bar tests.
const QColor kYellow(255, 255, 0), kRed(255, 0, 0), kBlack(0, 0, 0), kGreen(0, 255, 0), kAmber(255, 240, 0),
    kMagenta(255, 0, 255), kWhite(255, 255, 255), kDarkGreen(0, 190, 0);

// The loop starts one below state 0 and ends one above 26, so both out-of-range sides are checked
// along with the gaps inside the range.
TEST(OnlineLabel, ColoursFollowTheNodeStateFromMinusOneTo27) {
    for (int state = -1; state <= 27; ++state) {
        SCOPED_TRACE(state);
        // Magenta is preset, so a state without a case below must come out magenta: state 7
        // matches no case and keeps this value. Where the text colour is buttonTextColour() the
        // test follows whatever that returns instead of fixing a literal.
        LabelColours expected{kMagenta, buttonTextColour()};
        switch (state) {
        case 1: expected = {faceColour(), kBlack}; break;
        case 2: case 6: case 8: case 9: case 14: case 15: case 16: expected = {kYellow, kBlack}; break;
        case 3: case 12: case 13: case 17: case 20: case 23: expected = {kGreen, buttonTextColour()}; break;
        case 4: expected = {kAmber, kRed}; break;
        case 10: case 11: case 18: case 19: case 25: case 26: expected = {kYellow, kRed}; break;
        case 21: expected = {kRed, kWhite}; break;
        case 24: expected = {kAmber, kDarkGreen}; break;
        default: break; // 5, 7, 22, 0, negative and above 26: magenta
        }
        EXPECT_EQ(onlineColours(state), expected);
    }
}

TEST(OnlineLabel, WithoutANodeStartingWinsOverNoCommOverUnconnected) {
    // foundExar only matters once initializing is false: both rows with initializing true expect
    // the same text and colour.
    const struct {
        bool initializing, foundExar;
        const char* text;
        QColor back;
    } cases[] = {{true, true, "Starting", kYellow},
                 {true, false, "Starting", kYellow},
                 {false, true, "No Comm", kYellow},
                 {false, false, "Unconnected", faceColour()}};
    for (const auto& c : cases) {
        const OfflineDisplay d = offlineDisplay(c.initializing, c.foundExar);
        EXPECT_EQ(d.text, QLatin1String(c.text));
        EXPECT_EQ(d.colours.back, c.back);
        // The text is black in all four rows, so it is checked here and has no column in the
        // table.
        EXPECT_EQ(d.colours.fore, kBlack);
    }
}

// One light driven tick by tick: the field's value and whether it reported a change.
struct LightRun {
    HeldLight light;
    bool visible = false;
    HeldLight::Paint lastPaint = HeldLight::Paint::Unchanged;
    // Runs one tick in the order the light needs: note the change, let beforeCountdown decide on
    // paint and showing, then count down. The result is the light's "any active" answer for this
    // tick.
    bool tick(bool on, bool changed) {
        // A change is added to the flag and never clears it here, so a tick without a new change
        // cannot wipe one the light has not used yet.
        light.changed = light.changed || changed;
        bool any = false, show = false;
        const HeldLight::Paint p = light.beforeCountdown(on, show, any);
        // Ticks that paint nothing are skipped, so lastPaint still holds the last real paint after
        // a long run of Unchanged.
        if (p != HeldLight::Paint::Unchanged) lastPaint = p;
        if (show) visible = true;
        // The countdown comes after the show request, so when both fall on one tick the end of the
        // hold wins and the light is hidden.
        if (!light.countdown(any)) visible = false;
        return any;
    }
};

TEST(StatusLight, HeldOnStaysActiveAndFadesFiftyTicksAfterItGoesOff) {
    LightRun run;
    EXPECT_TRUE(run.tick(true, true));
    EXPECT_TRUE(run.visible);
    EXPECT_EQ(run.lastPaint, HeldLight::Paint::Active);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(run.tick(true, false)) << i; // held on
    EXPECT_TRUE(run.visible);
    // After 200 ticks held on, the hold is just one below full: it does not run down while the
    // field stays on.
    EXPECT_EQ(run.light.hold, HeldLight::HoldTicks - 1);
    // Off: face colour, then 50 ticks still shown (and the legend red), then hidden.
    run.tick(false, true);
    EXPECT_EQ(run.lastPaint, HeldLight::Paint::Fading);
    // The tick that switched the light off counts as the first. The loop then runs HoldTicks
    // times, the last of them being the tick that hides the light, which gives HoldTicks + 1. The
    // bound of 100 ends the loop if the light never hides.
    int shownTicks = 1;
    while (run.visible && shownTicks < 100) {
        run.tick(false, false);
        ++shownTicks;
    }
    EXPECT_EQ(shownTicks, HeldLight::HoldTicks + 1);
    EXPECT_FALSE(run.tick(false, false)) << "nothing active once hidden";
}

TEST(StatusLight, OnAndOffBetweenTwoTicksFadesWithoutEverShowing) {
    LightRun run;
    // The field turned on and off again before the tick: only its change is seen.
    EXPECT_TRUE(run.tick(false, true));
    EXPECT_FALSE(run.visible);
    EXPECT_EQ(run.lastPaint, HeldLight::Paint::Fading);
    // The tick above already used one of the HoldTicks active ticks, so HoldTicks - 1 more report
    // activity and the one after them reports none.
    for (int i = 0; i < HeldLight::HoldTicks - 1; ++i) EXPECT_TRUE(run.tick(false, false)) << "counted down";
    EXPECT_FALSE(run.visible);
    EXPECT_FALSE(run.tick(false, false));
}

TEST(ShutdownText, JoinsActiveDescriptionsWithoutTheirExplanation) {
    // The description is split at " - " and its last part dropped; what remains is joined with a
    // bare hyphen, so "P - Q - R" gives "P-Q". Any non-zero value counts as active, as the 2 in
    // the third row shows.
    const struct {
        const char* what;
        QList<AlertField> fields;
        QString text;
    } cases[] = {
        {"the example", {{"A", 1, "X - Y"}, {"B", 1, "P - Q - R"}}, "X, P-Q"},
        {"no separator: whole", {{"A", 1, "Bus Voltage Low"}}, "Bus Voltage Low"},
        {"inactive fields skipped", {{"A", 0, "X - Y"}, {"B", 2, "P - Q"}}, "P"},
        {"move-only names skipped",
         {{"Move Underrun", 1, "U - u"}, {"Travel Past Home", 1, "H - h"}, {"Travel Past Max", 1, "M - m"},
          {"Move Target to Large", 1, "T - t"}},
         ""},
        {"empty description: the field's name", {{"Hard Stop", 1, ""}, {"B", 1, "P - Q"}}, "Hard Stop, P"},
        {"nothing active", {{"A", 0, "X - Y"}}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shutdownText(c.fields), c.text) << c.what;
}

TEST(InputCaptions, FollowModeFormatInvertAndInputA) {
    // In mode 11 with format 0 the direction caption depends on invert and inA together: equal
    // values give CCW, different ones CW. A non-zero format gives the quadrature captions, and
    // outside mode 11 the format has no effect, as the row with mode 12 and format 1 shows.
    const struct {
        int mode, format, invert, inA;
        InputCaptions expected;
    } cases[] = {
        {11, 0, 0, 0, {"Dir (CCW)", "Step", "dir", "step"}}, {11, 0, 0, 1, {"Dir (CW)", "Step", "dir", "step"}},
        {11, 0, 1, 0, {"Dir (CW)", "Step", "dir", "step"}},  {11, 0, 1, 1, {"Dir (CCW)", "Step", "dir", "step"}},
        {11, 1, 0, 0, {"Quad-A", "Quad-B", "quadA", "quadB"}}, {11, 3, 1, 1, {"Quad-A", "Quad-B", "quadA", "quadB"}},
        {3, 0, 0, 1, {"Input A", "Input B", "inputA", "inputB"}},
        {12, 1, 1, 0, {"Input A", "Input B", "inputA", "inputB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.format << "/" << c.invert << "/" << c.inA);
        EXPECT_EQ(inputCaptions(c.mode, c.format, c.invert, c.inA), c.expected);
    }
}

// The optional result lets the text builder tell an id without a string from one whose string is
// empty.
std::optional<QString> table(int id) {
    return common::StringTable::instance().find(id);
}

TEST(InputWarningText, BuildsTheFunctionTextsWithPolarityAndDirection) {
    // The first number stands for "turns on", the second for "turns off". The registers in each
    // row are, in order, home, positive and negative torque limit, positive and negative motion
    // limit.
    const InputSense none{0, 0}, on{1, 0}, off{0, 1};
    const QString start = common::LoadResString(7254);
    // A missing home register empties the whole text, even for bit 4 alone, while a missing torque
    // register drops only the torque part. Parts are joined with "; ".
    const struct {
        const char* what;
        std::uint16_t bits;
        InputFunctionRegisters regs;
        QString text;
    } cases[] = {
        {"start move and motion limit CCW on", (1 << 4) | (1 << 14), {none, none, none, on, none},
         start + "; Limit CCW motion when Input turns on"},
        {"home on", 1 << 11, {on, none, none, none, none}, "Signal home position when Input turns on"},
        {"home off", 1 << 11, {none, none, none, none, none}, "Signal home position when Input turns off"},
        {"torque limit off both ways", 1 << 12, {none, off, off, none, none},
         "Limit CW & CCW torque when Input turns off"},
        {"torque limit negative only", 1 << 12, {none, none, on, none, none}, "Limit CW torque when Input turns on"},
        {"motion limit: positive wins", 1 << 14, {none, none, none, on, on}, "Limit CCW motion when Input turns on"},
        {"motion limit with no field set keeps the marks", 1 << 14, {none, none, none, none, none},
         "Limit #dir# motion when Input turns #pol#"},
        {"no home register: nothing", 1 << 4, {std::nullopt, none, none, none, none}, ""},
        {"a bit without text is left out", (1 << 0) | (1 << 4) | (1 << 15), {none, none, none, none, none}, start},
        {"a limit bit without its registers is left out", (1 << 4) | (1 << 12),
         {none, std::nullopt, none, none, none}, start},
    };
    for (const auto& c : cases) EXPECT_EQ(buildInputWarningText(c.bits, c.regs, table), c.text) << c.what;
}

TEST(RmsBar, ColourBandsCaptionAndClampedBar) {
    const QColor green(0, 240, 0), olive(192, 192, 0);
    // The percentage is cut, not rounded: 79.9 gives 79 and stays green, 90.5 gives 90 and stays
    // olive. Where slow is above fast, as in 85 and 92, the higher value decides. 40000 would not
    // fit a signed 16-bit number.
    const struct {
        double fast, slow;
        std::int64_t percent;
        int bar;
        QColor colour;
    } cases[] = {{79.9, 0, 79, 79, green},  {80, 0, 80, 80, olive},    {90, 0, 90, 90, olive},
                 {90.5, 0, 90, 90, olive},  {92, 0, 92, 92, kRed},     {250, 0, 250, 100, kRed},
                 {85, 92, 92, 92, kRed},    {85, 0, 85, 85, olive},    {40000, 0, 40000, 100, kRed},
                 {0, 0, 0, 0, green}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fast << "/" << c.slow);
        const RmsBar b = rmsBar(c.fast, c.slow);
        EXPECT_EQ(b.percent, c.percent);
        EXPECT_EQ(b.barValue, c.bar);
        // The caption carries the unclamped percentage, so an overload of 250 reads "250%" over a
        // bar that stops at 100.
        EXPECT_EQ(b.caption, QString::number(c.percent) + "%");
        EXPECT_EQ(b.colour, c.colour);
    }
}

TEST(RmsBar, PeakMarkerRunsBetweenTheBarsInnerEdges) {
    // A 1-pixel line at 15 twips per pixel: (0.5 + 2) × 15 = 37.5 → 38 (halves to even).
    const int inset = rmsMarkerInset(1, 15);
    EXPECT_EQ(inset, 38);
    // A 2-pixel line gives (1 + 2) × 15 = 45, with nothing to round.
    EXPECT_EQ(rmsMarkerInset(2, 15), 45);
    EXPECT_DOUBLE_EQ(rmsMarkerX(1755, 1305, inset, 0), 1755 + 38);
    EXPECT_DOUBLE_EQ(rmsMarkerX(1755, 1305, inset, 100), 1755 + 1305 - 38);
    // The insets are equal on both sides, so 50 % falls on the bar's exact centre: 1793 + (1305 -
    // 76) / 2 = 2407.5.
    EXPECT_DOUBLE_EQ(rmsMarkerX(1755, 1305, inset, 50), 1755 + 1305 / 2.0);
    // A peak beyond the bar's 0 to 100 % (an overload of 150 %) marks the bar's end, inside it.
    EXPECT_DOUBLE_EQ(rmsMarkerX(1755, 1305, inset, 150), 1755 + 1305 - 38);
    EXPECT_DOUBLE_EQ(rmsMarkerX(1755, 1305, inset, -5), 1755 + 38);
    // NaN fails every comparison, so it needs a defined place; the marker goes to the low end.
    EXPECT_DOUBLE_EQ(rmsMarkerX(1755, 1305, inset, std::nan("")), 1755 + 38);
}

TEST(PositionReadout, ShownAndZeroableByOperatingMode) {
    // The rule holds "shown" and then "zeroable". The two are independent: the PWM row is zeroable
    // without being shown.
    const struct {
        const char* mode;
        PositionRule rule;
    } cases[] = {{"Move to Sensor Position", {true, true}},   {"Absolute Position Mode", {true, false}},
                 {"Incremental Distance", {true, false}},     {"Quadrature Tracking", {true, false}},
                 {"Step and Direction", {true, false}},       {"Pulse Burst Positioning", {true, false}},
                 {"Tuning", {true, true}},                    {"Software Command Velocity", {true, true}},
                 {"Velocity from PWM", {false, true}}};
    for (const auto& c : cases) EXPECT_EQ(positionRule(c.mode), c.rule) << c.mode;
}

TEST(CursorDifference, WrittenOnlyWhenAValueChangesAndNaWithoutOne) {
    CursorDifference d;
    EXPECT_EQ(d.step(std::nullopt, 2.0, {}), QStringLiteral("[n/a]"));
    // The difference is the second value minus the first: 4.0 - 1.5 = 2.5.
    EXPECT_EQ(d.step(1.5, 4.0, {}), QStringLiteral("2.5"));
    EXPECT_EQ(d.step(1.5, 4.0, {}), std::nullopt) << "unchanged pair: the label keeps its text";
    EXPECT_EQ(d.step(1.5, std::nullopt, {}), QStringLiteral("[n/a]"));
    EXPECT_EQ(d.step(1.5, 4.0, {}), std::nullopt) << "the pair used last is remembered over [n/a]";
    // Thousands: computed from the numbers, so separators in captions cannot break it.
    EXPECT_EQ(d.step(1000.0, 3500.0, QStringLiteral("0.00")), QStringLiteral("2500.00"));
}

TEST(CursorDifference, TheFirstPairIsWrittenEvenWhenBothValuesAreZero) {
    CursorDifference d;
    EXPECT_EQ(d.step(std::nullopt, std::nullopt, {}), QStringLiteral("[n/a]"));
    // A memory that simply started as the pair 0, 0 would call this pair unchanged and return
    // nothing, so "no pair yet" has to be a state of its own.
    EXPECT_EQ(d.step(0.0, 0.0, {}), QStringLiteral("0")) << "the label must not keep [n/a] over two values";
    EXPECT_EQ(d.step(0.0, 0.0, {}), std::nullopt);
}

TEST(Helpers, HalvesRoundToEvenAndSecBecomesS) {
    // 16.5 going down and 17.5 going up separates this from rounding halves up, which would give
    // 17 and 18.
    EXPECT_EQ(roundHalfEven(16.5), 16);
    EXPECT_EQ(roundHalfEven(17.5), 18);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(velocityUnit("counts/sec"), "counts/s");
    EXPECT_EQ(velocityUnit("rev/sec/sec"), "rev/s/s");
    // The replacement is case-sensitive, so an upper-case unit passes through as it is.
    EXPECT_EQ(velocityUnit("RPM/SEC"), "RPM/SEC");
    EXPECT_EQ(velocityUnit("RPM"), "RPM");
}

} // namespace
