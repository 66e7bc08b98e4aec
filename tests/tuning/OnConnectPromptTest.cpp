// The on-connect prompt ("Verify Brixel Tuning") and the Modify Tuning chooser,
// each shown by the main window's prompt procedure (attach, centre, modal,
// release, ExitType) on "Axis A" of the built-in network.

#include "TuningFixture.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"

#include <QtGui/QKeySequence>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>

namespace {

using tuningtest::Log;
using tuningtest::TuningFixture;

// Shares one accessor among the prompt tests; the network, the window host and the `user` hook
// that acts inside each modal show come from TuningFixture.
class Prompts : public TuningFixture {
protected:
    // Looked up through node() on each call, so no field pointer is kept between uses. The field
    // lies inside parameter 168, which is why a change to it appears in writes() as 168.
    netlib::FieldObj* dontAsk() const {
        return node()->Param(168)->Field(QStringLiteral("Don't Ask About Load Change"));
    }
};

// Runs both prompts through one table and one fixture, so each pass must undo its own faults
// before the next begins.
TEST_F(Prompts, ExitTypeByHowEachPromptIsLeft) {
    enum Action { Press, CloseBox, NoNode, FailStatusRead, PullCable };
    struct Case {
        const char* prompt;
        Action action;
        const char* button; // for Press
        // The codes are per prompt: a lost motor gives 2 from frmOnConnect but 3 from
        // frmOptOrLoad, where 2 already means optCmd.
        int exitType;
    };
    const Case cases[] = {
        {"frmOnConnect", Press, "yesCmd", 1},         {"frmOnConnect", Press, "noCmd", 0},
        {"frmOnConnect", CloseBox, nullptr, 0},       {"frmOnConnect", NoNode, nullptr, 0},
        {"frmOnConnect", FailStatusRead, nullptr, 2}, {"frmOnConnect", PullCable, nullptr, 2},
        {"frmOptOrLoad", Press, "optCmd", 2},         {"frmOptOrLoad", Press, "loadCmd", 1},
        {"frmOptOrLoad", Press, "CancelCmd", 0},      {"frmOptOrLoad", CloseBox, nullptr, 0},
        {"frmOptOrLoad", NoNode, nullptr, 0},         {"frmOptOrLoad", FailStatusRead, nullptr, 3},
        {"frmOptOrLoad", PullCable, nullptr, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prompt << " " << c.action << " " << (c.button ? c.button : ""));
        // Chooses the node before the prompt is made; NoNode passes null, so the prompt has
        // nothing to attach to.
        rig->onNode(host->net(), c.action == NoNode ? nullptr : node());
        // Comes from the list saved at the start, so the pointer can still be used for
        // clearFaults() after the cable has been out.
        netlib::sim::SimNode* axis = sim();
        // Starts false because the handler never runs in the NoNode case, and the check after the
        // prompt must still hold there.
        bool stillOpen = false;
        user = [&](uitools::ToolWindow& w) {
            switch (c.action) {
            case Press:
                click(w, c.button);
                break;
            case CloseBox:
                w.close();
                break;
            case FailStatusRead:
                // From here reads of 181 fail, so the prompt has to notice the loss by itself; no
                // button is pressed.
                axis->failRead(181, netlib::NetErrors::NodeNotResponding);
                break;
            case PullCable:
                hub()->setCablePulled(true);
                break;
            case NoNode:
                break;
            }
            // Closed within one poll of the status register (100 ms).
            ticksWhileShown(2);
            // Sampled inside the handler, since the host no longer finds the window once
            // runPrompt() has returned.
            stillOpen = w.isVisible();
        };
        // The fixture's modal handler appends to this list, so an empty list afterwards means that
        // this pass showed nothing.
        shown.clear();
        EXPECT_EQ(rig->windows.runPrompt(qstrcmp(c.prompt, "frmOnConnect") == 0
                                             ? halvane::ShellRole::ConnectPrompt
                                             : halvane::ShellRole::LoadChoicePrompt),
                  c.exitType);
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(shown.isEmpty(), c.action == NoNode) << "a prompt without a node closes before it is shown";
        EXPECT_EQ(rig->windows.FindForm(QString::fromLatin1(c.prompt)), nullptr);
        axis->clearFaults();
        hub()->setCablePulled(false);
        // At 50 ms a tick this is 3 s of simulated time, run after the cable is back; the next
        // case needs the node online.
        ticks(60); // the network finds the motor again
        ASSERT_NE(node(), nullptr);
        ASSERT_TRUE(node()->IsOnline());
    }
}

TEST_F(Prompts, ShowsTheMotorAndItsMechanicsAndWritesTheBoxOnlyOnAClick) {
    node()->setUserID(QStringLiteral("Spindle"));
    node()->Param(388)->Value()->SetText(QStringLiteral("Belt drive, 3 kg carriage, 5:1 gearbox"));
    dontAsk()->setFieldVal(1);
    // Follows the setup above, whose own parameter changes would otherwise be counted by writes().
    sim()->clearLog();
    user = [&](uitools::ToolWindow& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Verify Brixel Tuning"));
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("nameLbl"))->text(),
                  QStringLiteral("Part#: ") + node()->ModelText() + QStringLiteral("\nUser Name: Spindle"));
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("descLbl"))->text(),
                  QStringLiteral("Belt drive, 3 kg carriage, 5:1 gearbox"));
        auto* box = w.findChild<QCheckBox*>(QStringLiteral("dontOptimizeChk"));
        EXPECT_TRUE(box->isEnabled());
        EXPECT_TRUE(box->isChecked()) << "the stored field shows ticked";
        EXPECT_TRUE(writes().isEmpty()) << "attaching writes nothing";
        testsupport::PanelTestHost::save(&w, QStringLiteral("frmOnConnect"));
        // The user's click writes at once; the answer does not matter.
        box->click();
        // The field began at 1, so the first click clears it to 0 and logs one write; the second
        // sets it to 1 again and logs another, giving {168, 168} at the end.
        EXPECT_EQ(dontAsk()->FieldVal(), 0);
        EXPECT_EQ(writes(), QList<int>{168});
        box->click();
        click(w, "noCmd");
    };
    EXPECT_EQ(rig->windows.runPrompt(halvane::ShellRole::ConnectPrompt), 0);
    EXPECT_EQ(dontAsk()->FieldVal(), 1) << "ticked, then No: the field stays set";
    EXPECT_EQ(writes(), (QList<int>{168, 168}));
}

