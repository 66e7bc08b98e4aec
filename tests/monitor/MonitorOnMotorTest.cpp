// The auto-tune monitor on the program's real tuner, opened from the running main
// window's developer menu on the simulated "resonance-250" motor (a two-mass load
// that rings at 250 Hz; manual clock): the binding, a resonance move with its
// spectrum and marker, the FFT self-test, a run of the current-loop test with its
// scope plot and results, KFA's tracking captures before and after its coarse
// step, a full test on "varying-stiffness" with the segment that rang and the final
// step, a pulled cable during a run started here, the monitor opened after a run the
// E-stop key ended, a save of the tuning document that fails, and the graphs a full test
// leaves: its last step, its spectrum and its filtered step.
#include "ScopedEnv.h"
#include "mainwindow/MainWindowFixture.h"

#include "controls/FieldEditors.h"
#include "controls/NTGraph.h"
#include "controls/ParamEditor.h"
#include "halvane/ProductionRegistry.h"
#include "halvane/phases/StepResonance.h"
#include "halvane/phases/TuningPhases.h"
#include "halvane/main/DriverEventFeed.h"
#include "halvane/main/MsgForm.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/tuner/TunerSignals.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/toolAutoTune.h"
#include "halvane/tuning/monitor/MonitorWindows.h"
#include "halvane/tuning/monitor/frmAutoTuneMonitor.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/TuneXmlObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"
#include "platform/Dialogs.h"
#include "support/WrittenLogs.h"
#include "support/PanelTestHost.h"
#include "support/TestPaths.h"
#include "support/UserScope.h"
#include "support/WritableParams.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>

#include <algorithm>
#include <cmath>

namespace {

using Entry = netlib::sim::SimNode::LogEntry;
using testsupport::PanelTestHost;

/// A button of the monitor that starts a run, by its caption.
struct MonitorButton {
    const char* what;
    QPushButton* frmAutoTuneMonitor::*button;
};

class MonitorOnMotor : public MainWindowFixture {
protected:
    /// The main window in developer mode on the scenario's motor, with the program's
    /// tuning windows and its real tuner.
    void startOn(const char* scenario) {
        startOn(netlib::sim::Scenario::load(QString::fromLatin1(scenario)));
    }
    void startOn(const netlib::sim::Scenario& scenario) {
        XmlRegShimware::XmlSaveSetting(QStringLiteral("VadezOro\\SWdev"), QStringLiteral("1"));
        ToolWindowRegistry registry = recordingRegistry();
        // The monitor as the program registers it; the other windows stay recording stand-ins
        // (the on-connect prompts among them, answered by the fixture).
        ToolWindowRegistry program;
        registerMonitorWindows(program);
        registry.add(QStringLiteral("frmAutoTuneMonitor"),
                     [program] { return program.create(QStringLiteral("frmAutoTuneMonitor")); });
        registry.setTuner([](QObject* parent, MotorJournals& journals) -> AutoTuner* {
            return new toolAutoTune(tuningPhases(), journals, parent);
        });
        start(std::move(registry), scenario);
        ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));
        axis = node(1);
        simAxis = sim(1);
    }
    /// The menu entry "Auto-Tune (debug)"; the window once its binding has run.
    frmAutoTuneMonitor* openMonitor() {
        QAction* entry = act("mnuAutoTuneDbg");
        if (!entry || !entry->isEnabled()) return nullptr;
        click("mnuAutoTuneDbg");
        auto* w = qobject_cast<frmAutoTuneMonitor*>(m_win->toolWindows().FindForm(QStringLiteral("frmAutoTuneMonitor")));
        if (!w || !runUntil([&] { return !w->bindingRequested(); })) return nullptr;
        w->resize(w->sizeHint()); // the offscreen screen is small: the size a desktop gives it
        return w;
    }
    toolAutoTune* tuner() const { return dynamic_cast<toolAutoTune*>(m_win->autoTuner()); }
    static void type(controls::ParamEditor* e, const QString& text) {
        PanelTestHost::typeAndEnter(e->editor(), text);
    }
    /// The graph's trace as (x, y) pairs.
    static std::vector<std::pair<double, double>> points(controls::NTGraph* g, std::int16_t trace) {
        std::vector<std::pair<double, double>> out;
        const int n = g->PointCount(trace);
        for (long i = 0; i < n; ++i) {
            double y = 0;
            long index = i;
            g->GetTraceValue(y, index, trace);
            out.emplace_back(0.0, y);
        }
        return out;
    }
    /// A picture of the window as the event loop would show it: layouts done, graphs drawn.
    static void snap(frmAutoTuneMonitor* w, const QString& name) {
        QCoreApplication::processEvents();
        for (controls::NTGraph* g : {w->VarMonitor, w->GraphFiltered1, w->GraphFFT})
            g->replotNow();
        PanelTestHost::save(w, name);
    }

    netlib::PhysDriveObj* axis = nullptr;
    netlib::sim::SimNode* simAxis = nullptr;
};

TEST_F(MonitorOnMotor, TheDeveloperMenuOpensItOnTheAttachedMotorAndTheProgramsTuner) {
    EXPECT_TRUE(productionRegistry().has(QStringLiteral("frmAutoTuneMonitor")));
    startOn("resonance-250");
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->NodeRef(), axis);
    EXPECT_EQ(w->autoTuner(), m_win->autoTuner());
    EXPECT_EQ(w->ParamItem[0]->ValueObjRef(), axis->Param(1));
    EXPECT_EQ(w->maxStrokeTxt->ValueObjRef(), tuner()->setting(TunerSetting::StrokeMax));
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("IDLE"));
    EXPECT_TRUE(w->lblUserId->text().startsWith(QStringLiteral("Axis A")));

    EXPECT_EQ(w->FieldRadioGrps[0]->ValueRef(), axis->Param(170));
    w->upperTabs->setCurrentIndex(2);
    snap(w, QStringLiteral("frmAutoTuneMonitor-expert"));
    w->upperTabs->setCurrentIndex(1);
    snap(w, QStringLiteral("frmAutoTuneMonitor-presets"));
    w->upperTabs->setCurrentIndex(3);
    snap(w, QStringLiteral("frmAutoTuneMonitor-document"));
}

