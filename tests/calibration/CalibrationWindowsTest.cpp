// The two calibration windows opened as the developer menu opens them, on "Axis A"
// of the simulated network (manual clock): a whole run from Configure with its
// graphs and editors, the spectrum plot's rules, refused entries, and the ends that
// must stop the motor (Abort, closing, the main window's release and re-attach, a
// pulled cable); the RO window keeps its node; and the user's scope that every end of
// either calibration gives back.
#include "CalibrationNode.h"
#include "support/UserScope.h"
#include "halvane/journal/MotorJournal.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "controls/NTGraph.h"
#include "controls/ParamEditor.h"
#include "halvane/ProductionRegistry.h"
#include "halvane/tuning/calibration/AccEnhSetupUtils.h"
#include "halvane/tuning/calibration/CalibrationWindows.h"
#include "halvane/tuning/calibration/ROSetupObj.h"
#include "halvane/tuning/calibration/frmAccEnhMonitor.h"
#include "halvane/tuning/calibration/frmROSetup.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/ScopeObj.h"
#include "support/ToolWindowsRig.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace halvane;
using namespace calibtest;

namespace {

/// Owns the network; a base of its own so that it outlives the windows.
struct SimulatedNetwork {
    explicit SimulatedNetwork(const netlib::sim::Scenario& s) : host(s) {}
    testsupport::PanelTestHost host;
};

/// The tool-window host on "Axis A" in developer mode, with the calibration windows registered.
struct CalibrationWindowsRig : SimulatedNetwork, testsupport::ToolWindowsRig {
    explicit CalibrationWindowsRig(const netlib::sim::Scenario& s = tunedAxisA()) : SimulatedNetwork(s) {
        registerCalibrationWindows(registry);
        session.setDevMode(true);
        onNode(host.net(), host.node(1));
        node = host.node(1);
        sim = host.simNode(1);
    }
    frmAccEnhMonitor* accEnh() {
        windows.open(QStringLiteral("frmAccEnhMonitor"));
        return open<frmAccEnhMonitor>("frmAccEnhMonitor");
    }
    frmROSetup* roSetup() {
        windows.open(QStringLiteral("frmROSetup"));
        return open<frmROSetup>("frmROSetup");
    }
    bool runUntil(const std::function<bool()>& pred, int maxTicks) {
        for (int i = 0; i < maxTicks && !pred(); ++i)
            host.ticks(1);
        return pred();
    }
    double value(int number) { return readValue(node, number); }
    int changesSince(int from) const { return calibtest::changesSince(sim, from); }
    int logSize() const { return static_cast<int>(sim->log().size()); }

    netlib::PhysDriveObj* node = nullptr;
    netlib::sim::SimNode* sim = nullptr;
};

struct Ranges {
    double x0, x1, y0, y1;
};

Ranges rangesOf(const controls::NTGraph* g) {
    Ranges r{};
    g->GetAxisRanges(r.x0, r.x1, r.y0, r.y1);
    return r;
}

/// The values of the graph's current trace, in order.
std::vector<double> valuesOf(const controls::NTGraph* g) {
    std::vector<double> out;
    const auto trace = static_cast<std::int16_t>(g->CurrentTrace());
    for (long i = 0; i < g->PointCount(trace); ++i) {
        double v = 0;
        long index = i;
        if (g->GetTraceValue(v, index, trace)) out.push_back(v);
    }
    return out;
}

double spreadOf(const std::vector<double>& values) {
    if (values.empty()) return 0;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return *hi - *lo;
}

} // namespace

// ---------------------------------------------------------------------------
// Accuracy enhancement
// ---------------------------------------------------------------------------

