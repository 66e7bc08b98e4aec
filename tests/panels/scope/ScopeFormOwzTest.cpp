// The scope panel attached to a simulated node: life cycle and hot keys, binding
// (also with parameters missing), the online label, status lights, shutdown and
// move-problem texts, inputs, readouts and zeroing, enabling, and that an idle
// tick asks the node for nothing.

#include "panels/scope/ScopeFormOwz.h"
#include "panels/scope/ProfileIO32.h"
#include "panels/scope/ScopeStatusRules.h"
#include "support/ClippedText.h"
#include "support/NoisyBus.h"
#include "support/PanelTestHost.h"

#include "common/StringTable.h"
#include "common/Twips.h"
#include "controls/Indicators.h"
#include "controls/nTextBox.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/ValueObj.h"
#include "uitools/HotKeyObj.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <cmath>
#include <gtest/gtest.h>

namespace {

using Log = netlib::sim::SimNode::LogEntry;
using panels::ScopeFormOwz;
using testsupport::PanelTestHost;

// The colour is read from the palette, not from painted pixels, so the answer holds even while the
// label is hidden or has not been painted yet.
QColor backOf(const QLabel* l) {
    return l->palette().color(QPalette::Window);
}
QColor foreOf(const QLabel* l) {
    return l->palette().color(QPalette::WindowText);
}

/// The network object's hot-key registrations, as the program's dispatcher sees them.
struct KeyDispatcher {
    // The object context is the receiver of both connections, so they end with this dispatcher
    // although the network object lives on in the fixture. Build it before attach(): a key
    // registered earlier never gets into the list.
    explicit KeyDispatcher(netlib::NetLib& net) {
        QObject::connect(net.AppEvents(), &netlib::AppEvents::RegisterHotKey, &context,
                         [this](uitools::HotKeyObj* k) { keys.append(k); });
        QObject::connect(net.AppEvents(), &netlib::AppEvents::UnRegisterHotKey, &context,
                         [this](uitools::HotKeyObj* k) { keys.removeAll(k); });
    }
    // Returns a count and not a yes or no, so that a code registered twice shows up as 2. Entries
    // whose key object has been destroyed are passed over, as they have no code left to ask for.
    int withCode(int code) const {
        int n = 0;
        for (const auto& k : keys) n += k && k->KeyCode() == code;
        return n;
    }
    // A QPointer turns null when its object is destroyed. A null entry still in the list is
    // therefore a key that was deleted without being unregistered first, which would leave the
    // program's real dispatcher holding a dead pointer.
    int dangling() const {
        int n = 0;
        for (const auto& k : keys) n += k.isNull();
        return n;
    }
    QObject context;
    QList<QPointer<uitools::HotKeyObj>> keys;
};

// Fixture with one panel on one simulated network. SetUp() shows the panel without a node, so a
// test can look at the unconnected state or put its spies in place before it calls attach()
// itself. Fixtures derived from this one differ in the scenario they pass up.
class ScopePanel : public ::testing::Test {
protected:
    explicit ScopePanel(const netlib::sim::Scenario& s = netlib::sim::Scenario::builtIn()) : host(s) {}
    void SetUp() override {
        panel = new ScopeFormOwz;
        panel->resize(640, 200);
        panel->show();
    }
    void TearDown() override {
        // The panel is released while it still exists, then deleted; the fixture owns it through a
        // plain pointer. ProfileIO32::setApplication() is called on the class and not on an
        // object, so what a test leaves there would outlast it; the empty arguments put it back
        // for the next test.
        host.release();
        delete panel;
        panels::scopepanel::ProfileIO32::setApplication({}, {});
    }
    // Finds a control by its object name. A function that returns a value cannot use ASSERT, so a
    // missing control is reported by name with EXPECT and the null pointer still goes back to the
    // caller.
    template <class T = QLabel> T* ctl(const char* name) const {
        T* w = PanelTestHost::find<T>(panel, QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Node numbers start at 1. The panel is not released first, so a second call rebinds a panel
    // that is still attached, a case the hot-key test makes use of.
    void attach(int index = 1) { host.attach(panel, host.node(index)); }
    netlib::sim::SimNode* sim() const { return host.simNode(); }
    static void dblClick(QWidget* w) { QTest::mouseDClick(w, Qt::LeftButton); }

    PanelTestHost host;
    ScopeFormOwz* panel = nullptr;
};

TEST_F(ScopePanel, AfterCreationItWaitsUnconnectedWithTheScopeStateOfBothSections) {
    EXPECT_EQ(panel->ScopeState(), ScopeFormOwz::SCOPE_PLUS_STRIP_CHART);
    EXPECT_TRUE(panel->isInitializing());
    EXPECT_FALSE(panel->Enabled());
    EXPECT_EQ(ctl("PosnMeasLbl")->text(), "+4,888,888,888");
    EXPECT_EQ(ctl("PosUnitLbl")->text(), "Position") << "localised at creation";
    EXPECT_EQ(ctl("RMSpeakLbl")->text(), "RMS Max: ---%");
    EXPECT_EQ(ctl("OnlineLbl")->text(), "Starting") << "creation counts as initialising";
    EXPECT_NE(panel->scopeObj(), nullptr) << "its own scope container before any node";
    // There is no node to stop yet: the call has to return without one and leave the scope state
    // as it was.
    panel->Estop();
    EXPECT_EQ(panel->ScopeState(), ScopeFormOwz::SCOPE_PLUS_STRIP_CHART);

    // No node: Starting, then No Comm, then Unconnected.
    panel->setInitializing(false);
    panel->setFoundExar(true);
    // This refreshes the online label at once, so no tick is needed before the checks. With
    // initialising over, the flag set just before decides between the two texts: true gives No
    // Comm on yellow, false gives Unconnected on the face colour.
    panel->UpdateDriveStateEarly();
    EXPECT_EQ(ctl("OnlineLbl")->text(), "No Comm");
    EXPECT_EQ(backOf(ctl("OnlineLbl")), QColor(255, 255, 0));
    panel->setFoundExar(false);
    panel->UpdateDriveStateEarly();
    EXPECT_EQ(ctl("OnlineLbl")->text(), "Unconnected");
    EXPECT_EQ(backOf(ctl("OnlineLbl")), panels::scopepanel::faceColour());
    PanelTestHost::save(panel, QStringLiteral("scope_unconnected"));

    panel->setFrameText(QStringLiteral("Firmware note"));
    EXPECT_EQ(panel->FrameText(), "Firmware note");
    EXPECT_TRUE(panel->VersionStr().contains(QStringLiteral("\r\n")));
    EXPECT_TRUE(panel->VersionStr().endsWith(QStringLiteral("DalQrmScopeCtl")));
}

TEST_F(ScopePanel, AttachRegistersF3ToF6AndReleaseTakesThemAllBack) {
    KeyDispatcher dispatcher(host.net());
    // The spy has to be in place before attach(), because the signal is raised during that call.
    QSignalSpy focus(panel, &ScopeFormOwz::InitializeFocus);
    attach();
    EXPECT_EQ(focus.count(), 1);
    ASSERT_EQ(dispatcher.keys.size(), 4);
    // These are the Windows virtual key codes, where F1 is 112: 114 is F3 and 117 is F6.
    for (int code = 114; code <= 117; ++code) EXPECT_EQ(dispatcher.withCode(code), 1) << code;
    EXPECT_FALSE(panel->isInitializing());
    EXPECT_TRUE(panel->Enabled());
    EXPECT_TRUE(ctl<QPushButton>("ShowScopeCmd")->isEnabled());

    // A second attach without a release: still one key per code, none left dangling.
    attach(2);
    // Objects given up with deleteLater() live until their DeferredDelete event is delivered.
    // Sending those events now makes keys dropped by the first attach really go, so dangling() can
    // notice one that was never unregistered; without this line it would still look alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dispatcher.withCode(114), 1);
    EXPECT_EQ(dispatcher.dangling(), 0);
    EXPECT_EQ(dispatcher.keys.size(), 4);

    // Created after both attaches, so the count of one below belongs to the release alone.
    QSignalSpy height(panel, &ScopeFormOwz::ScopeHeightChanged);
    host.release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dispatcher.keys.isEmpty());
    EXPECT_EQ(height.count(), 1);
    EXPECT_FALSE(panel->Enabled());
    EXPECT_EQ(panel->boundNode(), nullptr);
    EXPECT_FALSE(ctl<QPushButton>("ShowScopeCmd")->isEnabled());
    EXPECT_EQ(ctl("PosnMeasLbl")->text(), "- - - - - - - - - - - -");
    EXPECT_EQ(ctl("BusVoltsLbl")->text(), "Bus Volts");
}

TEST_F(ScopePanel, TheKeysBelongToTheWindowThatHoldsThePanel) {
    // F3 to F6 act in the window with the scope, not in every window (the script window's F5
    // runs a script, its F3 finds again).
    QWidget mainWindow;
    // The parent is set before attach(), so that the panel already sits in this window when the
    // keys are registered and take their owner.
    panel->setParent(&mainWindow);
    KeyDispatcher dispatcher(host.net());
    attach();
    ASSERT_EQ(dispatcher.keys.size(), 4);
    for (const auto& k : dispatcher.keys) {
        ASSERT_TRUE(k);
        EXPECT_EQ(k->OwnerForm(), &mainWindow) << k->KeyCode();
    }
    host.release();
    // A QWidget deletes its children when it is destroyed. The window is a local of this test
    // while TearDown() deletes the panel, so the panel must be taken out of it here or it would be
    // deleted twice.
    panel->setParent(nullptr);
}

TEST_F(ScopePanel, AttachWithoutANodeStillSubscribesAndRegistersTheKeys) {
    KeyDispatcher dispatcher(host.net());
    QSignalSpy focus(panel, &ScopeFormOwz::InitializeFocus);
    host.attach(panel, nullptr);
    EXPECT_EQ(focus.count(), 1);
    EXPECT_EQ(dispatcher.keys.size(), 4);
    panel->UpdateDriveStateEarly();
    EXPECT_EQ(ctl("OnlineLbl")->text(), "Unconnected");
    host.ticks(3); // only the height watch runs
    // Two ways to the same request, the direct call and the label's double-click, and both must
    // get by without a node.
    panel->ClearAlerts();
    dblClick(ctl("OnlineLbl"));
}

TEST_F(ScopePanel, BindingPaintsTheReadoutsAndTheOnlineLabelFollowsTheNode) {
    attach();
    netlib::PhysDriveObj* node = host.node();
    EXPECT_EQ(panel->boundNode(), node);
    EXPECT_EQ(panel->scopeObj(), node->Scope());
    // The expected text is taken from the node and not written out, so the check keeps its meaning
    // when the scenario's position changes.
    EXPECT_EQ(ctl("PosnMeasLbl")->text(), node->PositionParam()->DisplayValue()->Text());
    EXPECT_EQ(ctl("VelUnitLbl")->text(),
              "Velocity (" + panels::scopepanel::velocityUnit(node->VelocityParam()->DisplayValue()->UnitText(0)) + ")");
    // The check above passes the node's unit through velocityUnit() just as the panel should, so
    // it would not notice a mistake in that function. This one looks at the result on its own.
    EXPECT_FALSE(ctl("VelUnitLbl")->text().contains("/sec"));
    EXPECT_EQ(ctl("BusMeasLbl")->text(), node->Param(74)->DisplayValue()->Text());
    EXPECT_EQ(panel->pendingAcqMode(), 4) << "the saved mode waits; Normal when none is stored";
    // No tick has run since attach(), so the saved mode is still only pending and the node's
    // acquisition keeps mode 0. A check made after some ticks would not see this state.
    EXPECT_EQ(node->Scope()->LiveAcq()->AcquireMode(), 0);
    EXPECT_EQ(node->Scope()->LiveAcq()->TimeBaseMs(), 50);

    panel->UpdateDriveStateEarly();
    QLabel* online = ctl("OnlineLbl");
    EXPECT_EQ(online->text(), node->OnlineStateText());
    EXPECT_EQ(backOf(online), panels::scopepanel::onlineColours(node->NodeState()).back);

    // The cable pulled: no error, the readouts freeze, the label follows on a drive-state refresh.
    const QString posn = ctl("PosnMeasLbl")->text();
    sim()->setCommLost(true);
    host.ticks(5);
    panel->UpdateDriveStateEarly();
    EXPECT_EQ(ctl("PosnMeasLbl")->text(), posn);
    EXPECT_EQ(online->text(), node->OnlineStateText());
}

TEST_F(ScopePanel, BindingWithoutSlowRmsInputFunctionsAndPowerStillPaintsTheRest) {
    netlib::PhysDriveObj* node = host.node();
    // The parameters have to be gone before attach(), since it is the binding that must cope
    // without them. The failing position read on top of that gives the binding an error to report
    // as well.
    for (int n : {449, 413, 428}) sim()->removeParam(n);
    sim()->failRead(node->PositionParam()->Number(), netlib::NetErrors::NodeNotResponding);
    const int before = host.net().Logger()->recentLines().size();
    attach();
    // Keeps just the lines that attach() added to the log. One error line is expected, although
    // three parameters are missing and one read fails: the binding reports once and carries on
    // painting.
    const QStringList lines = host.net().Logger()->recentLines().mid(before);
    ASSERT_EQ(lines.filter(QStringLiteral("frmTdvscope.scopeAssignNode err=")).size(), 1) << lines.join("\n").toStdString();
    EXPECT_EQ(ctl("PosnMeasLbl")->text(), node->PositionParam()->DisplayValue()->Text()) << "painted all the same";
    EXPECT_EQ(ctl("BusMeasLbl")->text(), node->Param(74)->DisplayValue()->Text());
    EXPECT_TRUE(ctl<controls::ARProgressBar>("RMSlevelLbl")->Caption().endsWith('%'));
    sim()->clearFaults();
    host.ticks(3);
    EXPECT_TRUE(ctl("inAWarn")->isHidden()) << "no input-function register: no marks";
}

TEST_F(ScopePanel, ZeroingByDoubleClickOnlyWhereTheModeAllowsIt) {
    attach();
    netlib::PhysDriveObj* node = host.node();
    netlib::FieldObj* mode = node->Param(171)->Field(QStringLiteral("Operational Mode"));
    // Moves the shaft off zero by hand. Without this a zeroing that wrongly took place in the
    // first mode would leave the same reading and go unnoticed.
    sim()->turnByHand(5000);
    host.ticks(2);
    ASSERT_NE(node->PositionParam()->DisplayValue()->DblValue(), 0);

    mode->setFieldVal(11); // Step and Direction: shown, not zeroable
    // The panel takes up the node's new mode during a tick, so whether zeroing is allowed, and the
    // tool tip that says so, can be checked only after one.
    host.ticks(1);
    EXPECT_FALSE(panel->posnZeroable());
    EXPECT_EQ(ctl("PosUnitLbl")->toolTip(), "");
    sim()->clearLog();
    dblClick(ctl("PosnMeasLbl"));
    EXPECT_EQ(sim()->logCount(Log::Motion), 0);
    EXPECT_NE(node->PositionParam()->DisplayValue()->DblValue(), 0);

    mode->setFieldVal(20); // Move to Sensor Position
    host.ticks(1);
    EXPECT_TRUE(panel->posnZeroable());
    EXPECT_EQ(ctl("PosUnitLbl")->toolTip(), "Double-Click to set position to zero");
    dblClick(ctl("VelMeasLbl")); // every readout label zeroes the position
    host.ticks(2);
    EXPECT_NEAR(node->PositionParam()->DisplayValue()->DblValue(), 0, 1e-9);
    EXPECT_EQ(ctl("PosnMeasLbl")->text(), node->PositionParam()->DisplayValue()->Text());

    // Offline: the double-click does nothing and raises nothing.
    sim()->turnByHand(300);
    // The position is off zero again and the mode still allows zeroing, so the lost link is the
    // one thing left that can hold the double-click back.
    host.ticks(1);
    sim()->setCommLost(true);
    sim()->clearLog();
    dblClick(ctl("PosnMeasLbl"));
    EXPECT_EQ(sim()->logCount(Log::Motion), 0);
}

TEST_F(ScopePanel, TorqueSaturationLightsHoldsAndFadesAndTheLegendTurnsRed) {
    attach();
    host.ticks(2);
    QLabel* trq = ctl("StatLblTrqSat");
    auto* legend = ctl<controls::SSCommand>("StatusLegendCmd");
    ASSERT_TRUE(trq->isHidden());
    ASSERT_TRUE(sim()->forceWarning(QStringLiteral("Trq Sat"), true));
    host.ticks(1);
    EXPECT_FALSE(trq->isHidden());
    EXPECT_EQ(backOf(trq), QColor(255, 128, 0));
    EXPECT_EQ(legend->ForeColor(), QColor(255, 0, 0));
    EXPECT_TRUE(legend->Emphasis());
    // 80 ticks is well beyond the 51 after which the light is gone once the field is off, as
    // counted below. So the hold cannot be a timer that started when the light came on.
    host.ticks(80);
    EXPECT_FALSE(trq->isHidden()) << "held while the field stays on";

    sim()->forceWarning(QStringLiteral("Trq Sat"), false);
    host.ticks(1);
    EXPECT_EQ(backOf(trq), panels::scopepanel::faceColour()) << "fades to the face colour";
    // Counted from the moment the field went off: 1 + 48 = 49 ticks and the label still stands,
    // though already in the face colour. Two more make 51 and it is hidden. The legend button
    // stays red for that whole time and turns black with the hiding.
    host.ticks(48);
    EXPECT_FALSE(trq->isHidden());
    EXPECT_EQ(legend->ForeColor(), QColor(255, 0, 0));
    host.ticks(2);
    EXPECT_TRUE(trq->isHidden());
    EXPECT_EQ(legend->ForeColor(), QColor(0, 0, 0));

    // Drive cool, stator hot: Over Temp in yellow with red text.
    sim()->forceWarning(QStringLiteral("Stator Hot"), true);
    host.ticks(1);
    QLabel* temp = ctl("StatLblOvrTmp");
    EXPECT_FALSE(temp->isHidden());
    EXPECT_EQ(backOf(temp), QColor(255, 255, 0));
    EXPECT_EQ(foreOf(temp), QColor(255, 0, 0));
    // No tick follows before the check, and the simulated warning is still forced on:
    // ClearAlerts() takes the light down itself and does not wait for the node's field to clear.
    panel->ClearAlerts();
    EXPECT_TRUE(temp->isHidden());
}

TEST_F(ScopePanel, ALatchedAlertShowsTheShutdownTextAndTheWarningLight) {
    attach();
    host.ticks(2);
    ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Bus Low")));
    ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Soft Limit Exceeded")));
    host.ticks(1);
    QLabel* shutdown = ctl("shutdownLbl");
    EXPECT_FALSE(shutdown->isHidden());
    EXPECT_EQ(shutdown->text(), "Bus Low, Soft Limit Exceeded");
    EXPECT_FALSE(ctl("StatLblWarn")->isHidden());
    PanelTestHost::save(panel, QStringLiteral("scope_status"));

    // Clearing through the online label's double-click sends the two clear commands.
    sim()->clearLog();
    dblClick(ctl("OnlineLbl"));
    EXPECT_EQ(sim()->logCount(Log::Motion), 1);
    host.ticks(2);
    EXPECT_TRUE(shutdown->isHidden());
    EXPECT_TRUE(ctl("StatLblWarn")->isHidden());
}

TEST_F(ScopePanel, SoftLimitHitStandsBesideTheWarningLight) {
    // The driver's "Soft Limit Hit" comes with the soft limit alert, whose Warning light shows at
    // the same time: neither covers the other.
    attach();
    host.ticks(2);
    ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Soft Limit Exceeded")));
    host.ticks(1);
    QLabel* warning = ctl("StatLblWarn");
    ASSERT_FALSE(warning->isHidden());
    panel->setMoveProblem(QStringLiteral("Soft Limit Hit"));
    QLabel* problem = ctl("MoveProbLbl");
    // The first pass checks the row straight after the text is set, the second after a tick has
    // run, so neither the setter nor the tick may move the label under the light.
    for (int tick = 0; tick < 2; ++tick) {
        EXPECT_FALSE(problem->isHidden());
        EXPECT_FALSE(problem->geometry().intersects(warning->geometry()))
            << "problem " << problem->geometry().x() << " warning right " << warning->geometry().right();
        EXPECT_GE(problem->width(), problem->fontMetrics().horizontalAdvance(problem->text())) << "shown whole";
        host.ticks(1);
    }
    // Without the light the text takes the strip's corner again.
    panel->ClearAlerts();
    // The light has to be gone before the next text is set, as the position asked for below, the
    // corner at (0, 0), is the one used without the light.
    host.ticks(2);
    panel->setMoveProblem(QStringLiteral("Move Buffer Full"));
    host.ticks(1);
    EXPECT_TRUE(warning->isHidden());
    EXPECT_EQ(problem->pos(), QPoint(0, 0));
}

TEST_F(ScopePanel, TheExceptionsRowShowsEveryTextWholeAndApart) {
    // What the row holds at once: the E-stop's "User Stop", a move refused for it, and the Warning light.
    // With one more alert the shutdown text is longer than the room the others leave: it is
    // shortened and its tool tip holds it whole.
    const struct {
        // Each flag puts one thing in the row: the E-stop its shutdown text, problem the move text
        // (null for none), warning the soft limit alert with its light. The flag busLow, set in
        // the last case alone, adds the alert that makes the shutdown text too long.
        bool estop;
        const char* problem;
        bool warning;
        bool busLow;
    } cases[] = {{true, "Move Attempted When E-Stopped", false, false},
                 {true, "Move Attempted When E-Stopped", true, false},
                 {false, "Move Attempted When E-Stopped", true, false},
                 {true, nullptr, true, false},
                 {true, "Move Attempted When E-Stopped", true, true}};
    attach();
    host.ticks(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "E-stop " << c.estop << " / " << (c.problem ? c.problem : "-")
                                        << " / warning " << c.warning);
        panel->ClearAlerts();
        // A move problem lives for 60 ticks and a status light fades for about 50, so 70 ticks
        // clear both and no case inherits a label from the one before.
        host.ticks(70); // the last move problem is gone too
        // The node's conditions come first and get a tick to reach the panel; the move text is set
        // after that, and a further tick runs before the row is measured. The move text thus meets
        // a row that already holds the other labels.
        if (c.estop) host.node()->Motion()->NodeStop(16);
        if (c.busLow) ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Bus Low")));
        if (c.warning) ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Soft Limit Exceeded")));
        host.ticks(1);
        if (c.problem) panel->setMoveProblem(QLatin1String(c.problem));
        host.ticks(1);
        QList<QLabel*> shown;
        // isVisibleTo(panel) also takes the containers between label and panel into account, which
        // isHidden() does not: a label inside a hidden frame is not counted as shown.
        for (const char* name : {"StatLblWarn", "shutdownLbl", "MoveProbLbl"})
            if (ctl(name)->isVisibleTo(panel)) shown << ctl(name);
        // The soft limit's alert stops the motor too: it is named with the shutdown texts.
        EXPECT_EQ(ctl("shutdownLbl")->isVisibleTo(panel), c.estop || c.warning);
        EXPECT_EQ(ctl("StatLblWarn")->isVisibleTo(panel), c.warning);
        EXPECT_EQ(ctl("MoveProbLbl")->isVisibleTo(panel), c.problem != nullptr);
        QLabel* shutdown = ctl("shutdownLbl");
        if (c.busLow) {
            EXPECT_TRUE(shutdown->text().endsWith(QChar(0x2026))) << shutdown->text().toStdString();
            // The E-stop is called before Bus Low is latched, yet Bus Low stands first, so the
            // list does not follow the order of the calls.
            EXPECT_EQ(shutdown->toolTip(), QStringLiteral("Bus Low, User Stop, Soft Limit Exceeded"));
        } else {
            if (c.estop) EXPECT_TRUE(shutdown->text().startsWith(QStringLiteral("User Stop")));
            EXPECT_EQ(shutdown->toolTip(), QString()) << "shown whole";
        }
        for (QLabel* l : shown) {
            EXPECT_FALSE(l->text().isEmpty()) << l->objectName().toStdString();
            // Where the label draws its text: no other label of the row draws there.
            const QRect text(l->mapTo(panel, l->contentsRect().topLeft()),
                             QSize(std::min(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text())),
                                   l->contentsRect().height()));
            // Both rectangles are in panel coordinates, so labels with different parents can be
            // compared. For the label under test only the width its text takes counts, because a
            // label may reach beneath its neighbour where it draws nothing; the neighbour counts
            // with its full size.
            for (QLabel* other : shown)
                if (other != l)
                    EXPECT_FALSE(text.intersects(QRect(other->mapTo(panel, QPoint(0, 0)), other->size())))
                        << l->objectName().toStdString() << " under " << other->objectName().toStdString();
        }
        // The general clipping check covers the whole panel; the filter keeps the exceptions row,
        // so a cut text elsewhere does not fail this test.
        const QStringList cut = testsupport::clippedTexts(panel).filter(
            QRegularExpression(QStringLiteral("^(shutdownLbl|MoveProbLbl|StatLblWarn|StatusLightsFrame)")));
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
        if (c.estop && c.problem && c.warning) PanelTestHost::save(panel, QStringLiteral("scope_exceptions_row"));
    }
}