TEST_F(MonitorOnMotor, ResonanceMoveDrawsTheSpectrumWithTheMarkerOnTheResonance) {
    startOn("resonance-250");
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    // The developer's set-up, all on the monitor: the travel, a stiff velocity loop with the
    // start gains of a tuning, the current loop at the torque table's first row.
    type(w->minStrokeTxt, QStringLiteral("-8000"));
    type(w->maxStrokeTxt, QStringLiteral("8000"));
    const char* gains[] = {"53000", "5000", "10", "10000", "0", "0"}; // Kv, Kp-out, Ki-out, Knv, Kfv, Kfa
    for (std::size_t i = 0; i < std::size(gains); ++i)
        type(w->ParamItem[i], QString::fromLatin1(gains[i]));
    w->cmdIncrTrq->click();
    EXPECT_EQ(axis->Param(8)->Value()->DblValue(), 600) << "the table's first row";
    axis->setEnableReq(true);
    ASSERT_TRUE(runUntil([&] { return axis->IsEnabled(); }));

    QList<double> markers;
    QObject::connect(tuner()->tunerSignals(), &TunerSignals::UpdateScopeFFT,
                     [&](const std::vector<double>&, double, double m) { markers << m; });
    w->cmdResonMove->click();
    EXPECT_TRUE(w->optionCheck(QStringLiteral("chkForceFFT"))->isChecked());
    // Without a run under way there is nothing to pause: the tuner stays as it was.
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("IDLE")) << "no run to pause";
    ASSERT_TRUE(runUntil([&] { return !markers.isEmpty() && markers.constLast() >= 0; }, 10000))
        << markers.size();

    controls::NTGraph* g = w->GraphFFT;
    g->setCurrentCursor(0);
    EXPECT_TRUE(g->CursorShown());
    EXPECT_GE(g->CursorPosition(), 250);
    EXPECT_LE(g->CursorPosition(), 400);
    EXPECT_EQ(g->CursorColour(), QColor(239, 0, 0)) << "above the minimum resonance amplitude";
    EXPECT_EQ(g->TraceCount(), 2) << "the spectrum and the smoothed one over it";
    EXPECT_GT(g->PointCount(0), 500);
    double x0, x1, y0, y1;
    g->GetAxisRanges(x0, x1, y0, y1);
    EXPECT_DOUBLE_EQ(x1, 4000);
    EXPECT_DOUBLE_EQ(y0, -4);
    EXPECT_DOUBLE_EQ(y1, -1);
    EXPECT_FALSE(w->txtTuneOutputData[11]->text().isEmpty()) << "the results of the capture";

    w->lowerTabs->setCurrentWidget(g);
    snap(w, QStringLiteral("frmAutoTuneMonitor-fft"));
    axis->StimGen()->Stop();
}

TEST_F(MonitorOnMotor, AStopDuringTheResonanceStepLeavesTheSpectrumAsItWas) {
    // Stopped while RESON's full-stroke capture fills the buffer: the stop puts the user's
    // acquisition and monitor variable back, and the capture then completes. It is no
    // capture of the tuner's any more: nothing of it reaches the graphs.
    startOn("resonance-250");
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    type(w->minStrokeTxt, QStringLiteral("-500"));
    type(w->maxStrokeTxt, QStringLiteral("500"));
    w->cmdFullTest->click();
    ASSERT_TRUE(runUntil([&] { return w->lblTuneState->text().startsWith(QStringLiteral("RESON: FULL STROKE")); },
                         600000))
        << w->lblTuneState->text().toStdString();
    const controls::GraphPlot before = w->controller().plot(AutoTuneMonitorPlots::Spectrum);
    int plotsAfterStop = 0;
    TunerSignals* s = tuner()->tunerSignals();
    QObject::connect(s, &TunerSignals::UpdateVariableScope, [&] { ++plotsAfterStop; });
    QObject::connect(s, &TunerSignals::UpdateScopeFFT, [&] { ++plotsAfterStop; });
    QObject::connect(s, &TunerSignals::UpdateFilteredScope2, [&] { ++plotsAfterStop; });
    w->cmdStop->click();
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("IDLE"));
    runUntil([] { return false; }, 3000); // the capture that was filling completes
    EXPECT_EQ(plotsAfterStop, 0);
    const controls::GraphPlot& after = w->controller().plot(AutoTuneMonitorPlots::Spectrum);
    EXPECT_EQ(after.caption, before.caption);
    EXPECT_EQ(after.yLabel, before.yLabel);
    ASSERT_EQ(after.traces.size(), before.traces.size());
    for (std::size_t t = 0; t < after.traces.size(); ++t)
        EXPECT_EQ(after.traces[t].points, before.traces[t].points) << "trace " << t;
    w->lowerTabs->setCurrentWidget(w->GraphFFT);
    snap(w, QStringLiteral("reson-stopped"));
}

TEST_F(MonitorOnMotor, AKvKpTestShowsItsProgressAndEndsWithTheFinalStepOnTheScope) {
    startOn(netlib::sim::Scenario::builtIn());
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    type(w->minStrokeTxt, QStringLiteral("-8000"));
    type(w->maxStrokeTxt, QStringLiteral("8000"));
    w->cmdKvKpTest->click();
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("RUNNING"));
    ASSERT_TRUE(runUntil([&] { return w->lblTuneState->text().startsWith(QStringLiteral("KV_KP: INCR KP RING")); },
                         60000))
        << w->lblTuneState->text().toStdString();
    ASSERT_TRUE(runUntil([&] { return tuner()->RunState() == 2; }, 300000)) << w->lblTuneState->text().toStdString();
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("IDLE")) << "a completed run shows as idle";
    // the last capture is the final step test of the phase: the following error of one step
    EXPECT_GT(w->VarMonitor->PointCount(0), 1000);
    EXPECT_EQ(w->txtTuneOutputData[4]->text(), QStringLiteral("1")) << "one overshoot";
    EXPECT_TRUE(w->debugLog().text().contains(QStringLiteral("Complete Tuning")));
    w->upperTabs->setCurrentIndex(0);
    w->lowerTabs->setCurrentWidget(w->VarMonitor);
    snap(w, QStringLiteral("kvkp-final-step"));
    // the window's own picture: the Status tab and the scope graph after a step test
    snap(w, QStringLiteral("frmAutoTuneMonitor"));
}

TEST_F(MonitorOnMotor, TheSpectrumOfAStepThatTriggersTheDetuneShowsTheLineBelow400Hz) {
    startOn("resonance-250");
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    type(w->minStrokeTxt, QStringLiteral("-8000"));
    type(w->maxStrokeTxt, QStringLiteral("8000"));
    // the start gains of a tuning with a stiff velocity loop, the torque table's first row
    tuner()->SetInitGains();
    type(w->ParamItem[0], QStringLiteral("53000"));
    axis->setEnableReq(true);
    ASSERT_TRUE(runUntil([&] { return axis->IsEnabled(); }));
    PhaseContext& c = tuner()->context();
    // The test drives the tuner's steps from here on: what it writes is the tuner's.
    const auto asTheTuner = halvane::MotorJournal::tunersWrites();
    c.stepTest().KvKpStepSetup(c);
    axis->Param(1)->Value()->setDblValue(53000);
    c.work().kvCeiling = 30000;
    c.stepTest().restartResonMove();
    // the detune's first move out and its capture
    StepResonance detune;
    QList<double> markers;
    QObject::connect(tuner()->tunerSignals(), &TunerSignals::UpdateScopeFFT,
                     [&](const std::vector<double>&, double, double m) { markers << m; });
    detune.StepResonDetune(c);
    ASSERT_TRUE(runUntil(
        [&] {
            detune.StepResonDetune(c);
            return !markers.isEmpty();
        },
        10000));
    EXPECT_GT(markers.first(), 250);
    EXPECT_LT(markers.first(), 400) << "a line for the Kv detune";
    // the capture is judged once the move has settled: Kv one step lower
    EXPECT_TRUE(runUntil(
        [&] {
            detune.StepResonDetune(c);
            return axis->Param(1)->Value()->DblValue() == std::nearbyint(53000 / 1.2);
        },
        5000));
    w->lowerTabs->setCurrentWidget(w->GraphFFT);
    snap(w, QStringLiteral("kvkp-step-resonance-250"));
    axis->setEnableReq(false);
}