TEST(AccEnhMonitor, ARunFromConfigureShowsItsGraphsAndEndsWithTheCorrection) {
    const ToolWindowRegistry production = productionRegistry();
    EXPECT_TRUE(production.has(QStringLiteral("frmAccEnhMonitor")));
    EXPECT_TRUE(production.has(QStringLiteral("frmROSetup")));
    CalibrationWindowsRig rig;
    frmAccEnhMonitor* w = rig.accEnh();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->ParamItem[0]->ValueObjRef(), rig.node->Param(362));
    EXPECT_EQ(w->ParamItem[1]->ValueObjRef(), rig.node->Param(363));
    EXPECT_EQ(w->ParamItem[2]->ValueObjRef(), w->procedure()->TargetFreq());
    EXPECT_EQ(w->ParamItem[3]->ValueObjRef(), w->maxPeakFreq());
    EXPECT_EQ(w->ParamItem[2]->descriptionText().toStdString(), "Target Freq.");
    EXPECT_EQ(w->ParamItem[3]->unitText().toStdString(), "Hz");
    EXPECT_TRUE(w->lblStatus->text().isEmpty());

    w->resize(w->sizeHint()); // the offscreen screen is small: the size a desktop gives it
    w->cmdConfigure->click();
    EXPECT_EQ(w->lblStatus->text().toStdString(), "Running...");
    // A picture while the coarse search turns the correction against the runout.
    ASSERT_TRUE(rig.runUntil([&] { return w->procedure()->State() == AccEnhSetupUtils::FinePhase; }, 400));
    testsupport::PanelTestHost::save(w, QStringLiteral("frmAccEnhMonitor-running"));
    ASSERT_TRUE(rig.runUntil([&] { return !w->procedure()->Running(); }, 1000));
    EXPECT_EQ(w->procedure()->SetupResult(), 0) << w->procedure()->LastErrStr().toStdString();
    EXPECT_EQ(w->lblStatus->text().toStdString(), "Finished");
    EXPECT_NEAR(rig.value(362), 8.0, 0.5);
    EXPECT_FALSE(rig.node->EnableReq());
    EXPECT_EQ(w->ParamItem[0]->text().toStdString(),
              rig.node->Param(362)->DisplayValue()->Text().toStdString());

    // The scope graph holds the last buffer (1041 samples of 130 ms), the spectrum its
    // lower half, the target graph three buckets; the value axis has grown from 0.001.
    const auto scope = static_cast<std::int16_t>(w->VarMonitor->CurrentTrace());
    EXPECT_EQ(w->VarMonitor->PointCount(scope), 1041);
    EXPECT_EQ(w->VarMonitor->TraceName().toStdString(), "DataAcq");
    EXPECT_EQ(w->VarMonitor->TraceWidth(), 2);
    EXPECT_EQ(w->GraphFFT->PointCount(static_cast<std::int16_t>(w->GraphFFT->CurrentTrace())), 512);
    EXPECT_EQ(w->TargetGraphFFT->PointCount(static_cast<std::int16_t>(w->TargetGraphFFT->CurrentTrace())), 3);
    EXPECT_GT(w->range(), frmAccEnhMonitor::kInitialRange);
    EXPECT_DOUBLE_EQ(rangesOf(w->GraphFFT).y1, w->range());
    EXPECT_GT(w->maxPeakFreq()->Value()->DblValue(), 0);

    // The stopped motor's buffers go on arriving: the graphs keep the run's last capture and
    // spectra, and "Target Freq." the frequency the run searched at.
    const double target = w->procedure()->TargetFreq()->Value()->DblValue();
    EXPECT_GT(target, 1.0);
    const QString targetText = w->ParamItem[2]->text();
    const std::vector<double> scopeValues = valuesOf(w->VarMonitor);
    const std::vector<double> spectrum = valuesOf(w->GraphFFT);
    const std::vector<double> targetBuckets = valuesOf(w->TargetGraphFFT);
    EXPECT_GT(spreadOf(scopeValues), 0.0) << "the run's capture shows the remaining runout";
    ASSERT_EQ(targetBuckets.size(), 3u);
    rig.host.ticks(60);
    EXPECT_EQ(w->procedure()->TargetFreq()->Value()->DblValue(), target);
    EXPECT_EQ(w->ParamItem[2]->text(), targetText);
    EXPECT_NE(targetText.toStdString(), "0.000");
    EXPECT_EQ(valuesOf(w->VarMonitor), scopeValues);
    EXPECT_EQ(valuesOf(w->GraphFFT), spectrum);
    EXPECT_EQ(valuesOf(w->TargetGraphFFT), targetBuckets);
    // Reset Range draws the run's last spectrum again on its own scale.
    const double grown = w->range();
    w->cmdResetRange->click();
    EXPECT_LT(w->range(), grown);
    EXPECT_DOUBLE_EQ(rangesOf(w->GraphFFT).y1, w->range());
    EXPECT_EQ(valuesOf(w->GraphFFT), spectrum);
    w->VarMonitor->replotNow();
    w->GraphFFT->replotNow();
    w->TargetGraphFFT->replotNow();
    testsupport::PanelTestHost::save(w, QStringLiteral("frmAccEnhMonitor"));

    // The next Configure follows the motor again.
    w->cmdConfigure->click();
    EXPECT_FALSE(w->procedure()->ShowsLastRun());
    w->cmdAbort->click();
}

