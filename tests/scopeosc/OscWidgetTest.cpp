// The oscilloscope widget on a simulated node: its controls follow the logic,
// its sections size it, and pictures of a capture and of the three sections.

#include "MapProfile.h"
#include "ScriptedEngine.h"
#include "support/PanelTestHost.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/ValueObj.h"
#include "TestPaths.h"
#include "controls/Indicators.h"
#include "controls/NTGraph.h"
#include "controls/ParamEditor.h"
#include "controls/nTextBox.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValNumObj.h"
#include "panels/scope/osc/ScopeOscilloscope.h"

#include <gtest/gtest.h>
#include <QtGui/QPainter>
#include <QtGui/QPixmapCache>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <map>
#include <string>

using namespace panels::osc;

namespace {

using Profile = MapProfile;

class OscWidget : public ::testing::Test {
protected:
    /// The built-in network online on port 3 after one second, on the manual clock.
    testsupport::PanelTestHost online{netlib::sim::Scenario::builtIn(), QStringLiteral("3"), 1000};
    netlib::NetLib* const lib = &online.net();
    void advance(double ms) { online.clock().advanceMs(ms); }
    netlib::PhysDriveObj* node(int i) const { return online.node(i); }
    netlib::sim::SimNode* simNode(int i) const { return online.simNode(i); }

    Profile profile;
    std::unique_ptr<QWidget> window;
    ScopeOscilloscope* osc = nullptr;
    QList<int> heights;

    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Scope"));
        auto* lay = new QVBoxLayout(window.get());
        lay->setContentsMargins(0, 0, 0, 0);
        osc = new ScopeOscilloscope(window.get());
        lay->addWidget(osc);
        lay->addStretch(1);
        window->resize(ScopeOscilloscope::px(14085), ScopeOscilloscope::px(8265 - 735));
        osc->setProfile(&profile);
        QObject::connect(osc, &ScopeOscilloscope::ScopeHeightChanged, [this](int h) { heights << h; });
        QObject::connect(lib->AppEvents(), &netlib::AppEvents::TimerTick, [this] { osc->tick(false); });
        window->show();
    }
    void TearDown() override {
        window.reset();
    }
    void attach() {
        netlib::PhysDriveObj* n = node(1);
        Oscilloscope::Node s;
        s.scope = n->Scope();
        s.monitorPort = n->MonitorPort(0);
        for (netlib::ValNumObj* v : n->MonitorVariables()) s.monitorVariables.emplace_back(v->ItemNumber(), v->ItemName());
        for (netlib::ValNumObj* v : n->MonitorFilters()) s.monitorFilters.emplace_back(v->ItemNumber(), v->ItemName());
        osc->attach(s);
    }
    /// The scope in Auto at 1 ms/div (10 ms a sweep) on the enabled motor, settled.
    void autoAtAShortTimeBase() {
        profile.values[QStringLiteral("sweepSetting")] = QStringLiteral("1");
        profile.values[QStringLiteral("AcqMode")] = QStringLiteral("1");
        attach();
        osc->showState(SCOPE_PLUS_STRIP_CHART, false, true);
        node(1)->setEnableReq(true);
        settle(200);
    }
    void settle(int ms) {
        for (int t = 0; t < ms; t += 10) {
            advance(10);
            QApplication::processEvents();
        }
    }
    QImage grab() {
        QApplication::processEvents();
        osc->scopeGraph().replotNow();
        osc->stripChart().replotNow();
        return window->grab().toImage();
    }
};

} // namespace