TEST_F(MonitorOnMotor, TestFFTDrawsLinesAt100And200HzTheHigherTwiceAsHigh) {
    startOn("resonance-250");
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    w->cmdTestFFT->click();
    EXPECT_EQ(w->VarMonitor->Caption(), QStringLiteral("Fake Data"));
    EXPECT_EQ(w->VarMonitor->YLabel(), QStringLiteral("ticks/fortnight"));
    EXPECT_EQ(w->VarMonitor->PointCount(0), 512);

    // 512 records at 8 kHz: bins of 15.625 Hz from bin 1; the lines fall between bins,
    // so each is measured by the energy of the bins around it.
    controls::NTGraph* g = w->GraphFFT;
    const auto trace = static_cast<std::int16_t>(g->CurrentTrace());
    ASSERT_EQ(g->PointCount(trace), 256);
    auto amplitude = [&](double hz) {
        const long centre = std::lround(hz / 15.625);
        double power = 0;
        for (long k = centre - 4; k <= centre + 4; ++k) {
            double a = 0;
            long index = k - 1; // point i is bin i + 1
            g->GetTraceValue(a, index, trace);
            power += a * a;
        }
        return std::sqrt(power);
    };
    const double a100 = amplitude(100), a200 = amplitude(200), between = amplitude(450);
    EXPECT_NEAR(a200 / a100, 2.0, 0.1);
    EXPECT_LT(between, a100 / 10) << "nothing else in the spectrum";
    g->setCurrentCursor(0);
    EXPECT_FALSE(g->CursorShown()) << "no resonance to mark";
}

TEST_F(MonitorOnMotor, TheCurrentLoopTestShowsItsScopePlotAndResults) {
    startOn("resonance-250");
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    type(w->minStrokeTxt, QStringLiteral("-8000"));
    type(w->maxStrokeTxt, QStringLiteral("8000"));
    int plots = 0;
    QObject::connect(tuner()->tunerSignals(), &TunerSignals::UpdateVariableScope, [&] { ++plots; });
    w->cmdTuneTrq->click();
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("RUNNING"));
    EXPECT_EQ(w->cmdStartPause->text(), QStringLiteral("Pause"));
    ASSERT_TRUE(runUntil([&] { return plots >= 2; }, 30000)) << w->lblTuneState->text().toStdString();
    EXPECT_TRUE(w->lblTuneState->text().startsWith(QStringLiteral("TRQ: ")))
        << w->lblTuneState->text().toStdString();
    EXPECT_TRUE(w->lblTuneState->text().endsWith(QStringLiteral("%) ")));
    EXPECT_NE(w->lblTime->text(), QStringLiteral("00:00"));
    EXPECT_GT(w->VarMonitor->PointCount(0), 100);
    EXPECT_FALSE(w->VarMonitor->YLabel().isEmpty()) << "the graph names the unit of "
                                                    << w->VarMonitor->Caption().toStdString();
    EXPECT_FALSE(w->txtTuneOutputData[0]->text().isEmpty());
    EXPECT_TRUE(w->debugLog().text().contains(QStringLiteral("Auto-tune Start")));

    // Paused from the monitor, the picture, then the run ends.
    w->cmdStartPause->click();
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("PAUSED"));
    EXPECT_EQ(w->cmdStartPause->text(), QStringLiteral("Resume"));
    w->upperTabs->setCurrentIndex(0);
    w->lowerTabs->setCurrentWidget(w->VarMonitor);
    snap(w, QStringLiteral("frmAutoTuneMonitor-trq"));
    w->cmdStop->click();
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("IDLE"));
}

TEST_F(MonitorOnMotor, ATuneTrqThatCompletesSaysOnItsResultLineWhichGainsItKept) {
    startOn("default");
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    type(w->minStrokeTxt, QStringLiteral("-8000"));
    type(w->maxStrokeTxt, QStringLiteral("8000"));
    w->cmdTuneTrq->click();
    ASSERT_TRUE(runUntil([&] { return tuner()->RunState() != 1; }, 600000)) << w->lblTuneState->text().toStdString();
    ASSERT_EQ(tuner()->RunState(), 2) << tuner()->stopReason().toStdString();
    const auto shown = [&](int n) {
        netlib::ValueObj* p = axis->Param(n);
        return p->ParamName() + u' ' + QLocale::c().toString(p->AltValue()->DblValue(), 'g', 6);
    };
    EXPECT_EQ(w->lblResult->text(),
              QStringLiteral("Tune Trq kept %1, %2, %3").arg(shown(7), shown(8), shown(354)));
    EXPECT_TRUE(w->lblResult->text().startsWith(QStringLiteral("Tune Trq kept Kip ")))
        << w->lblResult->text().toStdString();
    EXPECT_TRUE(w->debugLog().text().contains(w->lblResult->text())) << "and in the debug log";
    snap(w, QStringLiteral("frmAutoTuneMonitor-trq-kept"));
    // The next run leaves the line empty until it has kept something.
    w->cmdTuneTrq->click();
    EXPECT_TRUE(w->lblResult->text().isEmpty());
    w->cmdStop->click();
}