// Whatever the user's scope did before the run (it is put back at the end and runs on), and
// when the main window attaches the node again (a click in its tree), the graphs keep the
// finished run's last capture and both spectra, and "Target Freq." its frequency.
TEST(AccEnhMonitor, TheFinishedRunsGraphsStayWhateverTheUsersScopeDoesAfterIt) {
    for (const int mode : {0, 1, 3, 4}) {
        SCOPED_TRACE(mode);
        CalibrationWindowsRig rig;
        frmAccEnhMonitor* w = rig.accEnh();
        ASSERT_NE(w, nullptr);
        testsupport::setUpUsersScope(rig.node);
        netlib::DataAcq* acq = rig.node->Scope()->LiveAcq();
        acq->setTriggerSource(2); // the run's moves trigger it
        acq->setAcquireMode(mode);
        if (mode == 0) acq->StopAcq();
        rig.host.ticks(10);
        w->cmdConfigure->click();
        ASSERT_TRUE(rig.runUntil([&] { return !w->procedure()->Running(); }, 1500));
        ASSERT_EQ(w->procedure()->SetupResult(), 0) << w->procedure()->LastErrStr().toStdString();
        const std::vector<double> scope = valuesOf(w->VarMonitor), spectrum = valuesOf(w->GraphFFT),
                                  target = valuesOf(w->TargetGraphFFT);
        const QString targetText = w->ParamItem[2]->text();
        EXPECT_GT(spreadOf(scope), 0.0) << "the run's last capture";
        EXPECT_EQ(spectrum.size(), 512u);
        EXPECT_EQ(target.size(), 3u);
        rig.host.ticks(60);
        rig.windows.ReattachToolWindows();
        rig.host.ticks(60);
        EXPECT_EQ(valuesOf(w->VarMonitor), scope) << "not the stopped motor's flat line";
        EXPECT_EQ(valuesOf(w->GraphFFT), spectrum);
        EXPECT_EQ(valuesOf(w->TargetGraphFFT), target);
        EXPECT_EQ(w->ParamItem[2]->text(), targetText);
        // The next Configure follows the motor again.
        w->cmdConfigure->click();
        EXPECT_FALSE(w->procedure()->ShowsLastRun());
        w->cmdAbort->click();
    }
}

