// The setup dialogs: what each shows, what its OK and Cancel write.

#include "SetupDialogFixture.h"
#include "support/DarkPixels.h"

#include "controls/Indicators.h"
#include "controls/SSOption.h"
#include "halvane/setup/frmBlowerSetup.h"
#include "halvane/setup/frmEstopDecelSetup.h"
#include "halvane/setup/frmFiltering.h"
#include "halvane/setup/frmMoveDoneSetup.h"
#include "halvane/setup/frmOnDisableSetup.h"
#include "halvane/setup/frmRegenSetup.h"
#include "halvane/setup/frmSoftLimSetup.h"
#include "halvane/setup/frmTrackingLimitSetup.h"
#include "halvane/setup/frmTrqLimitSetup.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/status/frmHVMonitor.h"
#include "halvane/tuning/windows/frmTuningSetup.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/SimHub.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>
#include <functional>
#include <memory>

using namespace setuptest;
using namespace halvane;

namespace {

class SetupDialogs : public SetupFixture {};

TEST_F(SetupDialogs, MoveDoneWritesWhatWasChangedInOrderAndItsReleaseKeepsTheCopiesShown) {
    frmMoveDoneSetup d;
    open(d, axis());
    save(d);
    typeAndLeave(editor(d, QStringLiteral("ParamItems"), 1), QStringLiteral("3"));
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_EQ(writes(), (QList<int>{372})) << "only the changed value";
    EXPECT_EQ(value(372), 3);

    frmMoveDoneSetup two;
    open(two, axis());
    typeAndLeave(editor(two, QStringLiteral("ParamItems"), 2), QStringLiteral("20"));
    typeAndLeave(editor(two, QStringLiteral("ParamItems"), 0), QStringLiteral("15"));
    sim()->clearLog();
    two.OKCmd_Click();
    EXPECT_EQ(writes(), (QList<int>{31, 43})) << "in the order of the copies";

    frmMoveDoneSetup again;
    open(again, axis());
    again.ReleaseControl();
    EXPECT_NE(editor(again, QStringLiteral("ParamItems"), 0)->ValueObjRef(), nullptr);
    sim()->clearLog();
    again.OKCmd_Click();
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(SetupDialogs, ARefusedEntryStaysInViewWithItsReasonAndOkKeepsTheDialogOpen) {
    struct Bad {
        const char* text;
        const char* reason;
    };
    // The dialog states a minimum of 0.25 rev (2,000 counts) and 0 for off: the
    // motor's limits are the same.
    const Bad bad[] = {{"12ab", "Enter a number."},
                       {"99999999999", "Enter 0 (off) or a value from 2,000 to 2,147,483,647."},
                       {"50", "Enter 0 (off) or a value from 2,000 to 2,147,483,647."},
                       {"1999", "Enter 0 (off) or a value from 2,000 to 2,147,483,647."},
                       {"2500.5", "Enter a whole number."},
                       {"", "Enter a number."},
                       {"nan", "Enter a number."},
                       {"-1", "Enter 0 (off) or a value from 2,000 to 2,147,483,647."}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        frmTrackingLimitSetup d;
        d.setWindowModality(Qt::ApplicationModal);
        open(d, axis());
        const double before = value(23);
        controls::ParamEditor* e = editor(d, QStringLiteral("ParamItem"));
        typeAndLeave(e, QString::fromLatin1(b.text));
        EXPECT_TRUE(e->Refused());
        EXPECT_EQ(e->text(), QString::fromLatin1(b.text)) << "the entry stays in view";
        auto* note = d.findChild<QLabel*>(QStringLiteral("refusedLbl"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->text().contains(QString::fromLatin1(b.reason))) << note->text().toStdString();
        if (QString::fromLatin1(b.text) == QLatin1String("12ab"))
            testsupport::PanelTestHost::save(&d, QStringLiteral("frmTrackingLimitSetup_refused"));
        sim()->clearLog();
        dialogs.shown.clear();
        d.OKCmd_Click();
        EXPECT_TRUE(d.isVisible()) << "OK keeps the dialog open";
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("Tracking Error Limit") ) ||
                    dialogs.shown[0].text.contains(QStringLiteral("TrkLim")))
            << dialogs.shown[0].text.toStdString();
        EXPECT_TRUE(dialogs.shown[0].text.contains(QString::fromLatin1(b.reason)));
        EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("press Ctrl+Z in them")))
            << "the way back that stops no motor";
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_EQ(value(23), before);
        // Esc in the field drops the entry; then OK closes without writing.
        QTest::keyClick(e->editor(), Qt::Key_Escape);
        EXPECT_FALSE(e->Refused());
        EXPECT_FALSE(note->isVisible());
        EXPECT_TRUE(d.isVisible()) << "Esc that dropped an entry leaves the dialog open";
        d.OKCmd_Click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(writes().isEmpty());
    }
    // 0 turns the check off and 2,000 is the least limit: both are taken.
    for (double limit : {0.0, 2000.0}) {
        frmTrackingLimitSetup d;
        open(d, axis());
        typeAndLeave(editor(d, QStringLiteral("ParamItem")), QString::number(limit));
        d.OKCmd_Click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(value(23), limit);
    }
}