TEST_F(ScopePanel, MoveProblemIsRedThenGreyThenGoneAndTheHostIsToldOnce) {
    attach();
    QSignalSpy told(panel, &ScopeFormOwz::UpdateTransientException);
    QLabel* label = ctl("MoveProbLbl");
    panel->setMoveProblem(QString());
    EXPECT_FALSE(label->isHidden()) << "an empty text still shows the label";
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.at(0).at(0).toString(), "");
    panel->setMoveProblem(QStringLiteral("Soft Limit Hit"));
    EXPECT_EQ(label->pos(), QPoint(0, 0));
    // Ticks since the text was set: red up to the 29th, grey from the 30th, still shown at the
    // 59th, hidden at the 60th. The earlier empty text does not count, since setting a new one
    // starts the time again.
    host.ticks(29);
    EXPECT_EQ(foreOf(label), QColor(255, 0, 0));
    host.ticks(1);
    EXPECT_EQ(foreOf(label), QColor(128, 128, 128));
    host.ticks(29);
    EXPECT_FALSE(label->isHidden());
    // Drops the signal for the text just shown, so the count that follows holds only the empty
    // text sent when the label goes. The five extra ticks after it show that this is not sent
    // again.
    told.clear();
    host.ticks(1);
    EXPECT_TRUE(label->isHidden());
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.at(0).at(0).toString(), "");
    host.ticks(5);
    EXPECT_EQ(told.count(), 1);

    panel->setMoveProblem(QStringLiteral("again"));
    told.clear();
    // Closes the label long before its 60 ticks are up. That must end the countdown too, or later
    // ticks would go on working for a label that is gone.
    dblClick(label);
    EXPECT_TRUE(label->isHidden());
    host.ticks(3);
    EXPECT_EQ(told.count(), 1) << "one empty text, none after";
}

