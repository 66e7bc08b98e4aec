// A calibration under way on "Axis A" and the tuner on the same motor: a tuning run,
// the Kv/Kp Test, a Repeat Test or a one-shot asked for meanwhile is refused, says
// which procedure holds which settings and writes nothing (nor does a Stop after it),
// and the calibration then ends putting everything back, after which Run starts the run
// asked for; a calibration asked for during a run is refused too.

#include "TunerFixture.h"
#include "support/WritableParams.h"

#include "halvane/tuning/calibration/AccEnhSetupUtils.h"
#include "halvane/tuning/calibration/ROSetupObj.h"
#include "netlib/api/AppEvents.h"
#include "netlib/sim/SimNode.h"

#include <functional>
#include <memory>

using namespace halvane;

namespace {

struct Calibration {
    const char* owner;
    const char* window;
    std::function<std::unique_ptr<CalibrationProcedure>()> make;
    std::set<int> kept;
};

const Calibration kCalibrations[] = {
    {"The RO setup", "RO Setup Utility", [] { return std::make_unique<ROSetupObj>(); }, testsupport::calibrationResults::rotorOffset},
    {"Accuracy enhancement", "Accuracy Enhancement", [] { return std::make_unique<AccEnhSetupUtils>(); },
     testsupport::calibrationResults::correction},
};

class TunerBesideCalibration : public tunertest::TunerFixture {
public:
    /// A fresh network and tuner, and the calibration c on its "Axis A" (the tuner's journals),
    /// updated on every tick while driving.
    void fresh(const Calibration& c) {
        proc.reset();
        tuner.reset();
        net.reset();
        netlib::sim::Scenario s = netlib::sim::Scenario::builtIn();
        s.hubs[0].nodes[0].params.insert(296, 5000);
        start(s);
        setStroke(-8000, 8000);
        proc = c.make();
        proc->setJournals(&tuner->journals());
        proc->setNodeRef(node());
        QObject::connect(net->AppEvents(), &netlib::AppEvents::TimerTick, net->AppEvents(), [this] {
            if (driving && proc) proc->Update();
        });
        driving = true;
    }
    int changesSince(int from) const {
        int n = 0;
        const auto& log = sim()->log();
        for (int i = from; i < log.size(); ++i)
            if (log[i].kind == tunertest::Entry::Write || log[i].kind == tunertest::Entry::Motion ||
                log[i].kind == tunertest::Entry::Commit)
                ++n;
        return n;
    }
    void TearDown() override {
        proc.reset();
        TunerFixture::TearDown();
    }