TEST_F(SetupDialogs, ASettingAProcedureHoldsIsRefusedWithANoteThatStaysUntilItIsLetGo) {
    // A procedure holds the tracking error limit (as a paused tuning run does); the user types
    // another limit and clicks OK once. Nothing is written, the field shows the motor's value
    // again, and the note under the controls says why for as long as the setting is held.
    halvane::MotorJournals journals{QString()};
    host.net().setEditPolicy(&journals);
    halvane::MotorJournal& journal = journals.of(*axis());
    journal.claim(QStringLiteral("The tuner"), QStringLiteral("Stop the run in the Auto-Tune Monitor"));
    ASSERT_TRUE(journal.hold(*axis()->Param(23)));
    const double kept = value(23);
    ASSERT_NE(kept, 5000);

    frmTrackingLimitSetup d;
    open(d, axis());
    controls::ParamEditor* e = editor(d, QStringLiteral("ParamItem"));
    ASSERT_NE(e, nullptr);
    auto* note = d.findChild<QLabel*>(QStringLiteral("refusedLbl"));
    auto* ok = d.findChild<QPushButton*>(QStringLiteral("OKCmd"));
    ASSERT_TRUE(note && ok);
    typeAndLeave(e, QStringLiteral("5000"));
    sim()->clearLog();
    QTest::mouseClick(ok, Qt::LeftButton);
    host.advanceClock(1000); // well past the note's re-checks
    QApplication::processEvents();
    EXPECT_TRUE(d.isVisible()) << "a refused OK keeps the dialog open";
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(value(23), kept);
    EXPECT_EQ(e->editor()->text().remove(u',').toDouble(), kept) << "the field shows the motor's value";
    EXPECT_TRUE(note->isVisible()) << "the note went while the setting is still held";
    EXPECT_TRUE(note->text().contains(QStringLiteral("the motor keeps its value"))) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("Stop the run in the Auto-Tune Monitor")))
        << note->text().toStdString();
    EXPECT_TRUE(dialogs.shown.empty()) << "the note says it; no message box";
    save(d);

    journal.end(halvane::MotorJournal::End::UserStop);
    host.advanceClock(1000);
    QApplication::processEvents();
    EXPECT_FALSE(note->isVisible()) << "the note stays after the procedure let the setting go";
    host.net().setEditPolicy(nullptr);
}

TEST_F(SetupDialogs, ABoxForAHeldSettingShowsTheMotorsValueAgainAfterTheRefusal) {
    // A box of the dialog's own (not a parameter view) for a setting a procedure holds: the user
    // ticks it and clicks OK; nothing is written, and the box shows what the motor keeps, as the
    // note says, instead of the refused tick.
    const struct {
        const char* name;
        int number;
        const char* box;
        std::function<std::unique_ptr<SetupDialog>()> make;
    } cases[] = {
        {"frmRegenSetup", 170, "chkEnableRegen", [] { return std::make_unique<frmRegenSetup>(); }},
        {"frmSoftLimSetup", 171, "chkEnableSoftLimits", [] { return std::make_unique<frmSoftLimSetup>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        halvane::MotorJournals journals{QString()};
        host.net().setEditPolicy(&journals);
        halvane::MotorJournal& journal = journals.of(*axis());
        journal.claim(QStringLiteral("The tuner"), QStringLiteral("Stop the run in the Auto-Tune Monitor"));
        ASSERT_TRUE(journal.hold(*axis()->Param(c.number)));
        const double kept = value(c.number);
        const std::unique_ptr<SetupDialog> d = c.make();
        open(*d, axis());
        auto* box = d->findChild<QCheckBox*>(QString::fromLatin1(c.box));
        auto* note = d->findChild<QLabel*>(QStringLiteral("refusedLbl"));
        ASSERT_TRUE(box && note);
        const bool shown = box->isChecked();
        box->click();
        sim()->clearLog();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("OKCmd")), Qt::LeftButton);
        host.advanceClock(1000);
        QApplication::processEvents();
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_EQ(value(c.number), kept);
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(box->isChecked(), shown) << "the box shows the motor's value again";
        EXPECT_EQ(value(c.number), kept) << "showing it wrote nothing";
        journal.end(halvane::MotorJournal::End::UserStop);
        host.net().setEditPolicy(nullptr);
        d->CancelCmd_Click();
    }
}