TEST_F(OscWidget, CaptureWithReferenceCursorsAndStripChart) {
    profile.values[QStringLiteral("sweepSetting")] = QStringLiteral("5");
    profile.values[QStringLiteral("AcqMode")] = QStringLiteral("0");
    attach();
    osc->showState(SCOPE_PLUS_STRIP_CHART, false, true);
    settle(50);
    osc->hotKey(3);
    settle(50);
    node(1)->MonitorPort(0)->GainValue()->Value()->setDblValue(20); // a range of 20 counts
    settle(20);
    auto* source = osc->findChild<QComboBox*>(QStringLiteral("TriggerSrcCombo"));
    ASSERT_NE(source, nullptr);
    const int enable = source->findText(QStringLiteral("Enable"));
    ASSERT_GE(enable, 0);
    osc->logic().chooseSource(enable);
    osc->logic().chooseMode(3);
    settle(100);
    // Loop gains that hold and follow a step (the motor's own ones are set up for tuning).
    for (const auto& [number, value] : std::vector<std::pair<int, double>>{
             {1, 20000}, {296, 8000}, {295, 8000}, {298, 10}, {297, 10}, {10, 0}})
        node(1)->Param(number)->Value()->setDblValue(value);
    node(1)->setEnableReq(true);
    settle(400);
    ASSERT_TRUE(node(1)->Scope()->LiveAcq()->HasSamples(1));
    osc->logic().refStore(0);
    settle(50);
    // A second capture on the enabled motor: a small position step.
    osc->logic().chooseSource(source->findText(QStringLiteral("Positive Step")));
    osc->logic().chooseMode(3);
    settle(60);
    node(1)->StimGen()->StartStimulus(3, 10, 9000);
    settle(200);
    node(1)->StimGen()->Stop();
    osc->logic().typeCursor(1, 1.0);
    osc->logic().typeCursor(2, 6.0);
    settle(50);

    // The controls show what the logic holds.
    auto* variable = osc->findChild<QComboBox*>(QStringLiteral("monPointCombo"));
    ASSERT_NE(variable, nullptr);
    EXPECT_TRUE(variable->currentText().endsWith(QStringLiteral(" [F3]")));
    EXPECT_EQ(source->currentText(), QStringLiteral("Positive Step"));
    EXPECT_GT(osc->scopeGraph().PointCount(static_cast<std::int16_t>(osc->logic().liveTrace())), 300);
    EXPECT_FALSE(osc->logic().view().x1Label.isEmpty());
    const QImage img = grab();
    EXPECT_TRUE(img.save(testsupport::screenPath(QStringLiteral("scope_osc_capture"))));
}

TEST_F(OscWidget, TheCursorsAreCalledAAndBAsTheLegendAndThePointerCallThem) {
    // The trace legend names the measuring cursors "'A' Cursor" and "'B' Cursor", and the pointer
    // over each on the graph carries its letter: the cursor frame says the same.
    auto* box = osc->findChild<QGroupBox*>(QStringLiteral("CursorsFrame"));
    ASSERT_NE(box, nullptr);
    QStringList captions;
    for (const QLabel* l : box->findChildren<QLabel*>())
        if (l->objectName().isEmpty()) captions << l->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("A (ms):"), QStringLiteral("B (ms):"), QStringLiteral("B − A:")}))
        << captions.join(u'|').toStdString();
}

