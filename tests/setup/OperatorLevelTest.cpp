// The setup dialogs at Operator level (access level 1): nothing offers editing,
// and OK, Cancel and Esc close the dialog without writing or any message.

#include "SetupDialogFixture.h"
#include "support/DarkPixels.h"

#include "halvane/setup/frmHomingSetup.h"
#include "halvane/setup/frmInputSetup.h"
#include "halvane/setup/frmNodeStopSetup.h"
#include "halvane/setup/frmOpMode.h"
#include "halvane/setup/frmTrqLimitSetup.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/PhysDriveObj.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <functional>
#include <memory>

using namespace setuptest;
using namespace halvane;

namespace {

class OperatorLevel : public SetupFixture {
protected:
    void SetUp() override { axis()->Adapter()->setAccessLevel(1); }
    void TearDown() override { axis()->Adapter()->setAccessLevel(2); }

    /// The controls of d that would take the user's input (push buttons aside).
    static QStringList editable(QWidget& d) {
        QStringList out;
        for (auto* e : d.findChildren<controls::ParamEditor*>())
            if (e->Enabled() && !e->editor()->isReadOnly()) out << e->objectName();
        for (auto* b : d.findChildren<QAbstractButton*>())
            if (!qobject_cast<QPushButton*>(b) && b->isVisibleTo(&d) && b->isEnabled() &&
                !qobject_cast<controls::ParamEditor*>(b->parentWidget()))
                out << QStringLiteral("%1 \"%2\"").arg(b->objectName(), b->text());
        for (auto* c : d.findChildren<QComboBox*>())
            if (c->isVisibleTo(&d) && c->isEnabled()) out << c->objectName();
        return out;
    }
};

struct Dialog {
    const char* name;
    std::function<std::unique_ptr<SetupDialog>()> make;
};

const Dialog kDialogs[] = {
    {"Input Actions", [] { return std::make_unique<frmInputSetup>(); }},
    {"Node Stop", [] { return std::make_unique<frmNodeStopSetup>(); }},
    {"Torque Limiting", [] { return std::make_unique<frmTrqLimitSetup>(); }},
    {"Homing Setup", [] { return std::make_unique<frmHomingSetup>(); }},
    {"Operating Mode", [] { return std::make_unique<frmOpMode>(); }},
};

TEST_F(OperatorLevel, DialogsOfferNoEditingAndCloseWithoutWritingOrMessages) {
    enum Close { Ok, Cancel, Esc };
    for (const Dialog& kind : kDialogs) {
        for (Close how : {Ok, Cancel, Esc}) {
            SCOPED_TRACE(std::string(kind.name) + (how == Ok ? " OK" : how == Cancel ? " Cancel" : " Esc"));
            std::unique_ptr<SetupDialog> d = kind.make();
            d->setWindowModality(Qt::ApplicationModal);
            sim()->clearLog();
            open(*d, axis());
            if (how == Ok) testsupport::PanelTestHost::save(d.get(), d->objectName() + QStringLiteral("_operator"));
            EXPECT_TRUE(editable(*d).isEmpty()) << editable(*d).join(QStringLiteral(", ")).toStdString();
            // And nothing looks as if it could be edited: the frames' captions are grey too.
            for (auto* g : d->findChildren<QGroupBox*>())
                if (g->isVisibleTo(d.get()) && !g->title().isEmpty())
                    EXPECT_LT(testsupport::captionDarkPixels(g), 10) << g->title().toStdString() << " is drawn black";
            // Nor do the captions of the rows and options: they are drawn as disabled ones are
            // (a link to more help aside, which can still be followed).
            for (auto* l : d->findChildren<QLabel*>())
                if (l->isVisibleTo(d.get()) && !l->text().trimmed().isEmpty() &&
                    l->objectName() != QLatin1String("OverviewLabel") &&
                    l->objectName() != QLatin1String("lblHyperlink"))
                    EXPECT_LT(testsupport::darkPixels(l), 10) << l->text().toStdString() << " is drawn black";
            for (auto* b : d->findChildren<QAbstractButton*>())
                if (b->isVisibleTo(d.get()) && !qobject_cast<QPushButton*>(b) && !b->text().isEmpty())
                    EXPECT_LT(testsupport::darkPixels(b), 10) << b->text().toStdString() << " is drawn black";
            auto* ok = d->findChild<QPushButton*>(QStringLiteral("OKCmd"));
            ASSERT_NE(ok, nullptr);
            EXPECT_TRUE(ok->isEnabled());
            dialogs.shown.clear();
            if (how == Ok)
                d->OKCmd_Click();
            else if (how == Cancel)
                d->CancelCmd_Click();
            else
                QTest::keyClick(d.get(), Qt::Key_Escape);
            EXPECT_FALSE(d->isVisible());
            EXPECT_TRUE(writes().isEmpty()) << writes().size();
            EXPECT_TRUE(dialogs.shown.empty()) << (dialogs.shown.empty() ? "" : dialogs.shown[0].text.toStdString());
        }
    }
}

TEST_F(OperatorLevel, InputActionsOpenedAgainAtOperatorLevelLooksDisabled) {
    // The main window keeps the window: opened with the edit right, closed, and opened
    // again at Operator level, no row caption may still look usable.
    axis()->Adapter()->setAccessLevel(2);
    frmInputSetup d;
    open(d, axis());
    d.CancelCmd_Click();
    axis()->Adapter()->setAccessLevel(1);
    open(d, axis());
    for (auto* l : d.findChildren<QLabel*>())
        if (l->isVisibleTo(&d) && !l->text().trimmed().isEmpty())
            EXPECT_LT(testsupport::darkPixels(l), 10) << l->text().toStdString() << " is drawn black";
    for (auto* b : d.findChildren<QCheckBox*>())
        if (b->isVisibleTo(&d)) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    testsupport::PanelTestHost::save(&d, QStringLiteral("frmInputSetup_operator_again"));
    d.CancelCmd_Click();
}

TEST_F(OperatorLevel, InputActionsOkComesBackAfterStepAndDirectionWasSetBack) {
    axis()->Adapter()->setAccessLevel(2);
    auto* mode = axis()->Param(171)->Field(QStringLiteral("Operational Mode"));
    mode->setFieldVal(11);
    frmInputSetup d; // kept and reused, as the main window keeps it
    open(d, axis());
    EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("OKCmd"))->isEnabled());
    d.CancelCmd_Click();
    mode->setFieldVal(20);
    for (int opening = 0; opening < 2; ++opening) {
        open(d, axis());
        EXPECT_TRUE(d.findChild<QPushButton*>(QStringLiteral("OKCmd"))->isEnabled()) << opening;
        EXPECT_TRUE(d.chkActionA(0)->isEnabled()) << opening;
        d.CancelCmd_Click();
    }
}

} // namespace