TEST(AccEnhMonitor, TheSpectrumPlotKeepsToItsBucketsAndItsRange) {
    CalibrationWindowsRig rig;
    frmAccEnhMonitor* w = rig.accEnh();
    ASSERT_NE(w, nullptr);
    netlib::NumberObj* target = w->procedure()->TargetFreq()->Value();
    const double maxFreq = 4000;
    auto spectrum = [](long m, double level) {
        return std::vector<double>(static_cast<std::size_t>(m + 1), level);
    };
    auto plot = [&](const std::vector<double>& data) { emit w->procedure()->FFTComplete(data, maxFreq); };

    // M = 511: buckets 1 to 256 (255.5 rounds to the even 256) over x 0 to maxFreq / 2.
    target->setDblValue(0);
    plot(spectrum(511, 0.5));
    const double w511 = maxFreq / 511;
    const auto fft = static_cast<std::int16_t>(w->GraphFFT->CurrentTrace());
    EXPECT_EQ(w->GraphFFT->PointCount(fft), 256);
    const Ranges r = rangesOf(w->GraphFFT);
    EXPECT_DOUBLE_EQ(r.x0, 0);
    EXPECT_DOUBLE_EQ(r.x1, maxFreq / 2);
    EXPECT_DOUBLE_EQ(r.y1, 0.5);
    // Target bucket 0: bucket 1 alone, from -w to w.
    const auto tgt = static_cast<std::int16_t>(w->TargetGraphFFT->CurrentTrace());
    EXPECT_EQ(w->TargetGraphFFT->PointCount(tgt), 1);
    Ranges tr = rangesOf(w->TargetGraphFFT);
    EXPECT_NEAR(tr.x0, -w511, 1e-9);
    EXPECT_NEAR(tr.x1, w511, 1e-9);

    // A target more than one bucket above the plotted half: nothing drawn, the range around it.
    target->setDblValue(300 * w511);
    plot(spectrum(511, 0.25));
    EXPECT_EQ(w->TargetGraphFFT->PointCount(static_cast<std::int16_t>(w->TargetGraphFFT->CurrentTrace())), 0);
    tr = rangesOf(w->TargetGraphFFT);
    EXPECT_NEAR(tr.x0, 299 * w511, 1e-6);
    EXPECT_NEAR(tr.x1, 301 * w511, 1e-6);
    EXPECT_DOUBLE_EQ(rangesOf(w->GraphFFT).y1, 0.5) << "the value axis only grows";

    // The largest bucket gives the peak frequency; bucket 0 is never taken.
    std::vector<double> peaked = spectrum(511, 0.01);
    peaked[0] = 100;
    peaked[40] = 0.2;
    plot(peaked);
    EXPECT_NEAR(w->maxPeakFreq()->Value()->DblValue(), 40 * w511, 1e-9);

    // Reset Range, then a spectrum below 0.001: the axis tops at 0.001.
    w->cmdResetRange->click();
    plot(spectrum(511, 0.0002));
    EXPECT_DOUBLE_EQ(rangesOf(w->GraphFFT).y1, 0.001);
    EXPECT_DOUBLE_EQ(w->range(), 0.001);
    // A spectrum too short to have buckets draws nothing and changes nothing.
    plot(spectrum(1, 5));
    EXPECT_DOUBLE_EQ(w->range(), 0.001);
}

TEST(AccEnhMonitor, WithoutARunTheWindowShowsEveryBufferAndItsSpectrum) {
    CalibrationWindowsRig rig;
    frmAccEnhMonitor* w = rig.accEnh();
    ASSERT_NE(w, nullptr);
    netlib::DataAcq* acq = rig.node->Scope()->LiveAcq();
    acq->setTimeBaseMs(13);
    acq->setAcquireMode(0);
    acq->setArmCapture(true);
    acq->StartAcq();
    acq->ForceTrigger();
    rig.host.ticks(5);
    EXPECT_EQ(w->VarMonitor->PointCount(static_cast<std::int16_t>(w->VarMonitor->CurrentTrace())), 1041);
    EXPECT_EQ(w->GraphFFT->PointCount(static_cast<std::int16_t>(w->GraphFFT->CurrentTrace())), 512);
    EXPECT_FALSE(w->procedure()->Running());
}

TEST(AccEnhMonitor, RefusedEntriesWriteNothing) {
    CalibrationWindowsRig rig;
    frmAccEnhMonitor* w = rig.accEnh();
    ASSERT_NE(w, nullptr);
    const struct {
        int editor;
        const char* text;
    } cases[] = {{0, "abc"}, {0, ""},   {0, "1e999"}, {0, "nan"}, {0, "101"},
                 {0, "-5"},  {1, "-2"}, {1, "x1"},    {2, "abc"}, {2, "-3"}};
    const int mark = rig.logSize();
    const double target = w->procedure()->TargetFreq()->Value()->DblValue();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " into editor " + std::to_string(c.editor));
        controls::ParamEditor* e = w->ParamItem[static_cast<std::size_t>(c.editor)];
        testsupport::PanelTestHost::typeAndEnter(e, QString::fromLatin1(c.text));
        EXPECT_EQ(rig.changesSince(mark), 0);
    }
    EXPECT_EQ(w->procedure()->TargetFreq()->Value()->DblValue(), target);
    EXPECT_FALSE(w->ParamItem[0]->editor()->toolTip().isEmpty()) << "the reason of the last refusal";
    // A good entry is written.
    testsupport::PanelTestHost::typeAndEnter(w->ParamItem[0], QStringLiteral("5"));
    EXPECT_EQ(rig.value(362), 5);
}