TEST_F(MonitorOnMotor, AtStartTheUserHearsWhatTheJournalOfAProgramThatEndedDuringAProcedureDid) {
    // The motor as it starts, and its journal's name for it.
    startOn("default");
    const QString key = MotorJournals::keyOf(*axis);
    // The motor as the tree names it, with its key in brackets.
    const QString motor = axis->UserID() + QStringLiteral(" (") + key + u')';
    ASSERT_FALSE(axis->UserID().isEmpty());
    const double serial = axis->Param(59)->Value()->DblValue();
    const double kpOut = axis->Param(296)->Value()->DblValue();
    const QString item = QStringLiteral(R"({"key":"P296","label":"P296","value":%1,"result":false,"returning":false,)"
                                        R"("kind":"parameter","number":296,"field":"","a":0,"b":0})")
                             .arg(kpOut + 1);
    const struct {
        const char* what;
        QString file;
        double kpOutAfter;
        QString notice; ///< the start of the message log line and the notice
    } cases[] = {
        {"a journal of this motor", QStringLiteral(R"({"format":"halvane-motor-journal","version":1,"motors":[)"
                                                   R"({"motor":"%1","serial":%2,"items":[%3]}]})")
                                        .arg(key).arg(serial, 0, 'f', 0).arg(item),
         // A file without the procedure under way (as kept before it was) names "a procedure".
         kpOut + 1, QStringLiteral("The program ended during a procedure on %1.\nPut back as they were:\n- P296: ")
                        .arg(motor)},
        {"a journal without a serial number", QStringLiteral(R"({"format":"halvane-motor-journal","version":1,)"
                                                             R"("motors":[{"motor":"%1","items":[%2]}]})")
                                                  .arg(key, item),
         kpOut, QStringLiteral("The motor journal names no serial number for %1: the settings a procedure had "
                               "changed were not put back into any motor (P296)").arg(key)},
        // The name the program knew the motor by when it kept the journal, before the node answers.
        {"a journal without a serial number that names the motor",
         QStringLiteral(R"({"format":"halvane-motor-journal","version":1,)"
                        R"("motors":[{"motor":"%1","name":"Feeder","items":[%2]}]})")
             .arg(key, item),
         kpOut, QStringLiteral("The motor journal names no serial number for Feeder (%1): the settings a procedure had "
                               "changed were not put back into any motor (P296)").arg(key)},
        {"a damaged journal", QStringLiteral(R"({"format":"halvane-motor-journal","version":1,"motors":[)"
                                             R"({"motor":"%1","serial":"x","items":[%2]}]})")
                                  .arg(key, item),
         kpOut, QStringLiteral("The motor journal ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        m_dialogs.shown.clear();
        {
            QDir().mkpath(QFileInfo(MotorJournals::defaultPath()).absolutePath());
            QFile f(MotorJournals::defaultPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file.toUtf8());
        }
        // The next program: the notice opens after the tick that found it (the test main fails a
        // dialog opened inside a tick).
        startOn("default");
        ASSERT_TRUE(runUntil([&] { return !m_dialogs.shown.empty(); }, 5000)) << "a notice";
        EXPECT_EQ(axis->Param(296)->Value()->DblValue(), c.kpOutAfter);
        EXPECT_TRUE(m_dialogs.shown.front().text.startsWith(c.notice)) << m_dialogs.shown.front().text.toStdString();
        EXPECT_EQ(m_dialogs.shown.front().style & 0x70, platform::Msg::Information);
        // The log keeps the notice's lines as lines.
        EXPECT_TRUE(m_win->driverEventFeed().messageLog()->LogText().contains(QString(c.notice).replace(u'\n', QStringLiteral("\r\n"))))
            << m_win->driverEventFeed().messageLog()->LogText().toStdString();
        if (QLatin1String(c.what) == QLatin1String("a damaged journal")) {
            EXPECT_TRUE(m_dialogs.shown.front().text.contains(QStringLiteral("set aside")));
            EXPECT_TRUE(m_dialogs.shown.front().text.contains(key + QStringLiteral(": P296")))
                << "which motor, which values";
        }
        for (const QFileInfo& f : QFileInfo(MotorJournals::defaultPath())
                                      .dir()
                                      .entryInfoList({QStringLiteral("motor-journals.json*")}, QDir::Files))
            QFile::remove(f.filePath());
    }
}

TEST_F(MonitorOnMotor, AnEditorRefusesToChangeASettingARunHoldsNamingTheRunAndHowToEndIt) {
    startOn("default");
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    type(w->minStrokeTxt, QStringLiteral("-8000"));
    type(w->maxStrokeTxt, QStringLiteral("8000"));
    // An editor of the tracking limit, as a setup window shows it.
    controls::ParamEditor editor;
    editor.setValueObjRef(axis->Param(23));
    editor.setEditorEnabled(true);
    QStringList refusals;
    QObject::connect(&editor, &controls::ParamEditor::Error, [&](int, const QString& why) { refusals << why; });
    const double before = axis->Param(23)->Value()->DblValue();
    w->cmdKvKpTest->click();
    ASSERT_TRUE(runUntil([&] { return tuner()->TuneStateEnumStr().startsWith(QStringLiteral("KV_KP")); }, 60000))
        << tuner()->stopReason().toStdString();
    const double duringRun = axis->Param(23)->Value()->DblValue();
    type(&editor, QStringLiteral("5000"));
    EXPECT_EQ(axis->Param(23)->Value()->DblValue(), duringRun) << "nothing written";
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals.first().contains(QStringLiteral(
        "The tuner holds Tracking Error Limit (P23) until it ends, and its end would write its own value over yours: end it first (Stop "
        "in the auto-tune monitor, or ESC or Cancel in the tuning wizard), then change it")))
        << refusals.first().toStdString();
    // Once the run has ended the same edit is taken, and stays.
    w->cmdStop->click();
    ASSERT_TRUE(runUntil([&] { return tuner()->RunState() != 1; }, 10000));
    runUntil([] { return false; }, 500);
    EXPECT_EQ(axis->Param(23)->Value()->DblValue(), before) << "the run put its test value back";
    type(&editor, QStringLiteral("5000"));
    EXPECT_EQ(refusals.size(), 1) << refusals.last().toStdString();
    const double edited = axis->Param(23)->Value()->DblValue();
    EXPECT_NE(edited, before);
    runUntil([] { return false; }, 500);
    EXPECT_EQ(axis->Param(23)->Value()->DblValue(), edited);
}

TEST_F(MonitorOnMotor, KfaShowsTheTrackingOfItsTestMoveBeforeAndAfterTheFeedForward) {
    startOn("resonance-250");
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    type(w->minStrokeTxt, QStringLiteral("-8000"));
    type(w->maxStrokeTxt, QStringLiteral("8000"));
    // A tuned-looking motor (the torque table's first row, no viscous trim, no Knv) and KFA alone.
    const std::pair<int, double> gains[] = {{1, 15000}, {296, 24000}, {10, 0}, {4, 0},
                                            {7, 1000},  {8, 600},    {354, 1}};
    for (const auto& [number, value] : gains)
        axis->Param(number)->Value()->setDblValue(value);
    TunerOptions& o = tuner()->options();
    o.TuneTrqBias = o.TuneKvKp = o.TuneKiKnv = o.TuneResonanceStroke = o.TuneKfv = o.TuneKfj = false;
    o.TuneKfa = true;
    int plots = 0;
    QObject::connect(tuner()->tunerSignals(), &TunerSignals::UpdateVariableScope, [&] { ++plots; });
    w->upperTabs->setCurrentIndex(0);
    w->lowerTabs->setCurrentWidget(w->VarMonitor);
    w->cmdStartPause->click();
    // The first move of the coarse search, with Kfa at 0: the following error rises while the motor
    // accelerates and falls while it decelerates.
    ASSERT_TRUE(
        runUntil([&] { return w->lblTuneState->text().startsWith(QStringLiteral("KFA: COARSE")); }, 30000));
    const int coarse = plots;
    ASSERT_TRUE(runUntil([&] { return plots > coarse; }, 5000));
    w->cmdStartPause->click();
    EXPECT_EQ(axis->Param(5)->Value()->DblValue(), 0);
    snap(w, QStringLiteral("kfa-tracking-before"));
    const QPixmap graphBefore = w->VarMonitor->grab();
    auto peak = [&] {
        double p = 0;
        for (const auto& [x, y] : points(w->VarMonitor, 0))
            p = std::max(p, std::abs(y));
        return p;
    };
    const double before = peak();
    w->cmdStartPause->click();
    // The fine search's move with the coarse Kfa: the error is a fraction of what it was.
    ASSERT_TRUE(
        runUntil([&] { return w->lblTuneState->text().startsWith(QStringLiteral("KFA: FINE")); }, 30000))
        << w->lblTuneState->text().toStdString() << " " << w->lblRunState->text().toStdString() << " "
        << w->debugLog().text().right(300).toStdString();
    const int fine = plots;
    ASSERT_TRUE(runUntil([&] { return plots > fine; }, 5000));
    w->cmdStartPause->click();
    EXPECT_GT(axis->Param(5)->Value()->DblValue(), 5000);
    EXPECT_LT(peak(), 0.5 * before);
    snap(w, QStringLiteral("kfa-tracking-after"));
    // Both tracking captures side by side, each named with its Kfa.
    const QPixmap graphAfter = w->VarMonitor->grab();
    QImage both(graphBefore.width() + graphAfter.width(), std::max(graphBefore.height(), graphAfter.height()) + 24,
                QImage::Format_RGB32);
    both.fill(Qt::white);
    {
        QPainter painter(&both);
        painter.drawText(QRect(0, 0, graphBefore.width(), 24), Qt::AlignCenter, QStringLiteral("Kfa 0 (coarse search)"));
        painter.drawText(QRect(graphBefore.width(), 0, graphAfter.width(), 24), Qt::AlignCenter,
                         QStringLiteral("Kfa %1 (fine search)").arg(axis->Param(5)->Value()->DblValue()));
        painter.drawPixmap(0, 24, graphBefore);
        painter.drawPixmap(graphBefore.width(), 24, graphAfter);
    }
    EXPECT_TRUE(both.save(testsupport::screenPath(QStringLiteral("kfa-tracking"))));
    w->cmdStop->click();
}

TEST_F(MonitorOnMotor, AFullTestShowsTheSegmentThatRangAndThenTheFinalStep) {
    startOn("resonance-250");
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    type(w->minStrokeTxt, QStringLiteral("-500"));
    type(w->maxStrokeTxt, QStringLiteral("500"));
    QList<double> markers;
    QObject::connect(tuner()->tunerSignals(), &TunerSignals::UpdateScopeFFT,
                     [&](const std::vector<double>&, double, double m) { markers << m; });
    w->cmdFullTest->click();
    // On the smallest travel RESON's traverse shows the coupling's line, and the run goes back to
    // KV_KP.
    ASSERT_TRUE(runUntil([&] { return w->lblTuneState->text().startsWith(QStringLiteral("KV_KP_RETUNE")); },
                         600000))
        << w->lblTuneState->text().toStdString();
    w->cmdStartPause->click();
    ASSERT_FALSE(markers.isEmpty());
    EXPECT_GE(markers.constLast(), 250);
    EXPECT_LE(markers.constLast(), 450);
    controls::NTGraph* g = w->GraphFFT;
    g->setCurrentCursor(0);
    EXPECT_TRUE(g->CursorShown());
    w->upperTabs->setCurrentIndex(0);
    w->lowerTabs->setCurrentWidget(g);
    snap(w, QStringLiteral("reson-resonance-250"));

    w->cmdStartPause->click();
    ASSERT_TRUE(runUntil([&] { return tuner()->RunState() != 1; }, 3000000)) << w->lblTuneState->text().toStdString();
    ASSERT_EQ(tuner()->RunState(), 2) << w->debugLog().text().right(400).toStdString();
    // The final step with the gains the run left (POSN_STIM: a step captured from 10 % of the
    // sweep before it; its drive-state export is cancelled here).
    m_dialogs.answerFile(std::nullopt);
    w->cmdPosnStim->click();
    // (the export waits until the tick has returned: the posted call runs between ticks)
    ASSERT_TRUE(runUntil(
        [&] {
            QCoreApplication::sendPostedEvents();
            return tuner()->RunState() != 1;
        },
        60000))
        << w->lblTuneState->text().toStdString();
    EXPECT_EQ(tuner()->RunState(), 2);
    EXPECT_GT(w->VarMonitor->PointCount(0), 1000);
    w->lowerTabs->setCurrentWidget(w->VarMonitor);
    snap(w, QStringLiteral("fullrun-final-step"));
}

TEST_F(MonitorOnMotor, APulledCableEndsTheRunInErrorAndTheReleaseLeavesNoWayToTheNode) {
    startOn("resonance-250");
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    type(w->minStrokeTxt, QStringLiteral("-8000"));
    type(w->maxStrokeTxt, QStringLiteral("8000"));
    w->cmdFullTest->click();
    ASSERT_TRUE(runUntil([&] { return axis->IsEnabled() && simAxis->logCount(Entry::Motion) > 0; }));
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("RUNNING"));

    controls::ParamEditor* kv = w->ParamItem[0];
    hub()->setCablePulled(true);
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() == nullptr; }));
    EXPECT_EQ(tuner()->RunState(), 5);
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("ERROR"));
    EXPECT_TRUE(w->debugLog().text().contains(QStringLiteral(" Connection to the motor lost")));
    // The main window has let the window go: no node, no network, no tuner, no bound editor.
    EXPECT_EQ(w->NodeRef(), nullptr);
    EXPECT_EQ(w->autoTuner(), nullptr);
    EXPECT_EQ(w->network(), nullptr);
    for (controls::ParamEditor* e : w->findChildren<controls::ParamEditor*>())
        EXPECT_EQ(e->ValueObjRef(), nullptr) << e->objectName().toStdString();

    simAxis->clearLog();
    type(kv, QStringLiteral("20000"));
    for (QPushButton* b :
         {w->cmdStartPause, w->cmdFullTest, w->cmdIncrTrq, w->cmdResonMove, w->cmdMoveAbsPosn})
        b->click();
    runUntil([] { return false; }, 500);
    EXPECT_EQ(simAxis->logCount(Entry::Write), 0);
    EXPECT_EQ(simAxis->logCount(Entry::Motion), 0);
    EXPECT_TRUE(w->isVisible()) << "the window stays open, showing how the run ended";
}