TEST_F(ScopePanel, InputCaptionsAndLedsFollowModeAndInputs) {
    attach();
    netlib::FieldObj* mode = host.node()->Param(171)->Field(QStringLiteral("Operational Mode"));
    // In Step and Direction mode input A gives the direction: on reads Dir (CW), off reads Dir
    // (CCW), as the second setInputs() below shows. In the other mode tried here the same input
    // goes back to its plain name.
    sim()->setInputs(true, false);
    host.ticks(1);
    EXPECT_TRUE(ctl<controls::LEDcontrol>("inputLed_0")->State());
    EXPECT_FALSE(ctl<controls::LEDcontrol>("inputLed_1")->State());
    mode->setFieldVal(11);
    host.ticks(1);
    EXPECT_EQ(ctl("inALbl")->text(), "Dir (CW)");
    EXPECT_EQ(ctl("inBLbl")->text(), "Step");
    EXPECT_EQ(ctl("inALblChart")->text(), "dir");
    EXPECT_TRUE(ctl("inAWarn")->isHidden()) << "no function marks for the pulse input";
    sim()->setInputs(false, false);
    host.ticks(1);
    EXPECT_EQ(ctl("inALbl")->text(), "Dir (CCW)");
    mode->setFieldVal(20);
    host.ticks(1);
    EXPECT_EQ(ctl("inALbl")->text(), "Input A");
    EXPECT_EQ(ctl("inBLblChart")->text(), "inputB");
    EXPECT_FALSE(ctl("inAWarn")->isHidden());

    // No function on input B: its mark says so, in grey on the face colour.
    host.node()->Param(413)->PutValue(1 << 4);
    host.ticks(1);
    // The value written is 16, a single bit. Input A has a function and shows string 7254; input B
    // is left with none and shows its own name followed by string 7249.
    EXPECT_EQ(ctl("inBWarn")->toolTip(), "Input B" + common::LoadResString(7249));
    EXPECT_EQ(ctl("inAWarn")->toolTip(), common::LoadResString(7254));
}