TEST_F(SetupDialogs, ARefusalNoteGivesItsRoomBackAndIsNeverKeptAsThePlacement) {
    // The note of a refused entry makes the window taller; once the entry is dropped, and on the
    // next opening, the window has its own size again, whichever way the note went.
    const struct {
        const char* name;
        std::function<std::unique_ptr<SetupDialog>()> make;
        bool grows; ///< the note needs more room than the window has
    } windows[] = {
        {"frmTrackingLimitSetup", [] { return std::make_unique<frmTrackingLimitSetup>(); }, true},
        {"frmMoveDoneSetup", [] { return std::make_unique<frmMoveDoneSetup>(); }, true},
        {"frmTrqLimitSetup (fixed size, room kept for the note)", [] { return std::make_unique<frmTrqLimitSetup>(); },
         false},
    };
    const auto firstEditable = [](SetupDialog& d) -> controls::ParamEditor* {
        for (auto* e : d.findChildren<controls::ParamEditor*>())
            if (e->isVisible() && e->Enabled()) return e;
        return nullptr;
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        QSize normal;
        for (int session = 0; session < 3; ++session) {
            SCOPED_TRACE(session);
            const std::unique_ptr<SetupDialog> d = w.make();
            open(*d, axis());
            QApplication::processEvents();
            if (session == 0)
                normal = d->size();
            else
                EXPECT_EQ(d->size(), normal) << "the next opening has the window's own size";
            controls::ParamEditor* e = firstEditable(*d);
            ASSERT_NE(e, nullptr);
            typeAndLeave(e, QStringLiteral("12ab"));
            QApplication::processEvents();
            ASSERT_TRUE(e->Refused());
            if (w.grows) EXPECT_GT(d->height(), normal.height()) << "room for the note";
            // Esc drops the entry and the note with it.
            QTest::keyClick(e->editor(), Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_EQ(d->size(), normal) << "the note's room given back";
            // Refused again, then closed with Cancel while the note shows.
            typeAndLeave(e, QStringLiteral("12ab"));
            QApplication::processEvents();
            d->CancelCmd_Click();
            QApplication::processEvents();
            EXPECT_FALSE(d->isVisible());
        }
    }
}

TEST_F(SetupDialogs, WindowsWithoutOkNameARefusedEntryAndItsReasonUnderTheEditorsToo) {
    // Windows whose editors write as they are confirmed: the reason is printed, as in the dialogs.
    const struct {
        const char* name;
        std::function<std::unique_ptr<SetupDialog>()> make;
    } windows[] = {
        {"frmHVMonitor", [] { return std::make_unique<frmHVMonitor>(); }},
        {"frmTuningSetup", [] { return std::make_unique<frmTuningSetup>(); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        const std::unique_ptr<SetupDialog> d = w.make();
        open(*d, axis());
        if (auto* tuning = dynamic_cast<frmTuningSetup*>(d.get())) tuning->setPanelEnabled(true); // as when active
        host.ticks(5);
        controls::ParamEditor* e = nullptr;
        for (auto* candidate : d->findChildren<controls::ParamEditor*>())
            if (!e && candidate->isVisible() && candidate->isEnabled() && candidate->editor()->isEnabled()) e = candidate;
        ASSERT_NE(e, nullptr) << "an editor to type in";
        QList<controls::ParamEditor*> whole; // the editors shown whole before the entry
        for (auto* shown : d->findChildren<controls::ParamEditor*>())
            if (shown->isVisible() && shown->visibleRegion().boundingRect() == shown->rect()) whole << shown;
        typeAndLeave(e, QStringLiteral("12ab"));
        QApplication::processEvents();
        ASSERT_TRUE(e->Refused());
        QApplication::processEvents();
        auto* note = d->findChild<QLabel*>(QStringLiteral("refusedLbl"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->text().contains(QStringLiteral("Enter a number."))) << note->text().toStdString();
        EXPECT_TRUE(QRect(QPoint(0, 0), d->size()).contains(QRect(note->mapTo(d.get(), QPoint(0, 0)), note->size())))
            << "the note lies inside the window";
        for (auto* shown : whole)
            EXPECT_EQ(shown->visibleRegion().boundingRect(), shown->rect())
                << shown->objectName().toStdString() << " is still shown whole";
        testsupport::PanelTestHost::save(d.get(), QString::fromLatin1(w.name) + QStringLiteral("_refused"));
    }
}

TEST_F(SetupDialogs, TypingNotYetConfirmedIsCheckedByOk) {
    frmTrackingLimitSetup d;
    open(d, axis());
    const double before = value(23);
    controls::ParamEditor* e = editor(d, QStringLiteral("ParamItem"));
    e->editor()->setFocus();
    e->editor()->selectAll();
    QTest::keyClicks(e->editor(), QStringLiteral("12ab"));
    d.OKCmd_Click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(e->Refused());
    EXPECT_EQ(value(23), before);
    QTest::keyClick(e->editor(), Qt::Key_Escape);
    e->editor()->selectAll();
    QTest::keyClicks(e->editor(), QStringLiteral("4000"));
    d.OKCmd_Click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(value(23), 4000);
}

TEST_F(SetupDialogs, AtOperatorLevelTrackingLimitAndMoveStatusOfferNoEditingAndOkWritesNothing) {
    axis()->Adapter()->setAccessLevel(1);
    frmTrackingLimitSetup tracking;
    frmMoveDoneSetup moveDone;
    for (SetupDialog* d : {static_cast<SetupDialog*>(&tracking), static_cast<SetupDialog*>(&moveDone)}) {
        SCOPED_TRACE(d->typeName().toStdString());
        open(*d, axis());
        for (controls::ParamEditor* e : d->findChildren<controls::ParamEditor*>()) {
            EXPECT_FALSE(e->Enabled()) << e->Parameter();
            EXPECT_TRUE(e->editor()->isReadOnly());
        }
        sim()->clearLog();
        dialogs.shown.clear();
        d->OKCmd_Click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_TRUE(dialogs.shown.empty()) << "no \"Access level too low\"";
    }
    // The level rising while the dialog is open offers editing at once.
    frmTrackingLimitSetup again;
    open(again, axis());
    axis()->Adapter()->setAccessLevel(2);
    EXPECT_TRUE(editor(again, QStringLiteral("ParamItem"))->Enabled());
}

TEST_F(SetupDialogs, EscClosesAModalSetupDialogWithoutWriting) {
    frmMoveDoneSetup d;
    d.setWindowModality(Qt::ApplicationModal);
    open(d, axis());
    controls::ParamEditor* e = editor(d, QStringLiteral("ParamItems"), 0);
    typeAndLeave(e, QStringLiteral("25"));
    sim()->clearLog();
    e->editor()->setFocus();
    QTest::keyClick(e->editor(), Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(writes().isEmpty());
}


// ---- software limits ---------------------------------------------------------

TEST_F(SetupDialogs, SoftLimitNotesFollowTheSidesOfTheTwoLimits) {
    const struct {
        double a, b;
        bool shown;
    } cases[] = {{1000, 5000, true}, {-1000, 5000, false}, {0, 5000, false}, {-5000, -1000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.a).arg(c.b).toStdString());
        axis()->Param(414)->Value()->setDblValue(c.a);
        axis()->Param(415)->Value()->setDblValue(c.b);
        frmSoftLimSetup d;
        open(d, axis());
        EXPECT_EQ(!d.findChild<QLabel*>(QStringLiteral("warnLbl"))->isHidden(), c.shown);
        EXPECT_EQ(!d.findChild<QLabel*>(QStringLiteral("infoLbl"))->isHidden(), c.shown);
    }
}

TEST_F(SetupDialogs, SoftLimitBoxSwitchesBitTwoOfTheCopyOnly) {
    const struct {
        std::int64_t mode;
        bool ticked;
        QList<std::int64_t> afterClicks;
    } cases[] = {{5, true, {1, 5}}, {11, false, {15, 3}}, {1, false, {5, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        axis()->Param(171)->Field(QStringLiteral("Limit Switch Mode"))->setFieldVal(c.mode);
        frmSoftLimSetup d;
        open(d, axis());
        auto* box = d.findChild<QCheckBox*>(QStringLiteral("chkEnableSoftLimits"));
        EXPECT_EQ(box->isChecked(), c.ticked);
        for (std::int64_t expected : c.afterClicks) {
            box->click();
            EXPECT_EQ(d.GetWorkingCopy(171)->Field(QStringLiteral("Limit Switch Mode"))->FieldVal(), expected);
            EXPECT_EQ(editor(d, QStringLiteral("ParamItems"), 0)->Enabled(), box->isChecked());
        }
        EXPECT_EQ(field(171, "Limit Switch Mode"), c.mode) << "nothing reaches the node before OK";
        d.CancelCmd_Click();
        EXPECT_EQ(field(171, "Limit Switch Mode"), c.mode);
    }
}

TEST_F(SetupDialogs, SoftLimitsTickedAndOkStopTheMotorAtTheLimit) {
    axis()->Param(171)->Field(QStringLiteral("Limit Switch Mode"))->setFieldVal(0);
    QList<int> errors;
    QObject::connect(host.net().NetSupervisor(), &netlib::NetSupervisor::NetworkError,
                     [&](netlib::NetAdapter*, const QVector<std::int32_t>& rec) { errors << rec.value(2); });
    axis()->setEnableReq(true);
    host.ticks(10);
    axis()->Motion()->MovePosn(150000, 0);
    EXPECT_FALSE(errors.contains(netlib::NetErrors::MoveOutOfRange)) << "limits off: past 415 is allowed";

    frmSoftLimSetup d;
    open(d, axis());
    save(d);
    d.findChild<QCheckBox*>(QStringLiteral("chkEnableSoftLimits"))->click();
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_EQ(writes(), (QList<int>{171})) << "the limits were not changed";
    EXPECT_EQ(field(171, "Limit Switch Mode") & 4, 4);
    axis()->Motion()->MovePosn(-150000, 0);
    EXPECT_TRUE(errors.contains(netlib::NetErrors::MoveOutOfRange)) << "a move past the limit is stopped";
}

TEST_F(SetupDialogs, SoftLimitsWithoutTheEditRightDisableTheFrameAndWriteNothing) {
    axis()->Adapter()->setAccessLevel(1);
    frmSoftLimSetup d;
    open(d, axis());
    EXPECT_FALSE(d.findChild<QGroupBox*>(QStringLiteral("frameSoftLimits"))->isEnabled());
    EXPECT_FALSE(d.findChild<QCheckBox*>(QStringLiteral("chkEnableSoftLimits"))->isEnabled());
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_TRUE(writes().isEmpty());
    axis()->Adapter()->setAccessLevel(2);
}

TEST_F(SetupDialogs, SoftLimitOkStopsAtTheFirstFailingWriteAndStaysOpen) {
    frmSoftLimSetup d;
    open(d, axis());
    d.findChild<QCheckBox*>(QStringLiteral("chkEnableSoftLimits"))->click();
    typeAndLeave(editor(d, QStringLiteral("ParamItems"), 0), QStringLiteral("90000"));
    sim()->failWrite(414, 0x80040300);
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_TRUE(writes().isEmpty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("parameter 171")));
    EXPECT_TRUE(d.isVisible());
}

TEST_F(SetupDialogs, SoftLimitValuesOutsideTheLimitsAreRefused) {
    frmSoftLimSetup d;
    open(d, axis());
    d.findChild<QCheckBox*>(QStringLiteral("chkEnableSoftLimits"))->setChecked(true);
    const double before = value(414);
    typeAndLeave(editor(d, QStringLiteral("ParamItems"), 0), QStringLiteral("3e9"));
    EXPECT_EQ(d.GetWorkingCopy(414)->Value()->DblValue(), before);
}

// ---- input filtering ---------------------------------------------------------

TEST_F(SetupDialogs, FilteringLeavesInputBUnboundInTheFollowDigitalModes) {
    const struct {
        const char* text;
        bool unused;
    } modes[] = {{"Follow Digital Velocity", true}, {"Follow Digital Torque", true},
                 {"Step and Direction", false}, {"follow digital velocity", false}, {"", false}};
    for (const auto& m : modes)
        EXPECT_EQ(frmFiltering::inputBUnused(QString::fromLatin1(m.text)), m.unused) << m.text;

    axis()->Param(171)->Field(QStringLiteral("Operational Mode"))->setFieldVal(5); // Follow Digital Velocity
    frmFiltering d;
    open(d, axis());
    save(d);
    EXPECT_EQ(editor(d, QStringLiteral("ParamItem"), 2)->ValueObjRef(), nullptr);
    typeAndLeave(editor(d, QStringLiteral("ParamItem"), 1), QStringLiteral("20"));
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_EQ(writes(), (QList<int>{337})) << "B's unchanged value is not written";
    EXPECT_EQ(value(337), 20);
}

// ---- regen shunt -------------------------------------------------------------

TEST_F(SetupDialogs, RegenWritesTheWholeCopyOf170WithTheNewBit) {
    axis()->Param(170)->Field(QStringLiteral("Pqx Enable"))->setFieldVal(1);
    axis()->Param(170)->Field(QStringLiteral("Homing Type"))->setFieldVal(1);
    frmRegenSetup d;
    open(d, axis());
    save(d);
    auto* box = d.findChild<QCheckBox*>(QStringLiteral("chkEnableRegen"));
    EXPECT_TRUE(box->isChecked());
    box->click();
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_EQ(writes(), QList<int>{170});
    EXPECT_EQ(field(170, "Pqx Enable"), 0);
    EXPECT_EQ(field(170, "Homing Type"), 1);
}

TEST_F(SetupDialogs, RegenNeedsParameter136AndTheEditRight) {
    for (bool lacks136 : {false, true}) {
        SCOPED_TRACE(lacks136);
        if (lacks136) sim()->removeParam(136);
        axis()->Adapter()->setAccessLevel(lacks136 ? 2 : 1);
        frmRegenSetup d;
        open(d, axis());
        EXPECT_FALSE(d.findChild<QCheckBox*>(QStringLiteral("chkEnableRegen"))->isEnabled());
        sim()->clearLog();
        d.OKCmd_Click();
        EXPECT_TRUE(writes().isEmpty());
    }
    axis()->Adapter()->setAccessLevel(2);
}

TEST_F(SetupDialogs, RegenReattachedToAnotherNodeTakesThatNodesCopy) {
    host.node(2)->Param(170)->Field(QStringLiteral("Homing Type"))->setFieldVal(1);
    frmRegenSetup d;
    open(d, axis());
    d.AttachControl(&host.net(), host.node(2), nullptr, QString(), QString());
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_EQ(host.node(2)->Param(170)->Field(QStringLiteral("Homing Type"))->FieldVal(), 1)
        << "the first node's copy is not written into the second";
}

// ---- disable behaviour -------------------------------------------------------

TEST_F(SetupDialogs, DisableBehaviourOptionsFollowTheFieldAndOkCommitsBoth) {
    axis()->Param(171)->Field(QStringLiteral("Disable Behavior"))->setFieldVal(2);
    frmOnDisableSetup d;
    open(d, axis());
    save(d);
    const auto options = d.findChildren<controls::SSOption*>(QStringLiteral("fieldOption"));
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[1]->text(), QStringLiteral("Ramp to Stop"));
    EXPECT_EQ(options[2]->Value(), 1);
    auto* rampLbl = d.findChild<QLabel*>(QStringLiteral("rampStopLbl"));
    EXPECT_FALSE(rampLbl->isEnabled());
    options[1]->click();
    EXPECT_TRUE(rampLbl->isEnabled());
    EXPECT_EQ(field(171, "Disable Behavior"), 2) << "only the local copy changed";
    typeAndLeave(editor(d, QStringLiteral("ParamItems")), QStringLiteral("250"));
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_EQ(writes(), (QList<int>{171, 410}));
    EXPECT_EQ(field(171, "Disable Behavior"), 1);
}

TEST_F(SetupDialogs, DisableBehaviourReusedWithoutANodeCommitsNothingStale) {
    frmOnDisableSetup d;
    open(d, axis());
    d.findChildren<controls::SSOption*>(QStringLiteral("fieldOption"))[0]->click();
    d.CancelCmd_Click();
    open(d, nullptr);
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_FALSE(d.canEdit());
}

TEST_F(SetupDialogs, DisableBehaviourOfANodeNotReadyIsReportedAndStaysOpen) {
    frmOnDisableSetup d;
    open(d, axis());
    typeAndLeave(editor(d, QStringLiteral("ParamItems"), 0), QStringLiteral("0"));
    EXPECT_EQ(d.findChild<controls::ParamEditor*>()->ValueObjRef()->Value()->DblValue(), 100) << "0 is refused";
    axis()->setEnableReq(true); // enabling: not ready yet
    ASSERT_FALSE(axis()->IsReady());
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_TRUE(writes().isEmpty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(d.isVisible());
}

// ---- blower kit ----------------------------------------------------------------

TEST_F(SetupDialogs, BlowerNoticeDependsOnTheModelNumber) {
    const struct {
        const char* model;
        bool notice;
    } cases[] = {{"VYQ-B23M-48V-A", true},        {"VYQ-B23M-ABCD5-A", false}, {"VYQ-B23M-ABCD2-A", true},
                 {"VYQ-B23YOX-ABCD5-A", true},    {"VYQ-B23M", true},          {"VYQ-B23M-ABCDX-A", true},
                 {"VYQ-B23M-ABCD3-A", false}};
    for (const auto& c : cases)
        EXPECT_EQ(frmBlowerSetup::modelNeedsNotice(QString::fromLatin1(c.model)), c.notice) << c.model;
}

TEST_F(SetupDialogs, BlowerWritesFifteenAndTheFlagUnlessTheNoticeIsCancelled) {
    frmBlowerSetup d;
    open(d, axis());
    save(d);
    const double before = value(447);
    d.findChildren<controls::SSOption*>(QStringLiteral("optBlower"))[1]->click();
    dialogs.answer(platform::Msg::Cancel);
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_TRUE(d.isVisible()) << "cancelled notice: the dialog stays open";
    EXPECT_EQ(dialogs.shown.back().title, QStringLiteral("NOTICE"));
    dialogs.answer(platform::Msg::OK);
    d.OKCmd_Click();
    EXPECT_EQ(value(447), 15);
    EXPECT_EQ(field(170, "Using Blower"), 1);
    (void)before;

    frmBlowerSetup again;
    open(again, axis());
    EXPECT_EQ(again.findChildren<controls::SSOption*>(QStringLiteral("optBlower"))[1]->Value(), 1);
    again.findChildren<controls::SSOption*>(QStringLiteral("optBlower"))[0]->click();
    again.OKCmd_Click();
    EXPECT_EQ(value(447), again.GetDefaultRMS());
    EXPECT_EQ(field(170, "Using Blower"), 0);
}

TEST_F(SetupDialogs, NoBlowerLeavesTheFlagWhenTheDefaultWasNotRestored) {
    axis()->Param(170)->Field(QStringLiteral("Using Blower"))->setFieldVal(1);
    frmBlowerSetup d;
    open(d, axis());
    d.findChildren<controls::SSOption*>(QStringLiteral("optBlower"))[0]->click();
    sim()->failWrite(447, 0x80040300);
    d.OKCmd_Click();
    EXPECT_EQ(field(170, "Using Blower"), 1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(d.isVisible());
}

TEST_F(SetupDialogs, AnUnchangedBlowerChoiceIsNotWrittenWhileTheMotorIsNotReady) {
    // "No Blower" as found: OK writes nothing, so the E-stopped motor cannot refuse it.
    frmBlowerSetup d;
    open(d, axis());
    axis()->setEnableReq(true); // asked to enable, not yet enabled: not ready
    ASSERT_FALSE(axis()->IsReady());
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_TRUE(dialogs.shown.empty());
}

// ---- E-stop deceleration -------------------------------------------------------

TEST_F(SetupDialogs, EstopItemFlagsFollowCallerAndTheNodesSettings) {
    using In = frmEstopDecelSetup::ItemInputs;
    const struct {
        In in;
        bool item4, item5;
    } cases[] = {
        {In{1, 0, 0, 0, 0, 0}, true, false},     {In{0, 1, 1, 64, 0, 0}, true, false},
        {In{0, 1, 1, 32, 0, 0}, false, false},   {In{2, 1, 1, 64, 1, 1}, true, true},
        {In{2, 0, 1, 64, 1, 2}, false, false},   {In{0, 1, 1, 63.5, 1, 3}, true, true},
        {In{0, 1, 1, 62.5, 0, 0}, false, false}, {In{0, 1, 0, 960, 0, 0}, false, false},
    };
    for (const auto& c : cases) {
        const auto flags = frmEstopDecelSetup::itemFlags(c.in);
        EXPECT_TRUE(flags[0] && flags[1] && flags[2]);
        EXPECT_EQ(flags[3], c.item4) << c.in.caller << " " << c.in.nodeStopSources;
        EXPECT_EQ(flags[4], c.item5) << c.in.limitSwitchMode;
    }
}

TEST_F(SetupDialogs, EstopDocumentIsExactlyTheStoredOne) {
    const QString doc = frmEstopDecelSetup::infoDocument({true, true, true, false, true});
    const QString bullet = QStringLiteral(
        "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\sa90\\fi-220\\li220\\f0\\fs17 ");
    const QString expected =
        QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}"
                       "{\\f2\\fnil\\fcharset2 Symbol;}}{\\colortbl ;\\red165\\green165\\blue165;}"
                       "\\viewkind4\\pard\\slmult1\\fs17 The following will cause Brixel to ramp to a stop at the "
                       "above E-stop deceleration rate (or the current set deceleration rate, if it is "
                       "higher).\\par\\par\r\n") +
        bullet + QStringLiteral("A Group Stop (or Global E-stop)\\par\r\n") + bullet +
        QStringLiteral("Pressing the Halvane E-stop button (or ESC key)\\par\r\n") + bullet +
        QStringLiteral("Communication loss long enough to cause the watchdog timer to expire\\par\r\n") +
        QStringLiteral("\\cf1 ") + bullet + QStringLiteral("A uni-directional input-triggered stop\\par\r\n\\cf0") +
        bullet + QStringLiteral("A bi-directional input-triggered stop\\par\r\n") +
        QStringLiteral("\\viewkind4\\pard\\slmult1\\fs17\\par Note: If an item above is greyed out, it is not "
                       "currently set up to cause motion to ramp to a stop.}\r\n");
    EXPECT_EQ(doc, expected);

    // The box shows the items, the grey one in grey.
    controls::RichTextBox box;
    box.setTextRTF(doc);
    EXPECT_TRUE(box.toPlainText().contains(QStringLiteral("A uni-directional input-triggered stop")));
    const QString html = controls::RichTextBox::rtfToHtml(doc);
    EXPECT_TRUE(html.contains(QStringLiteral("color:#a5a5a5;font-size:8.5pt\">\u2022\u2003A uni-directional"))) << html.toStdString();
}

TEST_F(SetupDialogs, EstopFromTheNodeStopDialogAndWithoutTheEditRight) {
    frmEstopDecelSetup d;
    d.setCaller(1);
    axis()->Adapter()->setAccessLevel(1);
    open(d, axis());
    EXPECT_FALSE(editor(d, QStringLiteral("estopDecelEditor"))->Enabled());
    EXPECT_FALSE(d.findChild<controls::RichTextBox*>(QStringLiteral("rtfInfo"))->isEnabled());
    EXPECT_TRUE(d.findChild<QWidget*>(QStringLiteral("OKCmd"))->isEnabled());
    EXPECT_FALSE(d.findChild<controls::RichTextBox*>(QStringLiteral("rtfInfo"))->TextRTF().contains(
        QStringLiteral("\\cf1 \\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}"
                       "\\sa90\\fi-220\\li220\\f0\\fs17 A uni")));
    // Disabled, the panel still draws the items that apply in black: grey marks only the
    // items that are not set up, as its note says.
    d.show();
    EXPECT_GT(testsupport::darkPixels(d.findChild<controls::RichTextBox*>(QStringLiteral("rtfInfo"))), 200)
        << "the items that apply read as black text";
    sim()->clearLog();
    dialogs.shown.clear();
    d.OKCmd_Click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(writes().isEmpty()) << "the disabled, unchanged rate is not written";
    EXPECT_TRUE(dialogs.shown.empty());
    axis()->Adapter()->setAccessLevel(2);
}

TEST_F(SetupDialogs, EstopCancelAndRefusedRates) {
    frmEstopDecelSetup d;
    open(d, axis());
    save(d);
    const double before = value(102);
    typeAndLeave(editor(d, QStringLiteral("estopDecelEditor")), QStringLiteral("2e9"));
    typeAndLeave(editor(d, QStringLiteral("estopDecelEditor")), QStringLiteral("1,5"));
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_TRUE(d.isVisible()) << "a refused rate keeps the dialog open";
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(value(102), before);
    frmEstopDecelSetup e;
    open(e, axis());
    typeAndLeave(editor(e, QStringLiteral("estopDecelEditor")), QStringLiteral("5000"));
    e.CancelCmd_Click();
    EXPECT_EQ(value(102), before);
}

// ---- a dropped network -----------------------------------------------------------

TEST_F(SetupDialogs, CablePulledWhileOpenReleasedByTheHostWritesNothing) {
    frmFiltering d;
    open(d, axis());
    host.simNode(1)->hub()->setCablePulled(true);
    d.ReleaseControl(); // what the main window does when the network goes
    for (auto* e : d.findChildren<controls::ParamEditor*>()) {
        EXPECT_EQ(e->text(), QStringLiteral("N/A"));
        EXPECT_FALSE(e->Enabled());
    }
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

// ---- copies that could not be taken --------------------------------------------

TEST_F(SetupDialogs, OnlyCopiesThatWereTakenAreBoundAndWritten) {
    sim()->removeParam(337);
    frmFiltering filtering;
    open(filtering, axis());
    EXPECT_EQ(editor(filtering, QStringLiteral("ParamItem"), 1)->ValueObjRef(), nullptr);
    EXPECT_NE(editor(filtering, QStringLiteral("ParamItem"), 2)->ValueObjRef(), nullptr);
    typeAndLeave(editor(filtering, QStringLiteral("ParamItem"), 2), QStringLiteral("5"));
    sim()->clearLog();
    filtering.OKCmd_Click();
    EXPECT_EQ(writes(), QList<int>{264});

    sim()->removeParam(102);
    frmEstopDecelSetup estop;
    EXPECT_ANY_THROW(estop.AttachControl(&host.net(), axis(), nullptr, QString(), QString()))
        << "the attach ends at the missing rate and the main window hears of it";
    EXPECT_EQ(editor(estop, QStringLiteral("estopDecelEditor"))->ValueObjRef(), nullptr);
    sim()->clearLog();
    estop.OKCmd_Click();
    EXPECT_TRUE(writes().isEmpty()) << "an empty copy is never written over the node";
}

} // namespace
