// The oscilloscope inside the scope panel on a simulated node: the section
// buttons resize the host through the panel, F3 reaches the oscilloscope through
// the panel's hot keys, and a Single capture on enable shows with its cursors,
// the cursor difference (computed by the panel) and a reference.

#include "panels/scope/ScopeFormOwz.h"
#include "panels/scope/ProfileIO32.h"
#include "panels/scope/osc/ScopeOscilloscope.h"
#include "support/ClippedText.h"
#include "support/PanelTestHost.h"
#include "support/TestPaths.h"

#include "controls/Indicators.h"
#include "controls/NTGraph.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/NumberFormat.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/DebugOutput.h"
#include "platform/RegistryHive.h"
#include "uitools/HotKeyObj.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace P = panels::scopepanel::ProfileIO32;
using panels::ScopeFormOwz;
using testsupport::PanelTestHost;

/// The rows a label shows: its lines, each wrapped at the label's width where it wraps words.
QStringList shownRows(const QLabel& label) {
    QStringList rows;
    for (const QString& line : label.text().split(QLatin1Char('\n'))) {
        if (!label.wordWrap()) {
            rows << line;
            continue;
        }
        QTextLayout layout(line, label.font());
        layout.beginLayout();
        for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
            row.setLineWidth(label.contentsRect().width());
            rows << line.mid(row.textStart(), row.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return rows;
}

const QString kApp = QStringLiteral("ScopePanelOscTest");
const QString kSection = QStringLiteral("V1.0");

class ScopePanelOsc : public ::testing::Test {
protected:
    void SetUp() override {
        panel = new ScopeFormOwz;
        panel->resize(640, 560);
        panel->show();
        QObject::connect(panel, &ScopeFormOwz::ScopeHeightChanged, panel, [this](int h) { heights << h; });
    }
    void TearDown() override {
        panel->ReleaseControl();
        delete panel;
        P::setApplication({}, {});
    }
    netlib::PhysDriveObj* node() { return host.node(1); }
    netlib::DataAcq* live() { return node()->Scope()->LiveAcq(); }
    /// Attaches node 1 with these stored settings (the rest as a new user has them).
    void attach(const QList<std::pair<QString, QString>>& stored) {
        P::setApplication(kApp, kSection);
        const QString prefix = QString::number(node()->NodeNumber()) + QLatin1Char('\\');
        for (const QString& name : {QStringLiteral("AcqMode"), QStringLiteral("sweepSetting"), QStringLiteral("trigSrc"),
                                   QStringLiteral("CursorX1"), QStringLiteral("CursorX2"), QStringLiteral("monVar"),
                                   QStringLiteral("monRange"), QStringLiteral("monFilter")})
            P::WriteProfileString(prefix + name, QString());
        for (const auto& [name, value] : stored) P::WriteProfileString(prefix + name, value);
        panel->AttachControl(&host.net(), node(), nullptr, kApp, kSection);
    }
    QString stored(const QString& name) {
        return P::ReadProfileString(QString::number(node()->NodeNumber()) + QLatin1Char('\\') + name, QString());
    }
    template <class T = QWidget> T* ctl(const char* name) const {
        auto all = panel->findChildren<T*>(QLatin1String(name));
        EXPECT_EQ(all.size(), 1) << name << ": exactly one control of that name";
        return all.value(0);
    }
    bool tickUntil(const std::function<bool()>& done, int maxTicks = 100) {
        for (int i = 0; i < maxTicks && !done(); ++i) host.ticks(1);
        return done();
    }
    int frameHeight() { return panel->findChild<QWidget*>(QStringLiteral("ScopeFrame"))->height(); }

    PanelTestHost host;
    ScopeFormOwz* panel = nullptr;
    QList<int> heights;
};

TEST_F(ScopePanelOsc, SectionButtonsResizeTheHostAndTheContentFitsTheHeightItReports) {
    attach({});
    host.ticks(2);
    // The panel owns no second copy of the oscilloscope's frames and buttons.
    for (const char* name : {"InScopeFrame", "AdvScopeFrame", "CursorsFrame", "CursorsYLbl", "inALblChart",
                             "ShowScopeCmd", "ShowAdvScopeCmd", "LegendCmd"})
        ctl(name);
    ASSERT_FALSE(heights.isEmpty());
    EXPECT_EQ(heights.back(), 8565) << "a new user sees both sections";
    EXPECT_EQ(panel->ScopeState(), ScopeFormOwz::SCOPE_PLUS_STRIP_CHART);
    auto* scopeCmd = ctl<QPushButton>("ShowScopeCmd");
    auto* advCmd = ctl<QPushButton>("ShowAdvScopeCmd");
    ASSERT_TRUE(scopeCmd->isEnabled());

    const struct {
        QPushButton* button;
        int height;
        ScopeFormOwz::SCOPE_STATE state;
    } steps[] = {{scopeCmd, 1290, ScopeFormOwz::SCOPE_NONE},
                 {scopeCmd, 6660, ScopeFormOwz::SCOPE_SHOW},
                 {advCmd, 8565, ScopeFormOwz::SCOPE_PLUS_STRIP_CHART},
                 {advCmd, 6660, ScopeFormOwz::SCOPE_SHOW}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.height);
        const int before = heights.size();
        s.button->click();
        host.ticks(1);
        EXPECT_EQ(heights.size(), before + 1) << "the host hears each change once";
        EXPECT_EQ(heights.back(), s.height);
        EXPECT_EQ(panel->ScopeState(), s.state);
        // The main window grows by the height reported (its 300 cover the gap and the
        // window's border below the panel); all of the panel shows in it.
        EXPECT_LE(frameHeight() * 15, s.height);
        EXPECT_GE(frameHeight() * 15, s.height - 600) << "and no large empty band is left";
    }
    host.ticks(3);
    const int quiet = heights.size();
    host.ticks(3);
    EXPECT_EQ(heights.size(), quiet) << "no height while nothing changes";

    // Released: only the button row, but the user's choice stays for the next node.
    panel->ReleaseControl();
    EXPECT_EQ(heights.back(), 1290);
    EXPECT_EQ(panel->ScopeState(), ScopeFormOwz::SCOPE_SHOW);
    EXPECT_FALSE(scopeCmd->isEnabled());
    attach({});
    host.ticks(2);
    EXPECT_EQ(heights.back(), 6660) << "shown again after re-attaching, though the height equals the last one";
}

TEST_F(ScopePanelOsc, SingleCaptureOnEnableWithF3CursorsAndAReference) {
    attach({{QStringLiteral("sweepSetting"), QStringLiteral("5")}, {QStringLiteral("AcqMode"), QStringLiteral("0")}});
    host.ticks(2);
    netlib::MonitorPortObj* port = node()->MonitorPort(0);
    port->SetVariable(3);
    host.ticks(2);

    // F3 through the panel's hot key picks the tracking error.
    ASSERT_EQ(panel->hotKeys().size(), 4);
    panel->hotKeys().first()->FireHit();
    host.ticks(2);
    EXPECT_DOUBLE_EQ(port->VariableValue()->Value()->DblValue(), 27);
    EXPECT_TRUE(ctl<QComboBox>("monPointCombo")->currentText().contains(QStringLiteral("[F3]")));

    auto* source = ctl<QComboBox>("TriggerSrcCombo");
    const int enable = source->findText(QStringLiteral("Enable"));
    ASSERT_GE(enable, 0);
    Q_EMIT source->activated(enable);
    EXPECT_EQ(live()->TriggerSource(), 7);
    QRadioButton* single = nullptr;
    for (auto* b : panel->findChildren<QRadioButton*>())
        if (b->text() == QStringLiteral("Single")) single = b;
    ASSERT_NE(single, nullptr);
    single->click();
    ASSERT_TRUE(tickUntil([&] { return live()->Armed(); }));

    node()->setEnableReq(true);
    ASSERT_TRUE(tickUntil([&] { return live()->HasSamples(1) && !live()->AcqRunning(); }));
    host.ticks(2);
    EXPECT_EQ(stored(QStringLiteral("AcqMode")), QStringLiteral("0")) << "Single ends in Stop";
    panels::osc::ScopeOscilloscope* osc = panel->oscilloscope();
    const long trace = osc->logic().liveTrace();
    ASSERT_GE(trace, 0);
    const auto traceIndex = static_cast<std::int16_t>(trace);
    const int points = osc->scopeGraph().PointCount(traceIndex);
    EXPECT_GT(points, 300);

    // "Show" brings the cursors into the sweep; the panel writes their difference
    // from the numbers the oscilloscope keeps.
    ctl<QPushButton>("ShowCursorsCmd")->click();
    host.ticks(2);
    const std::optional<double> v1 = osc->logic().cursorValue(1), v2 = osc->logic().cursorValue(2);
    ASSERT_TRUE(v1 && v2);
    EXPECT_EQ(ctl<QLabel>("CursorsYLbl")->text(), netlib::NumberFormat::FormatNumber(*v2 - *v1, live()->ValueFormat()));

    // STO 0 keeps the capture as a reference.
    ctl<QPushButton>("Ref0StoCmd")->click();
    host.ticks(3);
    EXPECT_TRUE(node()->Scope()->RefTrace0()->HasSamples(1));
    EXPECT_NE(osc->logic().refTrace(0), panels::osc::NoTrace);

    // STO 1 too: both summaries are readable, one a line.
    ctl<QPushButton>("Ref1StoCmd")->click();
    host.ticks(3);
    auto* summary = ctl<QLabel>("RefValsAndRanges");
    EXPECT_TRUE(summary->text().contains(QStringLiteral("Ref 0: ")) && summary->text().contains(QStringLiteral("Ref 1: ")))
        << summary->text().toStdString();
    EXPECT_GE(summary->contentsRect().height(), 2 * summary->fontMetrics().height()) << "room for both lines";
    for (const QString& line : summary->text().split(QLatin1Char('\n')))
        EXPECT_LE(summary->fontMetrics().horizontalAdvance(line), summary->contentsRect().width()) << line.toStdString();
    EXPECT_TRUE(summary->toolTip().contains(QStringLiteral("   Ref 1: "))) << "the tip keeps one line";

    EXPECT_TRUE(panel->grab().save(testsupport::screenPath(QStringLiteral("scope_capture"))));

    // Auto shows a live trace again and again.
    for (auto* b : panel->findChildren<QRadioButton*>())
        if (b->text() == QStringLiteral("Auto")) b->click();
    host.ticks(2);
    EXPECT_EQ(live()->AcquireMode(), 1);
    EXPECT_TRUE(tickUntil([&] { return live()->AcqRunning(); }, 40));
}

TEST_F(ScopePanelOsc, TheModeStoredInATickIsReadAtOnceAndReachesTheFileBehindTheTick) {
    using platform::winreg::RegistryHive;
    QTemporaryDir dir;
    const QString hive = dir.path() + QStringLiteral("/hive");
    RegistryHive::setFolder(hive);
    attach({{QStringLiteral("AcqMode"), QStringLiteral("0")}});
    host.ticks(2);
    QStringList traced;
    platform::DebugOutput::setSink([&](const QString& line) { traced << line; });
    // A plain file takes the folder's place: a file write inside the tick could not be made.
    RegistryHive::flush();
    ASSERT_TRUE(QDir(hive).removeRecursively());
    QFile plain(hive);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The tuner sets up a capture in its tick: the scope stores the mode, and the tick goes on.
    QStringList inTick;
    int mode = 3;
    const auto c = QObject::connect(host.net().AppEvents(), &netlib::AppEvents::TimerTick, panel, [&] {
        if (mode < 0) return;
        live()->setAcquireMode(mode);
        inTick << stored(QStringLiteral("AcqMode"));
        mode = -1;
    });
    host.ticks(1);
    EXPECT_EQ(inTick, QStringList{QStringLiteral("3")});
    EXPECT_TRUE(traced.filter(QStringLiteral("profile write")).isEmpty()) << traced.join(u'|').toStdString();

    // With the folder back, the next writes carry every value to the file, the last one last.
    RegistryHive::flush();
    ASSERT_TRUE(QFile::remove(hive));
    for (const int m : {4, 1}) {
        mode = m;
        host.ticks(1);
    }
    QObject::disconnect(c);
    EXPECT_EQ(inTick, (QStringList{QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("1")}));
    RegistryHive::reload(); // the hive read again from its file

    EXPECT_EQ(stored(QStringLiteral("AcqMode")), QStringLiteral("1"));
    platform::DebugOutput::setSink({});
    RegistryHive::setFolder({});
}

TEST_F(ScopePanelOsc, TheTriggerLevelNamesTheUnitOfTheChosenVariableBeforeAnyCapture) {
    attach({{QStringLiteral("AcqMode"), QStringLiteral("2")}}); // Normal: waiting for a trigger
    host.ticks(2);
    auto* source = ctl<QComboBox>("TriggerSrcCombo");
    Q_EMIT source->activated(source->findData(13)); // a rising level
    host.ticks(2);
    netlib::MonitorPortObj* port = node()->MonitorPort(0);
    auto* caption = ctl<QLabel>("TriggerLvlLbl");
    for (int variable : {15, 3, 35, 27}) {
        SCOPED_TRACE(variable);
        port->SetVariable(variable);
        host.ticks(2);
        const QString unit = QStringLiteral("(") + live()->UnitsText() + QStringLiteral("):");
        EXPECT_EQ(QString(caption->text()).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                  QStringLiteral("Trigger Level ") + unit);
        // The rows as the label shows them: "Trigger Level" and the unit, each whole on its row, every
        // row with a line's height.
        const QStringList rows = shownRows(*caption);
        EXPECT_TRUE(rows.contains(unit) || rows.contains(QStringLiteral("Trigger Level ") + unit))
            << rows.join(u'|').toStdString();
        EXPECT_GE(caption->contentsRect().height(), rows.size() * caption->fontMetrics().lineSpacing())
            << rows.size() << " rows squeezed into " << caption->contentsRect().height() << " pixels";
    }
    EXPECT_TRUE(panel->grab().save(testsupport::screenPath(QStringLiteral("scope_trigger_level"))));
    EXPECT_FALSE(live()->HasSamples(1)) << "no capture came in between";
}

TEST_F(ScopePanelOsc, DisablingKeepsTheOscilloscopesControlsOffThroughItsRedraws) {
    attach({{QStringLiteral("sweepSetting"), QStringLiteral("5")}, {QStringLiteral("AcqMode"), QStringLiteral("0")}});
    host.ticks(2);
    // A capture stored as reference 0: its on/off button becomes usable.
    ctl<QPushButton>("TriggerForcedCmd")->click();
    ASSERT_TRUE(tickUntil([&] { return live()->HasSamples(1) && !live()->AcqRunning(); }));
    ctl<QPushButton>("Ref0StoCmd")->click();
    host.ticks(2);
    auto* ref0 = ctl<QPushButton>("Ref0OnOffCmd");
    auto* ref1 = ctl<QPushButton>("Ref1OnOffCmd");
    auto* force = ctl<QPushButton>("TriggerForcedCmd");
    auto* levelTxt = ctl("TriggerLvlTxt");
    auto* levelLbl = ctl<QLabel>("TriggerLvlLbl");
    auto* source = ctl<QComboBox>("TriggerSrcCombo");
    const int level = source->findData(13);
    ASSERT_GE(level, 0);
    Q_EMIT source->activated(level);
    host.ticks(2);
    const struct {
        bool enabled;
        int source;
        bool ref0, levelOn;
    } cases[] = {{true, 13, true, true}, {false, 13, false, false}, {true, 0, true, false}, {false, 14, false, false},
                 {true, 14, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << "/" << c.source);
        live()->setTriggerSource(c.source);
        panel->setEnabledState(c.enabled);
        // The oscilloscope's own refreshes follow: a tick, a full redraw, a new trigger source.
        host.ticks(2);
        panel->oscilloscope()->logic().requestRedraw(false);
        host.ticks(2);
        EXPECT_EQ(ref0->isEnabled(), c.ref0);
        EXPECT_FALSE(ref1->isEnabled()) << "no stored reference 1";
        EXPECT_EQ(force->isEnabled(), c.enabled);
        EXPECT_EQ(levelTxt->isEnabled(), c.levelOn);
        EXPECT_EQ(levelTxt->focusPolicy() != Qt::NoFocus, c.levelOn) << "out of the tab order when disabled";
        EXPECT_EQ(levelLbl->isEnabled(), c.levelOn);
        EXPECT_TRUE(ctl<QLabel>("RefValsAndRanges")->isEnabled()) << "keeps its state";
    }
    panel->setEnabledState(false);
    host.ticks(2);
    EXPECT_TRUE(panel->grab().save(testsupport::screenPath(QStringLiteral("scope_disabled"))));
}

namespace {

/// The monitor output's variable, range and filter.
struct Monitor {
    double variable = 0, range = 0, filter = 0;
    static Monitor of(netlib::PhysDriveObj* node) {
        const netlib::MonitorPortObj* port = node->MonitorPort(0);
        return {port->VariableValue()->Value()->DblValue(), port->GainValue()->Value()->DblValue(),
                port->FilterValue()->Value()->DblValue()};
    }
    bool operator==(const Monitor&) const = default;
};

void PrintTo(const Monitor& m, std::ostream* os) {
    *os << "variable " << m.variable << ", range " << m.range << ", filter " << m.filter;
}

int entryOf(const panels::osc::ListModel& list, double data) {
    for (std::size_t i = 0; i < list.entries.size(); ++i)
        if (list.entries[i].data == data && !list.entries[i].synthetic) return static_cast<int>(i);
    return -1;
}

} // namespace

TEST_F(ScopePanelOsc, TheVariableRangeAndFilterAreKeptForEachMotorOverARestart) {
    using platform::winreg::RegistryHive;
    QTemporaryDir dir;
    RegistryHive::setFolder(dir.path() + QStringLiteral("/hive"));
    attach({});
    host.ticks(2);
    const Monitor asStarted = Monitor::of(node());
    // On motor 1 the user picks the measured velocity, types a range and picks a filter.
    panels::osc::Oscilloscope& osc = panel->oscilloscope()->logic();
    const int velocity = entryOf(osc.view().variables, 3);
    ASSERT_GE(velocity, 0);
    osc.chooseVariable(velocity);
    host.ticks(2);
    PanelTestHost::typeAndEnter(ctl("monAmplitudeTxt"), QStringLiteral("7500"));
    ASSERT_GE(osc.view().filters.entries.size(), 2u);
    osc.chooseFilter(1);
    host.ticks(2);
    const Monitor chosen = Monitor::of(node());
    ASSERT_EQ(chosen.variable, 3);
    ASSERT_EQ(chosen.range, 7500);
    ASSERT_NE(chosen.filter, asStarted.filter);

    // The program starts again: its settings read back from their file, the motors as they power up.
    panel->ReleaseControl();
    RegistryHive::flush();
    RegistryHive::reload();
    PanelTestHost restarted(netlib::sim::Scenario::builtIn(), QStringLiteral("3"), host);
    ASSERT_EQ(Monitor::of(restarted.node(1)), asStarted);
    panel->AttachControl(&restarted.net(), restarted.node(1), nullptr, kApp, kSection);
    restarted.ticks(2);
    EXPECT_EQ(Monitor::of(restarted.node(1)), chosen);
    EXPECT_TRUE(ctl<QComboBox>("monPointCombo")->currentText().startsWith(QStringLiteral("Measured Velocity")))
        << ctl<QComboBox>("monPointCombo")->currentText().toStdString();
    // Another motor keeps its own.
    const Monitor second = Monitor::of(restarted.node(2));
    panel->AttachControl(&restarted.net(), restarted.node(2), nullptr, kApp, kSection);
    restarted.ticks(2);
    EXPECT_EQ(Monitor::of(restarted.node(2)), second);
    panel->ReleaseControl();
    RegistryHive::setFolder({});
}

TEST_F(ScopePanelOsc, KeptMonitorSettingsTheMotorDoesNotOfferAreLeftOut) {
    const Monitor asStarted = Monitor::of(node());
    const struct {
        const char* variable;
        const char* range;
        const char* filter;
        bool tuning; ///< a tuning run owns the monitor output
        Monitor expected;
    } cases[] = {
        {"3", "750", "0", false, {3, 750, 0}},
        {"99", "abc", "77", false, asStarted},
        {"2.5", "-5", "", false, asStarted},
        {"", "0", "", false, asStarted},
        {"3", "750", "0", true, asStarted},
    };
    netlib::FieldObj* running = node()->Param(168)->Field(QStringLiteral("Optimizer Running"));
    ASSERT_NE(running, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.variable << " / " << c.range << " / " << c.filter << " / " << c.tuning);
        running->setFieldVal(c.tuning ? 1 : 0);
        node()->MonitorPort(0)->Configure(static_cast<int>(asStarted.variable), asStarted.range, asStarted.filter);
        attach({{QStringLiteral("monVar"), QLatin1String(c.variable)},
                {QStringLiteral("monRange"), QLatin1String(c.range)},
                {QStringLiteral("monFilter"), QLatin1String(c.filter)}});
        host.ticks(2);
        EXPECT_EQ(Monitor::of(node()), c.expected);
        panel->ReleaseControl();
    }
    running->setFieldVal(0);
}

