// The wizard's last page shows what the run gave, below the page's own texts; and
// the smaller faults of the pages: a paused run says so, the safety box is clear
// when the wizard starts again from it, and what the pages wrote is back in the
// motor before the main window hears that the wizard closed.
#include "WizardFixture.h"

#include "controls/NTGraph.h"
#include "halvane/foundation/FormFuncsXML.h"
#include "halvane/tuner/TunerSetting.h"
#include "halvane/tuning/wizard/WizardTexts.h"
#include "halvane/tuner/TuneResult.h"
#include "halvane/tuning/wizard/WizardResult.h"
#include "halvane/tuning/wizard/WizardResultView.h"
#include "netlib/api/FieldObj.h"
#include "platform/gui/Screens.h"
#include "support/RecordingTuner.h"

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
    // The window stands where the pages before left it, low on the screen.
    const QRect work = halvane::FormFuncsXML::workAreaFor(wizard, nullptr);
    const QSize frame = halvane::FormFuncsXML::frameExtra(wizard);
    wizard->move(wizard->x(), work.bottom() - frame.height() - wizard->height() - 20);
    ASSERT_TRUE(next());
    ASSERT_EQ(step(), Steps::Finish);
    ticks(2);
    picture();
    EXPECT_TRUE(work.contains(QRect(wizard->frameGeometry().topLeft(), wizard->size() + frame)))
        << "the taller window moved up to stay on the screen, its buttons in view";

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
    // The window with a window manager's title bar and frame fits a screen 800 pixels high,
    // with room for the one gain the run may also change (a row of two wrapped lines).
    const int titleBarAndFrame = 40;
    const int oneMoreRow = 2 * view->gainsLbl->fontMetrics().lineSpacing();
    EXPECT_LE(wizard->height() + titleBarAndFrame + oneMoreRow, 800) << "the window is " << wizard->height()
                                                                     << " pixels high";
    // The plot's titles are whole: the value axis's runs along the plot, centred on it.
    controls::NTGraph* plot = view->resultGraph;
    plot->replotNow();
    const halvane::WizardResult shown(r);
    const double top = plot->pixelOf(0, shown.positionMax()).y();
    const double bottom = plot->pixelOf(0, shown.positionMin()).y();
    const QFontMetrics fm(plot->font());
    const double half = fm.horizontalAdvance(plot->YLabel()) / 2.0;
    const double centre = (top + bottom) / 2;
    EXPECT_GE(centre - half, 0) << plot->YLabel().toStdString();
    EXPECT_LE(centre + half, plot->height()) << plot->YLabel().toStdString();
    EXPECT_LE(fm.horizontalAdvance(plot->XLabel()), plot->width());

    // The other pages keep their size.
    back();
    ASSERT_EQ(step(), Steps::Disable);
    EXPECT_LT(ui().stack->height(), page.height());
}

TEST_F(Result, TheFinishPageWithTheLongestResultFitsSmallScreensWithItsButtons) {
    walkToDisable();
    ui().disableCmd->click();
    // The longest result a run gives: every gain it tunes changed, and the step before not taken
    // (its line wraps).
    testsupport::RecordingTuner longest;
    longest.result() = tuner->lastResult();
    ASSERT_TRUE(longest.result().complete());
    for (halvane::TuneResult::Gain& g : longest.result().gains)
        g.after = g.before * 1.23456 + 98765.4;
    longest.result().before = halvane::ResponseStep();
    longest.result().beforeFailure = QStringLiteral("the RMS level did not fall below its limit within 10 s");
    wizard->setAutoTuneRef(&longest);
    const int pageWidth = ui().stack->width();

    using platform::Screens::Monitor;
    const struct {
        const char* name;
        platform::Screens::Area area;
        bool small;
    } screens[] = {{"1024x768", {0, 0, 1024, 768}, true},
                   {"1280x800", {0, 0, 1280, 800}, true},
                   {"1920x1080", {0, 0, 1920, 1080}, false}};
    for (const auto& s : screens) {
        SCOPED_TRACE(s.name);
        const platform::Screens::ScopedFakeScreens fake({{Monitor{1, s.area, s.area}}});
        ASSERT_TRUE(next());
        ASSERT_EQ(step(), Steps::Finish);
        ticks(2);
        testsupport::PanelTestHost::save(wizard, QStringLiteral("frmAutotuneWizard-finish-longest-%1")
                                                     .arg(QString::fromLatin1(s.name)));
        const QRect work(s.area.left, s.area.top, s.area.width(), s.area.height());
        // With a window manager's title bar and frame (40 pixels high at the least).
        const QSize frame = halvane::FormFuncsXML::frameExtra(wizard).expandedTo(QSize(0, 40));
        EXPECT_TRUE(work.contains(QRect(wizard->frameGeometry().topLeft(), wizard->size() + frame)))
            << "the window with its title bar on the screen: " << wizard->width() << "x" << wizard->height();
        for (QPushButton* b : {ui().CmdCancel, ui().cmdBack, ui().cmdNext})
            EXPECT_TRUE(wizard->rect().contains(b->geometry())) << b->objectName().toStdString();
        // Nothing on the page is cut: every control shown lies wholly inside the page and the window.
        const QRect page = ui().stack->geometry();
        EXPECT_LT(page.bottom(), ui().cmdNext->geometry().top());
        for (QWidget* w : ui().WizardStepFrame[7]->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(wizard)) continue;
            const QRect at(w->mapTo(wizard, QPoint(0, 0)), w->size());
            EXPECT_TRUE(page.contains(at)) << w->objectName().toStdString();
        }
        for (QLabel* l : ui().WizardStepFrame[7]->findChildren<QLabel*>())
            if (l->isVisibleTo(wizard) && l->wordWrap() && l->textFormat() != Qt::RichText)
                EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->objectName().toStdString();
        if (!s.small) EXPECT_EQ(ui().stack->width(), pageWidth) << "where it fits, the page keeps its width";
        back();
        ASSERT_EQ(step(), Steps::Disable);
        EXPECT_EQ(ui().stack->width(), pageWidth) << "the other pages keep their size";
    }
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