TEST(AccEnhMonitor, AbortClosingReleaseAndReattachEachStopTheMotor) {
    const char* const ends[] = {"Abort", "close", "release", "re-attach"};
    for (const char* end : ends) {
        SCOPED_TRACE(end);
        CalibrationWindowsRig rig;
        frmAccEnhMonitor* w = rig.accEnh();
        ASSERT_NE(w, nullptr);
        w->cmdConfigure->click();
        ASSERT_TRUE(
            rig.runUntil([&] { return w->procedure()->State() == AccEnhSetupUtils::FinePhase; }, 400));
        ASSERT_TRUE(rig.node->IsEnabled());
        const std::string which(end);
        if (which == "Abort") {
            w->cmdAbort->click();
            EXPECT_EQ(w->lblStatus->text().toStdString(), "Aborted");
        } else if (which == "close") {
            w->close();
            EXPECT_EQ(rig.open<frmAccEnhMonitor>("frmAccEnhMonitor"), nullptr);
        } else if (which == "release") {
            rig.windows.ReleaseToolWindows();
            EXPECT_EQ(w->procedure(), nullptr);
            EXPECT_EQ(w->ParamItem[0]->ValueObjRef(), nullptr);
        } else {
            rig.windows.ReattachToolWindows();
            ASSERT_NE(w->procedure(), nullptr);
            EXPECT_FALSE(w->procedure()->Running()) << "a new, idle procedure";
        }
        EXPECT_FALSE(rig.node->EnableReq());
        EXPECT_EQ(rig.value(362), -1.0);
        EXPECT_EQ(rig.value(363), -1.0);
        const int mark = rig.logSize();
        rig.host.ticks(40);
        EXPECT_EQ(rig.changesSince(mark), 0);
        EXPECT_FALSE(rig.node->IsEnabled());
    }
}

TEST(AccEnhMonitor, APulledCableEndsTheRunWithAMessageAndNoWrite) {
    CalibrationWindowsRig rig;
    frmAccEnhMonitor* w = rig.accEnh();
    ASSERT_NE(w, nullptr);
    w->cmdConfigure->click();
    ASSERT_TRUE(rig.runUntil([&] { return w->procedure()->State() == AccEnhSetupUtils::Amplitude; }, 400));
    const int mark = rig.logSize();
    rig.sim->hub()->setCablePulled(true);
    ASSERT_TRUE(rig.runUntil([&] { return !w->procedure()->Running(); }, 25));
    EXPECT_EQ(w->lblStatus->text(), AccEnhSetupUtils::kDriveWentAway);
    rig.host.ticks(20);
    EXPECT_EQ(rig.changesSince(mark), 0);
}

// ---------------------------------------------------------------------------
// RO setup
// ---------------------------------------------------------------------------

TEST(ROSetupWindow, ConfigureRunsTheCalibrationToThePlantedOffset) {
    CalibrationWindowsRig rig;
    frmROSetup* w = rig.roSetup();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle().toStdString(), "RO Setup Utility");
    EXPECT_EQ(w->ParamItem0->ValueObjRef(), rig.node->Param(214));
    EXPECT_EQ(w->ParamItem0->descriptionText().toStdString(), "Jog Acceleration");
    w->cmdConfigure->click();
    ASSERT_TRUE(rig.runUntil([&] { return !w->procedure()->Running(); }, 800));
    // The end names the offset found.
    EXPECT_EQ(w->lblStatus->text(), QStringLiteral("Finished. ") + w->procedure()->ResultText());
    EXPECT_TRUE(w->lblStatus->text().startsWith(QStringLiteral("Finished. Rotor offset (P16): ")));
    const double ro = std::fmod(rig.value(16) + 720.0, 360.0); // -323 and 37 are one angle
    EXPECT_NEAR(ro, 37, 1.0) << rig.value(16);
    EXPECT_FALSE(rig.node->EnableReq());
    testsupport::PanelTestHost::save(w, QStringLiteral("frmROSetup"));
}

