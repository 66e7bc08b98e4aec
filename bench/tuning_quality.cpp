// How well a full auto-tune leaves each shipped load, against the best that a brute-force
// search over the same gains reaches on the same plant under this benchmark's own rules.
//
// For each load: a full run (every option set, the travel of tests/tuner/FullRunTest.cpp) on
// the simulated network and the manual clock; then the gains it left are tried on the load's
// simulated motor alone (the same plant, seed and parameters), with a 667-count step out and
// back: settling to 1 % of the target (worse direction), overshoots beyond 1 % of the step,
// and the shaft at rest afterwards. The search varies Kv, Kp (Kp0 in the same ratio) and the
// integrator (Ki-out, Ki0 and Knv together) over the tuner's own grids and keeps the fastest
// set with at most one overshoot, no resonance line (no sustained torque oscillation at rest)
// and the shaft at rest within 1 % of the step. Both sets then run the tuner's KFV test move
// (its trapezoid, out and back) and the peak tracking error of each is printed.
//
// The search's rules are this benchmark's, not the tuner's and not a plant's physical limit:
// - it allows the torque to saturate at the start of the step (as the tuner's searches do);
// - it counts overshoots around the target, where the tuner's step analysis counts them around
//   the level the step finally settles at;
// - it keeps the single fastest set, with no check that the set stays sound when the plant or
//   the gains change a little (no robustness margin);
// - it judges rest over the 200 ms at the end of each step.
// So its settling time is the fastest of the grid under these rules, not the best that a tuner
// could soundly reach on the plant. With --sound a second search over the same grid keeps only
// sets that do not saturate the torque at the start, overshoot at most once around the target
// and around the final level, and still do so with Kv or Kp 20 % higher (the integrator scaled
// with the loop: Ki-out and Ki0 as Kp^2, Knv as Kp, times 0 to 4); the line "sound search"
// gives its best set and the tuner's gains as multiples of it (src/netlib/sim/motor/MODEL.md).
//
// Beside the six loads on the travel of the full-run test, three loads run on other travels:
// `high-friction` on -16000..16000, with unlimited rotation (the wizard's other choice: the
// whole range of parameter 31 as the travel) and on -28800..0 (an area of 3.6 revolutions, shown
// by hand in the wizard), and `resonance-250` on -8000..8000 (two revolutions, the travel the
// other loads use; the wizard has no default travel of its own: with limited rotation the area
// is what the user drives, at least an eighth of a revolution) and with unlimited rotation, to
// show whether its line is found there. Each line also gives the resonances the run's checks
// found and the retunes, the final step's peak to peak at rest (last 200 ms, in counts), and
// the shaft at rest over 10 s: after the return step on the load's motor alone, and on the
// node itself where the run left it (on the network's servo timer, as in the program). Each
// gives its peak to peak and its turns: a limit cycle when it still turns back and forth by
// 2 counts or more. (A stick-slip hunt reverses only every few tenths of a second: a window of
// a second or less can miss it.)
//
// Usage: tuning_quality [--sound] [load ...]   (a load's name runs each of its rows, "name@travel"
// one; no load: every row, which takes several minutes). --sound also runs the sound search
// (below) on each row, about twice as long again.

#include "PrivateFolders.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/phases/TuningPhases.h"
#include "halvane/tuner/TestMoves.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuninglog/TuningLog.h"
#include "halvane/tuner/toolAutoTune.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "netlib/sim/motor/ServoScaling.h"
#include "netlib/sim/motor/SimMotor.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

using Gains = std::map<int, double>;

struct Load {
    const char* name; ///< nullptr: the built-in network
    double strokeMin, strokeMax;
    bool unlimited = false; ///< the travel is the whole range of parameter 31 (unlimited rotation)
    QString travel() const {
        return unlimited ? QStringLiteral("unlimited") : QStringLiteral("%1..%2").arg(strokeMin).arg(strokeMax);
    }
};
constexpr Load kLoads[] = {
    {nullptr, -8000, 8000},         {"inertia-mismatch", -8000, 8000}, {"resonance-250", -500, 500},
    {"resonance-700", -8000, 8000}, {"varying-stiffness", -32000, 0},  {"high-friction", -8000, 8000},
    {"high-friction", -16000, 16000}, {"high-friction", 0, 0, true},   {"high-friction", -28800, 0},
    {"resonance-250", -8000, 8000},
    {"resonance-250", 0, 0, true},
};
/// The gains a run leaves, and the registers that say how they act.
constexpr int kGainParams[] = {1, 4, 5, 6, 7, 8, 10, 49, 168, 207, 295, 296, 297, 298, 352, 354};
constexpr double kStep = 667;

