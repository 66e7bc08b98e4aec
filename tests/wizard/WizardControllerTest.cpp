// The tuning wizard without its window: the controller on "Axis A" on the manual
// clock with the real tuner, driven through its choices and buttons and read through
// its screen, as its window does; no widget exists.
#include "WizardFixture.h"

#include "halvane/tuning/WizardController.h"

namespace wizardtest {
namespace {

class Controller : public WizardFixture {
protected:
    void openController() {
        host = std::make_unique<testsupport::PanelTestHost>();
        tuner = std::make_unique<halvane::toolAutoTune>(halvane::tuningPhases());
        tuner->NetRefs(node(), &host->net());
        c = std::make_unique<halvane::WizardController>();
        c->reset();
        c->attach(&host->net(), node());
        c->setAutoTuneRef(tuner.get());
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

} // namespace
} // namespace wizardtest
