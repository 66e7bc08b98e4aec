// The small tuning windows in the running main window on the built-in network:
// the on-connect flow with the real prompt and chooser (the tuning wizard is a
// recording stand-in), the motor identity dialog from the tuner's exit code and
// from the Edit menu, and the tuning setup window from its menu entry.

#include "mainwindow/MainWindowFixture.h"

#include "controls/ParamEditor.h"
#include "controls/Tree.h"
#include "halvane/tuning/windows/TuningWindows.h"
#include "halvane/tuning/windows/frmTuningSetup.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "panels/tunemode/DalQrmTuneModeCtl.h"
#include "platform/DebugOutput.h"
#include "support/OnConnectAnswer.h"
#include "support/PanelTestHost.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

namespace {

using testsupport::PanelTestHost;

class TuningWindowsInMain : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(m_files.isValid());
    }
    void TearDown() override {
        platform::DebugOutput::setSink({});
        MainWindowFixture::TearDown();
    }
    /// The main window with the program's tuning windows and motor-file commands;
    /// every other window, the panels and the tuner are recording stand-ins.
    void startWithTheTuningWindows() {
        ToolWindowRegistry registry = recordingRegistry();
        registerTuningWindows(registry);
        // The wizard stays a recording stand-in: these tests follow the flow up to its opening.
        registry.add(QStringLiteral("frmAutotuneWizard"),
                     [] { return new StandInWindow(QStringLiteral("frmAutotuneWizard")); });
        registry.setMotorFiles({});
        registry.setModalHandler([this](uitools::ToolWindow& w) {
            m_realShown << w.typeName();
            const auto it = m_answers.find(w.typeName());
            if (it == m_answers.end() || it->isEmpty()) {
                // Not scripted: the tuning fits.
                if (w.typeName() == QLatin1String("frmOnConnect")) press(w, "yesCmd");
                return;
            }
            const auto play = it->takeFirst();
            play(w);
        });
        startOnline(std::move(registry));
        // From here on the port detector finds the hub's port, as in the program started
        // without a port list (a port check then changes nothing).
        m_win->session().setForcedPort(QString());
        m_clock.clock.advanceMs(1000);
        platform::DebugOutput::setSink([this](const QString& line) { m_trace << line; });
    }
    static void press(uitools::ToolWindow& w, const char* button) {
        auto* b = w.findChild<QAbstractButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }
    /// Plays the next showing of a window of that type.
    void then(const char* type, std::function<void(uitools::ToolWindow&)> play) {
        m_answers[QString::fromLatin1(type)] << std::move(play);
    }
    void then(const char* type, const char* button) {
        then(type, [button](uitools::ToolWindow& w) { press(w, button); });
    }
    /// Attaches "Axis A" again and runs until its prompts have been played.
    void reattachAxisA() {
        m_realShown.clear();
        ASSERT_TRUE(attachNode(1));
        ASSERT_TRUE(runUntil([&] {
            return !m_win->nodeAttach().onConnectArmed() && m_answers.value(QStringLiteral("frmOnConnect")).isEmpty();
        }));
        m_clock.clock.advanceMs(1000);
    }

    QTemporaryDir m_files;
    QHash<QString, QList<std::function<void(uitools::ToolWindow&)>>> m_answers;
    QStringList m_realShown;
    QStringList m_trace;
};

TEST_F(TuningWindowsInMain, EveryStartAsksAndYesGoesOnWithTheMotorAsItIs) {
    startWithTheTuningWindows();
    EXPECT_EQ(m_realShown, QStringList{QStringLiteral("frmOnConnect")});
    EXPECT_GE(m_win->toolWindows().reattachCount(), 1);
    for (const char* entry : {"mnuEditMotorIDitem", "mnuFineTuning"})
        EXPECT_TRUE(act(entry)->isEnabled()) << entry;
}

TEST_F(TuningWindowsInMain, NoLeadsToTheChooserWhoseRunOpensTheWizard) {
    startWithTheTuningWindows();
    then("frmOnConnect", "noCmd");
    then("frmOptOrLoad", "optCmd");
    reattachAxisA();
    EXPECT_EQ(m_realShown, (QStringList{"frmOnConnect", "frmOptOrLoad"}));
    EXPECT_TRUE(m_modalShown.contains(QStringLiteral("frmAutotuneWizard")))
        << "Run Auto-Tune... opens the wizard";
    EXPECT_TRUE(callsOf(QStringLiteral("AutoTuneRef")).contains(QStringLiteral("frmAutotuneWizard")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("frmAutotuneWizard AttachControl(node)")));
}

