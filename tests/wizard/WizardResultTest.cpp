// The wizard's last page shows what the run gave, below the page's own texts; and
// the smaller faults of the pages: a paused run says so, the safety box is clear
// when the wizard starts again from it, and what the pages wrote is back in the
// motor before the main window hears that the wizard closed.
#include "WizardFixture.h"

#include "controls/NTGraph.h"
#include "halvane/tuner/TunerSetting.h"
#include "halvane/tuning/WizardTexts.h"
#include "halvane/tuner/TuneResult.h"
#include "halvane/tuning/WizardResultView.h"
#include "netlib/api/FieldObj.h"

namespace wizardtest {
namespace {

using Result = WizardFixture;

TEST_F(Result, TheLastPageShowsTheGainsTheRunChangedAndItsTwoStepsBelowItsOwnTexts) {
    QHash<int, double> user;
    walkToDisable([&] {
        for (int n : {1, 296, 298, 10})
            user.insert(n, value(n));
    });
    ui().disableCmd->click();
    ASSERT_TRUE(next());
    ASSERT_EQ(step(), Steps::Finish);
    ticks(2);
    picture();

    // The page's own texts stay.
    EXPECT_TRUE(ui().motorIdCheck->isVisible());
    EXPECT_TRUE(wizard->findChild<QLabel*>(QStringLiteral("Label19082"))->isVisible());
    halvane::WizardResultView* view = ui().resultView;
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->title(), QStringLiteral("Your Tuning Result"));

    const halvane::TuneResult& r = tuner->lastResult();
    ASSERT_TRUE(r.complete());
    const QString gains = view->gainsLbl->text();
    for (const halvane::TuneResult::Gain& g : r.changedGains()) {
        EXPECT_TRUE(gains.contains(node()->Param(g.param)->Description().toHtmlEscaped())) << g.param;
        EXPECT_EQ(g.after, value(g.param)) << g.param;
        if (user.contains(g.param)) EXPECT_EQ(g.before, user.value(g.param)) << g.param;
    }
    for (const halvane::TuneResult::Gain& g : r.gains)
        if (!g.changed())
            EXPECT_FALSE(gains.contains(QStringLiteral("<td>%1</td>").arg(g.name.toHtmlEscaped()))) << g.param;
    EXPECT_EQ(view->resultGraph->TraceCount(), 2);
    EXPECT_EQ(view->resultGraph->PointCount(0), static_cast<int>(r.before.timeMs.size()));
    EXPECT_EQ(view->resultGraph->PointCount(1), static_cast<int>(r.after.timeMs.size()));
    EXPECT_TRUE(view->legendLbl[0]->text().contains(QStringLiteral("Before tuning: ") +
                                                    halvane::TuneResult::stepText(r.before)));
    EXPECT_TRUE(view->legendLbl[1]->text().contains(QStringLiteral("After tuning: ") +
                                                    halvane::TuneResult::stepText(r.after)));
    // The whole page is inside the window.
    const QRect page = ui().stack->geometry();
    EXPECT_LE(view->mapTo(wizard, QPoint(0, view->height())).y(), page.bottom() + 1);
    EXPECT_LT(page.bottom(), ui().cmdNext->geometry().top());

    // The other pages keep their size.
    back();
    ASSERT_EQ(step(), Steps::Disable);
    EXPECT_LT(ui().stack->height(), page.height());
}

TEST_F(Result, APausedRunSaysPausedAndItsPhaseAgainOnceItGoesOn) {
    open();
    walkToSetArea(0);
    turnAround(8000);
    walkToRun();
    ui().startCmd->click();
    ASSERT_TRUE(runUntil([this] { return tuner->TuneStateEnumStr().startsWith(QLatin1String("TRQ_BIAS")); }, 120e3));
    ticks(2);
    const QString phase = ui().lblTuneState->text();
    ASSERT_NE(phase, QStringLiteral("Paused"));
    ui().pauseCmd->click();
    ticks(3);
    ASSERT_EQ(tuner->RunState(), 3);
    EXPECT_EQ(ui().lblTuneState->text(), QStringLiteral("Paused"));
    picture();
    ui().startCmd->click();
    ticks(2);
    EXPECT_EQ(ui().lblTuneState->text(), phase);
}

TEST_F(Result, AfterReStartTheSafetyBoxIsClearAndTickingItEnablesNext) {
    open();
    walkToSetArea(0);
    ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Over Current")));
    ASSERT_TRUE(runUntil([this] { return step() == Steps::Shutdown; }));
    ASSERT_EQ(ui().cmdNext->text(), QStringLiteral("Re-start"));
    ui().cmdNext->click();
    ticks(2);
    ASSERT_EQ(step(), Steps::Safety);
    EXPECT_FALSE(ui().warnCheck->isChecked()) << "the warning is read anew";
    EXPECT_FALSE(ui().cmdNext->isEnabled());
    ui().warnCheck->click();
    ticks(2);
    EXPECT_TRUE(ui().warnCheck->isChecked());
    EXPECT_TRUE(ui().cmdNext->isEnabled());
}

TEST_F(Result, LeftFromTheAreaPageTheMotorHasItsValuesBackBeforeTheExitIsSent) {
    // The main window resets a node it finds with "Optimizer Running" set when the wizard exits.
    open();
    walkToSetArea(0);
    netlib::FieldObj* running = node()->Param(168)->Field(QStringLiteral("Optimizer Running"));
    ASSERT_EQ(running->FieldVal(), 1) << "the area page wrote the start gains";
    QList<long long> atExit;
    QObject::connect(tuner->tunerSignals(), &halvane::TunerSignals::WizardExit,
                     [&](int) { atExit << running->FieldVal(); });
    dialogs.answer(platform::Msg::Yes);
    ui().CmdCancel->click();
    ASSERT_FALSE(wizard->isVisible());
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_EQ(atExit, QList<long long>{0});
}

TEST_F(Result, TheTextsTheUserReadsAreSpelledRight) {
    open();
    const struct {
        const char* where;
        QString text;
        const char* right;
        const char* wrong;
    } texts[] = {
        {"the area page", halvane::WizardTexts::setAreaSubRtf(), "mechanical axis", "mechincal"},
        {"the resonance threshold", tuner->setting(halvane::TunerSetting::ResonThreshDb)->Description(),
         "Resonance Threshold", "Threshhold"},
        {"the low resonance threshold", tuner->setting(halvane::TunerSetting::ResonLowThreshDb)->Description(),
         "Low Level Resonance Threshold", "Threshhold"},
    };
    for (const auto& t : texts) {
        EXPECT_TRUE(t.text.contains(QLatin1String(t.right))) << t.where;
        EXPECT_FALSE(t.text.contains(QLatin1String(t.wrong))) << t.where;
    }
}

} // namespace
} // namespace wizardtest
