// The tuning wizard walked as a user walks it on "Axis A" of the built-in network,
// on the manual clock: the area set by hand, a full run, the finish; and the
// ways a run or a page is left (ESC, an alert, the Enable input, a pulled cable).
#include "WizardFixture.h"

#include <QtCore/QElapsedTimer>

namespace wizardtest {
namespace {

using Walk = WizardFixture;

TEST_F(Walk, ByHandThroughAFullRunToTheFinishSendsOneExitAndTheGainsSurviveAReset) {
    open();
    picture();
    walkToSetArea(0, true);
    turnAround(8000); // two revolutions: the bar turns yellow
    EXPECT_TRUE(ui().cmdNext->isEnabled());
    EXPECT_EQ(tuner->setting(halvane::TunerSetting::StrokeMax)->Value()->DblValue() -
                  tuner->setting(halvane::TunerSetting::StrokeMin)->Value()->DblValue(),
              16000);
    EXPECT_EQ(ui().setAreaProgBar[0]->ForeColor(), QColor(255, 255, 0));
    picture();
    walkToRun(true);
    ticks(4);
    EXPECT_FALSE(ui().lblTuneState->isVisible()) << "an idle tuner names no state";
    picture();

    QElapsedTimer wall;
    wall.start();
    const double motorSeconds = runToCompletion();
    const double wallSeconds = wall.elapsed() / 1000.0;
    ASSERT_EQ(tuner->RunState(), 2) << "the run completes";
    RecordProperty("run_motor_seconds", QString::number(motorSeconds, 'f', 1).toStdString());
    RecordProperty("run_wall_seconds", QString::number(wallSeconds, 'f', 2).toStdString());
    std::cout << "full run: " << motorSeconds << " s of motor time, " << wallSeconds << " s of wall time\n";
    ticks(2);
    EXPECT_TRUE(wizard->tuneComplete());
    EXPECT_EQ(ui().progBar->value(), 100);
    EXPECT_EQ(ui().lblTuneState->text(), QStringLiteral("Complete"));
    picture();

    // The gains the run committed are the motor's own.
    const QList<int> gains = {1, 296, 298, 295, 297, 10, 5, 4, 6, 7, 8};
    QHash<int, double> tuned;
    for (int n : gains)
        tuned.insert(n, value(n));

    ASSERT_TRUE(next());
    ASSERT_EQ(step(), Steps::Disable);
    picture();
    ui().disableCmd->click();
    ASSERT_TRUE(next()) << "Next once the motor is disabled";
    ASSERT_EQ(step(), Steps::Finish);
    picture();
    ui().cmdNext->click(); // Finish
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(exits, QList<int>{1}) << "one exit code, after the close";

    node()->ResetNode();
    ASSERT_TRUE(runUntil([this] { return node()->IsOnline() && node()->NodeState() == 1; }, 10000));
    for (int n : gains)
        EXPECT_EQ(value(n), tuned.value(n)) << "parameter " << n;
}

} // namespace
} // namespace wizardtest