TEST_F(MonitorOnMotor, OpenedAfterARunTheEStopKeyEndedItShowsWhyTheRunStopped) {
    startOn(netlib::sim::Scenario::builtIn());
    // A run of every phase, started as the wizard starts it, over two revolutions either way.
    tuner()->setting(TunerSetting::StrokeMin)->Value()->setDblValue(-8000);
    tuner()->setting(TunerSetting::StrokeMax)->Value()->setDblValue(8000);
    tuner()->SaveTuning();
    tuner()->StartTuning();
    ASSERT_EQ(tuner()->RunState(), 1);
    ASSERT_TRUE(runUntil([&] { return axis->IsEnabled() && simAxis->logCount(Entry::Motion) > 0; }));
    // Esc, as the user presses it in the main window.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(m_win.get(), &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(m_win.get(), &up);
    ASSERT_TRUE(runUntil([&] { return tuner()->RunState() != 1; }));
    ASSERT_EQ(tuner()->RunState(), 5);
    const QString reason = tuner()->stopReason();
    EXPECT_TRUE(reason.contains(QStringLiteral("Stopped by the user (ESC)"))) << reason.toStdString();

    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("ERROR"));
    EXPECT_EQ(w->lblErrState->text(), reason);
    snap(w, QStringLiteral("frmAutoTuneMonitor-error"));

    // The next run leaves the old reason behind.
    w->cmdStartPause->click();
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("RUNNING"));
    EXPECT_EQ(w->lblErrState->text(), QString());
    EXPECT_EQ(tuner()->stopReason(), QString());
    w->cmdStop->click();
}