TEST_F(OscWidget, AxesAreCaptionedInTheChosenUnitAndTheStripRowsAreLabelledLevelWithThem) {
    attach();
    osc->showState(SCOPE_PLUS_STRIP_CHART, false, true);
    settle(50);
    node(1)->MonitorPort(0)->GainValue()->Value()->setDblValue(250); // a range of 250 counts
    settle(60);
    grab();
    // The value axis reads the range in counts, not -1 to 1; its caption names the unit.
    EXPECT_EQ(osc->scopeGraph().valueAxisLabel(1.0), QStringLiteral("250"));
    EXPECT_EQ(osc->scopeGraph().valueAxisLabel(-0.5), QStringLiteral("-125"));
    auto* amplitude = osc->findChild<controls::THBRotatedLabel*>(QStringLiteral("THBRotatedLabel1"));
    ASSERT_NE(amplitude, nullptr);
    EXPECT_EQ(amplitude->Caption(), QStringLiteral("Amplitude (counts)"));
    // The rich-text captions of the time axis, the time base and the range.
    const struct {
        const char* name;
        const char* heading;
        const char* detail;
    } captions[] = {{"timeLbl", "Time", "(ms)"}, {"sweepLbl", "Timebase", "(ms/div)"}, {"monUnits", "Range", "(counts)"}};
    for (const auto& c : captions) {
        auto* box = osc->findChild<controls::RichTextBox*>(QLatin1String(c.name));
        ASSERT_NE(box, nullptr) << c.name;
        const QString text = box->toPlainText();
        EXPECT_TRUE(text.startsWith(QLatin1String(c.heading)) && text.contains(QLatin1String(c.detail)))
            << c.name << ": " << text.toStdString();
        EXPECT_GE(box->height(), 2 * box->fontMetrics().height() - 4) << c.name << ": both lines show";
    }
    // Each row label sits level with its row of the strip chart, inside the chart's height.
    controls::NTGraph& strip = osc->stripChart();
    const struct {
        const char* name;
        double centre;
    } rows[] = {{"enableLblChart", 1.5}, {"inALblChart", 5.0}, {"inBLblChart", 8.5}, {"driveLblChart", 11.85},
                {"moveLblChart", 15.25}};
    for (const auto& r : rows) {
        auto* label = osc->findChild<QLabel*>(QLatin1String(r.name));
        ASSERT_NE(label, nullptr) << r.name;
        const int rowY = strip.mapTo(osc, QPoint(0, strip.valueToPixel(r.centre))).y();
        const int labelY = label->mapTo(osc, QPoint(0, label->height() / 2)).y();
        EXPECT_LE(std::abs(rowY - labelY), 2) << r.name;
        EXPECT_GE(label->mapTo(osc, QPoint(0, 0)).y(), strip.mapTo(osc, QPoint(0, 0)).y() - 2) << r.name;
    }
    const int rowPitch = strip.valueToPixel(1.5) - strip.valueToPixel(5.0);
    EXPECT_GE(rowPitch, osc->fontMetrics().height()) << "each of the five rows has a label's height";
}

namespace {

/// Why the numbers of an axis are not evenly spaced round numbers ("" when they are):
/// a step of 1, 2, 2.5 or 5 times a power of ten, and every number a whole multiple of it.
std::string unroundTicks(const QStringList& labels) {
    if (labels.size() < 3) return "fewer than three numbers";
    QList<double> values;
    for (const QString& l : labels) {
        bool ok = false;
        const double v = QString(l).replace(QChar(0x2212), QLatin1Char('-')).toDouble(&ok);
        if (!ok) return "not a number: " + l.toStdString();
        values << v;
    }
    const double step = std::abs(values[1] - values[0]);
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    bool nice = false;
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        nice = nice || std::abs(mantissa - m) < 1e-6;
    if (!nice) return "a step of " + std::to_string(step);
    for (int k = 0; k < values.size(); ++k) {
        if (k > 0 && std::abs(std::abs(values[k] - values[k - 1]) - step) > step * 1e-6) return "uneven steps";
        if (std::abs(values[k] / step - std::round(values[k] / step)) > 1e-6)
            return labels[k].toStdString() + " is not a multiple of the step";
    }
    return {};
}

} // namespace

TEST_F(OscWidget, TheValueAxisIsMarkedAtRoundNumbersOfItsRange) {
    attach();
    osc->showState(SCOPE_PLUS_STRIP_CHART, false, true);
    settle(50);
    // Ranges as the tuner and the user set them, in counts of the chosen variable.
    for (const double range : {2000.0, 250.0, 20.0, 1.5, 100000.0, 889.333}) {
        node(1)->MonitorPort(0)->GainValue()->Value()->setDblValue(range);
        settle(60);
        const QImage img = grab();
        ASSERT_DOUBLE_EQ(osc->logic().view().valueScale, range);
        const QStringList labels = osc->scopeGraph().tickLabels(Qt::Vertical);
        EXPECT_EQ(unroundTicks(labels), "") << range << ": " << labels.join(QStringLiteral(" / ")).toStdString();
        if (range == 889.333) {
            EXPECT_TRUE(img.save(testsupport::screenPath(QStringLiteral("scope_osc_value_axis"))));
        }
    }
}

