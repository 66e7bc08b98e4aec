// Every setup dialog of the program with a procedure holding what its OK would write: one OK
// writes nothing to the motor, the dialog's controls give up the refused choice and show the
// motor's values again, and the note under the controls says why, shown whole inside the
// dialog, whatever the dialog does with its own size (one that places its controls itself and
// fixes its own height too, also when it sizes itself again while the note shows).

#include "SetupDialogFixture.h"

#include "halvane/ProductionRegistry.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/setup/frmLimitSwitchSetup.h"
#include "halvane/setup/frmTrackingLimitSetup.h"
#include "halvane/setup/frmTrqLimitSetup.h"
#include "netlib/sim/SimNode.h"
#include "support/WritableParams.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

using namespace setuptest;
using namespace halvane;

namespace {

class HeldSettingNote : public SetupFixture {
public:
    void setField(int p, const char* f, std::int64_t v) {
        axis()->Param(p)->Field(QString::fromLatin1(f))->setFieldVal(v);
    }

protected:
    HeldSettingNote() { host.net().setEditPolicy(&journals); }
    ~HeldSettingNote() override { host.net().setEditPolicy(nullptr); }

    /// A tuning run holds every setting of the motor that can be written, but those of free.
    void holdEverything(const QList<int>& free) {
        MotorJournal& journal = journals.of(*axis());
        journal.claim(QString::fromLatin1(MotorJournal::kTunerOwner), QString::fromLatin1(MotorJournal::kTunerEnding));
        const netlib::NetList<netlib::ValueObj>& all = sim()->paramsByName();
        for (int i = 1; i <= all.Count(); ++i) {
            const int n = all.Item(i)->Number();
            netlib::ValueObj* p = axis()->Param(n);
            // What the motor lets the user change at this access level.
            const bool open = !p->LockLevel() || axis()->NodeLockLevel()->Level() >= p->LockLevel()->Level();
            if (!p->IsReadOnly() && open && !free.contains(n)) journal.hold(*p);
        }
    }
    void letGo() { journals.of(*axis()).end(MotorJournal::End::UserStop); }
    /// The motor's settings, but for the counters it keeps itself and those of free.
    std::map<int, QString> settings(const QList<int>& free) const {
        std::map<int, QString> out = testsupport::writableParams(*sim());
        std::erase_if(out, [&](const auto& p) { return testsupport::isMotorCounter(p.first) || free.contains(p.first); });
        return out;
    }

    MotorJournals journals{QString()};
};

/// The note is on view under the controls: visible, wholly inside the dialog, as tall as its text
/// needs, with no other control over it, and the dialog inside the screen.
void expectNoteShown(SetupDialog& d, const char* when) {
    SCOPED_TRACE(when);
    QApplication::processEvents();
    QLabel* note = d.refusedLabel();
    ASSERT_NE(note, nullptr) << "the dialog has no note";
    ASSERT_TRUE(note->isVisible()) << "no note";
    EXPECT_TRUE(note->text().contains(QStringLiteral("the motor keeps its value"))) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("The tuner holds"))) << note->text().toStdString();
    const QRect at(note->mapTo(&d, QPoint(0, 0)), note->size());
    EXPECT_TRUE(d.rect().contains(at)) << "the note at " << at.y() << "+" << at.height() << " in a dialog of height "
                                       << d.height();
    EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "the note is cut";
    for (QWidget* w : d.findChildren<QWidget*>()) {
        if (w == note || !w->isVisibleTo(&d) || w->isAncestorOf(note) || note->isAncestorOf(w)) continue;
        const QRect other(w->mapTo(&d, QPoint(0, 0)), w->size());
        EXPECT_FALSE(other.intersects(at)) << w->objectName().toStdString() << " lies over the note";
    }
    const QRect screen = d.screen()->availableGeometry();
    if (d.frameGeometry().height() <= screen.height()) {
        EXPECT_TRUE(screen.contains(d.frameGeometry())) << "the dialog leaves the screen";
    }
}

/// One setup dialog: how the motor is set up for it to open, and the user's change that OK writes.
struct Dialog {
    const char* type;
    std::function<void(HeldSettingNote&)> before = {};
    /// None: OK writes nothing (the dialog's controls act at once, OK only closes it).
    std::function<void(SetupDialog&)> change = {};
    /// What the dialog then does with its own size while the note shows (none: nothing).
    std::function<void(SetupDialog&)> resizesItself = {};
    /// Settings that the dialog's controls write at once, not its OK: no procedure holds them here.
    QList<int> free = {};
    /// The dialog's own question before OK writes (answered OK).
    bool asks = false;
};