// What the monitor says of a one-shot test: what it waits for while its export's file dialog
// is open, and that the user stopped it (with where it was) once Stop has ended it.
TEST_F(MonitorOnMotor, AOneShotSaysWhatItWaitsForAndThatTheUserStoppedIt) {
    startOn(netlib::sim::Scenario::builtIn());
    tuner()->setting(TunerSetting::StrokeMin)->Value()->setDblValue(-8000);
    tuner()->setting(TunerSetting::StrokeMax)->Value()->setDblValue(8000);
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    for (QPushButton* frmAutoTuneMonitor::*button : {&frmAutoTuneMonitor::cmdPosnStim, &frmAutoTuneMonitor::cmdProfiledMove}) {
        // The export's file dialog opens on the tuner's ExportXML: what the window shows then.
        QString runState, tuneState;
        const QMetaObject::Connection seen =
            QObject::connect(tuner()->tunerSignals(), &TunerSignals::ExportXML, [&] {
                runState = w->lblRunState->text();
                tuneState = w->lblTuneState->text();
            });
        (w->*button)->click();
        // The export runs from the event loop, after the tick that asked for it.
        ASSERT_TRUE(runUntil(
            [&] {
                QCoreApplication::processEvents();
                return !tuneState.isEmpty();
            },
            20000))
            << tuner()->TuneStateEnumStr().toStdString();
        QObject::disconnect(seen);
        EXPECT_EQ(runState, QStringLiteral("RUNNING"));
        EXPECT_TRUE(tuneState.contains(QStringLiteral("waiting for the \"Export Drive state in XML\" dialog")))
            << tuneState.toStdString();
        ASSERT_TRUE(runUntil(
            [&] {
                QCoreApplication::processEvents();
                return tuner()->RunState() != 1;
            },
            20000));
    }

    // Stop during a one-shot: not "IDLE: IDLE(0%)", but the user's stop and where the test was.
    w->cmdPosnStim->click();
    ASSERT_TRUE(runUntil([&] { return axis->IsEnabled() && tuner()->RunState() == 1; }));
    runUntil([] { return false; }, 100);
    const QString during = w->lblTuneState->text().trimmed();
    w->cmdStop->click();
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("IDLE"));
    EXPECT_EQ(w->lblTuneState->text(), QStringLiteral("Stopped by the user at ") + during);
    runUntil([] { return false; }, 200);
    EXPECT_TRUE(w->lblTuneState->text().startsWith(QStringLiteral("Stopped by the user")));
    // The next run shows its own state again.
    w->cmdTuneTrq->click();
    EXPECT_FALSE(w->lblTuneState->text().startsWith(QStringLiteral("Stopped by the user")));
    w->cmdStop->click();
}

// A start refused because another procedure (here the RO calibration) holds the motor: the whole
// refusal is in the error line's fixed room across the window (a longer one scrolls there, whole in
// the tool tip too) without moving a button, and goes once that procedure has ended.
TEST_F(MonitorOnMotor, ARefusalMovesNoButtonAndGoesWhenTheProcedureThatHeldTheMotorEnds) {
    startOn(netlib::sim::Scenario::builtIn());
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    w->upperTabs->setCurrentWidget(w->cmdFullTest->parentWidget());
    QCoreApplication::processEvents();
    const auto placeOf = [&](QWidget* b) { return b->mapTo(w, QPoint(0, 0)); };
    const QPoint fullTest = placeOf(w->cmdFullTest), tuneTrq = placeOf(w->cmdTuneTrq);

    MotorJournal& journal = tuner()->journals().of(*axis);
    journal.claim(QStringLiteral("The RO calibration"));
    for (int i = 0; i < 12; ++i)
        journal.holdValue(QStringLiteral("test value %1").arg(i), QStringLiteral("the test register number %1").arg(i),
                          1.0, [](netlib::PhysDriveObj&, double) {});
    w->cmdStartPause->click();
    const QString refusal = w->lblErrState->toolTip();
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("The RO calibration is using the motor"))) << refusal.toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->lblErrState->text(), refusal) << "the whole text";
    // Within the window's edge, wrapped into the room; what the room does not show scrolls into it.
    const QRect room(w->errorRoom->mapTo(w, QPoint(0, 0)), w->errorRoom->size());
    EXPECT_TRUE(w->rect().contains(room));
    EXPECT_LE(w->lblErrState->width(), w->errorRoom->viewport()->width());
    EXPECT_GE(w->lblErrState->height(), w->lblErrState->heightForWidth(w->lblErrState->width()));
    EXPECT_EQ(placeOf(w->cmdFullTest), fullTest);
    EXPECT_EQ(placeOf(w->cmdTuneTrq), tuneTrq);
    snap(w, QStringLiteral("frmAutoTuneMonitor-refused"));

    runUntil([] { return false; }, 200);
    EXPECT_EQ(w->lblErrState->toolTip(), refusal) << "it holds the motor still";
    journal.end(MotorJournal::End::Complete);
    runUntil([] { return false; }, 100);
    EXPECT_EQ(w->lblErrState->text(), QString());
}

TEST_F(MonitorOnMotor, TheRunTimeStandsStillWhileNoRunHasStarted) {
    startOn(netlib::sim::Scenario::builtIn());
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    runUntil([] { return false; }, 5000); // five seconds idle
    EXPECT_EQ(w->lblTime->text(), QStringLiteral("00:00:00"));
}

TEST_F(MonitorOnMotor, ASaveOfTheTuningDocumentSaysWhereItWrote) {
    startOn(netlib::sim::Scenario::builtIn());
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    const std::size_t before = m_dialogs.shown.size();
    w->cmdSaveTuneParams->click();
    ASSERT_EQ(m_dialogs.shown.size(), before + 1) << "the save is told";
    const auto& shown = m_dialogs.shown.back();
    const QString path = QDir::toNativeSeparators(m_net->TuneXml()->path());
    EXPECT_EQ(shown.text, QStringLiteral("The motor's tuning was saved to the tuning document:\n") + path);
    EXPECT_TRUE(QFile::exists(m_net->TuneXml()->path()));
    EXPECT_EQ(shown.title, w->windowTitle());
}

TEST_F(MonitorOnMotor, ASaveOfTheTuningDocumentThatFailsIsToldToTheUser) {
    // The tuning document's folder would lie inside a file: nothing can be written there.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const testsupport::LogFolder logDir(dir.filePath(QStringLiteral("not-a-folder/logs")));
    startOn(netlib::sim::Scenario::builtIn());
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    const std::size_t before = m_dialogs.shown.size();
    w->cmdSaveTuneParams->click();
    ASSERT_EQ(m_dialogs.shown.size(), before + 1) << "the failed save is told";
    const auto& shown = m_dialogs.shown.back();
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("The tuning document was not saved:\n")))
        << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(QStringLiteral("tuning.xml"))) << "it names the file";
    EXPECT_EQ(shown.title, w->windowTitle());
    EXPECT_NE(shown.style & platform::Msg::Exclamation, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("not-a-folder/logs/tuning.xml"))));
}

} // namespace