TEST_F(OscWidget, SingleAndNormalAreDrawnGreenWhileArmed) {
    profile.values[QStringLiteral("AcqMode")] = QStringLiteral("0");
    attach();
    osc->showState(SCOPE_PLUS_STRIP_CHART, false, true);
    settle(50);
    QRadioButton* normal = nullptr;
    for (auto* b : osc->findChildren<QRadioButton*>())
        if (b->text() == QStringLiteral("Normal")) normal = b;
    ASSERT_NE(normal, nullptr);
    auto greenShown = [&] {
        grab();
        // The button's background beside its caption (the caption's pixels are text).
        const QImage img = normal->grab().toImage();
        const QColor c = img.pixelColor(img.width() - 2, img.height() / 2);
        return c == QColor(0, 255, 0);
    };
    osc->logic().chooseMode(4);
    settle(60);
    ASSERT_TRUE(node(1)->Scope()->LiveAcq()->Armed());
    EXPECT_TRUE(greenShown()) << "armed, waiting for its trigger";
    osc->logic().chooseMode(0);
    settle(60);
    EXPECT_FALSE(greenShown());
}

TEST_F(OscWidget, AutoAtAShortTimeBaseRepaintsOncePerTick) {
    autoAtAShortTimeBase();
    ASSERT_EQ(node(1)->Scope()->LiveAcq()->AcquireMode(), 1);
    int buffers = 0;
    QObject::connect(node(1)->Scope()->LiveAcq(), &netlib::DataAcq::BufferComplete, [&] { ++buffers; });
    const int graphBefore = osc->scopeGraph().repaintCount();
    const int stripBefore = osc->stripChart().repaintCount();
    // The program's path: the motors follow the clock in 5 ms steps, and the event loop runs
    // between the steps (as between the program's timer events).
    const int ticks = 20;
    for (int t = 0; t < ticks * 10; ++t) {
        advance(5);
        QApplication::processEvents();
    }
    EXPECT_GE(buffers, 2 * ticks) << "several sweeps end between two ticks";
    EXPECT_LE(osc->scopeGraph().repaintCount() - graphBefore, ticks + 1);
    EXPECT_LE(osc->stripChart().repaintCount() - stripBefore, ticks + 1);
    EXPECT_GE(osc->scopeGraph().repaintCount() - graphBefore, ticks / 2) << "and the sweeps are shown";
}

TEST_F(OscWidget, RepaintsDrawTheButtonsFromTheStylesCachedFacesAndPushNoOtherPictureOutOfTheCache) {
    // The style caches each face it draws in the application's pixmap cache, keyed by the
    // palette among others. A button whose palette is made anew at each paint (as a style sheet
    // colour that keeps the style's frame does) caches a face at every repaint; the scope's
    // sweeps repaint its window many times a run, so the cache filled to its limit with faces
    // never drawn again. Here the limit is small and a picture of another window is cached
    // after the first paint: the scope's repaints may not push it out.
    profile.values[QStringLiteral("AcqMode")] = QStringLiteral("0");
    attach();
    osc->showState(SCOPE_PLUS_STRIP_CHART, false, true);
    settle(50);
    const int limitKb = QPixmapCache::cacheLimit();
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(1024);
    window->repaint();
    QPixmap other(64, 64);
    other.fill(Qt::blue);
    const QPixmapCache::Key key = QPixmapCache::insert(other);
    for (int i = 0; i < 200; ++i) window->repaint();
    QPixmap found;
    EXPECT_TRUE(QPixmapCache::find(key, &found)) << "the repaints cached new faces";
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(limitKb);
}

