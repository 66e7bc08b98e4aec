// A setting a procedure holds in the motor's journal, changed by the user in the tuning windows
// (the tuning-mode panel in Tuning Setup, Fine Tuning) and in an editor of a window without a
// message area: refused with nothing written, the control back at the motor's value, the reason
// naming the setting as the windows show it and visible without hovering; once the procedure
// has ended and its values are back the note goes by itself and the same action is taken.

#include "TuningFixture.h"

#include "controls/ParamEditor.h"
#include "halvane/foundation/FormFuncsXML.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuning/windows/frmFineTuning.h"
#include "halvane/tuning/windows/frmTuningSetup.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "panels/tunemode/DalQrmTuneModeCtl.h"
#include "platform/gui/Screens.h"
#include "support/WritableParams.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

namespace {

using halvane::MotorJournal;
using halvane::MotorJournals;
using testsupport::PanelTestHost;
using testsupport::writableParams;

// Checks how edits by the user are turned down while a procedure holds a setting in the motor's
// journal, and how the windows recover afterwards. The journals are installed as the network's
// edit policy, so an edit made in a window meets the hold before it reaches the motor. A test
// claims the journal under a name and a way to end it, holds a setting, opens the window, edits,
// and then ends the run. A table of rows feeds one test that goes through the whole cycle for each
// setting; the other tests cover a value that could not be put back, a small screen and a window
// without a message area. This text is what the claims give as the way to end, and the notes must
// repeat it.
const QString kHowToEnd = QStringLiteral("Stop in the auto-tune monitor, or ESC or Cancel in the tuning wizard");

// Fixture whose journals member decides on edits for the whole simulated network. It is a member,
// so it already exists when the constructor body hands out its address. node and field168 are
// public because the lambdas of the table are not members and reach the motor through them.
class HeldSettings : public tuningtest::TuningFixture {
public:
    // What the rows of the table reach.
    using TuningFixture::node;
    netlib::FieldObj* field168(const char* name) const { return node()->Param(168)->Field(QString::fromLatin1(name)); }

protected:
    HeldSettings() {
        // With full access the controls are usable, so a refused edit comes from the journal and
        // not from a missing right.
        node()->Adapter()->setAccessLevel(2);
        host->net().setEditPolicy(&journals);
    }