TEST_F(ScopePanel, InputFunctionChangesWaitWhileThePanelIsDisabled) {
    attach();
    host.ticks(1);
    panel->setEnabledState(false);
    host.node()->Param(413)->PutValue(1 << 4);
    // Two ticks pass and the mark still lacks the new text. The change must not be lost, though:
    // the first tick after enabling, without another write, has to show it.
    host.ticks(2);
    EXPECT_NE(ctl("inAWarn")->toolTip(), common::LoadResString(7254));
    panel->setEnabledState(true);
    host.ticks(1);
    EXPECT_EQ(ctl("inAWarn")->toolTip(), common::LoadResString(7254));
}

TEST_F(ScopePanel, DisablingSwitchesTheControlsButKeepsTheOnlineLabelLive) {
    attach();
    panel->setEnabledState(false);
    // Qt disables the children of a disabled widget, and a disabled label gets no mouse events.
    // The panel therefore switches its controls one by one and stays enabled itself, which keeps
    // the online label's double-click working.
    EXPECT_TRUE(panel->isEnabled()) << "the panel widget itself stays enabled";
    for (const char* name : {"LegendCmd", "ShowScopeCmd", "ShowAdvScopeCmd", "StatusLegendCmd"}) {
        auto* b = ctl<QPushButton>(name);
        EXPECT_FALSE(b->isEnabled()) << name;
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << name;
    }
    for (const char* name : {"PosnMeasLbl", "BusVoltsLbl", "ExcStatusLbl"}) EXPECT_FALSE(ctl(name)->isEnabled()) << name;
    EXPECT_FALSE(ScopeFormOwz::controlEnabled(ctl<QWidget>("MotorStatusFrame")));
    EXPECT_TRUE(ctl("OnlineLbl")->isEnabled());
    EXPECT_FALSE(ctl<controls::ARProgressBar>("RMSlevelLbl")->isHidden());

    // Still live: a double-click clears the node's alerts.
    sim()->latchAlert(QStringLiteral("Bus Low"));
    sim()->clearLog();
    dblClick(ctl("OnlineLbl"));
    EXPECT_EQ(sim()->logCount(Log::Motion), 1);

    panel->setEnabledState(true);
    for (const char* name : {"LegendCmd", "StatusLegendCmd"}) {
        EXPECT_TRUE(ctl<QPushButton>(name)->isEnabled()) << name;
        EXPECT_NE(ctl<QPushButton>(name)->focusPolicy(), Qt::NoFocus) << name;
    }
    EXPECT_TRUE(ctl("PosnMeasLbl")->isEnabled());
}

