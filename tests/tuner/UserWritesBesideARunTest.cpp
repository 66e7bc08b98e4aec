// A tuning run on the test clock and the user's windows beside it: a setup dialog's complaint open
// while the run writes (the run's writes are its own, never the user's, whichever motor the dialog
// is for), the user's edit of what the run holds still refused from a window control and a script,
// a setup dialog refused because the run holds its setting (the note under its controls, the
// field at the motor's value, nothing written), and OK clicked where it stands after a corrected
// entry made the note go.

#include "TunerFixture.h"
#include "support/WritableParams.h"

#include "controls/ParamEditor.h"
#include "halvane/expert/ScriptObjects.h"
#include "halvane/setup/frmInputSetup.h"
#include "halvane/setup/frmTrackingLimitSetup.h"
#include "halvane/tuner/RunControl.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/sim/SimNode.h"
#include "script/Value.h"
#include "support/PanelTestHost.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <utility>

using namespace halvane;
using testsupport::MayDiffer;
using testsupport::PanelTestHost;
using testsupport::writableParams;

namespace {

const QString kKvHeld = QStringLiteral("The tuner holds Velocity Gain (Kv, P1) until it ends");

class BesideARun : public tunertest::TunerFixture {
protected:
    void SetUp() override {
        TunerFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(start());
        node()->Adapter()->setAccessLevel(2); // the edit right of both motors (one network)
        setStroke(-8000, 8000);
        // A tuned motor: the run's test values differ from the user's.
        const std::pair<int, double> values[] = {{1, 15000}, {296, 6000}, {295, 4000}, {298, 3},  {297, 2},
                                                 {10, 500},  {4, 150},    {5, 2000},   {6, 9000}, {49, 7}};
        for (const auto& [n, v] : values)
            param(n)->Value()->setDblValue(v);
        ticks(2);
    }
    void TearDown() override {
        dialogs.whileShown = nullptr;
        TunerFixture::TearDown();
    }
    /// The monitor's Kv/Kp Test on Axis A, until KV_KP searches with its test values in.
    void runToKvKpSearch() {
        onlyInit();
        tuner->options().TuneKvKp = true;
        tuner->SaveTuning();
        tuner->StartTuning();
        ASSERT_TRUE(toKvKpSearch()) << tuner->stopReason().toStdString();
    }
    /// The user stops the run; returns once its values are back.
    void stopRun() {
        tuner->StopTuning();
        ASSERT_TRUE(runUntil([&] { return ended(); }, 60000));
        ticks(10);
        EXPECT_FALSE(tuner->runControl().putBackPending()) << "every value of the run's is back";
    }
    template <class D> void open(D& dialog, int motor) {
        dialog.AttachControl(net.get(), node(motor), nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
        dialog.show();
        QApplication::processEvents();
    }
    int writesTo(int motor) const { return static_cast<int>(logOf(tunertest::Entry::Write, -1, motor).size()); }
};

/// The user's edit of Kv (the run holds it) made while the message is open: the reason it is
/// refused, empty when it was taken.
struct UserEdit {
    const char* how;
    std::function<QString(BesideARun&, QWidget& window)> edit;
};

TEST_F(BesideARun, AComplaintOpenWhileTheRunWritesTakesNoneOfItsWritesForTheUsersAndTheUsersEditStaysRefused) {
    const UserEdit edits[] = {
        {"a window control",
         [](BesideARun&, QWidget& window) {
             // An editor of Kv in a window without a message area: the reason comes in a message after the edit.
             auto* editor = window.findChild<controls::ParamEditor*>();
             QString why;
             QObject::connect(editor, &controls::ParamEditor::Error, [&](int, const QString& reason) { why = reason; });
             PanelTestHost::typeAndEnter(editor, QStringLiteral("12345"));
             return why;
         }},
        {"a script's write",
         [](BesideARun& t, QWidget&) {
             try {
                 ScriptNode::of(t.node())->setParamValue(1, 12345);
             } catch (const script::ScriptError& e) {
                 EXPECT_EQ(e.number, kRefusedEdit);
                 return e.description;
             }
             return QString();
         }},
    };
    for (const int dialogMotor : {1, 2}) {
        for (const UserEdit& user : edits) {
            SCOPED_TRACE(std::string(dialogMotor == 1 ? "the run's motor's dialog, " : "the other motor's dialog, ") +
                         user.how);
            TearDown();
            SetUp();
            const std::map<int, QString> before[] = {writableParams(*sim(1)), writableParams(*sim(2))};
            ASSERT_NO_FATAL_FAILURE(runToKvKpSearch());
            QWidget window;
            auto* kv = new controls::ParamEditor(&window);
            kv->setValueObjRef(param(1));
            kv->setEditorEnabled(true);

            // Input A as a limit, OK: the dialog asks for the limit switch settings first.
            frmInputSetup d;
            open(d, dialogMotor);
            d.chkActionA(3)->setChecked(true);
            int runWrites = -1;
            QString refused;
            std::map<int, QString> duringRun;
            bool first = true;
            dialogs.whileShown = [&] {
                if (!std::exchange(first, false)) return;
                // The run goes on under the message: its writes (test gains, searched Kp) are taken.
                const int writesBefore = writesTo(1);
                ticks(40);
                runWrites = writesTo(1) - writesBefore;
                EXPECT_EQ(tuner->RunState(), 1) << tuner->stopReason().toStdString();
                duringRun = writableParams(*sim(1));
                refused = user.edit(*this, window);
                EXPECT_EQ(writableParams(*sim(1)), duringRun) << "the user's edit wrote nothing";
            };
            d.OKCmd_Click();
            ASSERT_FALSE(dialogs.shown.empty());
            EXPECT_EQ(dialogs.shown.front().title, QStringLiteral("Choose Limit Switch Settings"));
            EXPECT_GT(runWrites, 0) << "the run wrote while the message was open";
            EXPECT_TRUE(refused.startsWith(kKvHeld)) << refused.toStdString();
            EXPECT_EQ(tuner->RunState(), 1) << tuner->stopReason().toStdString();
            for (const QString& e : events)
                EXPECT_FALSE(e.startsWith(QStringLiteral("StoppingForError"))) << e.toStdString();
            d.CancelCmd_Click();

            // The user's stop: the run's put-back is taken too, and nothing of the dialog's reached a motor.
            ASSERT_NO_FATAL_FAILURE(stopRun());
            testsupport::expectAllBackAsBefore(*sim(1), before[0], writableParams(*sim(1)), MayDiffer{});
            testsupport::expectAllBackAsBefore(*sim(2), before[1], writableParams(*sim(2)), MayDiffer{{}, {}, false});
        }
    }
}

TEST_F(BesideARun, ASetupDialogRefusedForWhatTheRunHoldsWritesNothingShowsTheMotorsValueAndSaysWhyUnderItsControls) {
    ASSERT_NO_FATAL_FAILURE(runToKvKpSearch());
    frmTrackingLimitSetup d;
    open(d, 1);
    auto* limit = d.findChild<controls::ParamEditor*>(QStringLiteral("ParamItem"));
    ASSERT_NE(limit, nullptr);
    const QString motors = limit->text();
    const int heightWithoutNote = d.height();
    PanelTestHost::typeAndEnter(limit, QStringLiteral("4321"));
    const std::map<int, QString> during = writableParams(*sim());
    d.OKCmd_Click();
    QApplication::processEvents();

    EXPECT_EQ(writableParams(*sim()), during) << "nothing written";
    EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
    EXPECT_TRUE(dialogs.shown.empty()) << "no message over the dialog: " << dialogs.shown.front().text.toStdString();
    EXPECT_EQ(limit->text(), param(23)->DisplayValue()->Text()) << "the field shows the motor's value";
    EXPECT_NE(limit->text(), QStringLiteral("4321"));
    EXPECT_FALSE(limit->Refused());
    const QString note = d.refusedLabel()->text();
    EXPECT_TRUE(d.refusedLabel()->isVisibleTo(&d));
    EXPECT_TRUE(note.contains(QStringLiteral("The tuner holds Tracking Error Limit (P23) until it ends"))) << note.toStdString();
    EXPECT_EQ(note.count(QStringLiteral("Tracking Error Limit")), 1) << "the setting named once: " << note.toStdString();
    PanelTestHost::save(&d, QStringLiteral("frmTrackingLimitSetup_refused_while_a_run_holds_it"));

    // The run ends and its value is back: the note goes by itself, and the same entry is taken.
    ASSERT_NO_FATAL_FAILURE(stopRun());
    EXPECT_EQ(limit->text(), motors);
    EXPECT_FALSE(d.refusedLabel()->isVisibleTo(&d)) << d.refusedLabel()->text().toStdString();
    EXPECT_EQ(d.height(), heightWithoutNote);
    PanelTestHost::typeAndEnter(limit, QStringLiteral("4321"));
    d.OKCmd_Click();
    EXPECT_EQ(value(23), 4321);
    EXPECT_FALSE(d.isVisible());
}

TEST_F(BesideARun, OkPressedAndReleasedWhereItStandsAfterACorrectedEntryIsClicked) {
    frmTrackingLimitSetup d;
    open(d, 1);
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    auto* limit = d.findChild<controls::ParamEditor*>(QStringLiteral("ParamItem"));
    ASSERT_NE(limit, nullptr);
    // An entry the motor cannot take: the note comes and the dialog grows by it.
    const int heightWithoutNote = d.height();
    PanelTestHost::typeAndEnter(limit, QStringLiteral("-5"));
    QApplication::processEvents();
    ASSERT_TRUE(limit->Refused());
    ASSERT_GT(d.height(), heightWithoutNote);
    // A good value typed, then OK pressed and released at one point of the window: the press ends
    // the edit and the note goes.
    auto* line = limit->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("2345"));
    auto* ok = d.findChild<QPushButton*>(QStringLiteral("OKCmd"));
    const QPoint at = ok->mapTo(&d, ok->rect().center());
    QTest::mousePress(d.windowHandle(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_FALSE(limit->Refused()) << "the press ended the edit";
    QTest::mouseRelease(d.windowHandle(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(value(23), 2345) << "OK was clicked";
    EXPECT_FALSE(d.isVisible());
}

} // namespace