    /// The window, shown, active and bound to "Axis A".
    uitools::ToolWindow* openWindow(const QString& type) {
        // The window is created by its type name and fetched as the common base class. live() is
        // called on the concrete classes, hence the two casts; a window that is neither of them is
        // returned without being made active.
        rig->windows.open(type);
        uitools::ToolWindow* w = rig->open<uitools::ToolWindow>(type.toLatin1().constData());
        if (!w) return nullptr;
        if (auto* setup = qobject_cast<halvane::frmTuningSetup*>(w)) setup->live().setActive(true);
        if (auto* fine = qobject_cast<halvane::frmFineTuning*>(w)) fine->live().setActive(true);
        // Gives the window time to fill its controls from the motor before a test acts on them.
        // Null is returned above if the window did not open, so callers must check.
        ticks(5);
        return w;
    }
    MotorJournals journals{QString()};
};

/// One user action in one window on a setting a run holds.
struct Row {
    const char* what;
    const char* window;
    // Compared word for word inside the note, for example "The tuner holds Posn Gain Track (P168)
    // until it ends".
    const char* setting; ///< as the reason names it
    /// Holds the setting in the journal.
    std::function<void(HeldSettings&, MotorJournal&)> hold;
    /// The user's action: a change of the setting to another value.
    std::function<void(HeldSettings&, QWidget&)> act;
    /// The control shows the motor's value.
    std::function<bool(HeldSettings&, QWidget&)> showsMotor;
    /// The motor has the action's value.
    std::function<bool(HeldSettings&)> taken;
};

// Gives null when there is no such child. The rows use the result unchecked, so a renamed control
// shows up as a crash and not as a failed check.
template <class T> T* child(QWidget& w, const char* name) {
    return w.findChild<T*>(QString::fromLatin1(name));
}

// The taken functions rely on the start values the test sets: the P168 fields at 0 and P352 at 19.
// Kv is not reset between rows, so a row that changes it leaves its value to the next one.
const Row kRows[] = {
    {"the settling list", "frmTuningSetup", "Quellor Mode (P168)",
     [](HeldSettings& t, MotorJournal& j) { j.hold(*t.field168("Quellor Mode")); },
     [](HeldSettings& t, QWidget& w) {
         auto* list = child<QComboBox>(w, "quellorCombo");
         const qint64 now = t.field168("Quellor Mode")->FieldVal();
         // Takes the first entry whose data differs from the motor's value. As the field starts at
         // 0, that entry is not 0, which is what taken looks for.
         for (int i = 0; i < list->count(); ++i)
             if (list->itemData(i).toLongLong() != now) {
                 list->setCurrentIndex(i);
                 // Qt emits activated only for a choice by the user, not for setCurrentIndex, so
                 // the signal is sent by hand to complete the imitation of a pick.
                 emit list->activated(i);
                 return;
             }
         // Reached only if the list has no second mode; without this the row would go on without
         // having edited anything.
         ADD_FAILURE() << "no other settling mode";
     },
     [](HeldSettings& t, QWidget& w) {
         return child<QComboBox>(w, "quellorCombo")->currentData().toLongLong() ==
                t.field168("Quellor Mode")->FieldVal();
     },
     [](HeldSettings& t) { return t.field168("Quellor Mode")->FieldVal() != 0; }},
    {"Posn Gain Track", "frmTuningSetup", "Posn Gain Track (P168)",
     [](HeldSettings& t, MotorJournal& j) { j.hold(*t.field168("Posn Gain Track")); },
     [](HeldSettings&, QWidget& w) { child<QCheckBox>(w, "trackGainsCheckbox")->click(); },
     [](HeldSettings& t, QWidget& w) {
         return child<QCheckBox>(w, "trackGainsCheckbox")->isChecked() == (t.field168("Posn Gain Track")->FieldVal() != 0);
     },
     [](HeldSettings& t) { return t.field168("Posn Gain Track")->FieldVal() != 0; }},
    {"Disable Non-Linear Gains", "frmTuningSetup", "Disable Non-Linear Gains (P168)",
     [](HeldSettings& t, MotorJournal& j) { j.hold(*t.field168("Disable Non-Linear Gains")); },
     [](HeldSettings&, QWidget& w) { child<QCheckBox>(w, "disableNonLinearChk")->click(); },
     [](HeldSettings& t, QWidget& w) {
         return child<QCheckBox>(w, "disableNonLinearChk")->isChecked() ==
                (t.field168("Disable Non-Linear Gains")->FieldVal() != 0);
     },
     [](HeldSettings& t) { return t.field168("Disable Non-Linear Gains")->FieldVal() != 0; }},
    {"the Kv editor", "frmTuningSetup", "Velocity Gain (Kv, P1)",
     [](HeldSettings& t, MotorJournal& j) { j.hold(*t.node()->Param(1)); },
     [](HeldSettings&, QWidget& w) {
         PanelTestHost::typeAndEnter(child<controls::ParamEditor>(w, "ParamItems_1"), QStringLiteral("12345"));
     },
     [](HeldSettings& t, QWidget& w) {
         auto* kv = child<controls::ParamEditor>(w, "ParamItems_1");
         // Both parts are needed: the editor must not be left in its refused state, and its text
         // must be the motor's value in display form, not the typed 12345.
         return !kv->Refused() && kv->text() == t.node()->Param(1)->DisplayValue()->Text();
     },
     [](HeldSettings& t) { return t.node()->Param(1)->Value()->DblValue() == 12345; }},
    {"a recall of a tuning set", "frmTuningSetup", "Velocity Gain (Kv, P1)",
     [](HeldSettings& t, MotorJournal& j) {
         // The set keeps another Kv than the motor has now.
         t.node()->Param(1)->Value()->setDblValue(12345);
         // Set 0 belongs to the button cmdRecall_0. It stores 12345, and then the motor goes to
         // 20000, so a recall really would change Kv. The hold comes last, when 20000 is in place.
         t.node()->StoreGains(0);
         t.node()->Param(1)->Value()->setDblValue(20000);
         j.hold(*t.node()->Param(1));
     },
     [](HeldSettings&, QWidget& w) { child<QPushButton>(w, "cmdRecall_0")->click(); },
     [](HeldSettings& t, QWidget& w) {
         // Whether refused or taken, the editor must agree with the motor: 20000 while Kv is held,
         // 12345 after the recall went through.
         return child<controls::ParamEditor>(w, "ParamItems_1")->text() == t.node()->Param(1)->DisplayValue()->Text();
     },
     [](HeldSettings& t) { return t.node()->Param(1)->Value()->DblValue() == 12345; }},
    {"Apply Fine Tuning", "frmFineTuning", "Enable Fine Tuning (P168)",
     [](HeldSettings& t, MotorJournal& j) { j.hold(*t.field168("Enable Fine Tuning")); },
     [](HeldSettings&, QWidget& w) { child<QCheckBox>(w, "enableSliderCheckbox")->click(); },
     [](HeldSettings& t, QWidget& w) {
         return child<QCheckBox>(w, "enableSliderCheckbox")->isChecked() ==
                (t.field168("Enable Fine Tuning")->FieldVal() != 0);
     },
     [](HeldSettings& t) { return t.field168("Enable Fine Tuning")->FieldVal() != 0; }},
    {"the fine-tuning slider", "frmFineTuning", "Fine Tuning Value (P352)",
     [](HeldSettings& t, MotorJournal& j) { j.hold(*t.node()->Param(352)); },
     [](HeldSettings&, QWidget& w) { child<QSlider>(w, "TuningSlider")->setValue(27); },
     [](HeldSettings& t, QWidget& w) {
         // The parameter can hold fractions and the slider cannot, so the motor's value is first
         // turned into a slider position.
         return child<QSlider>(w, "TuningSlider")->value() ==
                halvane::frmFineTuning::sliderPositionOf(t.node()->Param(352)->Value()->DblValue());
     },
     [](HeldSettings& t) { return t.node()->Param(352)->Value()->DblValue() == 27; }},
};

TEST_F(HeldSettings, AWindowRefusesToChangeWhatARunHoldsShowsTheMotorsValueAndWhyAndTakesItOnceTheRunHasEnded) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.what);
        // The motor as the windows find it: every bit of P168 the rows change off.
        for (const char* f : {"Quellor Mode", "Posn Gain Track", "Disable Non-Linear Gains", "Enable Fine Tuning"})
            field168(f)->setFieldVal(0);
        node()->Param(352)->Value()->setDblValue(19);
        MotorJournal& j = journals.of(*node());
        // The claim gives the run its name and the way to end it, and the hold then adds the
        // setting. Both happen before the window opens, so the window meets a hold that already
        // exists.
        j.claim(QStringLiteral("The tuner"), kHowToEnd);
        r.hold(*this, j);
        uitools::ToolWindow* w = openWindow(QString::fromLatin1(r.window));
        ASSERT_NE(w, nullptr);
        // The message area belongs to SetupDialog, so a window that did not derive from it could
        // not show the note.
        auto* setup = dynamic_cast<halvane::SetupDialog*>(w);
        ASSERT_NE(setup, nullptr);
        ASSERT_NE(setup->refusedLabel(), nullptr) << "the window's message area";

        const int heightWithoutNote = w->height();
        // A copy of the writable parameters, not just the one in the row, so a write that landed
        // on a different parameter is caught too.
        const std::map<int, QString> before = writableParams(*sim());
        r.act(*this, *w);
        // Only pending events are run here, with no ticks, so the refusal and the return of the
        // control cannot depend on a later refresh of the window.
        QCoreApplication::processEvents();
        EXPECT_EQ(writableParams(*sim()), before) << "nothing written";
        EXPECT_TRUE(r.showsMotor(*this, *w)) << "the control shows the motor's value";
        const QString note = setup->refusedLabel()->text();
        EXPECT_TRUE(setup->refusedLabel()->isVisibleTo(w)) << "the reason is shown without hovering";
        EXPECT_TRUE(note.contains(QStringLiteral("The tuner holds %1 until it ends").arg(QString::fromLatin1(r.setting))))
            << note.toStdString();
        EXPECT_TRUE(note.contains(kHowToEnd)) << note.toStdString();
        // The reason appears in one place only: a window with a message area must not raise a
        // dialog as well.
        EXPECT_TRUE(dialogs.shown.empty()) << "no message over the window that shows it";
        PanelTestHost::save(w, QStringLiteral("HeldSettings_%1").arg(QString::fromLatin1(r.what).replace(u' ', u'_')));

        // The run has ended and its values are back: the note goes without another edit, and the
        // room it took is given back.
        j.end(MotorJournal::End::UserStop);
        // If a value were still waiting to be put back, the note would rightly stay and the checks
        // below would fail for the wrong reason.
        ASSERT_FALSE(j.waiting());
        ticks(10);
        EXPECT_FALSE(setup->refusedLabel()->isVisibleTo(w)) << "no longer true: " << setup->refusedLabel()->text().toStdString();
        // The window grew to make room for the note; a height that did not return would add up
        // with each refusal.
        EXPECT_EQ(w->height(), heightWithoutNote);
        // The same action is taken.
        r.act(*this, *w);
        ticks(2);
        EXPECT_TRUE(r.taken(*this)) << "taken once the run has ended";
        EXPECT_TRUE(r.showsMotor(*this, *w));
        EXPECT_FALSE(setup->refusedLabel()->isVisibleTo(w)) << setup->refusedLabel()->text().toStdString();
        w->close();
        ticks(2);
        // Clears the journal of this motor, so that the next row can claim it from the start.
        journals.of(*node()).forget();
    }
}