TEST_F(OscWidget, SweepsShownInTheTicksSetNoControlAgainThatShowsTheSame) {
    autoAtAShortTimeBase();
    ASSERT_EQ(node(1)->Scope()->LiveAcq()->AcquireMode(), 1);
    // What a control set again to what it shows costs: its tooltip's event; a text that sizes a
    // section, a layout request (a readout whose text changed asks for one too).
    struct Count : QObject {
        QWidget* within = nullptr;
        int tooltips = 0, layouts = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && (w == within || within->isAncestorOf(w))) {
                tooltips += e->type() == QEvent::ToolTipChange;
                layouts += e->type() == QEvent::LayoutRequest;
            }
            return false;
        }
    } count;
    count.within = osc;
    qApp->installEventFilter(&count);
    const int graphBefore = osc->scopeGraph().repaintCount();
    const int ticks = 20;
    for (int t = 0; t < ticks * 10; ++t) {
        advance(5);
        QApplication::processEvents();
    }
    qApp->removeEventFilter(&count);
    EXPECT_GE(osc->scopeGraph().repaintCount() - graphBefore, ticks / 2) << "the sweeps are shown";
    EXPECT_EQ(count.tooltips, 0);
    EXPECT_LT(count.layouts, ticks);
}

TEST_F(OscWidget, SectionsResizeThePanelAndTellTheHost) {
    attach();
    auto* scopeBtn = osc->findChild<QPushButton*>(QStringLiteral("ShowScopeCmd"));
    ASSERT_NE(scopeBtn, nullptr);
    settle(50);
    EXPECT_EQ(heights.value(heights.size() - 1), 1290);
    const int hidden = osc->height();
    osc->showState(SCOPE_PLUS_STRIP_CHART, false, true);
    settle(50);
    EXPECT_EQ(heights.back(), 8565);
    const int full = osc->height();
    EXPECT_GT(full, hidden + 300);
    scopeBtn->click(); // hide: both sections go
    settle(50);
    EXPECT_EQ(heights.back(), 1290);
    EXPECT_EQ(osc->scopeState(), SCOPE_NONE);
    scopeBtn->click(); // show: the scope without the advanced section
    settle(50);
    EXPECT_EQ(heights.back(), 6660);
    EXPECT_EQ(osc->scopeState(), SCOPE_SHOW);
    EXPECT_GT(osc->height(), hidden);
    EXPECT_LT(osc->height(), full);

    // One picture of the three states, one under the other.
    QList<QImage> shots;
    for (ScopeState s : {SCOPE_NONE, SCOPE_SHOW, SCOPE_PLUS_STRIP_CHART}) {
        osc->showState(s, false, true);
        settle(30);
        window->resize(window->width(), window->sizeHint().height());
        shots << grab();
    }
    int h = 0, w = 0;
    for (const QImage& i : shots) h += i.height() + 8, w = std::max(w, i.width());
    QImage all(w, h, QImage::Format_ARGB32);
    all.fill(Qt::darkGray);
    QPainter p(&all);
    int y = 0;
    for (const QImage& i : shots) {
        p.drawImage(0, y, i);
        y += i.height() + 8;
    }
    p.end();
    EXPECT_TRUE(all.save(testsupport::screenPath(QStringLiteral("scope_osc_sections"))));
}

