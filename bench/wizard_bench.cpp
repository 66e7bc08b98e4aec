// The tuning wizard on "Axis A" of the built-in network, offscreen, on the manual
// clock: its 100 ms supervision tick on each page, and the tuner's TimerTick with
// the wizard's event sinks through a full run. Beside the run's time stand its
// largest tick (thread CPU time, largest_tick_us) and the ticks over the 2 ms budget
// (ticks_over_2ms): a tick must leave room for an E-stop and keep the window
// responsive; docs/performance.md ("The tick budget") states the budget. Beside them,
// journal_snapshots: the snapshots of the motors' journals handed to their writer thread
// per run (each change itself is one line appended in the tick).

#include "BuiltInNetwork.h"

#include "halvane/phases/TuningPhases.h"
#include "halvane/tuner/TunerSignals.h"
#include "halvane/tuner/toolAutoTune.h"
#include "halvane/tuning/wizard/frmAutotuneWizard.h"

#include "controls/Indicators.h"
#include "controls/SSCheck.h"
#include "controls/SSOption.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QPushButton>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

using halvane::frmAutotuneWizard;

/// CPU time of this thread: what a tick costs, without the neighbours' share of the core.
qint64 threadNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

/// Axis A online, the real tuner bound, the wizard attached and shown, and a stopwatch
/// around the whole TimerTick (the tuner's tick and the wizard's sinks inside it).
struct WizardOnAxisA : bench::BuiltInNetwork {
    QTemporaryDir temp;
    std::unique_ptr<halvane::MotorJournals> journals;
    std::unique_ptr<halvane::toolAutoTune> tuner;
    frmAutotuneWizard* wizard = nullptr;
    netlib::sim::SimNode* sim = nullptr;
    qint64 tickStartNs = 0;
    qint64 lastTickNs = 0;

    WizardOnAxisA() {
        qputenv("TMPDIR", temp.path().toUtf8());
        qputenv("HALVANE_LOG_DIR", temp.path().toUtf8());
        platform::DebugOutput::setSink([](const QString&) {});
        netlib::AppEvents* events = lib->AppEvents();
        QObject::connect(events, &netlib::AppEvents::TimerTick, [this] { tickStartNs = threadNs(); });
        // The motors' journals in a file in the temporary folder, as the program keeps them.
        journals = std::make_unique<halvane::MotorJournals>(temp.filePath(QStringLiteral("motor-journals.json")));
        tuner = std::make_unique<halvane::toolAutoTune>(halvane::tuningPhases(), *journals);
        tuner->NetRefs(node(), lib.get());
        sim = netlib::sim::SimControl::node(node());
        wizard = new frmAutotuneWizard;
        wizard->AttachControl(lib.get(), node(), nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
        wizard->setAutoTuneRef(tuner.get());
        wizard->setJournals(journals.get());
        wizard->show();
        QObject::connect(events, &netlib::AppEvents::TimerTick,
                         [this] { lastTickNs = threadNs() - tickStartNs; });
        ticks(2);
    }
    ~WizardOnAxisA() {
        delete wizard;
        tuner.reset();
        journals.reset();
        platform::DebugOutput::setSink({});
        qunsetenv("TMPDIR");
        qunsetenv("HALVANE_LOG_DIR");
    }
    netlib::PhysDriveObj* node() const { return axisA(); }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.clock.advanceMs(50);
            QCoreApplication::processEvents();
        }
    }
    bool next() {
        for (int i = 0; i < 20 && !wizard->ui().cmdNext->isEnabled(); ++i)
            ticks(1);
        if (!wizard->ui().cmdNext->isEnabled()) return false;
        wizard->ui().cmdNext->click();
        ticks(2);
        return true;
    }
    /// Steps 0 to 3, then the area by hand (11) or under power (12).
    bool toSetArea(int how) {
        wizard->ui().warnCheck->click();
        if (!next() || !next() || !next()) return false;
        wizard->ui().setAreaOpt[how]->click();
        return next();
    }
    /// A run from the run page to its end, with the CPU time of its TimerTicks summed and the
    /// largest kept; false when it did not complete.
    bool run(double& sumNs, double& worstNs, qint64& tickCount, qint64* overBudget = nullptr) {
        sim->clearLog();
        wizard->ui().startCmd->click();
        for (int i = 0; i < 200000 && tuner->RunState() == 1; ++i) {
            clock.clock.advanceMs(50);
            sumNs += double(lastTickNs);
            worstNs = std::max(worstNs, double(lastTickNs));
            if (overBudget) *overBudget += lastTickNs > 2'000'000;
            ++tickCount;
        }
        return tuner->RunState() == 2;
    }
    /// The wizard on a page, reached as a user reaches it.
    bool goTo(int step) {
        switch (step) {
        case 0:
            return true;
        case 1:
        case 2:
        case 3: {
            wizard->ui().warnCheck->click();
            for (int i = 0; i < step; ++i)
                if (!next()) return false;
            return true;
        }
        case 11:
        case 12:
            return toSetArea(step - 11);
        case 4:
        case 5:
        case 6:
        case 13:
        case 7: {
            if (!toSetArea(0)) return false;
            sim->turnByHand(4000);
            ticks(3);
            sim->turnByHand(-8000);
            ticks(3);
            for (int s = 4; s <= std::min(step, 6); ++s)
                if (!next()) return false;
            if (step == 13 || step == 7) {
                double sum = 0, worst = 0;
                qint64 n = 0;
                if (!run(sum, worst, n) || !next()) return false;
                if (step == 7) {
                    wizard->ui().disableCmd->click();
                    return next();
                }
            }
            return true;
        }
        case 8:
            sim->latchAlert(QStringLiteral("Over Current"));
            ticks(4);
            return true;
        case 9:
            sim->setHardwareEnable(true);
            ticks(4);
            return true;
        case 10:
            netlib::sim::SimControl::hub(*lib, 3)->setCablePulled(true);
            ticks(4);
            return true;
        default:
            return false;
        }
    }
};