TEST_F(HeldSettings, ANoteFollowsARunThatEndedWithItsValueNotBackAndGoesOnceTheValueLands) {
    node()->Param(352)->Value()->setDblValue(19);
    MotorJournal& j = journals.of(*node());
    j.claim(QStringLiteral("The tuner"), kHowToEnd);
    // Keeps 19 as the value to give back and writes 25, so the motor now differs from what it must
    // return to.
    j.holdAndWrite(*node()->Param(352), 25); // the run's test value
    auto* w = dynamic_cast<halvane::SetupDialog*>(openWindow(QStringLiteral("frmFineTuning")));
    ASSERT_NE(w, nullptr);
    child<QSlider>(*w, "TuningSlider")->setValue(10);
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->refusedLabel()->text().contains(QStringLiteral("The tuner holds Fine Tuning Value (P352) until it ends")));

    // The run ends; the motor refuses the put-back for now: the note says the value waits.
    sim()->failWrite(352, netlib::NetErrors::WriteFailed);
    j.end(MotorJournal::End::Error);
    ASSERT_TRUE(j.waiting());
    ticks(10);
    const QString waiting = w->refusedLabel()->text();
    EXPECT_TRUE(w->refusedLabel()->isVisibleTo(w));
    EXPECT_TRUE(waiting.contains(QStringLiteral("The motor has not yet taken back Fine Tuning Value (P352)"))) << waiting.toStdString();
    // The run is over, so the note must change its reason: "until it ends" would send the user
    // looking for a run that no longer exists.
    EXPECT_FALSE(waiting.contains(QStringLiteral("until it ends"))) << waiting.toStdString();
    PanelTestHost::save(w, QStringLiteral("HeldSettings_note_while_the_value_waits"));

    // The motor takes it back: the note goes.
    sim()->clearFaults();
    // The journal tries the waiting value again on its tick; with the fault cleared, this one
    // succeeds.
    journals.tick();
    ASSERT_FALSE(j.waiting());
    // Back to the value from before the run, neither the test value 25 nor the 10 the user asked
    // for.
    EXPECT_EQ(node()->Param(352)->Value()->DblValue(), 19);
    ticks(10);
    EXPECT_FALSE(w->refusedLabel()->isVisibleTo(w)) << w->refusedLabel()->text().toStdString();
    PanelTestHost::save(w, QStringLiteral("HeldSettings_note_gone_once_the_value_is_back"));
    w->close();
    ticks(2);
}