TEST_F(ScopePanelOsc, TheReferenceSummariesAreReadWholeAtTheLargestRanges) {
    attach({{QStringLiteral("sweepSetting"), QStringLiteral("5")}, {QStringLiteral("AcqMode"), QStringLiteral("0")}});
    host.ticks(2);
    netlib::MonitorPortObj* port = node()->MonitorPort(0);
    auto* source = ctl<QComboBox>("TriggerSrcCombo");
    // The measured velocity at its largest ranges, kept under the longest source names.
    const struct {
        const char* sto;
        double range;
        const char* source;
    } refs[] = {{"Ref0StoCmd", 200000, "Positive Step"}, {"Ref1StoCmd", 1000000, "Falling Level"}};
    for (const auto& r : refs) {
        port->Configure(3, r.range, 0);
        Q_EMIT source->activated(source->findText(QLatin1String(r.source)));
        host.ticks(2);
        ctl<QPushButton>("TriggerForcedCmd")->click();
        ASSERT_TRUE(tickUntil([&] { return live()->HasSamples(1) && !live()->AcqRunning(); }));
        ctl<QPushButton>(r.sto)->click();
        host.ticks(2);
    }
    auto* summary = ctl<QLabel>("RefValsAndRanges");
    EXPECT_TRUE(summary->text().contains(QStringLiteral("Ref 0: Measured Velocity (200,000 counts/sec) Positive Step")))
        << summary->text().toStdString();
    EXPECT_TRUE(summary->text().contains(QStringLiteral("Ref 1: Measured Velocity (1,000,000 counts/sec) Falling Level")))
        << summary->text().toStdString();
    const QStringList cut = testsupport::clippedTexts(panel).filter(QStringLiteral("RefValsAndRanges"));
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    EXPECT_TRUE(panel->grab().save(testsupport::screenPath(QStringLiteral("scope_reference_summaries"))));
}