netlib::sim::Scenario scenarioOf(const Load& load) {
    return load.name ? netlib::sim::Scenario::load(QString::fromLatin1(load.name))
                     : netlib::sim::Scenario::builtIn();
}

/// The shaft at rest: its peak to peak and how often it turned.
struct Rest {
    double pp = 0;     ///< counts
    int reversals = 0; ///< whole-count moves one way, then the other
    double ms = 0;
    /// Still swinging back and forth by more than the encoder's count: a limit cycle.
    bool limitCycle() const { return reversals >= 2 && pp >= 2; }
    /// Reversals a second.
    double rate() const { return ms > 0 ? reversals * 1000.0 / ms : 0; }
};

/// How long the shaft is watched at rest: a stick-slip hunt of the integrator against the static
/// friction reverses only every few tenths of a second.
constexpr double kRestMs = 10000;

/// Counts the whole-count moves of the shaft, sample by sample.
struct RestWatch {
    Rest r;
    double lo = 1e18, hi = -1e18, prev = 0, lastDir = 0;
    bool started = false;
    void add(double fine) {
        const double p = std::floor(fine);
        if (!started) {
            prev = p;
            started = true;
        }
        lo = std::min(lo, fine);
        hi = std::max(hi, fine);
        if (p != prev) {
            const double dir = p > prev ? 1 : -1;
            if (lastDir != 0 && dir != lastDir) ++r.reversals;
            lastDir = dir;
            prev = p;
        }
    }
    Rest done(double ms) {
        r.pp = hi - lo;
        r.ms = ms;
        return r;
    }
};

Rest restOf(netlib::sim::SimMotor& m, double ms) {
    RestWatch w;
    w.add(m.positionFine());
    const int samples = static_cast<int>(std::lround(ms / m.samplePeriodMs()));
    for (int i = 0; i < samples; ++i) {
        m.step();
        w.add(m.positionFine());
    }
    return w.done(ms);
}

/// What a full run left.
struct TunerResult {
    bool completed = false;
    Rest nodeRest; ///< the node's shaft over kRestMs after the run, where the run left it
    Gains gains;
    halvane::TestMoves::Move kfvMove;
    QStringList lines; ///< the resonances the run's checks found (Hz)
    int retunes = 0;
};

/// The resonances found and the retunes made in the tuning-log lines written after offset.
void readLog(qint64 offset, TunerResult& out) {
    QFile f(halvane::TuningLog::filePath(0));
    if (!f.open(QIODevice::ReadOnly) || f.size() < offset) return;
    f.seek(offset);
    const QStringList& columns = halvane::TuningLog::columns();
    const int type = columns.indexOf(QStringLiteral("MsgType"));
    const int resonating = columns.indexOf(QStringLiteral("Resonating"));
    const int freq = columns.indexOf(QStringLiteral("ResonFreq"));
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QStringList fields = QString::fromLocal8Bit(line.trimmed()).split(QLatin1Char('\t'));
        const QString msg = fields.value(type);
        if (msg.endsWith(QLatin1String("ResonChk")) && fields.value(resonating) == QLatin1String("True"))
            out.lines << fields.value(freq).remove(QLatin1Char(','));
        if (msg == QLatin1String("Reson Retune")) ++out.retunes;
    }
}

