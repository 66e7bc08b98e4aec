// The tuning wizard's rules without a window: where Next, Back and Cancel lead,
// how each step shows, the summary, the set-area bar, the shutdown test, the
// alert and peak-torque texts, the ceiling of a powered push and the enabling of
// the run and disable pages' buttons.
#include "halvane/tuning/wizard/WizardSteps.h"
#include "halvane/tuning/wizard/WizardSupervision.h"
#include "halvane/tuning/wizard/WizardTexts.h"

#include <gtest/gtest.h>
#include <stdexcept>

// Table-driven checks that pass plain values to the free functions of WizardSteps,
// WizardSupervision and WizardTexts and compare the structs and strings they return. Nearly every
// test walks an array of cases with EXPECT checks, which carry on after a failure, so one broken
// row does not hide the rest, and a trace or streamed label names the row. The tests share no
// state and can run in any order. PrintTo sits in the global namespace beside QString, where
// GoogleTest finds it by argument-dependent lookup, so a failed comparison prints readable quoted
// text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace halvane;
namespace Steps = WizardSteps;
using Kind = Steps::Target::Kind;

// next() and back() are pure functions of the step number and a State, so each row can be read
// alone. Step numbers are not the walking order: 11 and 12 branch off 3 and rejoin at 4, and the
// run goes 6, 13, 7.
TEST(WizardRules, NextBackAndCancelOverEveryStep) {
    struct Case {
        const char* what;
        int step;
        Steps::State s;
        Kind nextKind;
        // Holds -1 where the target is Nothing, so the row also pins that such a target carries no
        // step.
        int nextStep; // or the exit code of a close
        Kind backKind;
        int backStep; // or the exit code of a close
        // True only for Back during a run: the target is still step 5, but the caller is also told
        // to stop the tuning.
        bool backStops;
    };
    // A default State means limited rotation, no way of setting the area chosen and no run, stop
    // or interruption recorded.
    Steps::State plain;
    Steps::State unlimited;
    unlimited.unlimited = true;
    Steps::State byHand;
    byHand.byHand = true;
    Steps::State underPower;
    underPower.underPower = true;
    Steps::State running;
    running.runActive = true;
    Steps::State stopped;
    stopped.eStopped = true;
    Steps::State identity;
    identity.motorIdChecked = true;
    Steps::State resume;
    // With a remembered step, Next on step 8 returns to it (13 here); without one it leads to step
    // 0.
    resume.stepBeforeShutdown = 13;
    Steps::State enabledFrom4;
    enabledFrom4.stepBeforeEnabled = 4;
    Steps::State complete;
    complete.tuneComplete = true;
    // Unlimited rotation must skip the area in both directions: 2 goes on to 4, and 4 goes back to
    // 2, not 3. Steps 8 to 10 have back() targets too, although Back is hidden on those pages.
    const Case cases[] = {
        {"safety warning", 0, plain, Kind::Show, 1, Kind::Close, 4, false},
        {"torque limit", 1, plain, Kind::Show, 2, Kind::Show, 0, false},
        {"limited rotation", 2, plain, Kind::Show, 3, Kind::Show, 1, false},
        {"unlimited rotation skips the area", 2, unlimited, Kind::Show, 4, Kind::Show, 1, false},
        {"no way chosen", 3, plain, Kind::Nothing, -1, Kind::Show, 2, false},
        {"by hand", 3, byHand, Kind::Show, 11, Kind::Show, 2, false},
        {"under power", 3, underPower, Kind::Show, 12, Kind::Show, 2, false},
        {"summary, limited", 4, plain, Kind::Show, 5, Kind::Show, 3, false},
        {"summary, unlimited", 4, unlimited, Kind::Show, 5, Kind::Show, 2, false},
        {"about to begin", 5, plain, Kind::Show, 6, Kind::Show, 4, false},
        {"run page, idle", 6, plain, Kind::Show, 13, Kind::Show, 5, false},
        {"run page, running: Back stops the run", 6, running, Kind::Show, 13, Kind::Show, 5, true},
        {"run page after ESC: back to the start", 6, stopped, Kind::Show, 0, Kind::Show, 5, false},
        {"finish", 7, plain, Kind::Close, 1, Kind::Show, 13, false},
        {"finish to the motor identity", 7, identity, Kind::Close, 5, Kind::Show, 13, false},
        {"shutdown, re-start", 8, plain, Kind::ClearShutdown, 0, Kind::Show, 7, false},
        {"shutdown, resume", 8, resume, Kind::ClearShutdown, 13, Kind::Show, 7, false},
        {"motor enabled", 9, enabledFrom4, Kind::Show, 4, Kind::Show, 8, false},
        {"connection lost: Continue cancels", 10, plain, Kind::Close, 0, Kind::Show, 9, false},
        {"connection lost after a completed run", 10, complete, Kind::Close, 1, Kind::Show, 9, false},
        {"area by hand", 11, plain, Kind::Show, 4, Kind::Show, 3, false},
        {"area under power", 12, plain, Kind::Show, 4, Kind::Show, 3, false},
        {"disable", 13, plain, Kind::Show, 7, Kind::Show, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Steps::Target n = Steps::next(c.step, c.s);
        EXPECT_EQ(n.kind, c.nextKind);
        // The expected number is an exit code only for Close. ClearShutdown carries its
        // destination in step, as Show does, so it takes the other branch.
        EXPECT_EQ(n.kind == Kind::Close ? n.exitCode : n.step, c.nextStep);
        const Steps::Target b = Steps::back(c.step, c.s);
        EXPECT_EQ(b.kind, c.backKind);
        EXPECT_EQ(b.kind == Kind::Close ? b.exitCode : b.step, c.backStep);
        EXPECT_EQ(b.stopTuning, c.backStops);
    }
    // Cancel gives the same exit codes as Continue on the lost-connection page: 0 normally, 1 once
    // a run has completed.
    EXPECT_EQ(Steps::cancel(plain).exitCode, 0);
    EXPECT_EQ(Steps::cancel(complete).exitCode, 1) << "after a completed run";
}

// Each look is taken with a default State, that is, before the user has done anything on the page.
// Next therefore starts disabled on steps 0, 3, 6, 9, 11, 12 and 13, which wait for an action or a
// change.
TEST(WizardRules, HowEachStepShowsAndWhereClosingAsksFirst) {
    struct Case {
        int step;
        int icon;
        const char* next;
        // Whether closing the wizard on this step first asks the user; it comes from
        // asksBeforeClosing(), not from the Look.
        bool nextEnabled, backVisible, cancelVisible, asks;
    };
    const Case cases[] = {
        {0, 602, "&Next", false, true, true, false},      {1, 600, "&Next", true, true, true, true},
        {2, 600, "&Next", true, true, true, true},        {3, 600, "&Next", false, true, true, true},
        {4, 601, "&Next", true, true, true, false},       {5, 601, "&Next", true, true, true, true},
        {6, 600, "&Next", false, true, true, true},       {7, 601, "&Finish", true, true, true, false},
        {8, 603, "Re-start", true, false, true, false},   {9, 603, "Continue", false, false, true, true},
        {10, 603, "Continue", true, false, false, false}, {11, 600, "&Next", false, true, true, true},
        {12, 600, "&Next", false, true, true, true},      {13, 600, "&Next", false, true, true, true},
    };
    // Indexed by step number, so the title ids must stay in step order even though they do not
    // ascend. A new step needs an entry here as well as a row above.
    const int titles[14] = {19000, 19010, 19020, 19090, 19040, 19050, 19110,
                            19080, 19070, 19060, 19130, 19101, 19102, 19140};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const Steps::Look l = Steps::look(c.step, {});
        EXPECT_EQ(l.titleId, titles[c.step]);
        EXPECT_EQ(l.icon, c.icon);
        EXPECT_EQ(l.nextCaption, QString::fromLatin1(c.next));
        EXPECT_EQ(l.nextEnabled, c.nextEnabled);
        EXPECT_EQ(l.backVisible, c.backVisible);
        EXPECT_EQ(l.cancelVisible, c.cancelVisible);
        EXPECT_EQ(Steps::asksBeforeClosing(c.step), c.asks);
    }
    Steps::State resume;
    // A remembered step alone turns Re-start into Resume and swaps the note, so the caption agrees
    // with where next() leads from step 8.
    resume.stepBeforeShutdown = 6;
    EXPECT_EQ(Steps::look(8, resume).nextCaption, QStringLiteral("Resume"));
    EXPECT_EQ(Steps::look(8, resume).noteId, 19073);
    EXPECT_EQ(Steps::look(8, {}).noteId, 19072);
    Steps::State after;
    after.eStopped = true;
    EXPECT_TRUE(Steps::look(6, after).nextEnabled) << "after ESC Next leads back to the start";
    // back() still answers step 5 for this state, so it is the disabled button that keeps the user
    // from going back after ESC.
    EXPECT_FALSE(Steps::look(6, after).backEnabled);
}

