// The fine tuning window on "Axis A", opened as Setup > Fine Tuning... opens it:
// what the slider shows, when its controls are usable, and what a move of the
// slider does to the motor.

#include "TuningFixture.h"

#include "halvane/windowkit/LiveWindowLink.h"
#include "halvane/tuning/windows/frmFineTuning.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/motor/SimMotor.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <cmath>

namespace {

using halvane::frmFineTuning;
using tuningtest::TuningFixture;

// Runs the fine tuning window against a simulated motor and judges each step by the simulator's
// log of writes and by the motor's own values. The window reads and writes two things through the
// node: the value in parameter 352 and the on/off field in parameter 168. A change on the motor
// side has to reach the controls without causing a write, and a change of the slider has to cause
// exactly one. Each test therefore sets up the motor first, clears the log, acts, and only then
// looks at writes(). The window has to be made active after opening, because its controls are
// greyed while it is inactive.
class FineTuning : public TuningFixture {
protected:
    explicit FineTuning(const netlib::sim::Scenario& s = netlib::sim::Scenario::builtIn(),
                        const QString& ports = QStringLiteral("3"))
        : TuningFixture(s, ports) {}

    frmFineTuning* openWindow() {
        rig->windows.open(QStringLiteral("frmFineTuning"));
        auto* w = rig->open<frmFineTuning>("frmFineTuning");
        // Only an EXPECT, since a fatal assertion cannot be used in a function that returns a
        // value; callers assert on the pointer before using it.
        EXPECT_NE(w, nullptr);
        if (w) w->live().setActive(true);
        return w;
    }
    static QSlider* slider(QWidget* w) { return w->findChild<QSlider*>(QStringLiteral("TuningSlider")); }
    static QCheckBox* box(QWidget* w) {
        return w->findChild<QCheckBox*>(QStringLiteral("enableSliderCheckbox"));
    }
    netlib::ValueObj* fineValue() const { return node()->Param(352); }
    netlib::FieldObj* fineOn() const {
        return node()->Param(168)->Field(QStringLiteral("Enable Fine Tuning"));
    }
};

TEST_F(FineTuning, TheSliderShowsTheValueRoundedHalvesToEvenAndOpeningWritesNothing) {
    // 18.5 and 19.5 together pin the rule: rounding halves up would show 19 for the first,
    // rounding halves down would show 19 for the second.
    const struct {
        double value;
        int shown;
    } cases[] = {{18.5, 18}, {19.5, 20}, {18.6, 19}, {0, 0}, {31, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        fineValue()->Value()->setDblValue(c.value);
        // The line above is itself a write of 352, so the log is emptied before the window opens;
        // what remains is the window's doing.
        sim()->clearLog();
        frmFineTuning* w = openWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(slider(w)->value(), c.shown);
        EXPECT_EQ(slider(w)->toolTip(), QString::number(c.shown));
        EXPECT_TRUE(writes().isEmpty()) << "showing the value writes nothing";
        w->close();
    }
    // A value the motor reports later moves the slider, and writes nothing either.
    frmFineTuning* w = openWindow();
    sim()->clearLog();
    fineValue()->Value()->setDblValue(24.4);
    sim()->clearLog();
    // The slider is checked only after this second change, so both the new value and the ticked
    // box must have arrived by then. The log was cleared after the 24.4 was set, which leaves 168
    // as the one expected entry.
    fineOn()->setFieldVal(1);
    EXPECT_EQ(slider(w)->value(), 24);
    EXPECT_TRUE(box(w)->isChecked());
    EXPECT_EQ(writes(), QList<int>{168}) << "only the test's own write of the field";
}

TEST_F(FineTuning, ASliderMoveWritesTheValueOnceAndStiffensTheServo) {
    // Known gains without integrators, so the lag of a constant-velocity move (the friction's share:
    // the commanded velocity reaches the velocity loop by itself) shows the loop stiffness Kv Kp:
    // fine tuning scales each of Kv and Kp by 2^((value - 19) / 32).
    for (const auto& [number, value] : std::vector<std::pair<int, double>>{
             {1, 20000}, {296, 2000}, {295, 2000}, {298, 0}, {297, 0}, {10, 0}, {4, 0}, {5, 0}})
        node()->Param(number)->Value()->setDblValue(value);
    node()->Param(168)->Field(QStringLiteral("Disable Non-Linear Gains"))->setFieldVal(1);
    // 19 is the neutral value, 2^0 = 1, so switching fine tuning on leaves the gains as set above
    // and the first lag is the reference for the second.
    fineValue()->Value()->setDblValue(19);
    node()->setEnableReq(true);
    ticks(4);
    ASSERT_EQ(node()->NodeState(), 3);
    // Mean following error at constant speed: start a move, let 6 ticks pass for the acceleration,
    // then average 8 samples taken one tick apart. The stop and the last 6 ticks bring the motor
    // to rest, so that the next call starts from the same state.
    const auto lag = [&] {
        node()->Motion()->MoveDistance(20000, 0, 0);
        ticks(6);
        double sum = 0;
        for (int i = 0; i < 8; ++i) {
            ticks(1);
            sum += sim()->motor()->followingError();
        }
        node()->Motion()->NodeStop(65);
        ticks(6);
        return sum / 8;
    };

    frmFineTuning* w = openWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(box(w)->isEnabled());
    box(w)->click();
    EXPECT_EQ(fineOn()->FieldVal(), 1);
    const double at19 = lag();
    // Guards the ratio below: with a lag near zero the division would show noise instead of
    // stiffness.
    ASSERT_GT(at19, 20);
    testsupport::PanelTestHost::save(w, QStringLiteral("frmFineTuning"));

    sim()->clearLog();
    slider(w)->setValue(31);
    EXPECT_EQ(writes(), QList<int>{352}) << "one write for one move";
    EXPECT_EQ(sim()->logCount(tuningtest::Log::Read), 0);
    EXPECT_EQ(fineValue()->Value()->DblValue(), 31);
    EXPECT_EQ(slider(w)->toolTip(), QStringLiteral("31"));
    const double at31 = lag();
    // From 19 to 31 each gain grows by 2^(12/32), their product by 2^(24/32), about 1.68. The lag
    // goes the other way, to 2^(-0.75), about 0.595 of what it was, and is accepted within 5
    // percent.
    const double factor = std::exp2(-24.0 / 32);
    EXPECT_NEAR(at31 / at19, factor, 0.05 * factor);

    // A move to the value the motor has writes nothing (the slider stood elsewhere
    // without telling anyone).
    {
        // QSlider signals only a real change, so setValue(31) on a slider already at 31 would
        // prove nothing. With its signals blocked the slider goes to 12 unnoticed, and the later
        // move to 31 does signal while the motor already has 31.
        const QSignalBlocker quiet(slider(w));
        slider(w)->setValue(12);
    }
    sim()->clearLog();
    slider(w)->setValue(31);
    EXPECT_TRUE(writes().isEmpty());
    // Keyboard and wheel stay within 0 to 31.
    slider(w)->triggerAction(QAbstractSlider::SliderToMaximum);
    // A step beyond the end must leave the slider where it is; the same is tried at the lower end,
    // where the motor must have followed to 0.
    slider(w)->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(slider(w)->value(), 31);
    slider(w)->triggerAction(QAbstractSlider::SliderToMinimum);
    slider(w)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(slider(w)->value(), 0);
    EXPECT_EQ(fineValue()->Value()->DblValue(), 0);
}

TEST_F(FineTuning, AReleasedOrDisconnectedWindowWritesNothing) {
    frmFineTuning* w = openWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(slider(w)->isEnabled());
    // Going offline: the main window releases its tool windows.
    rig->windows.ReleaseToolWindows();
    EXPECT_FALSE(slider(w)->isEnabled());
    sim()->clearLog();
    // Disabling a QSlider does not stop setValue from signalling, so the window itself must hold
    // the write back. A click on a disabled box does nothing in Qt anyway.
    slider(w)->setValue(5);
    box(w)->click();
    EXPECT_TRUE(writes().isEmpty());

    // The node is handed back before the windows are reattached, so that they have a motor to bind
    // to.
    rig->onNode(host->net(), node());
    rig->windows.ReattachToolWindows();
    EXPECT_TRUE(slider(w)->isEnabled());
    hub()->setCablePulled(true);
    // The pulled cable is noticed in the course of a tick, not at the call itself.
    ticks(1);
    EXPECT_FALSE(slider(w)->isEnabled());
    EXPECT_FALSE(box(w)->isEnabled());
    slider(w)->setValue(7);
    // The log has not been cleared since the release, so this also shows that reattaching and
    // losing the link wrote nothing.
    EXPECT_TRUE(writes().isEmpty());
}

class FineTuningOnTwoHubs : public FineTuning {
protected:
    FineTuningOnTwoHubs()
        : FineTuning(netlib::sim::Scenario::load(QStringLiteral("two-hubs")), QStringLiteral("3;5")) {}
};

TEST_F(FineTuningOnTwoHubs, TheControlsFollowTheOwnAccessLevelAndTheActiveWindow) {
    ASSERT_EQ(node(1)->UserID(), QStringLiteral("Axis A"));
    netlib::NetAdapter* own = node(1)->Adapter();
    netlib::NetAdapter* other = node(3)->Adapter();
    // If both nodes shared one adapter, the row about the other network would test nothing.
    ASSERT_NE(own, other);
    frmFineTuning* w = openWindow();
    ASSERT_NE(w, nullptr);
    // The controls need level 1 or higher on the motor's own network and an active window. The
    // last row lowers only the other network, which must not matter.
    const struct {
        const char* what;
        bool ownAdapter;
        int level;
        bool active;
        bool enabled;
    } cases[] = {
        {"level 0", true, 0, true, false},
        {"level 1", true, 1, true, true},
        {"level 2", true, 2, true, true},
        {"level 1, inactive", true, 1, false, false},
        {"level 2, inactive", true, 2, false, false},
        {"other network at 0", false, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts with everything allowed, confirmed by the assertion below, so a greyed
        // control can only come from what the row changes.
        own->setAccessLevel(2);
        other->setAccessLevel(2);
        w->live().setActive(true);
        ASSERT_TRUE(slider(w)->isEnabled());
        (c.ownAdapter ? own : other)->setAccessLevel(c.level);
        w->live().setActive(c.active);
        // The two labels are greyed with the slider and the box, so they are checked against the
        // same expectation.
        for (QWidget* control : {static_cast<QWidget*>(slider(w)), static_cast<QWidget*>(box(w)),
                                 w->findChild<QWidget*>(QStringLiteral("quietLabel")),
                                 w->findChild<QWidget*>(QStringLiteral("Label1"))})
            EXPECT_EQ(control->isEnabled(), c.enabled) << control->objectName().toStdString();
    }
}

} // namespace