TEST_F(ScopePanelOsc, SweepsThatChangeNoSectionDoNotLayTheOscilloscopeOutForEachShowing) {
    // Auto brings a sweep after a sweep, each shown to the controls in the library's tick: the
    // sections keep their heights, so the oscilloscope is not laid out again for each; only where a
    // readout's text changes (the cursors' values once the first sweep is in) does its layout run.
    attach({{QStringLiteral("AcqMode"), QStringLiteral("1")}});
    node()->setEnableReq(true);
    ASSERT_TRUE(tickUntil([&] { return live()->AcqRunning(); }, 40));
    host.ticks(5);
    panels::osc::ScopeOscilloscope* osc = panel->oscilloscope();
    struct LayoutRequests : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::LayoutRequest) ++count;
            return false;
        }
    } requests;
    osc->installEventFilter(&requests);
    QSignalSpy shown(&osc->logic(), &panels::osc::Oscilloscope::changed);
    host.ticks(20);
    osc->removeEventFilter(&requests);
    ASSERT_GE(shown.count(), 5) << "the sweeps reached the controls";
    EXPECT_LE(2 * requests.count, shown.count()) << requests.count << " layouts for " << shown.count() << " showings";
}

TEST_F(ScopePanelOsc, ACaptureSetUpInTheNetworksTickIsShownToTheControlsOnceATick) {
    // The tuner sets up its next capture from the network's tick: the variable, the range and the
    // time base, each a change of the view. The panel's step (the monitor frame following the
    // variable among its work) runs once the network's tick has returned, whether the panel's tick
    // came before the set-up or after it, and the controls are shown the view once for all of it.
    // The range's rich caption is laid out once the network's tick has returned.
    netlib::AppEvents* events = host.net().AppEvents();
    netlib::MonitorPortObj* port = node()->MonitorPort(0);
    int variable = 0;
    const auto setUp = [&] {
        if (variable == 0) return;
        port->Configure(variable, variable == 3 ? 4000 : 2000, 0);
        live()->setTimeBaseMs(variable == 3 ? 2 : 5);
        variable = 0;
    };
    QMetaObject::Connection setUpInTick = QObject::connect(events, &netlib::AppEvents::TimerTick, setUp);
    attach({});
    host.ticks(2);
    host.advanceClock(0.001); // what waits for the tick's return (on this clock: 1 us later)
    panels::osc::ScopeOscilloscope* osc = panel->oscilloscope();
    auto* variables = ctl<QComboBox>("monPointCombo");
    auto* units = ctl<controls::RichTextBox>("monUnits");
    auto* frame = ctl<QGroupBox>("InScopeFrame");
    for (const bool panelFirst : {false, true}) {
        SCOPED_TRACE(panelFirst ? "the panel's tick first" : "the panel's tick after the set-up");
        if (panelFirst) {
            // Connected after the panel's: it runs after the panel's tick.
            QObject::disconnect(setUpInTick);
            setUpInTick = QObject::connect(events, &netlib::AppEvents::TimerTick, setUp);
        }
        for (const int v : {3, 27}) {
            SCOPED_TRACE(v);
            QSignalSpy shown(&osc->logic(), &panels::osc::Oscilloscope::changed);
            variable = v;
            // Connected last: its handler ends the tick's handlers.
            int shownInTick = -1;
            const QMetaObject::Connection tickEnd =
                QObject::connect(events, &netlib::AppEvents::TimerTick,
                                 [&] { shownInTick = static_cast<int>(shown.count()); });
            host.ticks(1);
            host.advanceClock(0.001);
            QObject::disconnect(tickEnd);
            EXPECT_EQ(shownInTick, 0) << "shown inside the network's tick";
            EXPECT_EQ(shown.count(), 1);
            // The frame's title names the time base the set-up chose.
            ASSERT_FALSE(osc->logic().view().caption.isEmpty());
            EXPECT_EQ(frame->title(), osc->logic().view().caption);
            EXPECT_TRUE(frame->title().contains(QString::number(v == 3 ? 2 : 5)))
                << frame->title().toStdString();
            EXPECT_EQ(variables->currentData().toInt(), v);
            EXPECT_TRUE(units->toPlainText().contains(QStringLiteral("(") + live()->UnitsText() +
                                                      QStringLiteral(")")))
                << units->toPlainText().toStdString();
            // The next tick has nothing new to show.
            host.ticks(1);
            host.advanceClock(0.001);
            EXPECT_EQ(shown.count(), 1);
        }
    }
    QObject::disconnect(setUpInTick);
}

TEST_F(ScopePanelOsc, SectionsPicture) {
    attach({});
    host.ticks(2);
    QList<QImage> shots;
    for (const char* click : {"", "ShowAdvScopeCmd", "ShowScopeCmd"}) {
        if (*click) ctl<QPushButton>(click)->click();
        host.ticks(2);
        shots << panel->grab(QRect(0, 0, panel->width(), frameHeight())).toImage();
    }
    int w = 0, h = 0;
    for (const QImage& s : shots) {
        w = std::max(w, s.width());
        h += s.height() + 8;
    }
    QImage all(w, h, QImage::Format_ARGB32);
    all.fill(Qt::darkGray);
    QPainter p(&all);
    int y = 0;
    for (const QImage& s : shots) {
        p.drawImage(0, y, s);
        y += s.height() + 8;
    }
    p.end();
    EXPECT_TRUE(all.save(testsupport::screenPath(QStringLiteral("scope_sections"))));
}

} // namespace
