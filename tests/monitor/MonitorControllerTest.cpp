// The auto-tune monitor's controller alone, in a program without widgets: bound to
// "Axis A" of the simulated network (manual clock) and a recording tuner, it binds on
// the next tick, writes the option boxes it holds into the tuner, starts a preset
// run, and keeps what the tuner's events leave to be shown (the run state, why a run
// stopped, the debug log and the scope graph's plot with its cursors) as data.
#include "halvane/tuner/TunerSetting.h"
#include "halvane/tuning/monitor/AutoTuneMonitorController.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"
#include "support/PanelTestHost.h"
#include "support/RecordingTuner.h"

#include <QtCore/QCoreApplication>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

using namespace halvane;
using testsupport::PanelTestHost;
using testsupport::RecordingTuner;
namespace R = AutoTuneMonitorRules;

namespace {

std::size_t box(const char* name) {
    return static_cast<std::size_t>(R::optionBox(QString::fromLatin1(name)) - R::optionBoxes().data());
}

TEST(MonitorController, RunsTheBenchWithoutAWindow) {
    ASSERT_FALSE(QCoreApplication::instance()->inherits("QGuiApplication")) << "no widgets here";
    PanelTestHost host;
    RecordingTuner tuner;
    AutoTuneMonitorController c;
    std::optional<AutoTuneMonitorController::Binding> bound;
    QObject::connect(&c, &AutoTuneMonitorController::bound, [&](const auto& b) { bound = b; });
    netlib::ValueObj* distance = nullptr;
    QObject::connect(&c, &AutoTuneMonitorController::stimulusBound,
                     [&](netlib::ValueObj* d, netlib::ValueObj*, netlib::ValueObj*) { distance = d; });
    netlib::PhysDriveObj* node = host.node(1);

    // NetRefs: the load's defaults and the options in the tuner, the stimulus; the rest at the tick.
    tuner.options().TuneKfj = false;
    c.NetRefs(node, &host.net(), &tuner, [&] { c.load(); });
    EXPECT_TRUE(tuner.options().TuneKfj);
    EXPECT_EQ(distance, node->StimGen()->StimDistance());
    EXPECT_TRUE(c.bindingRequested());
    EXPECT_FALSE(bound);
    host.ticks(1);
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->gains[1], std::optional<netlib::ValueObj*>(node->Param(296)));
    EXPECT_EQ(bound->scopeSampling, std::optional<netlib::ValueObj*>(node->Param(170)));
    EXPECT_EQ(bound->settings[1], tuner.setting(TunerSetting::StrokeMax));
    EXPECT_EQ(bound->positionTarget, c.positionTarget());
    EXPECT_TRUE(c.nodeText().startsWith(node->UserID() + QStringLiteral("   Mtr File: ")));

    // The two directions exclude each other; the tuner gets what the boxes now say.
    c.setOption(box(R::kUniPositive), true);
    c.setOption(box(R::kUniNegative), true);
    EXPECT_FALSE(c.option(box(R::kUniPositive)));
    EXPECT_TRUE(tuner.options().Unidirectional);
    EXPECT_FALSE(tuner.options().StepDirPositive);

    // The tuner's run timer runs from its binding on: no time is shown until a run starts.
    Q_EMIT tuner.UpdateTuneState(QStringLiteral("IDLE"), 0, 7.0);
    EXPECT_EQ(c.timeText(), QStringLiteral("00:00:00"));

    // A preset run: its boxes, then the snapshot and the start; the run state to show.
    tuner.clearCalls();
    c.runPreset(false);
    EXPECT_FALSE(c.option(box("chkTuneKiKnv")));
    EXPECT_EQ(tuner.names(), (QStringList{QStringLiteral("SaveTuning"), QStringLiteral("StartTuning")}));
    ASSERT_TRUE(c.runStateLook());
    EXPECT_EQ(c.runStateLook()->caption, QStringLiteral("RUNNING"));
    Q_EMIT tuner.UpdateTuneState(QStringLiteral("INIT"), 0, 3.0);
    EXPECT_EQ(c.timeText(), QStringLiteral("00:00:03")) << "the run's time";

