// A calibration on "Axis A" of the built-in network after the tuner has worked on
// it: a tuning run that completed, and one stopped with a capture pending, leave
// nothing (limits, E-stop deceleration, "Optimizer Running", a test gain) that
// keeps the RO calibration from finding the planted rotor offset.
#include "support/WrittenLogs.h"
#include "ScopedEnv.h"
#include "CalibrationNode.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/phases/TuningPhases.h"
#include "halvane/tuner/toolAutoTune.h"
#include "halvane/tuning/calibration/ROSetupObj.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/XmlRegStore.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using halvane::ROSetupObj;
using halvane::TunerOptions;
using halvane::TunerSetting;
using namespace calibtest;

namespace {

using Node = CalibrationNode<ROSetupObj>;

/// Degrees from a to b on the circle.
double angleDistance(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

TEST(CalibrationAfterTuner, TheRoCalibrationFindsTheRotorOffsetAfterATuningRun) {
    const struct {
        const char* what;
        bool stopDuringCapture;
    } cases[] = {{"a KFA run that completed", false}, {"a KFA run stopped with its capture pending", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const testsupport::ScopedEnv tmp("TMPDIR", dir.path());
        const testsupport::LogFolder logDir(dir.path());
        netlib::XmlRegStore store;
        store.Open(QStringLiteral("CalibrationAfterTuner"), dir.path());
        halvane::XmlRegShimware::SetSettingsStore(&store);
        {
            Node c(plantedScenario([](netlib::sim::NodeSpec& n) {
                n.plant.commutationOffsetDeg = 37;
                n.plant.hallMisalignDeg = 6;
            }));
            const double estop = c.value(102), trackLimit = c.value(23);
            {
                halvane::toolAutoTune tuner(halvane::tuningPhases(), c.journals);
                tuner.NetRefs(c.node, &c.host.net());
                TunerOptions& o = tuner.options();
                o.TuneTrqBias = o.TuneKvKp = o.TuneKiKnv = o.TuneResonanceStroke = o.TuneKfv = o.TuneKfj = false;
                o.TuneKfa = true;
                tuner.setting(TunerSetting::StrokeMin)->Value()->setDblValue(-8000);
                tuner.setting(TunerSetting::StrokeMax)->Value()->setDblValue(8000);
                tuner.SaveTuning();
                tuner.StartTuning();
                if (k.stopDuringCapture) {
                    ASSERT_TRUE(c.runUntil(
                        [&] { return tuner.TuneStateEnumStr() == QStringLiteral("KFA: COARSE") && c.value(298) == 0; },
                        20000));
                    tuner.StopTuning();
                } else {
                    ASSERT_TRUE(c.runUntil([&] { return tuner.RunState() != 1; }, 20000));
                    ASSERT_EQ(tuner.RunState(), 2);
                }
                c.host.ticks(10);
                tuner.ClearRefs();
            }
            EXPECT_EQ(c.value(102), estop);
            EXPECT_EQ(c.value(23), trackLimit);
            EXPECT_EQ(c.node->Param(168)->Field(QStringLiteral("Optimizer Running"))->FieldVal(), 0);
            // A completed run leaves the motor enabled (the wizard disables it on its last page); a stop
            // leaves it as it was before the run.
            if (k.stopDuringCapture) EXPECT_FALSE(c.node->EnableReq());

            c.proc.StartSetup();
            ASSERT_TRUE(c.runToEnd(1200));
            EXPECT_EQ(c.proc.SetupResult(), 0) << c.proc.LastErrStr().toStdString();
            EXPECT_LT(angleDistance(c.value(16), 37), 1.0) << c.value(16);
        }
        halvane::XmlRegShimware::SetSettingsStore(nullptr);
    }
}

} // namespace