TEST_F(MonitorOnMotor, AFullTestEndsWithItsLastStepItsSpectrumAndItsFilteredStepOnTheGraphs) {
    // The run's last captures are KFJ's tracking captures: a flat tracking error, no step
    // analysed, no spectrum taken. Once the run has ended the graphs show its last step.
    startOn(netlib::sim::Scenario::builtIn());
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    type(w->minStrokeTxt, QStringLiteral("-8000"));
    type(w->maxStrokeTxt, QStringLiteral("8000"));
    w->cmdFullTest->click();
    ASSERT_TRUE(runUntil([&] { return w->lblTuneState->text().startsWith(QStringLiteral("KFJ")); }, 3000000))
        << w->lblTuneState->text().toStdString();
    ASSERT_TRUE(runUntil([&] { return w->GraphFiltered1->Caption().contains(QStringLiteral("nothing to show")); },
                         3000000));
    // Meanwhile a capture without a filtered step or a spectrum says so, with no collapsed axis.
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    w->GraphFiltered1->GetAxisRanges(x0, x1, y0, y1);
    EXPECT_GT(x1 - x0, 1.0);
    ASSERT_TRUE(runUntil([&] { return tuner()->RunState() != 1 && tuner()->RunState() != 3; }, 3000000))
        << w->lblTuneState->text().toStdString();
    ASSERT_EQ(tuner()->RunState(), 2);
    const QString lastStep = AutoTuneMonitorPlots::kLastStep;
    EXPECT_TRUE(w->VarMonitor->Caption().endsWith(lastStep)) << w->VarMonitor->Caption().toStdString();
    EXPECT_GT(w->VarMonitor->PointCount(0), 1000);
    std::vector<std::pair<double, double>> step = points(w->VarMonitor, 0);
    const auto [lo, hi] = std::minmax_element(step.begin(), step.end(),
                                              [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_GT(hi->second - lo->second, 100) << "a step, not a flat tracking error (counts)";
    EXPECT_TRUE(w->GraphFiltered1->Caption().endsWith(lastStep)) << w->GraphFiltered1->Caption().toStdString();
    EXPECT_GT(w->GraphFiltered1->PointCount(0), 1000);
    w->GraphFiltered1->GetAxisRanges(x0, x1, y0, y1);
    EXPECT_GT(x1 - x0, 100) << "ms";
    EXPECT_TRUE(w->GraphFFT->Caption().endsWith(lastStep)) << w->GraphFFT->Caption().toStdString();
    EXPECT_GT(w->GraphFFT->PointCount(0), 100);
    w->upperTabs->setCurrentIndex(0);
    for (controls::NTGraph* g : {w->VarMonitor, w->GraphFiltered1, w->GraphFFT}) {
        w->lowerTabs->setCurrentWidget(g);
        snap(w, QStringLiteral("fulltest-end-") + g->objectName());
    }
}

TEST_F(MonitorOnMotor, AKvKpTestArmsItsFirstCaptureWhateverTheScopeWasDoing) {
    // The main scope as a user leaves it: Auto, a long time base, a capture filling when the test
    // starts; and the motor disabled.
    const struct {
        const char* what;
        int mode;
        double timeBaseMs;
    } cases[] = {{"scope in Auto, 100 ms", 1, 100}, {"scope in Auto, 20 ms", 1, 20}, {"scope in Normal", 4, 50}};
    startOn(netlib::sim::Scenario::builtIn());
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    type(w->minStrokeTxt, QStringLiteral("-8000"));
    type(w->maxStrokeTxt, QStringLiteral("8000"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        netlib::DataAcq* acq = axis->Scope()->LiveAcq();
        acq->setTimeBaseMs(c.timeBaseMs);
        acq->setAcquireMode(c.mode);
        runUntil([] { return false; }, 700);
        w->cmdKvKpTest->click();
        ASSERT_TRUE(runUntil([&] { return w->lblTuneState->text().startsWith(QStringLiteral("KV_KP: INCR KP RING")) ||
                                          tuner()->RunState() == 5; },
                             60000))
            << w->lblTuneState->text().toStdString();
        EXPECT_NE(tuner()->RunState(), 5) << tuner()->stopReason().toStdString();
        w->cmdStop->click();
        runUntil([] { return false; }, 500);
    }
}

TEST_F(MonitorOnMotor, ARunWhoseTravelDoesNotHoldTheMotorDoesNotStartAndSaysWhy) {
    // A travel kept from an earlier run elsewhere, the motor at 0: no button starts a run, each
    // says why, and nothing is written into the motor.
    const MonitorButton cases[] = {{"Full Test", &frmAutoTuneMonitor::cmdFullTest},
                                   {"Kv/Kp Test", &frmAutoTuneMonitor::cmdKvKpTest},
                                   {"Start", &frmAutoTuneMonitor::cmdStartPause},
                                   {"Posn Stim", &frmAutoTuneMonitor::cmdPosnStim}};
    startOn(netlib::sim::Scenario::builtIn());
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    type(w->minStrokeTxt, QStringLiteral("-55296"));
    type(w->maxStrokeTxt, QStringLiteral("-27796"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::map<int, QString> before = testsupport::writableParams(*simAxis);
        const double position = axis->Param(67)->Value()->DblValue();
        (w->*c.button)->click();
        runUntil([] { return false; }, 2000);
        EXPECT_NE(tuner()->RunState(), 1);
        EXPECT_TRUE(w->controller().errorText().contains(QStringLiteral("outside the travel set for tuning")))
            << w->controller().errorText().toStdString();
        EXPECT_TRUE(w->controller().errorText().contains(QStringLiteral("Set the travel")));
        const std::map<int, QString> now = testsupport::writableParams(*simAxis);
        for (const auto& [n, v] : before)
            if (n != 103) EXPECT_EQ(now.at(n), v) << "P" << n;
        EXPECT_NEAR(axis->Param(67)->Value()->DblValue(), position, 50) << "the motor stays where it was";
    }
}

TEST_F(MonitorOnMotor, ATravelMovedAwayFromTheMotorDuringARunEndsItBeforeTheTraverse) {
    startOn(netlib::sim::Scenario::builtIn());
    frmAutoTuneMonitor* w = openMonitor();
    ASSERT_NE(w, nullptr);
    type(w->minStrokeTxt, QStringLiteral("-8000"));
    type(w->maxStrokeTxt, QStringLiteral("8000"));
    w->cmdFullTest->click();
    ASSERT_TRUE(runUntil([&] { return w->lblTuneState->text().startsWith(QStringLiteral("KV_KP")); }, 600000))
        << w->lblTuneState->text().toStdString();
    type(w->minStrokeTxt, QStringLiteral("-55296"));
    type(w->maxStrokeTxt, QStringLiteral("-27796"));
    double lowest = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            lowest = std::min(lowest, axis->Param(67)->Value()->DblValue());
            return tuner()->RunState() != 1;
        },
        3000000));
    EXPECT_EQ(tuner()->RunState(), 5);
    EXPECT_TRUE(tuner()->stopReason().contains(QStringLiteral("outside the travel set for tuning")))
        << tuner()->stopReason().toStdString();
    EXPECT_GT(lowest, -9000) << "no traverse towards the travel";
}

// ---------------------------------------------------------------------------
// Every end of the monitor's procedures: every writable parameter as before
// ---------------------------------------------------------------------------

namespace {

/// How a procedure of the monitor ends.
struct MonitorEnd {
    const char* what;
    /// Null: the procedure runs to its end.
    std::function<void(frmAutoTuneMonitor*, netlib::PhysDriveObj*, netlib::sim::SimNode*)> cause;
    bool userStop; ///< the gains found so far stay
    int refused = 0; ///< a gain the node refuses from the cause until the run has ended
    bool completes = false; ///< the procedure runs to its end: its completion's bits of P168 stay
};

const std::vector<MonitorEnd>& monitorEnds() {
    static const std::vector<MonitorEnd> ends = {
        {"Stop", [](frmAutoTuneMonitor* w, auto*, auto*) { w->cmdStop->click(); }, true},
        {"Esc", [](auto*, netlib::PhysDriveObj* n, auto*) { n->Motion()->NodeStop(17); }, false},
        {"the drive shuts down", [](auto*, auto*, netlib::sim::SimNode* s) { s->latchAlert(QStringLiteral("Over Current")); },
         false},
        {"a node reset", [](auto*, netlib::PhysDriveObj* n, auto*) { n->ResetNode(); }, false},
        {"a power loss", [](auto*, auto*, netlib::sim::SimNode* s) { s->setPoweredOff(true); }, false},
        {"a pulled cable", [](auto*, auto*, netlib::sim::SimNode* s) { s->hub()->setCablePulled(true); }, false},
        {"the monitor closed", [](frmAutoTuneMonitor* w, auto*, auto*) { w->close(); }, true},
        {"Stop while the node refuses Kp-out", [](frmAutoTuneMonitor* w, auto*, auto*) { w->cmdStop->click(); }, true,
         296},
    };
    return ends;
}

/// The ends of a run that can also complete: its completion first, then every way it is cut short.
std::vector<MonitorEnd> monitorEndsAndCompletion() {
    std::vector<MonitorEnd> ends = monitorEnds();
    ends.insert(ends.begin(), MonitorEnd{"completes", nullptr, true, 0, true});
    return ends;
}

} // namespace

class MonitorRunEnds : public MonitorOnMotor {
protected:
    /// Runs start (a click on the open monitor) until reached holds, ends it as end says, and
    /// checks every writable parameter, live and over a power cycle, and the user's scope set-up.
    /// A completion keeps the gains and kept, and its result line starts with result (when given).
    void expectPutBack(const char* scenario, const MonitorEnd& end,
                       const std::function<void(frmAutoTuneMonitor*)>& start,
                       const std::function<bool()>& reached, const std::set<int>& kept = {},
                       const QString& result = {}) {
        SCOPED_TRACE(scenario);
        SCOPED_TRACE(end.what);
        startOn(scenario);
        frmAutoTuneMonitor* w = openMonitor();
        ASSERT_NE(w, nullptr);
        type(w->minStrokeTxt, QStringLiteral("-8000"));
        type(w->maxStrokeTxt, QStringLiteral("8000"));
        const testsupport::ScopeView users = testsupport::setUpUsersScope(axis);
        const std::map<int, QString> before = testsupport::writableParams(*simAxis);
        const bool enabledBefore = axis->EnableReq();
        start(w);
        ASSERT_TRUE(runUntil([&] { return reached() || tuner()->RunState() != 1; }, 600000));
        ASSERT_EQ(tuner()->RunState(), 1) << tuner()->stopReason().toStdString();
        if (end.refused) simAxis->failWrite(end.refused, netlib::NetErrors::WriteFailed);
        if (end.cause) end.cause(w, axis, simAxis);
        // (a drive-state export a test asks for waits until the tick has returned)
        ASSERT_TRUE(runUntil(
            [&] {
                QCoreApplication::sendPostedEvents();
                return tuner()->RunState() != 1 && tuner()->RunState() != 3;
            },
            600000));
        runUntil([] { return false; }, 500);
        if (end.completes) EXPECT_EQ(tuner()->RunState(), 2) << "COMPLETE: " << tuner()->stopReason().toStdString();
        if (end.refused) simAxis->clearFaults();
        simAxis->setPoweredOff(false);
        simAxis->hub()->setCablePulled(false);
        ASSERT_TRUE(runUntil([&] { return axis->IsOnline() && axis->NodeState() != 8; }, 20000));
        runUntil([] { return false; }, 3000);
        axis->ClearNodeAlerts();
        axis->Motion()->NodeStop(248);
        runUntil([] { return false; }, 500);
        EXPECT_EQ(axis->EnableReq(), enabledBefore) << "the motor as enabled as before";
        const testsupport::ScopeView scope = testsupport::ScopeView::of(axis);
        EXPECT_EQ(scope, users) << "the user's scope: " << users.text() << "\nafter the end: " << scope.text();
        const std::map<int, QString> live = testsupport::writableParams(*simAxis);
        if (end.completes) {
            std::set<int> gains = kept;
            for (const auto& [n, v] : before)
                if (testsupport::isFoundGain(n)) gains.insert(n);
            if (!result.isEmpty())
                EXPECT_TRUE(w->lblResult->text().startsWith(result)) << w->lblResult->text().toStdString();
            testsupport::expectAllBackAsBefore(*simAxis, before, live, testsupport::completedRun(gains));
        } else {
            testsupport::expectAllBackAsBefore(before, live, end.userStop);
        }
        simAxis->setPoweredOff(true);
        runUntil([] { return false; }, 500);
        simAxis->setPoweredOff(false);
        ASSERT_TRUE(runUntil([&] { return axis->IsOnline() && axis->NodeState() != 8; }, 20000));
        runUntil([] { return false; }, 1000);
        // The motor keeps what it showed: the gains a stop or a completion left too.
        testsupport::expectAllBackAsBefore(*simAxis, live, testsupport::writableParams(*simAxis),
                                           testsupport::MayDiffer{{}, {}, false});
    }
};

TEST_F(MonitorRunEnds, EveryEndOfARepeatTestInItsSecondPassPutsBackEveryWritableParameter) {
    for (const char* load : {"default", "resonance-250"})
        for (const MonitorEnd& end : monitorEnds()) {
            TearDown();
            SetUp();
            expectPutBack(
                load, end,
                [](frmAutoTuneMonitor* w) {
                    w->optionCheck(QStringLiteral("chkRepeatTest"))->click();
                    w->cmdKvKpTest->click();
                },
                [this] {
                    return tuner()->runControl().iteration() >= 2 &&
                           tuner()->TuneStateEnumStr().startsWith(QStringLiteral("KV_KP: INCR KP RING"));
                });
            if (HasFatalFailure()) return;
        }
}

TEST_F(MonitorRunEnds, EveryEndOfAFullRunAndOfAKvKpTestPutsBackEveryWritableParameter) {
    const MonitorButton runs[] = {{"Full Test", &frmAutoTuneMonitor::cmdFullTest},
                                  {"Kv/Kp Test", &frmAutoTuneMonitor::cmdKvKpTest}};
    const std::vector<MonitorEnd> ends = monitorEndsAndCompletion();
    for (const auto& r : runs)
        for (const MonitorEnd& end : ends) {
            SCOPED_TRACE(r.what);
            TearDown();
            SetUp();
            m_dialogs.answerFile(std::nullopt);
            expectPutBack(
                "default", end, [&](frmAutoTuneMonitor* w) { (w->*r.button)->click(); },
                [this] { return !tuner()->TuneStateEnumStr().startsWith(QStringLiteral("INIT")); });
            if (HasFatalFailure()) return;
        }
}

TEST_F(MonitorRunEnds, EveryEndOfAOneShotTestPutsBackEveryWritableParameter) {
    const struct {
        MonitorButton button;
        std::set<int> kept; ///< what its completion keeps beside the gains and the bits of P168
    } oneShots[] = {{{"Tune Trq", &frmAutoTuneMonitor::cmdTuneTrq}, {}},
                    {{"Find Spec Move", &frmAutoTuneMonitor::cmdSetSpecMove}, {159, 161}},
                    {{"Posn Stim", &frmAutoTuneMonitor::cmdPosnStim}, {}},
                    {{"Prof Move", &frmAutoTuneMonitor::cmdProfiledMove}, {}}};
    // A one-shot test also completes: the gains it tuned stay (Find Spec Move: its move's
    // acceleration and velocity), nothing else, and its result line says what it kept.
    const std::vector<MonitorEnd> ends = monitorEndsAndCompletion();
    for (const char* load : {"default", "resonance-250"})
        for (const auto& [o, kept] : oneShots)
            for (const MonitorEnd& end : ends) {
                SCOPED_TRACE(o.what);
                TearDown();
                SetUp();
                m_dialogs.answerFile(std::nullopt);
                expectPutBack(
                    load, end, [&](frmAutoTuneMonitor* w) { (w->*o.button)->click(); },
                    [this] { return !tuner()->TuneStateEnumStr().startsWith(QStringLiteral("INIT")); }, kept,
                    QString::fromLatin1(o.what) + QStringLiteral(" kept "));
                if (HasFatalFailure()) return;
            }
}