/// The first parameter editor the user can type into: its value and one more (confirmed by leaving
/// the field: Enter would press the dialog's OK).
void typeAnotherValue(SetupDialog& d) {
    for (controls::ParamEditor* e : d.findChildren<controls::ParamEditor*>()) {
        if (!e->isVisible() || !e->Enabled() || !e->ValueObjRef()) continue;
        const double now = e->ValueObjRef()->Value()->DblValue();
        testsupport::PanelTestHost::typeAndPress(e->editor(), QString::number(now + 1, 'f', 0), Qt::Key_Tab);
        if (!e->Refused()) return;
        testsupport::PanelTestHost::typeAndPress(e->editor(), QString::number(now - 1, 'f', 0), Qt::Key_Tab);
        if (!e->Refused()) return;
    }
    ADD_FAILURE() << "no editor took another value";
}

/// The first option, box or list of the dialog that is not chosen now.
void chooseAnother(SetupDialog& d) {
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>()) {
        if (qobject_cast<QPushButton*>(b) || !b->isCheckable() || !b->isVisible() || !b->isEnabled() ||
            b->isChecked())
            continue;
        b->click();
        return;
    }
    ADD_FAILURE() << "nothing to choose";
}

/// What the dialog's choices show: every option and box, list and field, one line each.
QStringList shownChoices(SetupDialog& d) {
    QStringList out;
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
        if (b->isCheckable() && !qobject_cast<QPushButton*>(b))
            out << QStringLiteral("%1: %2").arg(b->objectName(), b->isChecked() ? u"on" : u"off");
    for (QComboBox* c : d.findChildren<QComboBox*>())
        out << QStringLiteral("%1: %2").arg(c->objectName(), c->currentText());
    for (QLineEdit* e : d.findChildren<QLineEdit*>())
        out << QStringLiteral("%1: %2").arg(e->objectName(), e->text());
    return out;
}

template <class W> W* named(SetupDialog& d, const char* name) {
    return d.findChild<W*>(QString::fromLatin1(name));
}

void limitSwitchPolarity(SetupDialog& d) {
    auto* combo = named<QComboBox>(d, "comboPolA");
    combo->setCurrentIndex(combo->currentIndex() == 1 ? 2 : 1);
}

const Dialog kDialogs[] = {
    {"frmTrackingLimitSetup", {}, typeAnotherValue},
    {"frmMoveDoneSetup", {}, typeAnotherValue},
    {"frmSoftLimSetup", {}, chooseAnother},
    {"frmFiltering", {}, typeAnotherValue},
    {"frmRegenSetup", {}, chooseAnother},
    {"frmOnDisableSetup", {}, chooseAnother},
    {"frmBlowerSetup", {}, chooseAnother, {}, {}, true},
    {"frmEstopDecelSetup", {}, typeAnotherValue},
    // A tick writes the input's flags of P413 at once; OK writes the actions.
    {"frmInputSetup", {}, chooseAnother, {}, {413}},
    // Input A as a limit switch, set up: the user turns it the other way.
    {"frmLimitSwitchSetup",
     [](HeldSettingNote& t) {
         t.setField(413, "Input A as Limit Sensor", 1);
         t.setField(171, "Limit Switch Mode", 1);
         t.setField(390, "In Positive Limit", 1);
         t.setField(403, "Input A", 1);
     },
     limitSwitchPolarity,
     // Its summary: the dialog moves its buttons and fixes its height again.
     [](SetupDialog& d) {
         auto* dir = named<QAbstractButton>(d, "optDirA");
         limitSwitchPolarity(d);
         if (dir) dir->click();
     }},
    {"frmNodeStopSetup", {}, chooseAnother},
    {"frmTrqLimitSetup", {}, typeAnotherValue},
    {"frmHomingSetup", {},
     [](SetupDialog& d) {
         named<QAbstractButton>(d, "HomeTargetOpt_0")->click();
         named<QAbstractButton>(d, "HomeSwitchOpt_0")->click();
     }},
    {"frmOpMode", {}, chooseAnother},
    // The box "Verify Tuning Upon Connection" (the motor's name is no setting a procedure holds).
    {"frmMotorID", {}, [](SetupDialog& d) { named<QAbstractButton>(d, "dontOptimizeChk")->click(); }},
    // Its boxes switch the inputs at once; OK and Cancel only close it.
    {"frmSoftInputs"},
};

