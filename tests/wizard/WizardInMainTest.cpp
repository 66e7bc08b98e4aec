// The tuning wizard inside the running main window on the built-in network:
// Setup > Auto-tune... opens it with the main window's tuner, modally, or modeless
// in developer mode; it ends with one exit code, and Finish with the motor-identity
// box ticked opens the motor identity once.
#include "MainWindowFixture.h"

#include "controls/Indicators.h"
#include "controls/SSCheck.h"
#include "controls/SSOption.h"
#include "halvane/ProductionRegistry.h"
#include "halvane/phases/TuningPhases.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuner/TunerSignals.h"
#include "halvane/tuner/toolAutoTune.h"
#include "halvane/tuning/wizard/frmAutotuneWizard.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"
#include "platform/TickParts.h"
#include "support/WritableParams.h"

#include "platform/gui/QtDialogs.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace {

class WizardInMain : public MainWindowFixture {
protected:
    /// The recording stand-ins, with the real tuner and the real wizard, whose modal show
    /// the test plays through m_realModal.
    ToolWindowRegistry registryWithWizard(bool programsWindows = false) {
        ToolWindowRegistry r = programsWindows ? productionRegistry() : recordingRegistry();
        r.add(QStringLiteral("frmAutotuneWizard"), [] { return new frmAutotuneWizard; });
        r.setTuner([](QObject* parent, MotorJournals& journals) -> AutoTuner* {
            return new toolAutoTune(tuningPhases(), journals, parent);
        });
        r.setModalHandler([this](uitools::ToolWindow& w) {
            if (m_realModal) m_realModal(w);
        });
        return r;
    }
    void startWithWizard(bool programsWindows = false) {
        startOnline(registryWithWizard(programsWindows));
        QObject::connect(m_win->autoTuner()->tunerSignals(), &TunerSignals::WizardExit,
                         [this](int code) { m_exits << code; });
    }
    frmAutotuneWizard* wizard() const {
        return qobject_cast<frmAutotuneWizard*>(m_win->toolWindows().FindForm(QStringLiteral("frmAutotuneWizard")));
    }
    /// Next once the wizard's supervision has enabled it.
    bool next(frmAutotuneWizard* w) {
        if (!runUntil([w] { return w->ui().cmdNext->isEnabled(); }, 2000)) return false;
        w->ui().cmdNext->click();
        return true;
    }

    /// From the safety warning to the run page, with unlimited rotation (no area to show).
    bool toRunPage(frmAutotuneWizard* w) {
        w->ui().warnCheck->click();
        if (!next(w) || !next(w)) return false;
        w->ui().distLimOpt[1]->click();
        if (!next(w) || w->step() != 4) return false;
        return next(w) && next(w) && w->step() == 6;
    }
    /// Opens the wizard from its menu, modally or (in developer mode) modeless, and plays its
    /// user once; false when it did not open.
    bool openAndPlay(bool modal, const std::function<void(frmAutotuneWizard*)>& play) {
        bool played = false;
        const auto once = [&](frmAutotuneWizard* w) {
            played = true;
            play(w);
        };
        if (modal) {
            m_realModal = [&](uitools::ToolWindow& tw) {
                if (auto* w = qobject_cast<frmAutotuneWizard*>(&tw); w && !played) once(w);
            };
            click("mnuOptimizeItem");
            m_realModal = {};
        } else {
            m_win->session().setDevMode(true);
            click("mnuOptimizeItem");
            once(wizard());
        }
        return played;
    }
    QString tuneState() const {
        return m_win->autoTuner()->TuneStateEnumStr();
    }

    QList<int> m_exits;
    std::function<void(uitools::ToolWindow&)> m_realModal;
};

TEST_F(WizardInMain, TheMenuOpensTheWizardModallyWithTheMainWindowsTuner) {
    EXPECT_TRUE(productionRegistry().has(QStringLiteral("frmAutotuneWizard")))
        << "the program has the wizard";
    startWithWizard();
    EXPECT_NE(act("mnuOptimizeItem")->toolTip(), QStringLiteral("Not available in this version"));
    QString shown;
    AutoTuner* tunerSeen = nullptr;
    bool modal = false;
    m_realModal = [&](uitools::ToolWindow& w) {
        shown = w.typeName();
        auto* wizard = qobject_cast<frmAutotuneWizard*>(&w);
        ASSERT_NE(wizard, nullptr);
        tunerSeen = wizard->autoTuner();
        modal = w.windowModality() == Qt::ApplicationModal;
        EXPECT_EQ(wizard->step(), 0);
        wizard->ui().cmdBack->click(); // Back on the first page
    };
    click("mnuOptimizeItem");
    EXPECT_EQ(shown, QStringLiteral("frmAutotuneWizard"));
    EXPECT_EQ(tunerSeen, m_win->autoTuner());
    EXPECT_TRUE(modal);
    EXPECT_EQ(m_exits, QList<int>{4}) << "one exit code";
    EXPECT_EQ(wizard(), nullptr) << "closed";
}