TEST_F(OscWidget, TimeBaseAndLevelBoxesRefuseBadEntriesAndShowTheirValueAgain) {
    attach();
    osc->showState(SCOPE_SHOW, false, true);
    settle(50);
    netlib::DataAcq* live = node(1)->Scope()->LiveAcq();
    auto* sweep = osc->findChild<controls::ParamEditor*>(QStringLiteral("SweepMStxt"));
    ASSERT_NE(sweep, nullptr);
    QLineEdit* field = sweep->editor();
    const double before = live->TimeBaseMs();
    auto type = [](QLineEdit* f, const QString& text) {
        f->setFocus();
        f->selectAll();
        QTest::keyClicks(f, text);
        QTest::keyClick(f, Qt::Key_Return);
        QApplication::processEvents();
    };
    for (const char* bad : {"0", "-5", "1e9", "abc", ""}) {
        type(field, QString::fromLatin1(bad));
        EXPECT_DOUBLE_EQ(live->TimeBaseMs(), before) << bad;
        if (*bad) EXPECT_EQ(field->text(), QString::fromLatin1(bad)) << "the refused entry stays in view";
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(field->text().toDouble(), before) << bad;
    }
    EXPECT_FALSE(profile.values.count(QStringLiteral("sweepSetting")) &&
                 profile.values[QStringLiteral("sweepSetting")] != QString::number(before));
    type(field, QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(live->TimeBaseMs(), 2);
    EXPECT_EQ(profile.values[QStringLiteral("sweepSetting")], QStringLiteral("2"));
    settle(20);
    EXPECT_TRUE(osc->findChild<QGroupBox*>(QStringLiteral("InScopeFrame"))->title().startsWith(QStringLiteral("Scope: 2 (")));

    // The level box: enabled only for the level sources; beyond full scale it writes nothing.
    auto* level = osc->findChild<controls::nTextBox*>(QStringLiteral("TriggerLvlTxt"));
    auto* source = osc->findChild<QComboBox*>(QStringLiteral("TriggerSrcCombo"));
    EXPECT_FALSE(level->isEnabled());
    osc->logic().chooseSource(source->findText(QStringLiteral("Rising Level")));
    EXPECT_TRUE(level->isEnabled());
    const double full = live->FullScale();
    ASSERT_GT(full, 0);
    for (const QString& bad : {QString::number(full * 2), QStringLiteral("x"), QString()}) {
        type(level, bad);
        EXPECT_DOUBLE_EQ(live->TriggerLevel(), 0.0) << bad.toStdString();
    }
    EXPECT_EQ(profile.values.count(QStringLiteral("trigLevel")), 0u);
    type(level, QString::number(full / 2));
    EXPECT_DOUBLE_EQ(live->TriggerLevel(), 0.5);
}

TEST_F(OscWidget, SweepsInAutoLeaveWhatTheUserIsTypingAlone) {
    profile.values[QStringLiteral("sweepSetting")] = QStringLiteral("1");
    profile.values[QStringLiteral("AcqMode")] = QStringLiteral("1");
    attach();
    osc->showState(SCOPE_PLUS_STRIP_CHART, false, true);
    settle(100);
    ASSERT_EQ(node(1)->Scope()->LiveAcq()->AcquireMode(), 1);
    auto* x1 = osc->findChild<controls::nTextBox*>(QStringLiteral("X1txt"));
    auto* source = osc->findChild<QComboBox*>(QStringLiteral("TriggerSrcCombo"));
    x1->setFocus();
    x1->selectAll();
    QTest::keyClicks(x1, QStringLiteral("4.5"));
    source->setCurrentIndex(2); // as if the user were moving through the open list
    settle(200);                // twenty sweeps
    EXPECT_EQ(x1->text(), QStringLiteral("4.5"));
    EXPECT_EQ(source->currentIndex(), 2);
    QTest::keyClick(x1, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(osc->logic().view().x1, 4.5);
    EXPECT_EQ(profile.values[QStringLiteral("CursorX1")], QStringLiteral("4.5"));
}

TEST_F(OscWidget, AnotherChoiceInTheSameListOnlyMovesTheComboBoxesChoice) {
    // The tuner picks a variable and a trigger source for each capture: the boxes keep their
    // items and only the chosen one moves (filling a box again took most of such a tick).
    attach();
    osc->showState(SCOPE_PLUS_STRIP_CHART, false, true);
    settle(50);
    auto* source = osc->findChild<QComboBox*>(QStringLiteral("TriggerSrcCombo"));
    auto* variable = osc->findChild<QComboBox*>(QStringLiteral("monPointCombo"));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(variable, nullptr);
    int refilled = 0;
    for (QComboBox* box : {source, variable})
        QObject::connect(box->model(), &QAbstractItemModel::rowsRemoved, [&] { ++refilled; });
    const int sources = source->count();
    const int variables = variable->count();
    for (const char* name : {"Enable", "Positive Step"}) {
        const int i = source->findText(QString::fromLatin1(name));
        ASSERT_GE(i, 0) << name;
        node(1)->Scope()->LiveAcq()->setTriggerSource(source->itemData(i).toInt());
        settle(60);
        EXPECT_EQ(source->currentText(), QString::fromLatin1(name));
    }
    for (int key : {3, 4}) {
        osc->hotKey(key);
        settle(60);
        EXPECT_TRUE(variable->currentText().endsWith(QStringLiteral(" [F%1]").arg(key))) << key;
    }
    EXPECT_EQ(refilled, 0);
    EXPECT_EQ(source->count(), sources);
    EXPECT_EQ(variable->count(), variables);
}

namespace {

/// The topmost row of the graph's picture in which a pixel of that colour lies between the
/// columns of times t0 and t1; -1 when there is none.
int topRowOf(controls::NTGraph& g, const QImage& img, const QColor& colour, double t0, double t1) {
    const int x0 = static_cast<int>(std::ceil(g.pixelOf(t0, 0).x()));
    const int x1 = static_cast<int>(std::floor(g.pixelOf(t1, 0).x()));
    for (int y = 0; y < img.height(); ++y)
        for (int x = std::max(0, x0); x <= std::min(x1, img.width() - 1); ++x)
            if (img.pixelColor(x, y) == colour) return y;
    return -1;
}

} // namespace

TEST_F(OscWidget, AReferenceAndAHeldCaptureAreDrawnInTheirOwnCountsAtEveryRange) {
    // A scope container on an engine the test drives: steps of exactly known size.
    ScriptedEngine engine;
    netlib::ScopeObj scope;
    netlib::MonitorPortObj port;
    netlib::DataAcq* live = scope.LiveAcq();
    live->bindEngine(&engine);
    const auto setRange = [&](double range) {
        live->setDescription(range, QStringLiteral("counts"), QStringLiteral("0"), QStringLiteral("Tracking Error"));
        osc->tick(false);
    };
    // Records every 0.125 ms from -0.5 ms; a step at the trigger to top (normalised).
    const auto captureStep = [&](float top) {
        engine.trigger(-0.5);
        engine.fill(60, [top](int i) { return i >= 4 ? top : 0.0f; });
        engine.complete();
        osc->tick(false);
    };
    profile.values[QStringLiteral("AcqMode")] = QStringLiteral("0");
    profile.values[QStringLiteral("sweepSetting")] = QStringLiteral("1");
    Oscilloscope::Node n;
    n.scope = &scope;
    n.monitorPort = &port;
    osc->attach(n);
    osc->showState(SCOPE_SHOW, false, true);
    osc->tick(false);
    // A step of 667 counts at a range of 1000 kept as reference 0, then one clipped at a range of 50.
    setRange(1000);
    captureStep(0.667f);
    osc->logic().refStore(0);
    setRange(50);
    captureStep(1.0f);
    osc->logic().typeCursor(1, 5.0);
    osc->logic().typeCursor(2, 6.0);

    controls::NTGraph& graph = osc->scopeGraph();
    const QColor ref0(255, 128, 128), held(40, 127, 40);
    QList<QImage> shots;
    for (const double range : {1000.0, 2000.0, 5000.0, 100.0}) {
        SCOPED_TRACE(range);
        setRange(range);
        grab();
        const QImage img = graph.grab().toImage();
        shots << img;
        // Each drawn where its counts lie on this range's axis; above the axis only its edge shows.
        const double refAt = 667 / range, heldAt = 50 / range;
        if (refAt <= 1)
            EXPECT_NEAR(topRowOf(graph, img, ref0, 1.0, 6.0), graph.pixelOf(3, refAt).y(), 2.0) << "reference 0";
        else
            EXPECT_EQ(topRowOf(graph, img, ref0, 1.0, 6.0), -1) << "reference 0 above the axis";
        EXPECT_NEAR(topRowOf(graph, img, held, 1.0, 6.0), graph.pixelOf(3, heldAt).y(), 2.0) << "the held capture";
        EXPECT_EQ(osc->logic().view().x1Label, QStringLiteral("50?"));
    }
    QImage all(shots.front().width(), (shots.front().height() + 6) * static_cast<int>(shots.size()), QImage::Format_ARGB32);
    all.fill(Qt::darkGray);
    QPainter p(&all);
    for (int i = 0; i < shots.size(); ++i) p.drawImage(0, i * (shots.front().height() + 6), shots[i]);
    p.end();
    EXPECT_TRUE(all.save(testsupport::screenPath(QStringLiteral("scope_osc_reference_ranges"))));
    osc->release();
}