TEST_F(TuningWindowsInMain, CancelInTheChooserGoesOnInTheNormalView) {
    startWithTheTuningWindows();
    const int reattached = m_win->toolWindows().reattachCount();
    const int offline = m_win->panelHost().offlineViewRequests();
    then("frmOnConnect", "noCmd");
    then("frmOptOrLoad", "CancelCmd");
    reattachAxisA();
    EXPECT_EQ(m_realShown, (QStringList{"frmOnConnect", "frmOptOrLoad"}));
    EXPECT_GT(m_win->toolWindows().reattachCount(), reattached);
    EXPECT_EQ(m_win->panelHost().offlineViewRequests(), offline);
    EXPECT_FALSE(m_modalShown.contains(QStringLiteral("frmAutotuneWizard")));
}

TEST_F(TuningWindowsInMain, AfterLoadFileThePromptAsksAgainWhateverTheLoadDid) {
    startWithTheTuningWindows();
    const QString good = m_files.filePath(QStringLiteral("axis-a.mtr"));
    node(1)->Param(1)->Value()->setDblValue(12345);
    node(1)->SaveConfigFile(good, false);
    node(1)->Param(1)->Value()->setDblValue(600);
    const QString damaged = m_files.filePath(QStringLiteral("damaged.mtr"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<motorFile format=\"halvane-motor-file\" version=\"1\"><node");
    }
    const struct {
        const char* what;
        std::optional<QString> file;
        double kv; // parameter 1 afterwards
        bool message;
    } cases[] = {{"cancelled", std::nullopt, 600, false},
                 {"refused", damaged, 600, true},
                 {"loaded", good, 12345, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_dialogs.shown.clear();
        m_dialogs.answerFile(c.file);
        then("frmOnConnect", "noCmd");
        then("frmOptOrLoad", "loadCmd");
        then("frmOnConnect", "yesCmd");
        reattachAxisA();
        EXPECT_EQ(m_realShown, (QStringList{"frmOnConnect", "frmOptOrLoad", "frmOnConnect"}));
        EXPECT_EQ(node(1)->Param(1)->Value()->DblValue(), c.kv);
        EXPECT_EQ(!m_dialogs.shown.empty(), c.message);
        EXPECT_FALSE(m_trace.join(QLatin1Char('\n')).contains(QStringLiteral("Ports changing")))
            << "the motor was attached again without a restart of its network";
        EXPECT_FALSE(m_trace.join(QLatin1Char('\n')).contains(QStringLiteral("Abort attach")));
        m_trace.clear();
    }
}

TEST_F(TuningWindowsInMain, TheWizardsFinishOpensMotorIdentityWhoseNameTheTreeShows) {
    startWithTheTuningWindows();
    then("frmMotorID", [](uitools::ToolWindow& w) {
        auto* name = w.findChild<QLineEdit*>(QStringLiteral("userIDedit"));
        name->setText(QStringLiteral("Gantry X"));
        auto* desc = w.findChild<QPlainTextEdit*>(QStringLiteral("descEdit"));
        desc->setPlainText(QStringLiteral("Gantry with a 2 kg head"));
        press(w, "OKCmd");
    });
    m_realShown.clear();
    tuner()->raiseEvent(QStringLiteral("WizardExit"), {5});
    EXPECT_EQ(m_realShown, QStringList{QStringLiteral("frmMotorID")});
    EXPECT_EQ(node(1)->UserID(), QStringLiteral("Gantry X"));
    controls::Tree* tree = m_win->nodeTree();
    EXPECT_TRUE(runUntil([&] {
        return !tree->findItems(QStringLiteral("Gantry X"), Qt::MatchContains | Qt::MatchRecursive).isEmpty();
    }));

    // The description is kept in the motor: a reset brings it back.
    node(1)->ResetNode();
    ASSERT_TRUE(runUntil([&] { return node(1)->IsOnline() && node(1)->NodeState() != 8; }));
    m_clock.clock.advanceMs(1000);
    EXPECT_EQ(node(1)->Param(388)->Value()->Text(), QStringLiteral("Gantry with a 2 kg head"));

    // The Edit menu opens a new one each time.
    then("frmMotorID", "CancelCmd");
    click("mnuEditMotorIDitem");
    EXPECT_EQ(m_realShown.count(QStringLiteral("frmMotorID")), 2);
}

TEST_F(TuningWindowsInMain, TheTuningSetupWindowOpensFromItsMenuAndFollowsTheSelectedNode) {
    startWithTheTuningWindows();
    click("mnuTuneSel");
    auto* window = dynamic_cast<frmTuningSetup*>(m_win->toolWindows().FindForm(QStringLiteral("frmTuningSetup")));
    ASSERT_NE(window, nullptr);
    auto* kv = PanelTestHost::find<controls::ParamEditor>(window->panel(), QStringLiteral("ParamItems_1"));
    ASSERT_TRUE(runUntil([&] { return kv->ValueObjRef() != nullptr; }));
    EXPECT_EQ(kv->ValueObjRef(), node(1)->Param(1));

    ASSERT_TRUE(attachNode(2));
    ASSERT_TRUE(runUntil([&] { return kv->ValueObjRef() == node(2)->Param(1); }));
    EXPECT_TRUE(window->panel()->isAttached());
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Tuning Setup [Axis ")));
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Axis B")));
}

} // namespace