TEST(ROSetupWindow, TheWindowAndItsFieldFitTheirTexts) {
    // The longest message (an untuned motor trips the tracking limit) and a large jog acceleration.
    CalibrationWindowsRig rig(calibtest::needsTuning());
    frmROSetup* w = rig.roSetup();
    ASSERT_NE(w, nullptr);
    testsupport::PanelTestHost::typeAndEnter(w->ParamItem0, QStringLiteral("20000000"));
    EXPECT_EQ(rig.value(214), 20000000);
    const QLineEdit* field = w->ParamItem0->editor();
    EXPECT_EQ(field->text().toStdString(), "20000000");
    EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), field->contentsRect().width() - 4)
        << "the whole number shows";
    w->cmdConfigure->click();
    ASSERT_TRUE(rig.runUntil([&] { return !w->procedure()->Running(); }, 400));
    EXPECT_TRUE(w->lblStatus->text().endsWith(QStringLiteral("run Setup > Auto-tune... first")))
        << w->lblStatus->text().toStdString();
    QApplication::processEvents();
    EXPECT_GE(w->lblStatus->height(), w->lblStatus->heightForWidth(w->lblStatus->width()))
        << "every line of the message shows";
    EXPECT_LE(w->lblStatus->geometry().bottom(), w->rect().bottom());
    testsupport::PanelTestHost::save(w, QStringLiteral("frmROSetup-untuned"));
}

TEST(ROSetupWindow, KeepsItsNodeAndEveryEndPutsTheMotorBack) {
    const char* const ends[] = {"Abort", "close", "menu again"};
    for (const char* end : ends) {
        SCOPED_TRACE(end);
        CalibrationWindowsRig rig;
        rig.node->Param(285)->Value()->setDblValue(32);
        frmROSetup* w = rig.roSetup();
        ASSERT_NE(w, nullptr);
        w->cmdConfigure->click();
        ASSERT_TRUE(rig.runUntil([&] { return w->procedure()->State() == ROSetupObj::FirstEstimate; }, 400));
        // The main window's release passes the RO window by: the run goes on.
        rig.windows.ReleaseToolWindows();
        ASSERT_NE(w->procedure(), nullptr);
        EXPECT_TRUE(w->procedure()->Running());
        EXPECT_EQ(rig.value(286), 1024);
        const std::string which(end);
        if (which == "Abort") {
            w->cmdAbort->click();
            EXPECT_EQ(w->lblStatus->text().toStdString(), "Aborted");
        } else if (which == "close") {
            w->close();
        } else {
            rig.onNode(rig.host.net(), rig.node);
            rig.windows.open(QStringLiteral("frmROSetup"));
            ASSERT_NE(w->procedure(), nullptr);
            EXPECT_FALSE(w->procedure()->Running()) << "a new, idle procedure";
        }
        EXPECT_FALSE(rig.node->EnableReq());
        EXPECT_EQ(rig.value(285), 32);
        EXPECT_EQ(rig.value(286), 0);
        const int mark = rig.logSize();
        rig.host.ticks(40);
        EXPECT_EQ(rig.changesSince(mark), 0);
    }
}

TEST(ROSetupWindow, ConfigureOnANodeThatDoesNotAnswerSaysSo) {
    CalibrationWindowsRig rig;
    frmROSetup* w = rig.roSetup();
    ASSERT_NE(w, nullptr);
    rig.sim->hub()->setCablePulled(true);
    const int mark = rig.logSize();
    w->cmdConfigure->click();
    EXPECT_EQ(w->lblStatus->text(), ROSetupObj::kNoAnswer);
    rig.host.ticks(10);
    EXPECT_EQ(rig.changesSince(mark), 0);
}

TEST(ROSetupWindow, RefusedEntriesWriteNothing) {
    CalibrationWindowsRig rig;
    frmROSetup* w = rig.roSetup();
    ASSERT_NE(w, nullptr);
    const int mark = rig.logSize();
    for (const char* text : {"abc", "", "0", "1e999", "nan", "-200"}) {
        SCOPED_TRACE(text);
        testsupport::PanelTestHost::typeAndEnter(w->ParamItem0, QString::fromLatin1(text));
        EXPECT_EQ(rig.changesSince(mark), 0);
    }
    testsupport::PanelTestHost::typeAndEnter(w->ParamItem0, QStringLiteral("150000"));
    EXPECT_EQ(rig.value(214), 150000);
}