TEST_F(ScopePanel, LegendButtonsRaiseTheirEvents) {
    QSignalSpy legend(panel, &ScopeFormOwz::ShowLegend);
    QSignalSpy status(panel, &ScopeFormOwz::ShowStatusLegend);
    // QPushButton::click() does nothing on a disabled button, and attaching is what enables the
    // panel, so the clicks need a node first.
    attach();
    ctl<QPushButton>("LegendCmd")->click();
    ctl<QPushButton>("StatusLegendCmd")->click();
    EXPECT_EQ(legend.count(), 1);
    EXPECT_EQ(status.count(), 1);
}

TEST_F(ScopePanel, RmsPeakClickStoresTheLargerLevelAndTheMarkerFollows) {
    attach();
    netlib::PhysDriveObj* node = host.node();
    host.ticks(1);
    auto* bar = ctl<controls::ARProgressBar>("RMSlevelLbl");
    QWidget* line = ctl<QWidget>("RMSpeakLine");
    const double peak = node->Param(103)->Value()->DblValue();
    // The level is cut off and not rounded: a peak of 57.9 reads 57%.
    EXPECT_EQ(ctl("RMSpeakLbl")->text(), "RMS Max: " + QString::number(static_cast<qint64>(std::trunc(peak))) + "%");
    // Between the bar's inner edges, where the peak puts it.
    const double tpp = common::Twips::perPixelX();
    const double inset = panels::scopepanel::rmsMarkerInset(line->width(), tpp);
    // Worked in twips, then turned into pixels. With 15 twips to a pixel, a bar 200 pixels wide
    // (3000 twips), an inset of 30 and a peak of 50: 30 + (3000 - 60) * 50 / 100 = 1500 twips,
    // which is 100 pixels from the bar's left edge. The inset comes off both ends.
    const double expected = bar->x() + (inset + (bar->width() * tpp - 2 * inset) * peak / 100) / tpp;
    // A widget's x is a whole number of pixels while the expected place is a fraction, hence the
    // tolerance of one pixel.
    EXPECT_NEAR(line->x(), expected, 1);
    EXPECT_GT(line->x(), bar->x());
    EXPECT_LT(line->x(), bar->x() + bar->width());

    sim()->clearLog();
    QTest::mouseClick(ctl("RMSpeakLbl"), Qt::LeftButton);
    // Parameter 103 holds the peak, and one click must write it once. The new value is the larger
    // of the fast level in 71 and the slow one in 449, so a peak left from earlier may come down
    // as well as go up.
    EXPECT_EQ(sim()->logCount(Log::Write, 103), 1);
    const double fast = node->Param(71)->Value()->DblValue();
    const double slow = node->Param(449)->Value()->DblValue();
    EXPECT_DOUBLE_EQ(node->Param(103)->Value()->DblValue(), std::max(fast, slow));
}