TunerResult runTuner(const Load& load) {
    TunerResult out;
    platform::ScopedManualClock clock;
    netlib::NetLib lib(scenarioOf(load));
    lib.setPortList(QStringLiteral("3"));
    lib.setPortsOpen(true);
    clock.clock.advanceMs(3000);
    halvane::MotorJournals journals; // the program's, in this run's own data folder
    auto tuner = std::make_unique<halvane::toolAutoTune>(halvane::tuningPhases(), journals);
    netlib::PhysDriveObj* node = lib.Nodes().Item(1);
    tuner->NetRefs(node, &lib);
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(node);
    halvane::TunerOptions& o = tuner->options();
    o.TuneTrqBias = o.TuneKvKp = o.TuneKiKnv = o.TuneKfa = o.TuneResonanceStroke = o.TuneKfv = o.TuneKfj = true;
    const netlib::NumberObj* range = node->Param(31)->Value();
    tuner->setting(halvane::TunerSetting::StrokeMin)
        ->Value()
        ->setDblValue(load.unlimited ? range->MinValue() : load.strokeMin);
    tuner->setting(halvane::TunerSetting::StrokeMax)
        ->Value()
        ->setDblValue(load.unlimited ? range->MaxValue() : load.strokeMax);
    tuner->context().log().flush();
    const qint64 logOffset = QFileInfo(halvane::TuningLog::filePath(0)).size();
    tuner->SaveTuning();
    tuner->StartTuning();
    bool moveTaken = false;
    for (int i = 0; i < 400'000 && tuner->RunState() == 1; ++i) {
        clock.clock.advanceMs(50);
        // the KFV phase's trapezoid, as designed by its set-up
        if (!moveTaken && tuner->TuneStateEnumStr() == QLatin1String("KFV: COARSE")) {
            out.kfvMove = tuner->context().testMoves().move();
            moveTaken = true;
        }
        if (i % 2000 == 0) sim->clearLog();
    }
    out.completed = tuner->RunState() == 2;
    // the shaft where the run left it, on the node's own servo timer as in the program
    if (netlib::sim::SimMotor* m = sim->motor()) {
        RestWatch w;
        for (double t = 0; t < kRestMs; t += 5) {
            clock.clock.advanceMs(5);
            w.add(m->positionFine());
        }
        out.nodeRest = w.done(kRestMs);
    }
    tuner->context().log().flush();
    readLog(logOffset, out);
    for (int n : kGainParams) {
        node->Param(n)->Refresh();
        out.gains[n] = node->Param(n)->Value()->DblValue();
    }
    tuner.reset();
    return out;
}

/// One 667-count step (or its return) judged by the rules of the search.
struct StepResult {
    double settleMs = 1e9;
    int overshoots = 0;
    bool atRest = false;
    bool quiet = true; ///< no sustained torque oscillation at rest
    bool saturated = false;
    double restPp = 0; ///< the shaft's peak to peak over the last 200 ms (counts)
    int overshootsAroundFinal = 0; ///< band crossings around the level the step settled at
    bool acceptable() const { return overshoots <= 1 && atRest && quiet; }
    /// The sound search's rules: also one overshoot around the final level, no saturation at the start.
    bool sound() const { return acceptable() && overshootsAroundFinal <= 1 && !saturated; }
};

struct Trial {
    StepResult worse;
    Rest rest;
    double peakTracking = 0;
    bool acceptable() const { return worse.acceptable(); }
};

std::unique_ptr<netlib::sim::SimMotor> motorFor(const netlib::sim::Scenario& scenario, const Gains& gains) {
    const netlib::sim::NodeSpec& axis = scenario.hubs[0].nodes[0];
    auto m = std::make_unique<netlib::sim::SimMotor>(axis.plant);
    for (auto it = axis.params.begin(); it != axis.params.end(); ++it)
        if (netlib::sim::SimMotor::isEngineParam(it.key())) m->setParam(it.key(), it.value());
    for (const auto& [n, v] : gains)
        m->setParam(n, v);
    m->setParam(23, 0); // no tracking limit: a poor set is judged, not shut down
    m->setEnableRequest(true);
    m->advance(600);
    return m;
}

/// Band crossings of a step's path around level: out beyond the band one way, then the other.
int crossings(const std::vector<double>& path, double level, double band, double dir) {
    int n = 0;
    bool above = false;
    for (double p : path) {
        const double e = (p - level) * dir;
        if (!above && e > band) {
            ++n;
            above = true;
        } else if (above && e < -band) {
            ++n;
            above = false;
        }
    }
    return n;
}

