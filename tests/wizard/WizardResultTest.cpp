// The wizard's last page shows what the run gave, below the page's own texts; and
// the smaller faults of the pages: a paused run says so, the safety box is clear
// when the wizard starts again from it, and what the pages wrote is back in the
// motor before the main window hears that the wizard closed.
#include "WizardFixture.h"

#include "controls/NTGraph.h"
#include "controls/ParamEditor.h"
#include "halvane/foundation/FormFuncsXML.h"
#include "halvane/tuner/TuneResult.h"
#include "halvane/tuner/TuneVerdict.h"
#include "halvane/tuner/TunerSetting.h"
#include "halvane/tuning/wizard/WizardResult.h"
#include "halvane/tuning/wizard/WizardResultView.h"
#include "halvane/tuning/wizard/WizardTexts.h"
#include "netlib/api/FieldObj.h"
#include "platform/gui/Screens.h"
#include "support/RecordingTuner.h"

namespace wizardtest {
namespace {

using Result = WizardFixture;
using halvane::ResponseStep;
using halvane::WizardResult;

/// A captured step of the result: its settling time (ms; a step that did not settle is still
/// moving at the end of its 512 ms capture) and overshoot (per cent of the step).
ResponseStep captured(double settlingMs, double overshootPct, bool settled = true) {
    ResponseStep s;
    s.taken = true;
    s.stepCounts = 667;
    // With settled false the settlingMs argument is ignored: captured(0, 1.5, false) yields 512,
    // the length of the capture, and that is where the "more than 512 ms" in the verdict table
    // comes from.
    s.settlingMs = settled ? settlingMs : 512;
    s.overshootPct = overshootPct;
    s.settled = settled;
    // 513 samples, one per millisecond from 0 to 512. The position climbs 5 % per ms, reaches 100
    // % at 20 ms and stays there, whatever settling time and overshoot were passed in. The cases
    // built on this helper therefore differ by the fields set above, not by the shape of the
    // curve.
    for (int i = 0; i <= 512; ++i) {
        s.timeMs.push_back(i);
        s.positionPct.push_back(i < 20 ? 5.0 * i : 100.0);
    }
    return s;
}

halvane::TuneResult resultOf(const ResponseStep& before, const ResponseStep& after) {
    halvane::TuneResult r;
    r.before = before;
    r.after = after;
    if (!before.taken) r.beforeFailure = QStringLiteral("the shaft swung 4127 counts past the step");
    return r;
}

TEST(ResultRules, TheVerdictSaysBetterAboutTheSameOrWorseAndWhatToDoNext) {
    using V = WizardResult::Verdict;
    // Both measures are weighed against a tolerance, 5 % of the settling time and 2 points of
    // overshoot. From 51.8 to 53.9 ms is about 4.1 % slower and 21.7 to 20.0 is 1.7 points, so the
    // verdict is Same; 55.7 ms is about 7.5 % slower with the overshoot practically equal, so it
    // is Worse. When the two measures move opposite ways the verdict is Mixed, and the advice then
    // depends on the case: 28.4 % overshoot after tuning asks for more Quietness, 5 % asks for
    // nothing.
    const struct {
        const char* what;
        ResponseStep before, after;
        V verdict;
        const char* line;   ///< how the verdict line starts
        const char* advice; ///< what the advice says
    } cases[] = {
        {"a re-tune that settles slower", captured(51.8, 21.7), captured(55.7, 21.6), V::Worse,
         "Worse than before: 55.7 ms to settle (was 51.8 ms), 21.6 % overshoot (was 21.7 %).",
         "The earlier gains did better on this step"},
        {"within the tolerance", captured(51.8, 21.7), captured(53.9, 20.0), V::Same,
         "About the same as before (within 5 % of the settling time and 2 points of overshoot): 53.9 ms to "
         "settle",
         "move the slider toward Quietness"},
        {"faster and with less overshoot", captured(80, 25), captured(50, 10), V::Better,
         "Better than before: 50.0 ms to settle (was 80.0 ms)", "Nothing more to do"},
        {"faster, with more overshoot", captured(187.2, 0), captured(52.9, 28.4), V::Mixed,
         "Settles faster than before, but overshoots more: 52.9 ms to settle (was 187.2 ms), 28.4 % "
         "overshoot",
         "move the slider toward Quietness"},
        {"slower, with less overshoot", captured(40, 20), captured(60, 5), V::Mixed,
         "Overshoots less than before, but settles slower", "Nothing more to do"},
        {"the earlier step never settled", captured(0, 1.5, false), captured(52, 2.5), V::Better,
         "Better than before: 52.0 ms to settle (was more than 512 ms)", "Nothing more to do"},
        {"the earlier gains could not hold a step", ResponseStep(), captured(52, 12), V::NoBefore,
         "Better than before: the motor could not hold a step with its earlier gains; now 52.0 ms to settle, "
         "12.0 % "
         "overshoot.",
         "Nothing more to do"},
        {"the tuned step does not settle", captured(50, 10), captured(0, 10, false), V::Worse,
         "Worse than before", "The tuned motor did not settle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WizardResult w(resultOf(c.before, c.after));
        ASSERT_TRUE(w.shown());
        EXPECT_EQ(w.verdict(), c.verdict);
        // Only the start of the verdict line is compared, so a case may stop its expected text
        // early, as "Worse than before" does for the step that did not settle. The advice is
        // searched for a fragment anywhere in it.
        EXPECT_TRUE(w.verdictLine().startsWith(QLatin1String(c.line))) << w.verdictLine().toStdString();
        EXPECT_TRUE(w.adviceLine().contains(QLatin1String(c.advice))) << w.adviceLine().toStdString();
        // The page's own Fine Tuning note stands right above: the advice does not say it again.
        for (const QString& sentence : common::LoadResString(19082).split(QStringLiteral(". ")))
            EXPECT_FALSE(w.adviceLine().contains(sentence)) << w.adviceLine().toStdString();
    }
}

TEST(ResultRules, TheTimeAxisFitsTheResponseAndTheBandLiesAroundWhereItCameToRest) {
    const struct {
        const char* what;
        ResponseStep before, after;
        // The axis is compared exactly, so a change to how it is rounded has to be carried into
        // this table. For settling times of 52.9 and 40 ms the expected axis is 80 ms: long enough
        // for the 52.9, and below twice that, 105.8.
        double axisMs;
    } cases[] = {
        {"both settle early", captured(52.9, 0), captured(40, 20), 80},
        {"the earlier one settles later", captured(187.2, 0), captured(52.9, 28), 300},
        {"one does not settle: the whole capture", captured(0, 1.5, false), captured(52, 2), 512},
        {"very short steps: at least 10 ms", captured(5, 0), captured(3, 0), 10},
        {"no step before", ResponseStep(), captured(100, 10), 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A step that was not taken must not add to the longest time, hence the check of taken;
        // the tuned step is present in each case and needs none.
        const double longest = std::max(c.before.taken ? c.before.settlingMs : 0.0, c.after.settlingMs);
        EXPECT_EQ(WizardResult::timeAxisMs(c.before, c.after), c.axisMs);
        // The two bounds hold for pairs that both settled. The lower one keeps the moment of
        // settling on the plot, the upper one keeps empty time after it short; its floor of 10 ms
        // lets the 5 and 3 ms case pass, where twice the longest is just 10.
        if (c.before.settled && c.after.settled) {
            EXPECT_GE(c.axisMs, longest) << "the settling shows";
            EXPECT_LE(c.axisMs, std::max(10.0, 2 * longest)) << "the response fills most of the plot";
        }
    }
    // The rest position is set off 100 % on purpose. The band reaches one point to either side of
    // where the step came to rest, 99.8 - 1 = 98.8 and 99.8 + 1 = 100.8; a band laid around the
    // target would give 99 and 101 and fail here.
    ResponseStep after = captured(52.9, 21.6);
    after.restPct = 99.8;
    const WizardResult w(resultOf(captured(40, 25), after));
    EXPECT_EQ(w.timeMax(), 80) << "a response over in 53 ms on 80 ms, not on the 512 ms of its capture";
    EXPECT_DOUBLE_EQ(w.bandLow(), 98.8);
    EXPECT_DOUBLE_EQ(w.bandHigh(), 100.8);
}

TEST(ResultRules, TheNoteUnderThePlotsSpeaksOfTheStepsTheRunTook) {
    ResponseStep down = captured(52.9, 21.6);
    // The sign of stepCounts carries the direction. The note prints the count without its sign and
    // names the direction in words, so -667 reads as "667 counts toward - (CW)".
    down.stepCounts = -667;
    const struct {
        const char* what;
        ResponseStep before, after;
        const char* starts;
    } cases[] = {
        {"both steps", captured(51.8, 21.7), captured(52.9, 21.6), "Both steps went 667 counts toward + (CCW)"},
        {"both steps down", captured(51.8, 21.7), down, "Both steps went 667 counts toward - (CW)"},
        {"no step before: the tuned one alone", ResponseStep(), captured(52.9, 21.6),
         "The step with the tuned gains went 667 counts toward + (CCW)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WizardResult w(resultOf(c.before, c.after));
        EXPECT_TRUE(w.plotNote().startsWith(QLatin1String(c.starts))) << w.plotNote().toStdString();
        // What the grey lines and the marks are, in words.
        EXPECT_TRUE(w.plotNote().contains(QLatin1String("grey lines"))) << w.plotNote().toStdString();
        EXPECT_TRUE(w.plotNote().contains(QLatin1String("where each line settled"))) << w.plotNote().toStdString();
    }
}

TEST_F(Result, TheGainsShowByLoopWithTheUnitAndPrecisionOfTheWindows) {
    open();
    halvane::TuneResult r = resultOf(captured(51.8, 21.7), captured(50.2, 21.5));
    // The gains are given out of display order, to show that the grouping by loop does not follow
    // the order of the run. Each entry is the parameter number, the name, the value before and the
    // value after. The Current Gain (Kip) goes from 1000 to 1000 and so must produce no row,
    // though its group still appears for the sake of Kr.
    r.gains = {{49, QStringLiteral("Torque Bias"), 0, 0.388262},
               {1, QStringLiteral("Velocity Gain (Kv)"), 26000, 20736},
               {296, QStringLiteral("Position Gain (Kp)"), 2400, 35564},
               {5, QStringLiteral("Acceleration Feed-Forward (Kfa)"), 0, 20859},
               {7, QStringLiteral("Current Gain (Kip)"), 1000, 1000},
               {354, QStringLiteral("Current Reference Gain (Kr)"), 0.5, 1},
               {297, QStringLiteral("Ki at Zero Error"), 0, 250}};
    const WizardResult w(r, node());
    // Titles and rows are flattened into one list, rows indented by two blanks, so that a single
    // comparison checks the grouping, the order within each group and the absence of unexpected
    // rows.
    QStringList shown;
    for (const WizardResult::GainGroup& g : w.gainGroups()) {
        shown << g.title;
        for (const WizardResult::GainRow& row : g.gains)
            shown << QStringLiteral("  %1: %2 -> %3").arg(row.name, row.before, row.after);
    }
    // The expected list stands in its own parentheses because the preprocessor does not treat
    // braces as grouping: without them its commas would split it into further macro arguments.
    EXPECT_EQ(
        shown,
        (QStringList{QStringLiteral("Position loop"), QStringLiteral("  Position Gain (Kp): 2400 -> 35564"),
                     QStringLiteral("  Ki at Zero Error: 0 -> 250"), QStringLiteral("Velocity loop"),
                     QStringLiteral("  Velocity Gain (Kv): 26000 -> 20736"), QStringLiteral("Current loop"),
                     QStringLiteral("  Current Reference Gain (Kr): 0.5 -> 1"),
                     QStringLiteral("Feed-forward and torque bias"),
                     QStringLiteral("  Acceleration Feed-Forward (Kfa): 0 -> 20859"),
                     QStringLiteral("  Torque Bias: 0 A -> 0.388 A")}))
        << shown.join(QLatin1Char('\n')).toStdString();

    // What the tuning setup window's editor shows for the torque bias the run left.
    node()->Param(49)->Value()->setDblValue(0.388262);
    // The parameter editor serves as the reference for format and unit. The value was put into
    // parameter 49 just before, and the torque bias is the last row of the last group, so
    // back().back() picks "0.388 A" to compare with the editor's text and unit.
    controls::ParamEditor editor;
    editor.setValueObjRef(node()->Param(49));
    EXPECT_EQ(w.gainGroups().back().gains.back().after, editor.text() + QLatin1Char(' ') + editor.unitText());

    // On the page the names stand whole, one line each, and the page is as wide as they need.
    ui().resultView->showResult(w);
    // The check for whole names has two halves: the label itself must not wrap, and each name cell
    // must carry nowrap. Names are HTML-escaped before the search because the label holds markup.
    const QLabel* gains = ui().resultView->gainsLbl;
    EXPECT_FALSE(gains->wordWrap());
    for (const WizardResult::GainGroup& g : w.gainGroups())
        for (const WizardResult::GainRow& row : g.gains)
            EXPECT_TRUE(gains->text().contains(
                QStringLiteral("<td nowrap>&nbsp;&nbsp;%1&nbsp;&nbsp;</td>").arg(row.name.toHtmlEscaped())))
                << row.name.toStdString();
}

TEST_F(Result, AGainWhoseShownValueDidNotChangeIsNoChangedRow) {
    // A run measures the torque bias again: a change below what the windows show (three decimals of
    // an ampere) is no change the user can see anywhere, so the page does not list it.
    open();
    // What counts is the text shown, not the size of the change. 0.39226 and 0.39231 both show as
    // 0.392, so there is no row; 0.3924 and 0.3926 round to 0.392 and 0.393, so there is one. A
    // null row means that the list must be empty.
    const struct {
        const char* what;
        double before, after;
        const char* row; ///< the row shown, or nothing
    } cases[] = {
        {"below the shown precision", 0.39226, 0.39231, nullptr},
        {"the shown value changes", 0.3924, 0.3926, "Torque Bias: 0.392 A -> 0.393 A"},
        {"no change at all", 0.392, 0.392, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        halvane::TuneResult r = resultOf(captured(51.8, 21.7), captured(50.2, 21.5));
        // Kv is added with equal values so that the list of gains is not empty in the cases
        // without a row: the note about unchanged gains must come from comparing them, not from
        // having none.
        r.gains = {{49, QStringLiteral("Torque Bias"), c.before, c.after},
                   {1, QStringLiteral("Velocity Gain (Kv)"), 26000, 26000}};
        const WizardResult w(r, node());
        QStringList rows;
        for (const WizardResult::GainGroup& g : w.gainGroups())
            for (const WizardResult::GainRow& row : g.gains)
                rows << QStringLiteral("%1: %2 -> %3").arg(row.name, row.before, row.after);
        EXPECT_EQ(rows, c.row ? QStringList{QLatin1String(c.row)} : QStringList()) << rows.join(u'\n').toStdString();
        if (!c.row) EXPECT_EQ(w.gainsNote(), QStringLiteral("The run left every gain as it was."));
    }
}

TEST_F(Result, TheLastPageShowsTheGainsTheRunChangedAndItsTwoStepsBelowItsOwnTexts) {
    // Four parameters are read through the callback during the walk. They are held against the
    // "before" values of the result further down, so they have to be read before the run changes
    // them.
    QHash<int, double> user;
    walkToDisable([&] {
        for (int n : {1, 296, 298, 10})
            user.insert(n, value(n));
    });
    ui().disableCmd->click();
    // The window stands where the pages before left it, low on the screen.
    const QRect work = halvane::FormFuncsXML::workAreaFor(wizard, nullptr);
    const QSize frame = halvane::FormFuncsXML::frameExtra(wizard);
    // Leaves 20 pixels between the window's lower frame edge and the end of the work area. The
    // Finish page is taller than that gap allows, so the window has to move up when the page opens
    // or its buttons would leave the screen.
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
    // The list of changed gains is worked out here from the tuner's result and compared with the
    // page in both directions: what changed must be shown, and what did not change must not be.
    const halvane::TuneVerdict verdict(r, node());
    QSet<int> listed;
    for (const halvane::TuneVerdict::ShownGain& g : verdict.changedGains()) {
        listed << g.param;
        EXPECT_TRUE(gains.contains(node()->Param(g.param)->Description().toHtmlEscaped())) << g.param;
        // The "after" value must be what the motor's parameter holds now, so the page cannot show
        // a gain that was computed but never written. The "before" value is checked just for the
        // parameters recorded during the walk.
        EXPECT_EQ(g.after, value(g.param)) << g.param;
        if (user.contains(g.param)) EXPECT_EQ(g.before, user.value(g.param)) << g.param;
    }
    // The name is searched together with the blanks that surround it in its table cell. A bare
    // name could also be found inside a longer one and fail the test without cause.
    for (const halvane::TuneResult::Gain& g : r.gains)
        if (!listed.contains(g.param))
            EXPECT_FALSE(gains.contains(QStringLiteral("&nbsp;%1&nbsp;").arg(g.name.toHtmlEscaped())))
                << g.param;
    const halvane::WizardResult shown(r, node());
    EXPECT_EQ(view->verdictLbl->text(), shown.verdictLine());
    EXPECT_FALSE(view->adviceLbl->text().isEmpty());
    EXPECT_TRUE(
        view->plotNoteLbl->text().startsWith(QStringLiteral("Both steps went 667 counts toward + (CCW)")))
        << view->plotNoteLbl->text().toStdString();
    EXPECT_TRUE(view->legendLbl[0]->text().contains(QStringLiteral("Before tuning: ") +
                                                    halvane::TuneResult::stepText(r.before)));
    EXPECT_TRUE(view->legendLbl[1]->text().contains(QStringLiteral("After tuning: ") +
                                                    halvane::TuneResult::stepText(r.after)));
    // The two steps over the band, the one before drawn last (on top), dashed and narrower, so
    // that both show where they coincide; the time axis as long as the response needs.
    controls::NTGraph* graph = view->resultGraph;
    // Finds a trace by its legend and returns its index, or -1. The graph's trace properties
    // belong to whichever trace is current, and this search moves that selection, so the code
    // below selects a trace again before it reads a width or a mode.
    const auto traceNamed = [&](const QString& legend) {
        for (int i = 0; i < graph->TraceCount(); ++i) {
            graph->setCurrentTrace(i);
            if (graph->TraceName() == legend) return i;
        }
        return -1;
    };
    const int before = traceNamed(shown.before().legend), after = traceNamed(shown.after().legend);
    ASSERT_GE(before, 0);
    ASSERT_GE(after, 0);
    EXPECT_GT(before, after);
    graph->setCurrentTrace(before);
    const double beforeWidth = graph->TraceWidth();
    EXPECT_EQ(graph->TraceMode(), 2);
    graph->setCurrentTrace(after);
    EXPECT_EQ(graph->TraceMode(), 10);
    EXPECT_LT(beforeWidth, graph->TraceWidth());
    EXPECT_GE(traceNamed(QStringLiteral("Within 1 %")), 0);
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    graph->GetAxisRanges(x0, x1, y0, y1);
    // The axis limit must equal what the rule gives for the two steps, and must stay under 70 % of
    // the capture's last sample time. The value axis has to reach beyond both edges of the band,
    // or an edge would fall on or outside the plot's border.
    EXPECT_EQ(x1, halvane::WizardResult::timeAxisMs(r.before, r.after));
    EXPECT_LT(x1, 0.7 * r.after.timeMs.back()) << "the plot shows the response, not the whole capture";
    EXPECT_LT(y0, shown.bandLow());
    EXPECT_GT(y1, shown.bandHigh());
    // The whole page is inside the window.
    const QRect page = ui().stack->geometry();
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, while
    // mapping the point at height() gives the row just below the view. The + 1 makes the two
    // comparable.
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
    // Replotted first, so that the pixel positions read next belong to the plot as it now stands.
    // Pixel rows grow downward, so the highest position value gives the top edge.
    plot->replotNow();
    const double top = plot->pixelOf(0, shown.positionMax()).y();
    const double bottom = plot->pixelOf(0, shown.positionMin()).y();
    const QFontMetrics fm(plot->font());
    // The title of the value axis runs vertically, so its text width is its extent in height. It
    // is centred on the plot area, not on the whole widget, and half its length on each side of
    // that centre must stay within the widget.
    const double half = fm.horizontalAdvance(plot->YLabel()) / 2.0;
    const double centre = (top + bottom) / 2;
    EXPECT_GE(centre - half, 0) << plot->YLabel().toStdString();
    EXPECT_LE(centre + half, plot->height()) << plot->YLabel().toStdString();
    EXPECT_LE(fm.horizontalAdvance(plot->XLabel()), plot->width());

    // The other pages keep their size.
    back();
    ASSERT_EQ(step(), Steps::Disable);
    // page is a copy taken while the Finish page was open, so this compares the stack's height now
    // with its height then.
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
    // The offset makes a gain that was 0 count as changed too: it becomes 98765.4. It also gives
    // long numbers, which widen the table.
    for (halvane::TuneResult::Gain& g : longest.result().gains)
        g.after = g.before * 1.23456 + 98765.4;
    longest.result().before = halvane::ResponseStep();
    longest.result().beforeFailure = QStringLiteral("the RMS level did not fall below its limit within 10 s");
    wizard->setAutoTuneRef(&longest);
    // Measured while the Disable page is still open, since opening the Finish page may widen the
    // stack. It is the width to which each round of the loop must return.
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
        // The faked screen lasts for one round. The Finish page has to be opened after it is set
        // up, so that the page is laid out for this screen, and back() at the end of the round
        // returns to the Disable page, from which the next round starts.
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
        // Positions are mapped to the wizard's coordinates because nested controls report theirs
        // relative to their own parent. Controls that are hidden on this page are passed over, as
        // their geometry says nothing about the layout.
        for (QWidget* w : ui().WizardStepFrame[7]->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(wizard)) continue;
            const QRect at(w->mapTo(wizard, QPoint(0, 0)), w->size());
            EXPECT_TRUE(page.contains(at)) << w->objectName().toStdString();
        }
        for (QLabel* l : ui().WizardStepFrame[7]->findChildren<QLabel*>()) {
            if (!l->isVisibleTo(wizard)) continue;
            // A wrapped label needs a height that depends on the width it was given, so it is
            // asked for the height at its present width. A label without wrapping is measured
            // against its size hint in both directions.
            if (l->wordWrap() && l->textFormat() != Qt::RichText)
                EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->objectName().toStdString();
            if (!l->wordWrap()) { // the gains' table, its names whole
                EXPECT_GE(l->width(), l->sizeHint().width()) << l->objectName().toStdString();
                EXPECT_GE(l->height(), l->sizeHint().height()) << l->objectName().toStdString();
            }
        }
        const int gainsWidth = ui().resultView->gainsLbl->sizeHint().width();
        // On the small screens the page may grow wider to save height, so the limit applies to the
        // large one only: the usual width, or the gains' table plus 40 pixels if that is more.
        if (!s.small)
            EXPECT_LE(ui().stack->width(), std::max(pageWidth, gainsWidth + 40))
                << "where it fits, the page keeps its width, or is as wide as the gains' table needs";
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
    // The text is taken from the page while the run is in the torque bias phase, and must not
    // already read "Paused"; otherwise the comparison at the end would prove nothing.
    const QString phase = ui().lblTuneState->text();
    ASSERT_NE(phase, QStringLiteral("Paused"));
    ui().pauseCmd->click();
    ticks(3);
    ASSERT_EQ(tuner->RunState(), 3);
    EXPECT_EQ(ui().lblTuneState->text(), QStringLiteral("Paused"));
    picture();
    // The start button also continues a paused run. Only two ticks pass before the text is read,
    // so that the run is still in the phase in which it was paused.
    ui().startCmd->click();
    ticks(2);
    EXPECT_EQ(ui().lblTuneState->text(), phase);
}

TEST_F(Result, AfterReStartTheSafetyBoxIsClearAndTickingItEnablesNext) {
    open();
    walkToSetArea(0);
    // A latched alert takes the wizard to its Shutdown page without any button pressed. Next is
    // then labelled "Re-start" and leads to the Safety page.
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
    // The field is read inside the handler, at the moment the signal is sent. Reading it after the
    // click would only show the final state and would miss a restore that came too late.
    QObject::connect(tuner->tunerSignals(), &halvane::TunerSignals::WizardExit,
                     [&](int) { atExit << running->FieldVal(); });
    // The answer has to be in place before Cancel is clicked, because the click runs through the
    // question and the closing before it returns.
    dialogs.answer(platform::Msg::Yes);
    ui().CmdCancel->click();
    ASSERT_FALSE(wizard->isVisible());
    EXPECT_EQ(exits, QList<int>{0});
    // Comparing the whole list also shows that the exit was sent exactly once.
    EXPECT_EQ(atExit, QList<long long>{0});
}

TEST_F(Result, TheTextsTheUserReadsAreSpelledRight) {
    open();
    // Each text must contain the right spelling and must not contain the wrong one; the second
    // check catches a text that holds both.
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