TEST_F(ScopePanel, AnIdleTickReadsAndWritesNothing) {
    attach();
    // Lets the work that attach() leaves for later ticks finish, such as applying the pending
    // acquisition mode, so that the 50 ticks counted afterwards are idle ones.
    host.ticks(5);
    sim()->clearLog();
    host.ticks(50);
    EXPECT_EQ(sim()->logCount(Log::Read), 0);
    EXPECT_EQ(sim()->logCount(Log::Write), 0);
    EXPECT_EQ(sim()->logCount(Log::Commit), 0);
}

/// Counts the paints and layout requests a widget receives.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    // Only counts: returning false lets the event go on to the widget, which paints and lays out
    // as usual. Qt drops the filter by itself when the counter is destroyed.
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        layouts += e->type() == QEvent::LayoutRequest;
        return false;
    }
    int paints = 0;
    int layouts = 0;
};

class ScopePanelOnNoisyBus : public ScopePanel {
protected:
    ScopePanelOnNoisyBus() : ScopePanel(testsupport::builtInWithNoisyBus()) {}
};

TEST_F(ScopePanelOnNoisyBus, ANewReadoutRepaintsItsLabelAloneAndLooksAsBefore) {
    attach();
    host.ticks(2);
    netlib::PhysDriveObj* node = host.node();
    QLabel* bus = ctl("BusMeasLbl");
    QWidget* frame = ctl<QWidget>("MotorStatusFrame");
    // This bus's reading moves with nearly every tick; each new text shows once the tick that
    // brought it has returned (the readouts are the display's work, not the motors'), with the
    // panel enabled or disabled (as it is while the main window is not the active one).
    QString shownInTick;
    // Connected last: its handler ends the tick's handlers.
    const QMetaObject::Connection tickEnd = QObject::connect(
        host.net().AppEvents(), &netlib::AppEvents::TimerTick, [&] { shownInTick = bus->text(); });
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        panel->setEnabledState(enabled);
        // Switching the panel on or off repaints it. Those paints are worked off here, before the
        // counters exist, so that they count the readout's own changes alone.
        QCoreApplication::processEvents();
        PaintCounter own(bus), caption(ctl("BusVoltsLbl")), under(frame), form(panel);
        int changes = 0;
        for (int i = 0; i < 20; ++i) {
            const QString before = bus->text();
            host.ticks(1);
            // The text noted by the last handler of the tick must still be the old one; the new
            // one may come only after the tick has returned.
            EXPECT_EQ(shownInTick, before) << "a readout set inside the network's tick";
            host.advanceClock(0.001); // what waits for the tick's return (on this clock: 1 us later)
            QCoreApplication::processEvents();
            EXPECT_EQ(bus->text(), node->Param(74)->DisplayValue()->Text());
            changes += bus->text() != before;
        }
        // Guards against an empty success: were the bus reading to stand still, there would be no
        // changes and the paint checks below would pass without showing anything.
        ASSERT_GT(changes, 3);
        EXPECT_GE(own.paints, changes);
        // Qt paints the parents beneath a child that is not opaque. Zero paints for the frame and
        // the panel show that the readout covers its whole area itself, and zero for the caption
        // that its neighbour is left alone.
        EXPECT_EQ(caption.paints + under.paints + form.paints, 0) << "repainted beneath the readout";
        EXPECT_EQ(under.layouts, 0) << "a new text of the same size asks for no layout";
    }
    // The handler refers to locals of this test and has no receiver object that would end the
    // connection, so it must be cut by hand before they go out of scope and the network ticks
    // again.
    QObject::disconnect(tickEnd);
    panel->setEnabledState(true);

    // What shows around the text is what lies around the label, enabled or not.
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        panel->setEnabledState(enabled);
        ASSERT_EQ(bus->isEnabled(), enabled);
        const QImage shot = frame->grab().toImage();
        const QRect r = bus->geometry();
        // QRect::right() is the last column inside. For a label at x 10 and 50 wide it is 59:
        // column 62 lies outside and 58 inside. The two inner samples sit in opposite corners,
        // away from the text, where just the background shows.
        const QColor outside = shot.pixelColor(r.right() + 3, r.bottom() - 1);
        EXPECT_EQ(shot.pixelColor(r.right() - 1, r.bottom() - 1), outside);
        EXPECT_EQ(shot.pixelColor(r.left() + 1, r.top() + 1), outside);
    }
    panel->setEnabledState(true);
    PanelTestHost::save(frame, QStringLiteral("scope-status-readouts"));
}