StepResult stepOnce(netlib::sim::SimMotor& m, double delta) {
    StepResult r;
    const double target = m.commandPosition() + delta;
    const double band = 0.01 * std::abs(delta);
    const double dir = delta > 0 ? 1 : -1;
    m.stimGen().startStimulus(3, delta, 650); // the generator's step, as the tuner's step test makes it
    const int samples = static_cast<int>(std::lround(700.0 / m.samplePeriodMs()));
    const int restFrom = static_cast<int>(std::lround(500.0 / m.samplePeriodMs()));
    double lastOut = 0, lo = 1e18, hi = -1e18, tlo = 1e18, thi = -1e18;
    std::vector<double> path;
    path.reserve(samples);

    for (int i = 1; i <= samples; ++i) {
        m.step();
        path.push_back(m.positionFine());
        const double e = (m.positionFine() - target) * dir;
        if (std::abs(e) > band) lastOut = i * m.samplePeriodMs();
        if (i < 40 && m.status().torqueSaturated) r.saturated = true;
        if (i >= restFrom) {
            lo = std::min(lo, m.positionFine());
            hi = std::max(hi, m.positionFine());
            tlo = std::min(tlo, m.torqueCommandPct());
            thi = std::max(thi, m.torqueCommandPct());
        }
    }
    r.settleMs = lastOut;
    r.restPp = hi - lo;
    r.overshoots = crossings(path, target, band, dir);
    // the same crossings around the level the step settled at (its mean over the last 200 ms)
    double finalLevel = 0;
    for (int i = restFrom - 1; i < samples; ++i)
        finalLevel += path[i];
    finalLevel /= samples - restFrom + 1;
    r.overshootsAroundFinal = crossings(path, finalLevel, band, dir);
    r.atRest = hi - lo <= band && std::abs((lo + hi) / 2 - target) <= band;
    r.quiet = thi - tlo < 10.0;
    return r;
}

/// The peak tracking error over the trapezoid out and back.
double trackingOf(netlib::sim::SimMotor& m, const halvane::TestMoves::Move& move) {
    if (move.dist == 0 || move.vel <= 0 || move.accel <= 0) return 0;
    double peak = 0;
    m.setPosnMoveVel(move.vel);
    m.setMoveAccel(move.accel);
    for (double d : {move.dist, -move.dist}) {
        m.movePosn(d, netlib::sim::SimMotor::MoveRelative);
        const int samples = static_cast<int>(std::lround((move.ms + 300.0) / m.samplePeriodMs()));
        for (int i = 0; i < samples; ++i) {
            m.step();
            peak = std::max(peak, std::abs(m.followingError()));
        }
    }
    return peak;
}

Trial trial(const netlib::sim::Scenario& scenario, const Gains& gains, const halvane::TestMoves::Move* move) {
    auto m = motorFor(scenario, gains);
    Trial t;
    const StepResult out = stepOnce(*m, kStep);
    const StepResult back = stepOnce(*m, -kStep);
    t.worse = out;
    t.worse.settleMs = std::max(out.settleMs, back.settleMs);
    t.worse.overshoots = std::max(out.overshoots, back.overshoots);
    t.worse.atRest = out.atRest && back.atRest;
    t.worse.quiet = out.quiet && back.quiet;
    t.worse.saturated = out.saturated || back.saturated;
    t.worse.restPp = std::max(out.restPp, back.restPp);
    t.worse.overshootsAroundFinal = std::max(out.overshootsAroundFinal, back.overshootsAroundFinal);
    if (move) {
        // the rest over kRestMs on a second motor that made the same two steps (the engine repeats
        // exactly), so that the tracking move starts, as before, a second after the return step
        auto twin = motorFor(scenario, gains);
        stepOnce(*twin, kStep);
        stepOnce(*twin, -kStep);
        t.rest = restOf(*twin, kRestMs);
        restOf(*m, 1000);
        t.peakTracking = trackingOf(*m, *move);
    }
    return t;
}