TEST_F(HeldSettings, TuningSetupLowOnASmallScreenMovesUpSoThatItsNoteStaysOnTheScreen) {
    using platform::Screens::Area;
    using platform::Screens::Monitor;
    // Both work areas are 40 pixels shorter than the screen, so a window that fits the screen can
    // still reach under the task bar.
    const struct {
        const char* name;
        Area bounds, work; // the work area without a task bar at the bottom
    } screens[] = {{"1280x800", {0, 0, 1280, 800}, {0, 0, 1280, 760}}, {"1024x768", {0, 0, 1024, 768}, {0, 0, 1024, 728}}};
    for (const auto& s : screens) {
        SCOPED_TRACE(s.name);
        // Lasts for one pass of the loop and has to exist before the window opens, so that the
        // window is placed on the fake screen.
        const platform::Screens::ScopedFakeScreens fake({{Monitor{1, s.bounds, s.work}}});
        MotorJournal& j = journals.of(*node());
        j.claim(QStringLiteral("The tuner"), kHowToEnd);
        j.hold(*node()->Param(1));
        auto* w = dynamic_cast<halvane::SetupDialog*>(openWindow(QStringLiteral("frmTuningSetup")));
        ASSERT_NE(w, nullptr);
        // The window stands where the user left it, at the foot of the screen.
        const QRect work(s.work.left, s.work.top, s.work.width(), s.work.height());
        const QSize frame = halvane::FormFuncsXML::frameExtra(w);
        // Puts the lower edge of the frame exactly on the lower edge of the work area.
        // QRect::bottom() is the last row inside, 759 for a height of 760, hence the + 1; move()
        // places the frame while height() leaves it out, hence the frame height. With a frame of
        // 30 and a window of 500 the top would be 760 - 30 - 500 = 230.
        w->move(w->x(), work.bottom() + 1 - frame.height() - w->height());
        const int heightWithoutNote = w->height();

        PanelTestHost::typeAndEnter(child<controls::ParamEditor>(*w, "ParamItems_1"), QStringLiteral("12345"));
        QCoreApplication::processEvents();
        ASSERT_TRUE(w->refusedLabel()->isVisibleTo(w));
        // The window had no space left below it, so having grown it can only stay in the work area
        // by moving up.
        EXPECT_GT(w->height(), heightWithoutNote) << "the note has room of its own";
        // The outer size is built from the window size and the same frame measure as above, so
        // both sums agree.
        EXPECT_TRUE(work.contains(QRect(w->frameGeometry().topLeft(), w->size() + frame)))
            << "the window with its note on the screen: top " << w->y() << ", height " << w->height();
        // Being on the screen is not enough: the label must also lie wholly inside the window and
        // not be cut off by its edge.
        EXPECT_TRUE(w->rect().contains(QRect(w->refusedLabel()->mapTo(w, QPoint(0, 0)), w->refusedLabel()->size())));
        PanelTestHost::save(w, QStringLiteral("HeldSettings_note_low_on_a_%1_screen").arg(QString::fromLatin1(s.name)));
        j.end(MotorJournal::End::UserStop);
        w->close();
        ticks(2);
        j.forget();
    }
}