/// One supervision tick of the wizard on the page of the argument; the node requests it makes.
void BM_WizardSupervisionTick(benchmark::State& state) {
    WizardOnAxisA w;
    const int step = static_cast<int>(state.range(0));
    if (!w.goTo(step) || w.wizard->step() != step) {
        state.SkipWithError("the page was not reached");
        return;
    }
    netlib::sim::SimNode* sim = w.sim;
    sim->clearLog();
    qint64 n = 0;
    for (auto _ : state) {
        w.wizard->Timer1_Timer();
        ++n;
        if (sim->log().size() > 100000) {
            state.PauseTiming();
            sim->clearLog();
            state.ResumeTiming();
        }
    }
    state.counters["step"] = step;
}
BENCHMARK(BM_WizardSupervisionTick)->DenseRange(0, 13)->Unit(benchmark::kMicrosecond);

/// One iteration is one full run from Run to its completion (every option on); the time is that
/// of the TimerTicks alone (the tuner's tick with the wizard's sinks). The largest tick is kept.
void BM_WizardRunTick(benchmark::State& state) {
    WizardOnAxisA w;
    if (!w.goTo(6)) {
        state.SkipWithError("the run page was not reached");
        return;
    }
    double worstNs = 0;
    qint64 ticks = 0, overBudget = 0;
    bool completed = true;
    for (auto _ : state) {
        double runNs = 0;
        const qint64 before = ticks;
        const long long snapshotsBefore = w.journals->snapshots();
        completed = w.run(runNs, worstNs, ticks, &overBudget) && completed;
        state.SetIterationTime(runNs / 1e9);
        state.counters["ticks_per_run"] = double(ticks - before);
        state.counters["journal_snapshots"] = double(w.journals->snapshots() - snapshotsBefore);
        w.ticks(4); // the supervision sees the completion; Run is usable again
    }
    // Figures, not verdicts: a run over the budget still reports its time.
    state.counters["largest_tick_us"] = worstNs / 1000.0;
    state.counters["ticks_over_2ms"] = double(overBudget);
    state.counters["completed"] = completed ? 1 : 0;
}
BENCHMARK(BM_WizardRunTick)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