/// The search: Kv in the tuner's steps of 1.2 from 2000, Kp in steps of 1.1 from 500, the
/// integrator at 0, a half, one and two times the tuner's.
Gains search(const netlib::sim::Scenario& scenario, const Gains& tuned, Trial& best) {
    Gains bestGains = tuned;
    best = Trial{};
    const double kp0Ratio = tuned.at(296) > 0 ? tuned.at(295) / tuned.at(296) : 1.0;
    for (double kv = 2000; kv <= 65535; kv *= 1.2) {
        for (double kp = 500; kp <= 65535; kp *= 1.1) {
            for (double iScale : {0.0, 0.5, 1.0, 2.0}) {
                Gains g = tuned;
                g[1] = std::round(kv);
                g[296] = std::round(kp);
                g[295] = std::min(65535.0, std::round(kp * kp0Ratio));
                g[298] = std::round(tuned.at(298) * iScale);
                g[297] = std::round(tuned.at(297) * iScale);
                g[10] = std::round(tuned.at(10) * iScale);
                const Trial t = trial(scenario, g, nullptr);
                if (t.acceptable() && t.worse.settleMs < best.worse.settleMs) {
                    best = t;
                    bestGains = g;
                }
            }
        }
    }
    return bestGains;
}

/// The sound search: the same grid, but a set counts only when it does not saturate the torque at
/// the start, overshoots at most once around the target and around its final level, and keeps
/// that (at most one overshoot both ways, at rest, quiet) with Kv or Kp 20 % higher: a margin.
Gains soundSearch(const netlib::sim::Scenario& scenario, const Gains& tuned, Trial& best) {
    Gains bestGains = tuned;
    best = Trial{};
    const double kp0Ratio = tuned.at(296) > 0 ? tuned.at(295) / tuned.at(296) : 1.0;
    // the integrator in proportion to the loop: Ki as Kp^2, Knv as Kp (Knv = Ki 2^20 / (4 Kp))
    auto setOf = [&](double kv, double kp, double iScale) {
        Gains g = tuned;
        const double r = tuned.at(296) > 0 ? kp / tuned.at(296) : 1.0;
        g[1] = std::min(65535.0, std::round(kv));
        g[296] = std::min(65535.0, std::round(kp));
        g[295] = std::min(65535.0, std::round(kp * kp0Ratio));
        g[298] = std::round(tuned.at(298) * iScale * r * r);
        g[297] = std::round(tuned.at(297) * iScale * r * r);
        g[10] = std::round(tuned.at(10) * iScale * r);
        return g;
    };
    auto holds = [](const Trial& t) {
        return t.worse.overshoots <= 1 && t.worse.overshootsAroundFinal <= 1 && t.worse.atRest && t.worse.quiet;
    };
    for (double kv = 2000; kv <= 65535; kv *= 1.2) {
        for (double kp = 500; kp <= 65535; kp *= 1.1) {
            for (double iScale : {0.0, 0.25, 0.5, 1.0, 2.0, 4.0}) {
                const Gains g = setOf(kv, kp, iScale);
                const Trial t = trial(scenario, g, nullptr);
                if (!t.worse.sound() || t.worse.settleMs >= best.worse.settleMs) continue;
                if (!holds(trial(scenario, setOf(kv * 1.2, kp, iScale), nullptr)) ||
                    !holds(trial(scenario, setOf(kv, kp * 1.2, iScale), nullptr)))
                    continue;
                best = t;
                bestGains = g;
            }
        }
    }
    return bestGains;
}

} // namespace