TEST_F(ScopePanel, AReadoutLooksAsAPlainLabelOfTheSameTextInItsPlace) {
    attach();
    QLabel* bus = ctl("BusMeasLbl");
    QWidget* frame = ctl<QWidget>("MotorStatusFrame");
    // The readout paints its background and its text itself; a QLabel that paints no background,
    // with the same text, font, alignment and place, draws the same pixels (a frame as well: a
    // readout given one is drawn by QLabel).
    auto* plain = new QLabel(frame);
    plain->setGeometry(bus->geometry());
    plain->setFont(bus->font());
    plain->setAlignment(bus->alignment());
    const struct {
        QString text;
        QFrame::Shape shape;
    } cases[] = {{QStringLiteral("48.179"), QFrame::NoFrame},         {QStringLiteral("-11.117"), QFrame::NoFrame},
                 {QStringLiteral("+4,888,888,888"), QFrame::NoFrame}, {QStringLiteral("- - - - - - - - - - - -"), QFrame::NoFrame},
                 {QString(), QFrame::NoFrame},                        {QStringLiteral("48.179"), QFrame::Box}};
    const QRect r = bus->geometry();
    for (bool enabled : {true, false}) {
        panel->setEnabledState(enabled);
        // The comparison label belongs to the test, so it takes its enabled state from the
        // readout; otherwise one would draw its text greyed and the other not.
        plain->setEnabled(bus->isEnabled());
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.text.toStdString() << " frame " << c.shape << " enabled " << enabled);
            bus->setFrameShape(c.shape);
            plain->setFrameShape(c.shape);
            bus->setText(c.text);
            plain->setText(c.text);
            // The two labels lie on the same spot, so one is hidden while the other is grabbed.
            // Grabbing the frame and not the label brings in whatever shows through from beneath
            // the plain one.
            plain->hide();
            bus->show();
            const QImage own = frame->grab(r).toImage();
            bus->hide();
            plain->show();
            const QImage expected = frame->grab(r).toImage();
            EXPECT_EQ(own, expected);
        }
    }
    bus->setFrameShape(QFrame::NoFrame);
    bus->show();
    delete plain;
}