    // A capture: the scope graph's plot as data, the point marker on the sample past 2 ms.
    std::vector<netlib::AcqSampleRec> samples(8);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i].channel0 = static_cast<float>(i) / 8;
    Q_EMIT tuner.UpdateVariableScope(QStringLiteral("Position Error"), QStringLiteral("counts"), 4.0, samples,
                                     7, 2.0, 5.0, -1, -1, 1.0);
    const controls::GraphPlot& scope = c.plot(AutoTuneMonitorPlots::Scope);
    EXPECT_EQ(scope.caption, QStringLiteral("Position Error"));
    ASSERT_EQ(scope.traces.size(), 1u);
    ASSERT_EQ(scope.traces[0].points.size(), 8);
    EXPECT_DOUBLE_EQ(scope.traces[0].points[7].y(), 7.0 / 8 * 4);
    EXPECT_DOUBLE_EQ(scope.ranges.yMax, 4.0);
    EXPECT_TRUE(scope.cursors[0].shown);
    EXPECT_DOUBLE_EQ(scope.cursors[0].x, 2.0);
    EXPECT_DOUBLE_EQ(scope.cursors[0].y, 2.0 / 8 * 4);
    EXPECT_TRUE(scope.cursors[1].shown);
    EXPECT_FALSE(scope.cursors[2].shown);
    EXPECT_TRUE(scope.traces[0].finiteAndInOrder) << "the graph may take the points without its own pass";
    // A sample that is not a number: the graph must check the points itself (and drop it).
    samples[3].channel0 = std::numeric_limits<float>::quiet_NaN();
    Q_EMIT tuner.UpdateVariableScope(QStringLiteral("Position Error"), QStringLiteral("counts"), 4.0, samples,
                                     7, 2.0, 5.0, -1, -1, 1.0);
    EXPECT_FALSE(c.plot(AutoTuneMonitorPlots::Scope).traces[0].finiteAndInOrder);

    // An error stop: its reason to show and a line of the log, until the next run.
    Q_EMIT tuner.StoppingForError(QStringLiteral("Connection to the motor lost"), QStringLiteral("ERROR"));
    tuner.setRunState(5);
    EXPECT_EQ(c.errorText(), QStringLiteral("Connection to the motor lost"));
    EXPECT_TRUE(c.debugLog().text().endsWith(QStringLiteral(" Connection to the motor lost")));
    tuner.setRunState(1);
    EXPECT_EQ(c.errorText(), QString());

    // Let go: nothing of the tuner reaches the controller any more.
    c.ClearRefs();
    Q_EMIT tuner.UpdateRunState(3, QString());
    EXPECT_EQ(c.runStateLook()->caption, QStringLiteral("RUNNING"));
    EXPECT_EQ(c.autoTuner(), nullptr);
    EXPECT_EQ(c.positionTarget(), nullptr);
}

