// The tuning wizard without its window: the controller on "Axis A" on the manual
// clock with the real tuner, driven through its choices and buttons and read through
// its screen, as its window does; no widget exists.
#include "WizardFixture.h"

#include "halvane/tuning/wizard/WizardController.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace wizardtest {
namespace {

class Controller : public WizardFixture {
protected:
    void openController(const netlib::sim::Scenario& scenario = netlib::sim::Scenario::builtIn()) {
        host = std::make_unique<testsupport::PanelTestHost>(scenario);
        tuner = std::make_unique<halvane::toolAutoTune>(halvane::tuningPhases(), journals);
        tuner->NetRefs(node(), &host->net());
        c = std::make_unique<halvane::WizardController>();
        c->reset();
        c->attach(&host->net(), node());
        c->setAutoTuneRef(tuner.get());
        c->setJournals(&journals);
        QObject::connect(c.get(), &halvane::WizardController::closeRequested,
                         [this](int code) { closes << code; });
        ticks(2);
    }
    void TearDown() override {
        c.reset();
        WizardFixture::TearDown();
    }
    /// Next once the supervision has made it usable.
    bool cNext() {
        if (!runUntil([this] { return c->screen().nextEnabled; }, 1000)) return false;
        c->next();
        return true;
    }

    std::unique_ptr<halvane::WizardController> c;
    QList<int> closes;
};

TEST_F(Controller, WalksToARunAndItsEscWithoutAWindow) {
    openController();
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "no widget";
    EXPECT_EQ(c->step(), Steps::Safety);
    ticks(4);
    EXPECT_FALSE(c->screen().nextEnabled) << "the warning is not read yet";
    c->choices().warningRead = true;
    ASSERT_TRUE(cNext());
    EXPECT_EQ(c->step(), Steps::TorqueLimit);
    EXPECT_FALSE(c->screen().peakTorque.isEmpty());
    // A refused torque limit holds the page.
    c->choices().torqueRefused = true;
    c->next();
    EXPECT_EQ(c->step(), Steps::TorqueLimit);
    c->choices().torqueRefused = false;
    ASSERT_TRUE(cNext());
    ASSERT_EQ(c->step(), Steps::MechanicalLimits);
    c->choices().unlimited = true;
    c->choices().direction = 1; // clockwise only
    ASSERT_TRUE(cNext());
    ASSERT_EQ(c->step(), Steps::Summary);
    EXPECT_TRUE(c->screen().summary.contains(QStringLiteral("Yes (CW only)")));
    EXPECT_TRUE(c->screen().summary.endsWith(QStringLiteral("Unlimited")));
    ASSERT_TRUE(cNext());
    ASSERT_TRUE(cNext());
    ASSERT_EQ(c->step(), Steps::Run);

    c->run();
    EXPECT_FALSE(c->screen().startEnabled);
    ASSERT_TRUE(runUntil([this] { return node()->IsEnabled(); }));
    ticks(4);
    EXPECT_TRUE(c->screen().eStopEnabled);
    EXPECT_TRUE(c->screen().tuneStateShown);
    c->eStop();
    ASSERT_TRUE(runUntil([this] { return tuner->RunState() == 5; }, 100));
    ticks(4);
    EXPECT_FALSE(node()->EnableReq());
    EXPECT_TRUE(c->screen().tuneStateError);
    EXPECT_TRUE(c->screen().tuneState.startsWith(QStringLiteral("Stopped: ")));
    EXPECT_FALSE(c->screen().startEnabled) << "Run stays disabled after ESC";
    // The node's E-stop latches "User Stop": the shutdown page, which starts again.
    ASSERT_TRUE(runUntil([this] { return c->step() == Steps::Shutdown; }));
    EXPECT_TRUE(c->screen().alertText.contains(QStringLiteral("User Stop")));
    EXPECT_EQ(c->screen().nextCaption, QStringLiteral("Re-start"));
    c->next();
    EXPECT_EQ(c->step(), Steps::Safety);
    EXPECT_TRUE(closes.isEmpty());
    // Back on the first page asks the view to close with code 4.
    c->back();
    EXPECT_EQ(closes, QList<int>{4});
}

// "Max Speed" limits a powered push: held for ten seconds with Ctrl down, the push keeps
// the axis near the limit after its first second (also where a hanging load or a large
// load inertia drives it further than the command alone would), never turns the command
// to the other direction, and its release still brakes to a stop.
TEST_F(Controller, APoweredPushHeldTenSecondsStaysNearMaxSpeedAndItsReleaseBrakesToAStop) {
    const char* loads[] = {"", "inertia-mismatch", "high-friction"};
    for (const char* load : loads) {
        for (const bool ccw : {true, false}) {
            SCOPED_TRACE(std::string(*load ? load : "Axis A") + (ccw ? ", CCW" : ", CW"));
            openController(*load ? netlib::sim::Scenario::load(QString::fromLatin1(load))
                                 : netlib::sim::Scenario::builtIn());
            c->setCtrlHeldSource([] { return true; });
            c->choices().warningRead = true;
            ASSERT_TRUE(cNext());
            ASSERT_TRUE(cNext());
            ASSERT_TRUE(cNext()); // limited rotation
            c->choices().setArea = 1;
            ASSERT_TRUE(cNext());
            ASSERT_EQ(c->step(), Steps::AreaUnderPower);
            c->setMaxSpeed(50);
            const double limit = c->motion().maxJogSpeed();
            ASSERT_NEAR(limit, 50 * value(18) / 60, 1e-6);

            c->deadmanDown();
            ticks(2);
            ASSERT_TRUE(node()->EnableReq());
            const double start = value(68);
            c->moveButton(ccw, true);
            const double sign = ccw ? 1 : -1;
            // The command changes by one step a supervision tick, so the speed swings
            // between the levels of two neighbouring steps: the limit holds for the speed
            // over half a second (ten ticks of the network).
            QList<double> speeds;
            bool wrongWay = false;
            for (int i = 0; i < 200; ++i) { // ten seconds
                ticks();
                if (i >= 20) speeds << std::fabs(value(70));
                wrongWay = wrongWay || sign * value(381) < 0;
            }
            double fastest = 0, fastestHalfSecond = 0;
            for (int i = 0; i < speeds.size(); ++i) {
                fastest = std::max(fastest, speeds[i]);
                if (i + 10 > speeds.size()) continue;
                double sum = 0;
                for (int k = i; k < i + 10; ++k)
                    sum += speeds[k];
                fastestHalfSecond = std::max(fastestHalfSecond, sum / 10);
            }
            const double revs = (value(68) - start) / value(267);
            EXPECT_LE(fastestHalfSecond, 1.5 * limit) << "fastest at any moment " << fastest << ", revolutions " << revs;
            EXPECT_FALSE(wrongWay) << "the command never turned to the other direction";
            EXPECT_GT(sign * revs, 1.0 / 8) << "the push moved the axis its way";

            c->moveButton(ccw, false);
            EXPECT_TRUE(c->motion().braking());
            EXPECT_TRUE(runUntil([this, limit] { return std::fabs(value(70)) < 0.01 * limit; }, 3000))
                << "the release brakes to a stop; velocity " << value(70);
            const double stopped = value(68);
            ticks(10);
            EXPECT_LT(std::fabs(value(68) - stopped), value(267) / 100) << "and the axis stays there";
            c->deadmanUp();
            ticks(2);
            EXPECT_FALSE(node()->EnableReq());
            TearDown();
            SetUp();
        }
    }
}

} // namespace
} // namespace wizardtest