int main(int argc, char** argv) {
    // The journals, the tuning logs and the settings go to folders of this run's own.
    const testsupport::PrivateFolders folders;
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    netlib::XmlRegStore store;
    store.Open(QStringLiteral("halvane_tuning_quality"), temp.path());
    halvane::XmlRegShimware::SetSettingsStore(&store);
    platform::DebugOutput::setSink([](const QString&) {});

    bool sound = false;
    QStringList names;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--sound"))
            sound = true;
        else
            names << arg;
    }
    std::vector<const Load*> loads;
    for (const Load& l : kLoads) {
        bool wanted = names.isEmpty();
        const QString name = QLatin1String(l.name ? l.name : "built-in");
        for (const QString& arg : names) {
            wanted = wanted || arg == name || arg == name + QLatin1Char('@') + l.travel();
        }
        if (wanted) loads.push_back(&l);
    }
    for (const Load* load : loads) {
        const char* name = load->name ? load->name : "built-in";
        const netlib::sim::Scenario scenario = scenarioOf(*load);
        const TunerResult tuned = runTuner(*load);
        const QByteArray travel = load->travel().toLatin1();
        if (!tuned.completed) {
            std::printf("load=%s tuner_run=incomplete travel=%s\n", name, travel.constData());
            continue;
        }
        const Trial mine = trial(scenario, tuned.gains, &tuned.kfvMove);
        Trial best;
        const Gains bestGains = search(scenario, tuned.gains, best);
        const Trial bestWithMove = trial(scenario, bestGains, &tuned.kfvMove);
        const netlib::sim::NodeSpec& axis = scenario.hubs[0].nodes[0];
        const double servoHz = axis.params.value(14, 8000);
        std::printf("load=%s tuner_settle_ms=%.1f search_settle_ms=%.1f overshoots=%d kfa=%.0f kfa_ideal=%.0f "
                    "kfv=%.0f kfv_ideal=%.0f tracking=%.1f search_tracking=%.1f at_rest=%d saturated=%d "
                    "kv=%.0f kp=%.0f search_kv=%.0f search_kp=%.0f search_ki=%.0f travel=%s rest_pp=%.2f "
                    "rest_10s_pp=%.2f rest_10s_reversals=%d limit_cycle=%d node_rest_10s_pp=%.2f "
                    "node_rest_10s_reversals=%d node_limit_cycle=%d search_rest_pp=%.2f search_limit_cycle=%d lines=%s "
                    "retunes=%d\n",
                    name, mine.worse.settleMs, best.worse.settleMs, mine.worse.overshoots, tuned.gains.at(5),
                    netlib::sim::servo::idealKfa(axis.plant, servoHz), tuned.gains.at(4),
                    netlib::sim::servo::idealKfv(axis.plant, servoHz), mine.peakTracking,
                    bestWithMove.peakTracking, mine.worse.atRest ? 1 : 0, mine.worse.saturated ? 1 : 0,
                    tuned.gains.at(1), tuned.gains.at(296), bestGains.at(1), bestGains.at(296), bestGains.at(298),
                    travel.constData(), mine.worse.restPp, mine.rest.pp, mine.rest.reversals,
                    mine.rest.limitCycle() ? 1 : 0, tuned.nodeRest.pp, tuned.nodeRest.reversals,
                    tuned.nodeRest.limitCycle() ? 1 : 0, best.worse.restPp, bestWithMove.rest.limitCycle() ? 1 : 0,
                    tuned.lines.isEmpty() ? "none" : tuned.lines.join(QLatin1Char(',')).toLatin1().constData(),
                    tuned.retunes);
        std::printf("  tuned:");
        for (const auto& [n, v] : tuned.gains)
            std::printf(" P%d=%g", n, v);
        std::printf("\n  search: settle %.1f ms, %d overshoots;", best.worse.settleMs, best.worse.overshoots);
        for (int n : {1, 296, 295, 298, 297, 10})
            std::printf(" P%d=%g", n, bestGains.at(n));
        std::printf("\n");
        if (sound) {
            Trial soundBest;
            const Gains sg = soundSearch(scenario, tuned.gains, soundBest);
            std::printf("  sound search: settle %.1f ms, %d overshoots (%d around the final level);", soundBest.worse.settleMs,
                        soundBest.worse.overshoots, soundBest.worse.overshootsAroundFinal);
            for (int n : {1, 296, 295, 298, 297, 10})
                std::printf(" P%d=%g", n, sg.at(n));
            std::printf("; tuner/sound: Kv %.2f, Kp %.2f, Kv Kp %.2f, settling %.2f\n", tuned.gains.at(1) / sg.at(1),
                        tuned.gains.at(296) / sg.at(296), tuned.gains.at(1) * tuned.gains.at(296) / (sg.at(1) * sg.at(296)),
                        mine.worse.settleMs / soundBest.worse.settleMs);
        }
        std::fflush(stdout);
    }
    halvane::XmlRegShimware::SetSettingsStore(nullptr);
    platform::DebugOutput::setSink({});
    return 0;
}