TEST_F(Prompts, WithoutADescriptionOrUserNameTheLinesStillShow) {
    node()->setUserID(QString());
    // Takes the description parameter away altogether, rather than leaving it blank, so the label
    // has to fall back to "N/A".
    sim()->removeParam(388);
    user = [&](uitools::ToolWindow& w) {
        // Compares just the ending, because the part number line comes first in the same label.
        EXPECT_TRUE(w.findChild<QLabel*>(QStringLiteral("nameLbl"))
                        ->text()
                        .endsWith(QStringLiteral("\nUser Name: ")));
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("descLbl"))->text(), QStringLiteral("N/A"));
        click(w, "yesCmd");
    };
    EXPECT_EQ(rig->windows.runPrompt(halvane::ShellRole::ConnectPrompt), 1);
}

TEST_F(Prompts, TheChooserOffersTheWizardAFileOrNothing) {
    user = [&](uitools::ToolWindow& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Modify Brixel Tuning"));
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("descrLbl"))->text(),
                  QStringLiteral(
                      "Do you want to run the auto-tuning wizard or load an existing configuration file?"));
        testsupport::PanelTestHost::save(&w, QStringLiteral("frmOptOrLoad"));
        click(w, "loadCmd");
    };
    sim()->clearLog();
    EXPECT_EQ(rig->windows.runPrompt(halvane::ShellRole::LoadChoicePrompt), 1);
    EXPECT_TRUE(writes().isEmpty());
}

} // namespace

// Sends each key to whichever widget has the focus, as a keyboard would, instead of picking a
// button by name.
TEST_F(Prompts, AStrayKeyInTheChooserStartsNeitherTheWizardNorALoad) {
    // An Esc at the on-connect question answers it "No" (and stops every motor), and the chooser
    // follows at once: the next key typed without looking must not open the wizard or a load.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QString focus;
        user = [&](uitools::ToolWindow& w) {
            w.activateWindow();
            // Lets the activation take effect before the focus is read; without it there might be
            // no focus widget yet.
            QApplication::processEvents();
            QWidget* at = QApplication::focusWidget();
            // A failure here leaves just the handler, so `focus` stays empty and the last check of
            // the pass fails too.
            ASSERT_NE(at, nullptr) << "nothing has the keyboard";
            // Copied before the key is sent, because the key may close the window.
            focus = at->objectName();
            QTest::keyClick(at, key);
            ticksWhileShown(2);
        };
        const int answer = rig->windows.runPrompt(halvane::ShellRole::LoadChoicePrompt);
        EXPECT_EQ(answer, 0) << "the key on " << focus.toStdString() << " chose " << answer;
        // Needed besides the answer: closing the box also gives 0, so 0 alone would not show that
        // the key landed on Cancel. A load would have given 1 and the wizard 2.
        EXPECT_EQ(focus, QStringLiteral("CancelCmd"));
    }
}