TEST_F(ScopePanel, ANewDriveStatePaintsItsLabelAfterTheTickAndNothingElseInsideIt) {
    attach();
    host.ticks(2);
    QCoreApplication::processEvents();
    netlib::PhysDriveObj* node = host.node();
    QLabel* online = ctl("OnlineLbl");
    QWidget* frame = ctl<QWidget>("MotorStatusFrame");
    const QString before = online->text();
    // Flips the enable request to get a different online text. The 20 ticks give the node time to
    // change state, and the assertion below makes sure that old and new text differ, or the rest
    // would prove nothing.
    node->setEnableReq(!node->EnableReq());
    host.ticks(20);
    ASSERT_NE(node->OnlineStateText(), before);
    ASSERT_EQ(online->text(), node->OnlineStateText());
    online->setText(before); // as the label was before the state changed
    // Works off the paint asked for by putting the old text back, so that the counters start at
    // zero.
    QCoreApplication::processEvents();
    // The node's new state is shown while the rest of the window waits to be painted (as when a
    // window has just opened over it): one tick, no event processed.
    PaintCounter own(online), under(frame);
    // update() merely queues a paint, so the frame is left waiting. If the label were painted at
    // once inside the tick, one of the two counts would show it.
    frame->update();
    panel->UpdateDriveState();
    host.advanceClock(PanelTestHost::kTickMs);
    // Text and paint are apart here: the label already holds the new text after the tick, but its
    // pixels follow when events are processed.
    EXPECT_EQ(online->text(), node->OnlineStateText());
    EXPECT_EQ(own.paints + under.paints, 0) << "painted inside the tick";
    QCoreApplication::processEvents();
    EXPECT_GT(own.paints, 0) << "the label is painted once the tick has returned";
    EXPECT_GT(under.paints, 0);
}

class OtherEdition : public ScopePanel {
protected:
    OtherEdition() : ScopePanel(netlib::sim::Scenario::load(QStringLiteral("other-edition"))) {}
};

TEST_F(OtherEdition, ClearAlertsSendsNothingToTheOtherEditionsNode) {
    netlib::PhysDriveObj* brixel = nullptr;
    // The node is looked for by type and not by a fixed number, so the scenario may order its
    // nodes freely; the assertion that follows catches a scenario without one.
    for (int i = 1; i <= host.net().Nodes().Count(); ++i)
        if (host.node(i)->typeName() == QLatin1String("nodeBrixelMotor")) brixel = host.node(i);
    ASSERT_NE(brixel, nullptr);
    host.attach(panel, brixel);
    auto* node = netlib::sim::SimControl::node(brixel);
    // Cleared after attaching, so that the traffic of the binding is not taken for something
    // ClearAlerts() sent.
    node->clearLog();
    panel->ClearAlerts();
    EXPECT_EQ(node->logCount(Log::Motion), 0);
    EXPECT_EQ(node->logCount(Log::Write), 0);
}

} // namespace