TEST(ROSetupWindow, AJogAccelerationOfZeroIsRefusedWithItsReasonAndNoRunStartsMeanwhile) {
    CalibrationWindowsRig rig;
    frmROSetup* w = rig.roSetup();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->cmdConfigure->isEnabled());
    const double before = rig.value(214);
    testsupport::PanelTestHost::typeAndEnter(w->ParamItem0, QStringLiteral("0"));
    ASSERT_TRUE(w->ParamItem0->Refused());
    EXPECT_EQ(rig.value(214), before);
    // The reason is in the window, not only in the field's tool tip.
    ASSERT_NE(w->refusedLabel(), nullptr);
    EXPECT_TRUE(w->refusedLabel()->isVisibleTo(w));
    EXPECT_TRUE(w->refusedLabel()->text().contains(QStringLiteral("Jog Acceleration")));
    EXPECT_TRUE(w->refusedLabel()->text().contains(w->ParamItem0->RefusedReason()));
    EXPECT_FALSE(w->ParamItem0->RefusedReason().isEmpty());
    QApplication::processEvents();
    testsupport::PanelTestHost::save(w, QStringLiteral("frmROSetup-refused"));
    // No run starts while it stands.
    EXPECT_FALSE(w->cmdConfigure->isEnabled());
    w->cmdConfigure_Click();
    rig.host.ticks(20);
    EXPECT_FALSE(w->procedure()->Running());
    EXPECT_FALSE(rig.node->EnableReq());
    // The window says how to drop it without Esc, which is the E-stop of every motor: Ctrl+Z
    // in the field. The motor's value shows again and Configure is back.
    EXPECT_TRUE(w->refusedLabel()->text().contains(QStringLiteral("press Ctrl+Z in the field")))
        << w->refusedLabel()->text().toStdString();
    EXPECT_FALSE(w->refusedLabel()->text().contains(QStringLiteral("Esc")));
    QTest::keyClick(w->ParamItem0->editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w->ParamItem0->text().remove(QLatin1Char(',')).toDouble(), before);
    EXPECT_FALSE(w->ParamItem0->Refused());
    EXPECT_FALSE(w->refusedLabel()->isVisibleTo(w));
    EXPECT_TRUE(w->cmdConfigure->isEnabled());
    // A corrected entry does the same.
    testsupport::PanelTestHost::typeAndEnter(w->ParamItem0, QStringLiteral("0"));
    EXPECT_FALSE(w->cmdConfigure->isEnabled());
    testsupport::PanelTestHost::typeAndEnter(w->ParamItem0, QStringLiteral("150000"));
    EXPECT_TRUE(w->cmdConfigure->isEnabled());
    EXPECT_EQ(rig.value(214), 150000);
    w->cmdConfigure->click();
    EXPECT_TRUE(w->procedure()->Running());
}

// ---------------------------------------------------------------------------
// Both calibrations: the user's scope
// ---------------------------------------------------------------------------

using testsupport::ScopeView;
using testsupport::setUpUsersScope;