TEST_F(HeldSettings, AnEditorInAWindowWithoutAMessageAreaShowsTheMotorsValueAndAMessageAfterTheEdit) {
    MotorJournal& j = journals.of(*node());
    j.claim(QStringLiteral("The tuner"), kHowToEnd);
    j.hold(*node()->Param(1));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Motor panel"));
    // The plain window owns the editor and deletes it; being no SetupDialog, it offers no place
    // for a note.
    auto* editor = new controls::ParamEditor(&window);
    editor->setValueObjRef(node()->Param(1));
    editor->setEditorEnabled(true);
    const std::map<int, QString> before = writableParams(*sim());
    PanelTestHost::typeAndEnter(editor, QStringLiteral("12345"));
    QCoreApplication::processEvents();
    EXPECT_EQ(writableParams(*sim()), before) << "nothing written";
    // With nowhere to show a refused state, the editor goes straight back to the motor's value and
    // leaves the explanation to the message.
    EXPECT_FALSE(editor->Refused());
    EXPECT_EQ(editor->text(), node()->Param(1)->DisplayValue()->Text()) << "the field shows the motor's value";
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown.front().text.contains(QStringLiteral("The tuner holds Velocity Gain (Kv, P1) until it ends")))
        << dialogs.shown.front().text.toStdString();
    // The message carries the title of the window the editor sits in, so the user can tell which
    // edit it is about.
    EXPECT_EQ(dialogs.shown.front().title, QStringLiteral("Motor panel"));
    j.end(MotorJournal::End::UserStop);
    PanelTestHost::typeAndEnter(editor, QStringLiteral("12345"));
    QCoreApplication::processEvents();
    EXPECT_EQ(node()->Param(1)->Value()->DblValue(), 12345);
    // Still the one message from before: the list is not cleared, so a second message for the
    // accepted edit would make it 2.
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

} // namespace
