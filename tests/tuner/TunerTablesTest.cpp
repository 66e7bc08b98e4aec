// The tuner's rules as tables: the power-option key, the order of the phases over
// option sets, the progress estimate, INIT's steps and torque-limit cap and the
// watchdog's messages.
#include "halvane/phases/InitPhase.h"
#include "halvane/tuner/PhaseSequencer.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "halvane/tuner/xmlKeyGen.h"
#include "netlib/api/OutsideError.h"

#include <QtCore/QStringList>
#include <gtest/gtest.h>

using namespace halvane;
using S = PhaseSequencer;

namespace {

TEST(TunerTables, PowerOptionKey) {
    const struct {
        const char* model;
        bool platform;
        const char* key;
    } cases[] = {
        {"VYQ-JOVYOX-ABCD7-X", true, "PwrOpt_YOX7"},
        {"VYQ-VYQYOX-ABCD7-X", true, "PwrOpt_YOX7"},
        {"VYQ-jovyox-ABCD7-X", true, "PwrOpt_7"},
        {"VYQ-B23M-ABCD7-X", true, "PwrOpt_7"},
        {"VYQ-JOVYOX-ABCD-X", true, "PwrOpt_YOX"},
        {"VYQ-B23M-48V-A", true, "PwrOpt_"},
        {"VYQ-JOVYOX-ABCD7", true, ""},
        {"VYQ-JOVYOX-ABCD7-X", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlKeyGen::BuildPwrOptKey(QString::fromLatin1(c.model).split(QLatin1Char('-')), c.platform),
                  QString::fromLatin1(c.key))
            << c.model;
}

/// The major states a run passes from INIT to its end ("complete", "repeat" or, after 20
/// states, "..."), with the names the states get.
QStringList sequence(TunerOptions options, OneShotRequests oneShots, bool resonating = false) {
    QStringList out{QStringLiteral("INIT")};
    int state = S::Init;
    for (int i = 0; i < 20; ++i) {
        const S::Next n = S::after(state, options, oneShots, resonating);
        if (n.complete) return out << QStringLiteral("complete");
        if (n.repeat) return out << QStringLiteral("repeat");
        out << n.name;
        state = n.state;
    }
    return out << QStringLiteral("...");
}

TunerOptions allOff() {
    TunerOptions o;
    o.TuneTrqBias = o.TuneKvKp = o.TuneKiKnv = o.TuneKfa = o.TuneResonanceStroke = o.TuneKfv = o.TuneKfj =
        false;
    return o;
}

TEST(TunerTables, SequenceOverOptionSets) {
    const TunerOptions all;
    TunerOptions onlyKfj = allOff();
    onlyKfj.TuneKfj = true;
    TunerOptions repeat;
    repeat.RepeatTest = true;
    const OneShotRequests none;
    auto shot = [](bool OneShotRequests::*flag) {
        OneShotRequests r;
        r.*flag = true;
        return r;
    };
    const struct {
        const char* what;
        QStringList got;
        QStringList want;
    } cases[] = {
        {"every option",
         sequence(all, none),
         {"INIT", "TRQ_BIAS", "KV_KP", "RESON", "KI_KNV", "KFA", "KFV", "KFJ", "complete"}},
        {"every option False", sequence(allOff(), none), {"INIT", "complete"}},
        {"only KFJ", sequence(onlyKfj, none), {"INIT", "KFJ", "complete"}},
        {"RepeatTest",
         sequence(repeat, none),
         {"INIT", "TRQ_BIAS", "KV_KP", "RESON", "KI_KNV", "KFA", "KFV", "KFJ", "repeat"}},
        {"TRQ", sequence(all, shot(&OneShotRequests::trq)), {"INIT", "TRQ", "complete"}},
        {"SPEC_MOVE", sequence(all, shot(&OneShotRequests::specMove)), {"INIT", "SPEC_MOVE", "complete"}},
        {"POSN_STIM", sequence(all, shot(&OneShotRequests::posnStim)), {"INIT", "POSN_STIM", "complete"}},
        {"PROF_MOVE", sequence(all, shot(&OneShotRequests::profMove)), {"INIT", "PROF_MOVE", "complete"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;

    // RESON that keeps finding a resonance sends the run back to KV_KP, renamed.
    OneShotRequests r;
    const S::Next afterReson = S::after(S::Reson, all, r, true);
    EXPECT_EQ(afterReson.state, S::KvKp);
    EXPECT_EQ(afterReson.name, QStringLiteral("KV_KP_RETUNE"));
    EXPECT_EQ(S::after(S::KvKp, all, r, true).name, QStringLiteral("RESON"));
    // a one-shot request is used once; the restore and stop states stay
    OneShotRequests trq = shot(&OneShotRequests::trq);
    S::after(S::Init, all, trq, false);
    EXPECT_FALSE(trq.any());
    EXPECT_EQ(S::after(S::RestoreAndStop, all, r, false).state, S::RestoreAndStop);
}

TEST(TunerTables, ProgressEstimate) {
    const TunerOptions all;
    TunerOptions onlyKfj = allOff();
    onlyKfj.TuneKfj = true;
    const struct {
        int state;
        TunerOptions options;
        double sec;
        int startPct;
        int pct;
    } cases[] = {
        // TRQ_BIAS with every phase after it: 10 of 1478 s
        {S::TrqBias, all, 10, 0, 1},
        {S::TrqBias, all, 500, 0, 1}, // a phase counts no more than its own
                                      // estimate
        {S::KvKp, all, 600, 1, 42},   // 600 of 1468 s after 1 %
        {S::Reson, all, 600, 42, 95}, // 42 + 69: capped at 95 while RESON runs
        {S::Kfj, onlyKfj, 30, 0, 50},
        {S::Kfj, onlyKfj, 90, 0, 95},
        {S::Init, all, 30, 77, 0},
        {S::Idle, all, 30, 77, -1},
        {S::Trq, all, 30, 77, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::progress(c.state, c.options, c.sec, c.startPct), c.pct) << c.state << " at " << c.sec;
    double total = 0;
    for (int s : {S::TrqBias, S::KvKp, S::Reson, S::KiKnv, S::Kfa, S::Kfv, S::Kfj})
        total += S::estimateSec(s);
    EXPECT_EQ(total, 1478);
}

TEST(TunerTables, InitStepDirectionAndTorqueCap) {
    using P = InitPhase::PlanInputs;
    auto in = [](double min, double max, double pos, double volts) {
        P p;
        p.countsPerRev = 8000;
        p.strokeMin = min;
        p.strokeMax = max;
        p.position = pos;
        p.busVolts = volts;
        p.trqLim = 100;
        return p;
    };
    const struct {
        const char* what;
        P in;
        int step;
        bool positive, center;
        double centerPosn, startPosn;
        std::optional<double> cap;
    } cases[] = {
        {"600-count stroke, 48 V", in(0, 600, 0, 48), 200, true, false, 0, 200, {}},
        {"600-count stroke, 24 V", in(0, 600, 0, 24), 200, true, false, 0, 200, 50.0},
        {"600-count stroke from its middle", in(0, 600, 300, 48), -200, false, true, 400, 300, {}},
        {"600-count stroke near its end", in(0, 600, 500, 48), -200, false, false, 0, 300, {}},
        {"full stroke, 48 V", in(-8000, 8000, 0, 48), -667, false, true, 333.5, 0, {}},
        {"full stroke, 24 V", in(-8000, 8000, 0, 24), -667, false, true, 333.5, 0, 50.0},
        {"full stroke below its middle", in(-8000, 8000, -4000, 48), 667, true, true, -4333.5, -4000, {}},
        {"no room back, a step forward", in(0, 8000, 0, 30), 667, true, false, 0, 667, {}},
        {"no room either way, a step back", in(0, 2000, 1500, 48), -667, false, false, 0, 833, {}},
    };
    for (const auto& c : cases) {
        const InitPhase::Plan p = InitPhase::plan(c.in);
        EXPECT_EQ(p.stepSize, c.step) << c.what;
        EXPECT_EQ(p.stepDirPositive, c.positive) << c.what;
        EXPECT_EQ(p.centerMovePending, c.center) << c.what;
        if (c.center) {
            EXPECT_EQ(p.centerPosn, c.centerPosn) << c.what;
        }
        EXPECT_TRUE(p.startMovePending) << c.what;
        EXPECT_EQ(p.startPosn, c.startPosn) << c.what;
        EXPECT_EQ(p.trqLimCap, c.cap) << c.what;
    }
    // 30 degrees of 4000 counts; the cap only lowers
    P p4000 = in(0, 100000, 0, 30);
    p4000.countsPerRev = 4000;
    EXPECT_EQ(InitPhase::plan(p4000).stepSize, 333);
    EXPECT_EQ(InitPhase::plan(p4000).trqLimCap, std::nullopt) << "a cap of 100 leaves a limit of 100";
    EXPECT_EQ(InitPhase::torqueLimitCap(24, 40), std::nullopt);
    // one way: the option's direction; a one-shot run makes no move
    P oneWay = in(0, 600, 300, 48);
    oneWay.unidirectional = true;
    oneWay.stepDirPositive = false;
    EXPECT_EQ(InitPhase::plan(oneWay).stepSize, -200);
    EXPECT_EQ(InitPhase::plan(oneWay).startPosn, 100);
    P oneShot = in(0, 600, 300, 48);
    oneShot.oneShot = true;
    const InitPhase::Plan shot = InitPhase::plan(oneShot);
    EXPECT_FALSE(shot.startMovePending);
    EXPECT_FALSE(shot.centerMovePending);
    EXPECT_EQ(shot.stepSize, 200) << "a one-shot run keeps the step positive";
    EXPECT_FALSE(shot.stepDirPositive);
    // steps are 32 bits: a motor of a million counts per revolution steps 83,333 counts
    P huge = in(0, 1e7, 0, 48);
    huge.countsPerRev = 1e6;
    EXPECT_EQ(std::abs(InitPhase::plan(huge).stepSize), 83333);
    huge.countsPerRev = 1e11;
    huge.strokeMax = 1e11;
    EXPECT_THROW(InitPhase::plan(huge), netlib::OutsideError);
}

TEST(TunerTables, WatchdogNamesWhatDidNotCome) {
    TunerWatchdog w;
    EXPECT_FALSE(w.expired(1e9));
    w.expect(TunerWatchdog::Wait::Enable, 2, 10);
    w.expect(TunerWatchdog::Wait::Enable, 2, 11.5); // the same wait keeps its deadline
    EXPECT_FALSE(w.expired(12));
    EXPECT_TRUE(w.expired(12.01));
    EXPECT_EQ(w.message(), QStringLiteral("The motor was not enabled within 2 s"));
    w.satisfied(TunerWatchdog::Wait::Move); // another wait's end changes nothing
    EXPECT_TRUE(w.expired(13));
    w.satisfied(TunerWatchdog::Wait::Enable);
    EXPECT_FALSE(w.expired(13));
    const struct {
        TunerWatchdog::Wait wait;
        double limit;
        const char* text;
    } texts[] = {
        {TunerWatchdog::Wait::Arming, 1, "The capture was not armed within 1 s"},
        {TunerWatchdog::Wait::Capture, 2.255, "The capture did not complete within 2.255 s"},
        {TunerWatchdog::Wait::Move, 2.5, "The move did not finish within 2.5 s"},
        {TunerWatchdog::Wait::RmsLevel, 60, "The RMS level did not fall below its limit within 60 s"},
    };
    for (const auto& t : texts) {
        w.expect(t.wait, t.limit, 0);
        EXPECT_EQ(w.message(), QString::fromLatin1(t.text));
    }
}

} // namespace