TEST(Calibrations, EveryEndOfEitherCalibrationGivesTheUserTheScopeBackAsItWas) {
    enum End { Finished, Failed, Aborted, WindowClosed, NodeLost };
    const struct {
        End end;
        const char* name;
    } ends[] = {{Finished, "finished"}, {Failed, "failed (tracking limit)"}, {Aborted, "aborted"},
                {WindowClosed, "window closed"}, {NodeLost, "node lost"}};
    for (const bool accEnh : {true, false}) {
        for (const auto& e : ends) {
            SCOPED_TRACE(std::string(accEnh ? "accuracy enhancement, " : "RO setup, ") + e.name);
            CalibrationWindowsRig rig(e.end == Failed ? calibtest::needsTuning() : calibtest::tunedAxisA());
            CalibrationWindow* w = accEnh ? static_cast<CalibrationWindow*>(rig.accEnh()) : rig.roSetup();
            ASSERT_NE(w, nullptr);
            const auto running = [&] {
                auto* a = qobject_cast<frmAccEnhMonitor*>(w);
                return a ? a->procedure()->Running() : static_cast<frmROSetup*>(w)->procedure()->Running();
            };
            const ScopeView users = setUpUsersScope(rig.node);
            ASSERT_TRUE(users.running);
            w->cmdConfigure->click();
            // The run has the scope for its captures.
            ASSERT_TRUE(rig.runUntil([&] { return !running() || !(ScopeView::of(rig.node) == users); }, 400));
            if (e.end != Failed) {
                ASSERT_TRUE(running());
                rig.host.ticks(30);
                ASSERT_TRUE(running());
            }
            switch (e.end) {
            case Finished:
                ASSERT_TRUE(rig.runUntil([&] { return !running(); }, 1500));
                EXPECT_TRUE(w->lblStatus->text().startsWith(QStringLiteral("Finished")))
                    << w->lblStatus->text().toStdString();
                if (auto* a = qobject_cast<frmAccEnhMonitor*>(w))
                    EXPECT_EQ(a->procedure()->SetupResult(), 0) << a->procedure()->LastErrStr().toStdString();
                else
                    EXPECT_EQ(static_cast<frmROSetup*>(w)->procedure()->SetupResult(), 0);
                break;
            case Failed:
                ASSERT_TRUE(rig.runUntil([&] { return !running(); }, 400));
                EXPECT_TRUE(w->lblStatus->text().endsWith(QStringLiteral("first"))) << w->lblStatus->text().toStdString();
                break;
            case Aborted:
                w->cmdAbort->click();
                break;
            case WindowClosed:
                w->close();
                break;
            case NodeLost:
                rig.sim->hub()->setCablePulled(true);
                ASSERT_TRUE(rig.runUntil([&] { return !running(); }, 100));
                break;
            }
            const ScopeView after = ScopeView::of(rig.node);
            EXPECT_EQ(after, users) << "before: " << users.text() << "\nafter:  " << after.text();
            // and nothing takes it away later, also once the node answers again.
            rig.sim->hub()->setCablePulled(false);
            rig.host.ticks(40);
            const ScopeView later = ScopeView::of(rig.node);
            EXPECT_EQ(later, users) << "before: " << users.text() << "\nlater:  " << later.text();
        }
    }
}

TEST(ROSetupWindow, AValueTheMotorRefusesStaysInTheProgramsJournalAndConfigureWaitsForIt) {
    CalibrationWindowsRig rig;
    const double velocityBefore = rig.value(161);
    frmROSetup* w = rig.roSetup();
    ASSERT_NE(w, nullptr);
    w->cmdConfigure->click();
    ASSERT_TRUE(rig.runUntil([&] { return w->procedure()->State() == ROSetupObj::JudgeForward; }, 600));
    ASSERT_NE(rig.value(161), velocityBefore) << "the run's move velocity";
    rig.sim->failWrite(161, netlib::NetErrors::WriteFailed);
    rig.node->Motion()->NodeStop(17); // Esc
    ASSERT_TRUE(rig.runUntil([&] { return !w->procedure()->Running(); }, 2)) << "Esc ends the run at once";
    EXPECT_TRUE(w->lblStatus->text().contains(QStringLiteral("The motor was stopped during the RO setup")))
        << w->lblStatus->text().toStdString();
    rig.host.ticks(5);
    // The program's journal holds what did not go back, whatever window is open.
    MotorJournal* journal = rig.journals.find(rig.node);
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(journal->notBack(), QStringList{QStringLiteral("Move Velocity (P161)")});
    rig.node->ClearNodeAlerts();
    rig.node->Motion()->NodeStop(248);
    w->cmdConfigure->click();
    EXPECT_FALSE(w->procedure()->Running());
    EXPECT_TRUE(w->lblStatus->text().contains(QStringLiteral("Not back in the motor yet: Move Velocity (P161)")))
        << w->lblStatus->text().toStdString();
    rig.sim->clearFaults();
    rig.host.ticks(2);
    EXPECT_FALSE(journal->waiting());
    EXPECT_EQ(rig.value(161), velocityBefore);
}
