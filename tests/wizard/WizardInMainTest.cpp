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
#include "halvane/tuner/TunerSignals.h"
#include "halvane/tuner/toolAutoTune.h"
#include "halvane/tuning/frmAutotuneWizard.h"

#include <QtWidgets/QPushButton>

namespace {

class WizardInMain : public MainWindowFixture {
protected:
    /// The recording stand-ins, with the real tuner and the real wizard, whose modal show
    /// the test plays through m_realModal.
    ToolWindowRegistry registryWithWizard() {
        ToolWindowRegistry r = recordingRegistry();
        r.add(QStringLiteral("frmAutotuneWizard"), [] { return new frmAutotuneWizard; });
        r.setTuner([](QObject* parent) -> AutoTuner* { return new toolAutoTune(tuningPhases(), parent); });
        r.setModalHandler([this](uitools::ToolWindow& w) {
            if (m_realModal) m_realModal(w);
        });
        return r;
    }
    void startWithWizard() {
        startOnline(registryWithWizard());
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
    w->ui().warnCheck->click();
    ASSERT_TRUE(next(w));
    ASSERT_TRUE(next(w));
    w->ui().distLimOpt[1]->click(); // unlimited rotation: no area to show
    ASSERT_TRUE(next(w));
    ASSERT_EQ(w->step(), 4);
    ASSERT_TRUE(next(w));
    ASSERT_TRUE(next(w));
    ASSERT_EQ(w->step(), 6);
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

} // namespace