    std::unique_ptr<CalibrationProcedure> proc;
    bool driving = true;
};

TEST_F(TunerBesideCalibration, NoTunerStartWhileACalibrationHoldsTheMotor) {
    const struct {
        const char* what;
        std::function<void(toolAutoTune&)> ask;
    } starts[] = {
        {"full run (the wizard's area page, then Run)",
         [](toolAutoTune& t) {
             TunerOptions& o = t.options();
             o.TuneTrqBias = o.TuneKvKp = o.TuneKiKnv = o.TuneKfa = o.TuneResonanceStroke = o.TuneKfv = o.TuneKfj =
                 true;
             t.SaveTuning();
             t.SetInitGains();
             t.StartTuning();
         }},
        {"Kv/Kp Test",
         [](toolAutoTune& t) {
             t.options().TuneKvKp = true;
             t.SaveTuning();
             t.StartTuning();
         }},
        {"Repeat Test",
         [](toolAutoTune& t) {
             t.options().TuneKvKp = true;
             t.options().RepeatTest = true;
             t.SaveTuning();
             t.StartTuning();
         }},
        {"one-shot torque test", [](toolAutoTune& t) { t.TuneTrq(); }},
    };
    for (const Calibration& c : kCalibrations) {
        for (const auto& s : starts) {
            SCOPED_TRACE(std::string(c.owner) + " / " + s.what);
            fresh(c);
            onlyInit();
            const std::map<int, QString> before = testsupport::writableParams(*sim());
            proc->StartSetup();
            ASSERT_TRUE(proc->Running()) << proc->LastErrStr().toStdString();
            // The calibration has its test values in the motor.
            ASSERT_TRUE(runUntil([&] { return journal().heldLabels().size() >= 2; }, 20000));
            ticks(3);
            ASSERT_TRUE(proc->Running()) << proc->LastErrStr().toStdString();
            // The calibration holds still while the tuner is asked: whatever changes is the tuner's.
            driving = false;
            const std::map<int, QString> during = testsupport::writableParams(*sim());
            const int mark = static_cast<int>(sim()->log().size());
            events.clear();
            s.ask(*tuner);
            ticks(5);
            // The user gives up (Stop, or the wizard's Cancel): the calibration's values stay its own.
            tuner->StopTuning();
            ticks(2);
            EXPECT_NE(tuner->RunState(), 1) << "no run started";
            const QStringList refused = events.filter(QStringLiteral("StartRefused "));
            ASSERT_FALSE(refused.isEmpty()) << events.join(QLatin1Char('\n')).toStdString();
            // The procedure that holds the motor and what ends it come first, the list of values after.
            EXPECT_TRUE(refused.first().startsWith(QStringLiteral("StartRefused %1 is using the motor: end it first "
                                                                  "(Abort in the %2 window). It holds ")
                                                       .arg(QLatin1String(c.owner), QLatin1String(c.window))))
                << refused.first().toStdString();
            EXPECT_EQ(changesSince(mark), 0) << "nothing written";
            testsupport::expectAllBackAsBefore(*sim(), during, testsupport::writableParams(*sim()),
                                               testsupport::MayDiffer{{}, {}, false});
            // The calibration goes on and its end puts everything back but what it found.
            driving = true;
            ASSERT_TRUE(runUntil([&] { return !proc->Running(); }, 120000));
            EXPECT_EQ(proc->SetupResult(), 0) << proc->LastErrStr().toStdString();
            ticks(5);
            EXPECT_TRUE(journal().empty());
            testsupport::expectAllBackAsBefore(*sim(), before, testsupport::writableParams(*sim()),
                                               testsupport::MayDiffer{c.kept, {}, false});
            // Run now starts the run asked for, no test left over from the refused start.
            onlyInit();
            tuner->options().RepeatTest = false;
            setStroke(value(67) - 8000, value(67) + 8000); // the calibration turned the motor
            tuneStates.clear();
            tuner->StartTuning();
            ASSERT_TRUE(runUntil([&] { return tuner->RunState() != 1; }, 60000));
            EXPECT_EQ(tuner->RunState(), 2) << events.join(QLatin1Char(10)).toStdString();
            EXPECT_TRUE(tuneStates.filter(QStringLiteral("TRQ")).isEmpty()) << "the refused one-shot ran";
        }
    }
}

TEST_F(TunerBesideCalibration, NoCalibrationStartsDuringATuningRun) {
    for (const Calibration& c : kCalibrations) {
        SCOPED_TRACE(c.owner);
        fresh(c);
        onlyInit();
        tuner->options().TuneKvKp = true;
        tuner->SaveTuning();
        tuner->StartTuning();
        ASSERT_TRUE(runUntil([&] { return tuner->TuneStateEnumStr().startsWith(QStringLiteral("KV_KP")); }, 60000))
            << tuner->stopReason().toStdString();
        const int mark = static_cast<int>(sim()->log().size());
        proc->StartSetup();
        EXPECT_EQ(changesSince(mark), 0) << "nothing written";
        EXPECT_FALSE(proc->Running());
        EXPECT_TRUE(proc->LastErrStr().startsWith(
            QStringLiteral("The tuner is using the motor: end it first (Stop in the auto-tune monitor, or ESC or "
                           "Cancel in the tuning wizard). It holds ")))
            << proc->LastErrStr().toStdString();
        EXPECT_EQ(tuner->RunState(), 1) << "the run goes on";
        tuner->StopTuning();
        ticks(5);
    }
}

} // namespace