TEST(MonitorController, AfterARunTheGraphsShowItsLastStepOrSayThereIsNothingToShow) {
    PanelTestHost host;
    RecordingTuner tuner;
    AutoTuneMonitorController c;
    c.NetRefs(host.node(1), &host.net(), &tuner, [&] { c.load(); });
    host.ticks(1);
    using P = AutoTuneMonitorPlots;
    // What the tuner sends for a trace it did not compute: a single 0.
    const std::vector<double> none{0.0};
    std::vector<netlib::AcqSampleRec> step(200), flat(200);
    for (std::size_t i = 0; i < step.size(); ++i)
        step[i].channel0 = i < 20 ? 0.f : 1.f - std::exp(-static_cast<float>(i - 20) / 10.f);
    std::vector<double> spectrum(128, 0.001);
    spectrum[10] = 0.05;
    const std::vector<double> filtered(190, 0.5), smoothed(64, 0.002);
    const auto capture = [&](const std::vector<netlib::AcqSampleRec>& samples, double settle,
                             const std::vector<double>& fft, const std::vector<double>& f1,
                             const std::vector<double>& f2) {
        Q_EMIT tuner.UpdateVariableScope(QStringLiteral("Position Error"), QStringLiteral("counts"), 1.0, samples,
                                         static_cast<int>(samples.size()) - 1, settle, -1, -1, -1, 0.125);
        Q_EMIT tuner.UpdateScopeFFT(fft, 8000, -1);
        Q_EMIT tuner.UpdateFilteredScope1(QStringLiteral("Position Error (Short Filter)"), QStringLiteral("counts"),
                                          1.0, f1, static_cast<int>(f1.size()), 0.125);
        Q_EMIT tuner.UpdateFilteredScope2(QStringLiteral("FFT (Filtered)"), QStringLiteral("counts"), 1.0, f2,
                                          static_cast<int>(f2.size()), 0, 4000, 62.5);
    };
    const auto points = [&](P::Graph g) {
        const auto& traces = c.plot(g).traces;
        return traces.empty() ? 0 : traces.back().points.size();
    };
    tuner.setRunState(1);
    // A step that rang: its trace, its filtered step and its spectrum.
    capture(step, 10.0, spectrum, filtered, smoothed);
    EXPECT_EQ(points(P::Filtered), 190);
    EXPECT_EQ(c.plot(P::Spectrum).traces.size(), 2u);
    // A capture that is no step (a move's flat tracking): nothing filtered, no spectrum. The two
    // graphs say so, with no point at 0 on an axis of no width.
    capture(flat, -1, none, none, none);
    for (const P::Graph g : {P::Filtered, P::Spectrum}) {
        SCOPED_TRACE(g);
        EXPECT_EQ(points(g), 0);
        EXPECT_TRUE(c.plot(g).caption.contains(QStringLiteral("nothing to show"))) << c.plot(g).caption.toStdString();
        EXPECT_GT(c.plot(g).ranges.xMax - c.plot(g).ranges.xMin, 1.0);
    }
    EXPECT_FALSE(c.plot(P::Spectrum).cursors[0].shown);
    // The run ends on it: the graphs go back to the run's last step.
    tuner.setRunState(2);
    EXPECT_EQ(points(P::Scope), 200);
    EXPECT_NEAR(c.plot(P::Scope).traces[0].points.back().y(), 1.0, 0.01);
    EXPECT_EQ(points(P::Filtered), 190);
    EXPECT_EQ(c.plot(P::Spectrum).traces.size(), 2u);
    EXPECT_EQ(c.plot(P::Spectrum).traces[0].points.size(), 64);
    for (const P::Graph g : {P::Scope, P::Filtered, P::Spectrum})
        EXPECT_TRUE(c.plot(g).caption.endsWith(P::kLastStep)) << c.plot(g).caption.toStdString();

    // A run whose last capture is its step shows it as it came; a run with no step at all says
    // there is nothing to show.
    tuner.setRunState(1);
    capture(step, 10.0, none, filtered, none);
    tuner.setRunState(2);
    EXPECT_EQ(c.plot(P::Scope).caption, QStringLiteral("Position Error"));
    EXPECT_EQ(points(P::Filtered), 190);
    EXPECT_TRUE(c.plot(P::Spectrum).caption.contains(QStringLiteral("nothing to show")));
    tuner.setRunState(1);
    capture(flat, -1, none, none, none);
    tuner.setRunState(0);
    EXPECT_EQ(c.plot(P::Scope).caption, QStringLiteral("Position Error"));
    EXPECT_EQ(points(P::Filtered), 0);
    EXPECT_TRUE(c.plot(P::Filtered).caption.contains(QStringLiteral("nothing to show")));
}

} // namespace