TEST_F(HeldSettingNote, EverySetupDialogWritesNothingShowsTheMotorsValuesAgainAndTheNoteWhole) {
    const ToolWindowRegistry program = productionRegistry();
    std::map<QString, const Dialog*> cases;
    for (const Dialog& c : kDialogs) cases[QString::fromLatin1(c.type)] = &c;
    for (const WindowRegistration& r : program.registrations()) {
        std::unique_ptr<uitools::ToolWindow> w(program.create(r.type));
        auto* d = qobject_cast<SetupDialog*>(w.get());
        if (!d || !d->findChild<QPushButton*>(QStringLiteral("OKCmd"))) continue;
        SCOPED_TRACE(r.type.toStdString());
        const auto found = cases.find(r.type);
        if (found == cases.end()) {
            ADD_FAILURE() << "no case for the setup dialog " << r.type.toStdString();
            continue;
        }
        const Dialog& c = *found->second;
        if (!c.change) continue;
        if (c.before) c.before(*this);
        holdEverything(c.free);
        const auto before = settings(c.free);
        d->setWindowModality(Qt::ApplicationModal);
        open(*d, axis());
        ASSERT_TRUE(d->isVisible()) << "the dialog did not open";
        const QStringList opened = shownChoices(*d);
        c.change(*d);
        QApplication::processEvents();
        dialogs.shown.clear();
        sim()->clearLog();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("OKCmd")), Qt::LeftButton);
        host.advanceClock(1000); // past the note's re-checks
        EXPECT_TRUE(d->isVisible()) << "a refused OK closed the dialog";
        EXPECT_TRUE(writes().isEmpty()) << "written: " << writes().size();
        EXPECT_EQ(settings(c.free), before);
        EXPECT_EQ(dialogs.shown.size(), c.asks ? 1u : 0u) << "the note says it; no message box";
        expectNoteShown(*d, "after OK");
        // The window the note sends the user to takes no click while this modal one is open.
        EXPECT_TRUE(d->refusedLabel()->text().endsWith(SetupDialog::modalNoteText(QStringLiteral("Cancel"))))
            << d->refusedLabel()->text().toStdString();
        if (c.free.isEmpty()) {
            // The refused choice is gone: the dialog shows the motor's values as it did when it
            // opened. (A dialog whose controls write at once shows what they wrote.)
            const QStringList shown = shownChoices(*d);
            EXPECT_EQ(shown.size(), opened.size());
            for (qsizetype i = 0; i < std::min(shown.size(), opened.size()); ++i)
                EXPECT_EQ(shown[i].toStdString(), opened[i].toStdString()) << "the motor keeps " << opened[i].toStdString();
        }
        testsupport::PanelTestHost::save(d, r.type + QStringLiteral("_held"));
        if (c.resizesItself) {
            c.resizesItself(*d);
            expectNoteShown(*d, "after the dialog sized itself again");
            testsupport::PanelTestHost::save(d, r.type + QStringLiteral("_held_resized"));
        }
        d->CancelCmd_Click();
        QApplication::processEvents();
        letGo();
        host.advanceClock(1000);
    }
}

TEST_F(HeldSettingNote, OnlyAModalWindowSaysToCloseItFirst) {
    // The same refusal in a window that leaves the others their clicks: the user can go to the
    // procedure's window at once, and the note does not send them away from this one.
    holdEverything({});
    for (const bool modal : {true, false}) {
        SCOPED_TRACE(modal ? "modal" : "modeless");
        frmTrackingLimitSetup d;
        if (modal) d.setWindowModality(Qt::ApplicationModal);
        open(d, axis());
        typeAnotherValue(d);
        d.OKCmd_Click();
        ASSERT_TRUE(d.refusedLabel()->isVisible());
        EXPECT_TRUE(d.refusedLabel()->text().contains(QStringLiteral("Stop in the auto-tune monitor")));
        EXPECT_EQ(d.refusedLabel()->text().contains(QStringLiteral("Close this window first (Cancel)")), modal)
            << d.refusedLabel()->text().toStdString();
        d.CancelCmd_Click();
    }
}

} // namespace