// The stroke is the span between both ends divided by the counts per revolution, with one decimal
// and no leading zero: (70000 + 50000) / 8000 gives 15.0, and 4000 / 8000 gives .5.
TEST(WizardRules, SummaryShowsTheLimitTheChoicesAndTheStrokeInRevolutions) {
    struct Case {
        const char* what;
        bool limited;
        int direction;
        // Ignored when rotation is not limited: the rows with 0 and 0 still read Unlimited, not .0
        // revolutions.
        double min, max;
        const char* lines; // the four values, "|" between them
    };
    const Case cases[] = {
        {"half a revolution", true, 0, -2000, 2000, "80%|Yes |No (bi-directional)|.5 revolutions"},
        {"no motion yet", true, 0, 300, 300, "80%|Yes |No (bi-directional)|.0 revolutions"},
        {"many revolutions", true, 0, -50000, 70000, "80%|Yes |No (bi-directional)|15.0 revolutions"},
        {"unlimited both ways", false, 0, -2147483648.0, 2147483647.0,
         "80%|No |No (bi-directional)|Unlimited"},
        {"clockwise only", false, 1, 0, 0, "80%|No |Yes (CW only)|Unlimited"},
        {"counter-clockwise only", false, 2, 0, 0, "80%|No |Yes (CCW only)|Unlimited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WizardTexts::Summary s;
        // The limit is passed as text without its unit; summaryText() adds the percent sign.
        s.torqueLimitText = QStringLiteral("80");
        s.limitedRotation = c.limited;
        s.directionOption = c.direction;
        s.strokeMin = c.min;
        s.strokeMax = c.max;
        s.countsPerRev = 8000;
        // The values are joined by two CR LF pairs, which leaves a blank line between them; the
        // bar in the table stands for that separator.
        EXPECT_EQ(WizardTexts::summaryText(s),
                  QString::fromLatin1(c.lines).replace(QLatin1Char('|'), QStringLiteral("\r\n\r\n")));
    }
}

// The words follow the phase before the colon. KV_KP_RETUNE begins with KV_KP, so a plain prefix
// test would give it the wrong words. An unknown phase gets spaces for underscores and only its
// first letter in upper case.
TEST(WizardRules, TheCurrentStepNamesTheTunersPhaseInWords) {
    const struct {
        const char* state;
        const char* shown;
    } cases[] = {
        {": ", ""}, // the tuner has not run yet
        {"", ""},
        {"COMPLETE: COMPLETE", "Complete"},
        {"KV_KP: INCR KV MOTION", "Tuning Kv and Kp"},
        {"KV_KP_RETUNE: INIT", "Tuning Kv and Kp again"},
        {"TRQ: TRQ ENTRY", "Tuning the torque loop"},
        {"INIT: INIT", "Preparing the next test"},
        {"IDLE: IDLE", "Stopped"},
        {"ERROR: SETTLE", "Stopped"},
        {"NEW_PHASE: SETUP", "New phase"}, // a phase the wizard does not know: its name in words
    };
    for (const auto& c : cases)
        EXPECT_EQ(WizardTexts::tuneStepText(QString::fromLatin1(c.state)), QString::fromLatin1(c.shown)) << c.state;
}

// Both limits are exclusive. Exactly 1000 counts is still red and 1001 is yellow; exactly 32000 (4
// x 8000) is still yellow and 32001 is green.
TEST(WizardRules, TheSetAreaBarTurnsYellowPast45DegreesAndGreenPast4Revolutions) {
    const double cpr = 8000; // 45 degrees: 1000 counts
    const QColor red(255, 0, 0), yellow(255, 255, 0), green(0, 255, 0);
    struct Case {
        double stroke;
        // The bar is not linear in the stroke: an eighth of a revolution gives 12 and four
        // revolutions give 57. It stays at 100 from 50 revolutions to 100, and a negative stroke
        // gives 0.
        int value;
        QColor colour;
        bool next;
    };
    const Case cases[] = {
        {0, 0, red, false},       {-500, 0, red, false},      {999, 12, red, false},
        {1000, 12, red, false},   {1001, 12, yellow, true},   {32000, 57, yellow, true},
        {32001, 57, green, true}, {400000, 100, green, true}, {800000, 100, green, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stroke);
        const WizardSupervision::SetAreaBar bar = WizardSupervision::setAreaBar(c.stroke, cpr);
        EXPECT_EQ(bar.value, c.value);
        EXPECT_EQ(bar.colour, c.colour);
        // strokeLargeEnough() is a separate function but must agree with the colour: it is true
        // exactly in the rows where the bar is not red.
        EXPECT_EQ(WizardSupervision::strokeLargeEnough(c.stroke, cpr), c.next);
    }
}

// The three power alerts count only if their own flag is set, whereas Over Current and User Stop
// are shutdowns with no flags at all.
TEST(WizardRules, InputPowerAlertsAreShutdownsOnlyWhereParameter462CountsThem) {
    using Types = WizardSupervision::PowerExceptionTypes;
    // Builds a 12-byte alert value with bits set in one byte; a negative index leaves it all zero.
    // An alert's number is 8 x byte + bit: byte 6 with value 16 (bit 4) is 52, the number AC Power
    // Lost has in the alert text test.
    const auto bytes = [](int index, int bits) {
        QByteArray b(12, 0);
        if (index >= 0) b[index] = static_cast<char>(bits);
        return b;
    };
    const Types none;
    Types acLost;
    acLost.acPowerLost = true;
    Types wiring;
    wiring.acWiringError = true;
    Types bus;
    bus.busBelowOperatingVoltage = true;
    const Types all{true, true, true};
    struct Case {
        const char* what;
        QByteArray alerts;
        // No value means parameter 462 is not available, which differs from a Types with all flags
        // off. Both must leave the power alerts uncounted.
        std::optional<Types> types;
        bool shutdown;
    };
    // The rows with another bit of byte 6 or 11 guard against testing the whole byte: even with
    // all three flags on, a neighbouring bit is no shutdown.
    const Case cases[] = {
        {"no alert", bytes(-1, 0), all, false},
        {"Over Current", bytes(0, 2), std::nullopt, true},
        {"User Stop", bytes(5, 1), std::nullopt, true},
        {"AC Power Lost without 462", bytes(6, 16), std::nullopt, false},
        {"AC Power Lost, 462 does not count it", bytes(6, 16), none, false},
        {"AC Power Lost, 462 counts it", bytes(6, 16), acLost, true},
        {"AC Wiring Error, 462 counts it", bytes(6, 32), wiring, true},
        {"AC Wiring Error, 462 counts only AC Power Lost", bytes(6, 32), acLost, false},
        {"another bit of byte 6", bytes(6, 1), all, false},
        {"Bus Below Operating Voltage counted", bytes(11, 1), bus, true},
        {"Bus Below Operating Voltage not counted", bytes(11, 1), acLost, false},
        {"Bus Below Operating Voltage without 462", bytes(11, 1), std::nullopt, false},
        {"another bit of byte 11", bytes(11, 2), all, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WizardSupervision::isAlertShutdown(c.alerts, c.types), c.shutdown);
    }
}

TEST(WizardRules, AlertAndPeakTorqueTexts) {
    // The last member tells whether the alert is set; alertText() leaves out the fields where it
    // is false, so number 2 must not appear.
    const QList<WizardTexts::AlertField> fields = {
        {1, QStringLiteral("Over Current - the drive current exceeded its limit"), true},
        {2, QStringLiteral("Drive Over Temperature - the drive is too hot"), false},
        {52, QStringLiteral("AC Power Lost - AC power is missing"), true},
    };
    EXPECT_EQ(WizardTexts::alertText(fields),
              QStringLiteral("[1]: Over Current - the drive current exceeded its limit, "
                             "[52]: AC Power Lost - AC power is missing"));
    // With no alert set the result is empty, not the No Alerts wording, which is a separate
    // function the caller has to choose.
    EXPECT_TRUE(WizardTexts::alertText({{1, QStringLiteral("x"), false}}).isEmpty());
    EXPECT_EQ(WizardTexts::noAlertsText(), QStringLiteral("No Alerts"));

    struct Torque {
        double k, i;
        const char* text;
    };
    // The figures follow the product k x i, at about 0.00955 N-m per unit: 3 x 30 = 90 gives .86
    // and 100 x 100 gives 95.50. One N-m is about 141.6 oz-in, hence 122 and 13,524. A zero k
    // gives N/A instead of a zero torque.
    const Torque torques[] = {
        {0, 30, " N/A"},
        {3, 30, "122 (oz-in); .86 (N-m)"},
        {8, 10, "108 (oz-in); .76 (N-m)"},
        {100, 100, "13,524 (oz-in); 95.50 (N-m)"},
    };
    for (const Torque& t : torques)
        EXPECT_EQ(WizardTexts::peakTorqueText(t.k, t.i), QString::fromLatin1(t.text)) << t.k;
}

TEST(WizardRules, PoweredPushCeilingAndTheButtonsOfTheRunAndDisablePages) {
    EXPECT_DOUBLE_EQ(WizardSupervision::rampCeiling(3, 1.2, 48), 11.25);
    EXPECT_DOUBLE_EQ(WizardSupervision::rampCeiling(100, 10, 10), 100) << "never above 100";
    // A zero third argument throws instead of yielding an infinite or capped ceiling, so a caller
    // must be ready for the exception.
    EXPECT_THROW(WizardSupervision::rampCeiling(3, 1.2, 0), std::domain_error);

    struct Jog {
        const char* what;
        bool enabled, neg, pos;
        double velMax, speed;
        bool minus, plus, minus5, plus5, disable, next;
    };
    // The fast pair needs five times the speed to fit within the limit, the limit included: 5 x
    // 1333 = 6665 is allowed at 6665 but not at 6000. The neg flag governs both minus buttons and
    // pos both plus buttons. Next and Disable are opposites, so the page is left only with the
    // motor disabled.
    const Jog jogs[] = {
        {"enabled, both ways", true, true, true, 533333, 1333, true, true, true, true, true, false},
        {"disabled: only Next", false, true, true, 533333, 1333, false, false, false, false, false, true},
        {"speed above a fifth of the limit", true, true, true, 6000, 1333, true, true, false, false, true,
         false},
        {"speed exactly a fifth", true, true, true, 6665, 1333, true, true, true, true, true, false},
        {"clockwise only", true, true, false, 533333, 1333, true, false, true, false, true, false},
        {"counter-clockwise only", true, false, true, 533333, 1333, false, true, false, true, true, false},
    };
    for (const Jog& j : jogs) {
        SCOPED_TRACE(j.what);
        const auto b = WizardSupervision::disableButtons(j.enabled, j.neg, j.pos, j.velMax, j.speed);
        EXPECT_EQ(b.minus, j.minus);
        EXPECT_EQ(b.plus, j.plus);
        EXPECT_EQ(b.minus5, j.minus5);
        EXPECT_EQ(b.plus5, j.plus5);
        EXPECT_EQ(b.disable, j.disable);
        EXPECT_EQ(b.next, j.next);
    }

    struct Run {
        const char* what;
        // The start flag does not mean a run has started: it is true before a run, while paused
        // and after completion, and false while running.
        bool start, complete, stopped, paused;
        bool next, back, eStop, pause;
    };
    // Stopped outranks paused: after ESC only Next is live, even if the run was paused at the
    // time. While paused, start is true as it is before a run, so eStop cannot be derived from
    // start alone.
    const Run runs[] = {
        {"before a run", true, false, false, false, false, true, false, false},
        {"running", false, false, false, false, false, true, true, true},
        {"paused: the motor is held, ESC stays live", true, false, false, true, false, true, true, false},
        {"after ESC", false, false, true, false, true, false, false, false},
        {"paused, then ESC", true, false, true, true, true, false, false, false},
        {"completed", true, true, false, false, true, true, false, false},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        const auto b = WizardSupervision::runButtons(r.start, r.complete, r.stopped, r.paused);
        EXPECT_EQ(b.next, r.next);
        EXPECT_EQ(b.back, r.back);
        EXPECT_EQ(b.eStop, r.eStop);
        EXPECT_EQ(b.pause, r.pause);
    }
}

// Each asterisk starts a bullet. The one that opens the text must not produce an empty bullet
// before it, so three asterisks give exactly three.
TEST(WizardRules, ThePoweredPageWarningsAreOneBulletEach) {
    const QString rtf = WizardTexts::setAreaPowWarnRtf(QStringLiteral("* One.* Two.* Three."));
    EXPECT_TRUE(rtf.startsWith(WizardTexts::rtfHeader()));
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\b Important:\\b0")));
    EXPECT_EQ(rtf.count(QStringLiteral("\\pntext")), 3);
    // The last warning has no asterisk after it, so this checks that it still gets its own
    // paragraph end.
    EXPECT_TRUE(rtf.contains(QStringLiteral(" Three.\\par")));
}

} // namespace
