// Every setup dialog of the program with a procedure holding what its OK would write: one OK
// writes nothing to the motor, the dialog's controls give up the refused choice and show the
// motor's values again, and the note under the controls says why, shown whole inside the
// dialog, whatever the dialog does with its own size (one that places its controls itself and
// fixes its own height too, also when it sizes itself again while the note shows).

#include "SetupDialogCases.h"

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

TEST_F(HeldSettingNote, EverySetupDialogWritesNothingShowsTheMotorsValuesAgainAndTheNoteWhole) {
    const ToolWindowRegistry program = productionRegistry();
    for (const WindowRegistration& r : program.registrations()) {
        std::unique_ptr<uitools::ToolWindow> w(program.create(r.type));
        auto* d = qobject_cast<SetupDialog*>(w.get());
        if (!d || !d->findChild<QPushButton*>(QStringLiteral("OKCmd"))) continue;
        SCOPED_TRACE(r.type.toStdString());
        const SetupDialogCase* found = setupDialogCase(r.type);
        if (!found) {
            ADD_FAILURE() << "no case for the setup dialog " << r.type.toStdString();
            continue;
        }
        const SetupDialogCase& c = *found;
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