TEST_F(WizardInMain, InDeveloperModeItIsModelessAndItsCloseBoxSendsOneCode) {
    startWithWizard();
    m_win->session().setDevMode(true);
    bool modalShow = false;
    m_realModal = [&](uitools::ToolWindow&) { modalShow = true; };
    click("mnuOptimizeItem");
    frmAutotuneWizard* w = wizard();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(modalShow);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowModality(), Qt::NonModal);
    EXPECT_EQ(w->autoTuner(), m_win->autoTuner());
    runUntil([] { return false; }, 300);
    EXPECT_TRUE(m_exits.isEmpty());
    w->close(); // the safety warning closes without a question
    EXPECT_EQ(m_exits, QList<int>{0});
    EXPECT_EQ(wizard(), nullptr);
}

TEST_F(WizardInMain, FinishWithTheIdentityBoxTickedOpensTheMotorIdentityOnce) {
    startWithWizard();
    m_win->session().setDevMode(true);
    click("mnuOptimizeItem");
    frmAutotuneWizard* w = wizard();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(toRunPage(w));
    w->ui().startCmd->click();
    // every phase, RESON's traverse of 25 revolutions out and back among them: about 230 s of motor time
    ASSERT_TRUE(runUntil([&] { return m_win->autoTuner()->RunState() == 2; }, 600000));
    ASSERT_TRUE(next(w));
    ASSERT_EQ(w->step(), 13);
    w->ui().disableCmd->click();
    ASSERT_TRUE(next(w));
    ASSERT_EQ(w->step(), 7);
    w->ui().motorIdCheck->click();
    w->ui().cmdNext->click(); // Finish
    EXPECT_EQ(m_exits, QList<int>{5});
    EXPECT_EQ(m_modalShown.count(QStringLiteral("frmMotorID")), 1);
    EXPECT_EQ(wizard(), nullptr);
}

TEST_F(WizardInMain, ANodeResetDuringARunLeavesNoTestSettingInTheMotorOnceItIsBackAndAttached) {
    const struct {
        const char* what;
        bool modal;  ///< the wizard as the program shows it (else modeless, in developer mode)
        bool programsWindows; ///< every window the program has (else recording stand-ins)
        bool paused; ///< the run is paused before the reset
        bool byMenu; ///< Action > Reset Node (else the node resets by itself)
    } cases[] = {
        {"the program's windows, a paused run, the node reset from the menu", true, true, true, true},
        {"the program's windows, a running run, the node reset from the menu", true, true, false, true},
        {"modal, a paused run, the node reset from the menu", true, false, true, true},
        {"modal, a running run, the node reset from the menu", true, false, false, true},
        {"modal, a paused run, the node resets by itself", true, false, true, false},
        {"modeless, a paused run, the node reset from the menu", false, false, true, true},
        {"modeless, a running run, the node resets by itself", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        m_exits.clear();
        startWithWizard(c.programsWindows);
        netlib::PhysDriveObj* n = node(1);
        netlib::sim::SimNode* s = sim(1);
        const auto value = [s](int number) { return s->param(number)->raw(); };
        const std::map<int, QString> before = testsupport::writableParams(*s);
        bool played = false;
        // A question asked inside the network's tick holds the tick (every motor's, the E-stop's,
        // the kept values' save) until it is answered: each question marks a part of its own,
        // long enough to be the longest tick's part if it is inside one.
        static std::int64_t cpuNs = 0;
        platform::TickParts::setCpuClock([] { return cpuNs; });
        platform::TickParts::setEnabled(true);
        m_net->AppEvents()->setTickCpuTimed(true);
        platform::TickParts::takeLongest();
        int questions = 0;
        m_dialogs.whileShown = [&] {
            ++questions;
            platform::TickPart part("question");
            cpuNs += 1000000000;
        };
        // The user: to the run page, Run, into KV_KP's search (the run's configuration bits and
        // test values in the motor), Pause, and the reset.
        const auto play = [&](frmAutotuneWizard* w) {
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(toRunPage(w));
            w->ui().startCmd->click();
            ASSERT_TRUE(runUntil([&] { return tuneState().startsWith(QLatin1String("KV_KP")); }, 600000))
                << tuneState().toStdString();
            ASSERT_TRUE(runUntil([&] { return value(298) == 0 && value(10) == 0; }, 120000));
            ASSERT_EQ(m_win->autoTuner()->RunState(), 1);
            if (c.paused) {
                w->ui().pauseCmd->click();
                runUntil([] { return false; }, 100);
                ASSERT_EQ(m_win->autoTuner()->RunState(), 3) << "paused";
            }
            if (c.byMenu)
                click("resetNode");
            else
                n->ResetNode();
            played = true;
            // Back online and attached again, and a while for anything that waits on it.
            ASSERT_TRUE(runUntil([&] { return n->NodeState() == 8 || !n->IsOnline(); }, 2000)) << "the reset began";
            ASSERT_TRUE(runUntil([&] {
                return m_win->session().currentNode() == n && n->IsOnline() && n->NodeState() != 8 &&
                       !m_win->nodeAttach().onConnectArmed();
            }, 20000));
            runUntil([] { return false; }, 3000);
        };
        ASSERT_TRUE(openAndPlay(c.modal, play));
        ASSERT_TRUE(played);
        EXPECT_FALSE(platform::TickParts::takeLongest().contains(QLatin1String("question")))
            << "a question inside the network's tick";
        m_net->AppEvents()->setTickCpuTimed(false);
        platform::TickParts::setEnabled(false);
        platform::TickParts::setCpuClock(nullptr);
        m_dialogs.whileShown = {};
        if (c.modal) EXPECT_GT(questions, 0) << "the main window closes the wizard after the reset";
        const int state = m_win->autoTuner()->RunState();
        EXPECT_TRUE(state != 1 && state != 3) << "the run is over";
        testsupport::expectAllBackAsBefore(before, testsupport::writableParams(*s), false);
        // What the node keeps over a power cycle is as before too.
        s->setPoweredOff(true);
        runUntil([] { return false; }, 200);
        s->setPoweredOff(false);
        ASSERT_TRUE(runUntil([&] { return n->IsOnline() && n->NodeState() != 8; }, 20000));
        runUntil([] { return false; }, 1000);
        testsupport::expectAllBackAsBefore(before, testsupport::writableParams(*s), false);
        if (wizard()) wizard()->close();
    }
}

// Closing the program while a motor has not taken back a value tuning changed says so, on the
// close path; with everything back it asks nothing.
TEST_F(WizardInMain, ClosingTheProgramWithAValueNotBackInTheMotorSaysWhichOne) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "Kp-out refused" : "everything back");
        TearDown();
        SetUp();
        startWithWizard();
        netlib::ValueObj& kpOut = *node(1)->Param(296);
        MotorJournal& journal = journals().of(*node(1));
        journal.holdAndWrite(kpOut, kpOut.Value()->DblValue() + 100);
        if (refused) sim(1)->failWrite(296, netlib::NetErrors::WriteFailed);
        journal.end(MotorJournal::End::Error);
        runUntil([] { return false; }, 500);
        const std::size_t shownBefore = m_dialogs.shown.size();
        m_win->close();
        ASSERT_EQ(m_dialogs.shown.size(), shownBefore + (refused ? 1 : 0));
        if (refused) {
            const QString text = m_dialogs.shown.back().text;
            EXPECT_TRUE(text.contains(QStringLiteral("not back in the motor"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral(": Position Gain (Kp, P296)"))) << text.toStdString();
        }
    }
}

