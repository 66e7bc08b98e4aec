// A tuning run or the RO setup on the test clock and the user's windows beside it: a setup dialog's
// complaint open while the procedure writes (its writes are its own, never the user's, whichever
// motor the dialog is for), the user's edit of what it holds still refused from a window control
// and a script, and every writable parameter of both motors as before once it ends, also over a
// power cycle; a setup dialog refused because the run holds its setting (the note under its
// controls, the field at the motor's value, nothing written), and OK clicked where it stands after
// a corrected entry made the note go.

#include "TunerFixture.h"
#include "support/BesideTheLimitQuestion.h"
#include "support/WritableParams.h"

#include "controls/ParamEditor.h"
#include "halvane/setup/frmTrackingLimitSetup.h"
#include "halvane/tuner/RunControl.h"
#include "halvane/tuning/calibration/ROSetupObj.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/sim/SimNode.h"
#include "support/PanelTestHost.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace halvane;
using testsupport::MayDiffer;
using testsupport::PanelTestHost;
using testsupport::writableParams;

namespace {

class BesideARun : public tunertest::TunerFixture {
public:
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
        ro.reset();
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
    /// The RO setup on Axis A (the tuner's journals), updated on every tick, until it holds its
    /// settings and has its test values in the motor.
    void startRO() {
        ro = std::make_unique<ROSetupObj>();
        ro->setJournals(journals.get());
        ro->setNodeRef(node());
        QObject::connect(net->AppEvents(), &netlib::AppEvents::TimerTick, ro.get(), [this] { ro->Update(); });
        ro->StartSetup();
        ASSERT_TRUE(runUntil([&] { return !ro->Running() || journal().heldLabels().size() >= 2; }, 20000));
        ASSERT_TRUE(ro->Running()) << ro->LastErrStr().toStdString();
    }
    template <class D> void open(D& dialog, int motor) {
        dialog.AttachControl(net.get(), node(motor), nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
        dialog.show();
        QApplication::processEvents();
    }

    std::unique_ptr<ROSetupObj> ro;
};

/// A procedure on Axis A beside the windows: its start until it holds its settings and writes in
/// the network's tick, why it is not going on as it should (empty while it is), its end by the user
/// or its completion, and what the end may leave changed in Axis A.
struct Procedure {
    const char* what;
    const char* owner;
    int held; ///< what the user tries to change meanwhile, and to what
    double userValue;
    std::function<void(BesideARun&)> start;
    std::function<QString(BesideARun&)> trouble;
    std::function<void(BesideARun&)> end;
    MayDiffer mayDiffer;
};

TEST_F(BesideARun, AComplaintOpenWhileAProcedureWritesTakesNoneOfItsWritesForTheUsersAndTheUsersEditStaysRefused) {
    const Procedure procedures[] = {
        {"the monitor's Kv/Kp Test, stopped by the user", "The tuner", 1, 12345,
         [](BesideARun& t) { ASSERT_NO_FATAL_FAILURE(t.runToKvKpSearch()); },
         [](BesideARun& t) {
             for (const QString& e : t.events)
                 if (e.startsWith(QStringLiteral("StoppingForError"))) return e;
             return t.tuner->RunState() == 1 ? QString() : QStringLiteral("ended: ") + t.tuner->stopReason();
         },
         [](BesideARun& t) { ASSERT_NO_FATAL_FAILURE(t.stopRun()); }, MayDiffer{}},
        {"the RO setup, to its completion", "The RO setup", 16, 90,
         [](BesideARun& t) { ASSERT_NO_FATAL_FAILURE(t.startRO()); },
         [](BesideARun& t) {
             const bool fine = t.ro->Running() || t.ro->SetupResult() == 0;
             return fine ? QString() : QStringLiteral("failed: ") + t.ro->LastErrStr();
         },
         [](BesideARun& t) {
             ASSERT_TRUE(t.runUntil([&] { return !t.ro->Running(); }, 120000));
             EXPECT_EQ(t.ro->SetupResult(), 0) << t.ro->LastErrStr().toStdString();
             t.ticks(5);
         },
         MayDiffer{testsupport::calibrationResults::rotorOffset, {}, false}},
    };
    for (const Procedure& p : procedures) {
        for (const int dialogMotor : {1, 2}) {
            for (const testsupport::UserEditWay& user : testsupport::userEditWays()) {
                SCOPED_TRACE(std::string(p.what) +
                             (dialogMotor == 1 ? ", its motor's dialog, " : ", the other motor's dialog, ") + user.how);
                TearDown();
                SetUp();
                const std::map<int, QString> before[] = {writableParams(*sim(1)), writableParams(*sim(2))};
                ASSERT_NO_FATAL_FAILURE(p.start(*this));
                // Input A as a limit, OK: the dialog asks for the limit switch settings first.
                testsupport::expectTheProcedureGoesOnBesideTheLimitQuestion(
                    *net, *node(dialogMotor), dialogs, [this](int n) { ticks(n); },
                    {p.owner, *node(1), *sim(1), p.held, p.userValue, [&] { return p.trouble(*this); }}, user);

                // Its end puts back what it changed, and nothing of the dialog's reached a motor.
                ASSERT_NO_FATAL_FAILURE(p.end(*this));
                EXPECT_TRUE(journal().empty());
                const MayDiffer otherMotor{{}, {}, false};
                testsupport::expectAllBackAsBefore(*sim(1), before[0], writableParams(*sim(1)), p.mayDiffer);
                testsupport::expectAllBackAsBefore(*sim(2), before[1], writableParams(*sim(2)), otherMotor);
                ASSERT_NO_FATAL_FAILURE(powerCycle(1));
                ASSERT_NO_FATAL_FAILURE(powerCycle(2));
                SCOPED_TRACE("after a power cycle");
                testsupport::expectAllBackAsBefore(*sim(1), before[0], writableParams(*sim(1)), p.mayDiffer);
                testsupport::expectAllBackAsBefore(*sim(2), before[1], writableParams(*sim(2)), otherMotor);
            }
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
    PanelTestHost::typeAndPress(limit, QStringLiteral("4321"), Qt::Key_Tab);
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
    PanelTestHost::typeAndPress(limit, QStringLiteral("4321"), Qt::Key_Tab);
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
    PanelTestHost::typeAndPress(limit, QStringLiteral("-5"), Qt::Key_Tab);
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