// Cancel on the page where the user shows the travel by hand asks first, with the program's
// own question box; No keeps the wizard on its page without an exit code, Yes closes it with
// one. The modal wizard owns the question, which stands over it, also when no window manager
// made the wizard the active window (here it is shown and never activated).
TEST_F(WizardInMain, CancelOnTheAreaByHandPageAsksOverTheWizardFirst) {
    for (const bool modal : {true, false}) {
        SCOPED_TRACE(modal ? "modal" : "modeless (developer mode)");
        TearDown();
        SetUp();
        m_exits.clear();
        startWithWizard();
        platform::QtDialogs programs;
        platform::Dialogs::setInstance(&programs);
        struct Asked {
            QString text;
            QWidget* owner = nullptr;
            QRect box;
        };
        // Answers the question box once it is open (from inside its own event loop).
        const auto answer = [](QMessageBox::StandardButton button, Asked& asked) {
            QTimer::singleShot(0, [button, &asked] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                asked = {box->text(), box->parentWidget(), box->frameGeometry()};
                box->button(button)->click();
            });
        };
        const auto play = [&](frmAutotuneWizard* w) {
            ASSERT_NE(w, nullptr);
            w->ui().warnCheck->click();
            ASSERT_TRUE(next(w) && next(w) && next(w)); // limited rotation: the area page
            w->ui().setAreaOpt[0]->click();
            ASSERT_TRUE(next(w));
            ASSERT_EQ(w->step(), 11);

            Asked no;
            answer(QMessageBox::No, no);
            w->ui().CmdCancel->click();
            EXPECT_TRUE(no.text.startsWith(QStringLiteral("All auto-tuning progress and settings will be lost")))
                << no.text.toStdString();
            if (modal) {
                EXPECT_EQ(no.owner, w) << "the question belongs to the wizard";
                EXPECT_TRUE(w->frameGeometry().contains(no.box.center())) << "and stands over it";
            }
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->step(), 11);
            EXPECT_TRUE(m_exits.isEmpty());

            Asked yes;
            answer(QMessageBox::Yes, yes);
            w->ui().CmdCancel->click();
            EXPECT_FALSE(yes.text.isEmpty()) << "asked again";
            EXPECT_FALSE(w->isVisible());
            EXPECT_EQ(m_exits, QList<int>{0});
        };
        EXPECT_TRUE(openAndPlay(modal, play));
        EXPECT_EQ(wizard(), nullptr);
        platform::Dialogs::setInstance(&m_dialogs);
    }
}

} // namespace
