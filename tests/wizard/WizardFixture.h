#pragma once
// The tuning wizard on a simulated node on the manual clock: the real tuner bound
// to the node as the main window binds it, the wizard attached and handed the
// tuner, and the program's hot-key path (the window hook, the dispatcher and its
// one key per TimerTick) so that keys reach the wizard as real key events do.
// Every exit code the tuner raises is recorded; the tuning log, the settings and
// the library log go to a folder of the test's own.

#include "ScopedEnv.h"
#include "common/StringTable.h"
#include "halvane/foundation/HotKeyProcessorObj.h"
#include "halvane/foundation/WinHook.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/phases/TuningPhases.h"
#include "halvane/windowkit/jogAndSwInputs.h"
#include "halvane/tuner/toolAutoTune.h"
#include "halvane/tuning/wizard/frmAutotuneWizard.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/sim/SimControl.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"
#include "platform/DebugOutput.h"
#include "support/WrittenLogs.h"
#include "support/JournalOnDisk.h"
#include "support/PanelTestHost.h"
#include "support/ScriptedDialogs.h"
#include "support/WritableParams.h"

#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "controls/SSCheck.h"
#include "controls/SSOption.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace wizardtest {

using halvane::frmAutotuneWizard;
using Entry = netlib::sim::SimNode::LogEntry;
namespace Steps = halvane::WizardSteps;

class WizardFixture : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        tmp.emplace("TMPDIR", dir.filePath(QStringLiteral("tmp")));
        logDir.emplace(dir.path());
        store.Open(QStringLiteral("WizardTest"), dir.path());
        halvane::XmlRegShimware::SetSettingsStore(&store);
        platform::DebugOutput::setSink([this](const QString& line) { traces << line; });
    }
    void TearDown() override {
        delete wizard.data();
        keys.reset();
        hook.reset();
        tuner.reset();
        host.reset();
        exits.clear();
        dialogs.shown.clear();
        platform::DebugOutput::setSink({});
        halvane::XmlRegShimware::SetSettingsStore(nullptr);
        logDir.reset();
        tmp.reset();
    }

    /// The network of scenario online, the tuner bound to node 1, the wizard attached and shown.
    void open(const netlib::sim::Scenario& scenario = netlib::sim::Scenario::builtIn()) {
        host = std::make_unique<testsupport::PanelTestHost>(scenario);
        // As the main window does: the journals refuse a user's write of what a procedure holds.
        host->net().setEditPolicy(&journals);
        tuner = std::make_unique<halvane::toolAutoTune>(halvane::tuningPhases(), journals);
        tuner->NetRefs(node(), &host->net());
        QObject::connect(tuner->tunerSignals(), &halvane::TunerSignals::WizardExit,
                         [this](int code) { exits << code; });
        wizard = new frmAutotuneWizard;
        hook = std::make_unique<halvane::WinHook>(wizard);
        keys = std::make_unique<halvane::HotKeyProcessorObj>();
        keys->Connect(host->net().AppEvents(), hook.get());
        keys->setActiveWindowSource([this] { return static_cast<QWidget*>(wizard.data()); });
        // The main window fires one queued key at the start of every TimerTick.
        QObject::connect(host->net().AppEvents(), &netlib::AppEvents::TimerTick, keys.get(),
                         [this] { keys->HotKeyTick(); });
        wizard->AttachControl(&host->net(), node(), nullptr, QStringLiteral("Halvane"),
                              QStringLiteral("V1.0"));
        wizard->setAutoTuneRef(tuner.get());
        wizard->setJournals(&journals);
        wizard->show();
        QApplication::setActiveWindow(wizard);
        ticks(2);
    }

    /// Node i (1-based) as the network lists it now: the wizard's is the first.
    netlib::PhysDriveObj* node(int i = 1) const { return host->node(i); }
    netlib::sim::SimNode* sim(int i = 1) const { return host->simNode(i); }
    double value(int n) const { return node()->Param(n)->Value()->DblValue(); }
    halvane::WizardPages& ui() const { return wizard->ui(); }
    int step() const { return wizard->step(); }

    /// TimerTicks of the network library (50 ms each).
    void ticks(int n = 1) { host->ticks(n); }
    /// Ticks until cond holds; false when it did not within maxMs of motor time.
    bool runUntil(const std::function<bool()>& cond, double maxMs = 5000) {
        for (double t = 0; t < maxMs; t += testsupport::PanelTestHost::kTickMs) {
            if (cond()) return true;
            ticks();
        }
        return cond();
    }
    /// Clicks Next once the supervision has enabled it.
    bool next() {
        if (!runUntil([this] { return ui().cmdNext->isEnabled(); }, 1000)) return false;
        ui().cmdNext->click();
        ticks();
        return true;
    }
    void back() {
        ui().cmdBack->click();
        ticks();
    }

    /// A key event as the platform sends it to the wizard's window: it reaches the focused
    /// control, and the application's keyboard state follows it (mods are the modifiers the
    /// event carries, as the platform reports them).
    void key(QEvent::Type type, int qtKey, Qt::KeyboardModifiers mods) {
        // Each key event in a millisecond of its own, as a hand gives them: a release and a press
        // with the same time stamp are an auto-repeat pair (repeatPair).
        QThread::usleep(1500);
        QTest::simulateEvent(wizard->windowHandle(), type == QEvent::KeyPress, qtKey, mods, QString(), false);
    }
    /// One auto-repeat of a held key as X11 gives it, unmarked: its release and a press with the
    /// same time stamp, where the keyboard is.
    void repeatPair(int qtKey, Qt::KeyboardModifiers mods) {
        static quint64 stamp = 1'000'000'000;
        stamp += 30;
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : wizard;
        for (const QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
            QKeyEvent e(type, qtKey, mods);
            e.setTimestamp(stamp);
            QApplication::sendEvent(target, &e);
        }
    }
    /// Ctrl pressed or released, with the modifiers X11 gives (Ctrl on the press only).
    void ctrl(bool down) {
        key(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control,
            down ? Qt::ControlModifier : Qt::NoModifier);
    }

    /// Steps 0 to 3, choosing "by hand" (0) or "under power" (1) on step 3; ends on 11 or 12.
    /// With pictures, each page is saved as it is left.
    void walkToSetArea(int how, bool pictures = false) {
        ASSERT_EQ(step(), Steps::Safety);
        ui().warnCheck->click();
        ASSERT_TRUE(next());
        ASSERT_EQ(step(), Steps::TorqueLimit);
        ASSERT_TRUE(next());
        ASSERT_EQ(step(), Steps::MechanicalLimits);
        if (pictures) picture();
        ASSERT_TRUE(next());
        ASSERT_EQ(step(), Steps::SetArea);
        ui().setAreaOpt[how]->click();
        ticks(2);
        if (pictures) picture();
        ASSERT_TRUE(next());
        ASSERT_EQ(step(), how == 0 ? Steps::AreaByHand : Steps::AreaUnderPower);
    }
    /// Shows a stroke of counts either way of the start by hand (the motor is disabled).
    void turnAround(double counts) {
        sim()->turnByHand(counts);
        ticks(3);
        sim()->turnByHand(-2 * counts);
        ticks(3);
        sim()->turnByHand(counts);
        ticks(3);
    }
    /// From step 11 with a stroke shown to step 6.
    void walkToRun(bool pictures = false) {
        ASSERT_TRUE(next());
        ASSERT_EQ(step(), Steps::Summary);
        if (pictures) picture();
        ASSERT_TRUE(next());
        ASSERT_EQ(step(), Steps::AboutToBegin);
        if (pictures) picture();
        ASSERT_TRUE(next());
        ASSERT_EQ(step(), Steps::Run);
    }
    /// By hand through a completed run to the disable page, the motor enabled; opened runs
    /// first (it may set up the motor before the walk).
    void walkToDisable(const std::function<void()>& opened = {}) {
        open();
        if (opened) opened();
        walkToSetArea(0);
        turnAround(8000);
        walkToRun();
        runToCompletion();
        ASSERT_TRUE(next());
        ASSERT_EQ(step(), Steps::Disable);
        ASSERT_TRUE(node()->EnableReq());
        ticks(2);
    }
    /// Run, then the clock stepped until the tuner completes (generously bounded: the run
    /// grows as its phases measure more); the motor time it took, in seconds.
    double runToCompletion(double maxMotorSeconds = 3600) {
        const double start = platform::Clock::instance().nowMs();
        ui().startCmd->click();
        runUntil([this] { return tuner->RunState() == 2 || tuner->RunState() == 5; }, maxMotorSeconds * 1000);
        return (platform::Clock::instance().nowMs() - start) / 1000.0;
    }
    /// The node's log entries of one kind (and parameter number; -1 all) since the last clear.
    QList<Entry> logOf(Entry::Kind kind, int number = -1) const {
        QList<Entry> out;
        for (const Entry& e : sim()->log())
            if (e.kind == kind && (number < 0 || e.number == number)) out << e;
        return out;
    }
    QList<Entry> motions(const QString& command) const {
        QList<Entry> out;
        for (const Entry& e : logOf(Entry::Motion))
            if (e.command == command) out << e;
        return out;
    }
    /// Every writable parameter of motor axis as before but what allowed lets differ, live and after
    /// a power cycle. The motor itself is compared: once back, the network may list it at another place.
    void expectAsBeforeAlsoOverAPowerCycle(netlib::sim::SimNode& axis, const std::map<int, QString>& before,
                                           const testsupport::MayDiffer& allowed) {
        testsupport::expectAllBackAsBefore(axis, before, testsupport::writableParams(axis), allowed);
        axis.setPoweredOff(true);
        ticks(10);
        axis.setPoweredOff(false);
        ASSERT_TRUE(runUntil([&] { return axis.reachable(); }, 10000));
        ticks(10);
        SCOPED_TRACE("after a power cycle");
        testsupport::expectAllBackAsBefore(axis, before, testsupport::writableParams(axis), allowed);
    }
    /// A way off the disable page (from a completed run) and back onto it: what it stops (the tuner's
    /// procedure, whose end puts back everything it holds) and the alerts it latches (parameters).
    struct DisablePageWay {
        const char* what;
        std::function<void()> leave, comeBack;
        bool stopsTheTuner = false;
        std::set<int> alerts = {};
    };
    /// Back, a shutdown, the Enable input, and Disable then Next to the finish page.
    std::vector<DisablePageWay> waysOffTheDisablePage() {
        return {
            {"Back to the run page", [this] { back(); }, [this] { ASSERT_TRUE(next()); }},
            {"a shutdown",
             [this] {
                 ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Over Current")));
                 ASSERT_TRUE(runUntil([this] { return step() == Steps::Shutdown; }));
             },
             [this] { ui().cmdNext->click(); },
             false,
             {175}},
            {"the Enable input",
             [this] {
                 sim()->setHardwareEnable(true);
                 ASSERT_TRUE(runUntil([this] { return step() == Steps::Enabled; }, 500));
             },
             [this] {
                 sim()->setHardwareEnable(false);
                 ASSERT_TRUE(next());
             },
             true},
            {"Disable, then Next to the finish page",
             [this] {
                 ui().disableCmd->click();
                 ASSERT_TRUE(next());
                 ASSERT_EQ(step(), Steps::Finish);
             },
             [this] { back(); }, true},
        };
    }
    /// The program is killed: the journals' files as the disk has them now are copied to a folder of
    /// the test's (their path is returned), and nothing this program does on its way out reaches the
    /// motor (its cable is pulled until the wizard, the keys and the tuner are gone).
    QString killProgram() {
        const QString left = testsupport::copyJournalFiles(halvane::MotorJournals::defaultPath(),
                                                           dir.filePath(QStringLiteral("kill")));
        netlib::sim::SimHub* hub = netlib::sim::SimControl::hub(host->net(), 3);
        hub->setCablePulled(true);
        delete wizard.data();
        keys.reset();
        hook.reset();
        tuner.reset();
        host->net().setEditPolicy(nullptr);
        hub->setCablePulled(false);
        EXPECT_TRUE(runUntil([&] { return node()->IsOnline(); }, 10000));
        return left;
    }
    /// Saves the wizard's picture as frmAutotuneWizard-step<N>.
    void picture() const {
        testsupport::PanelTestHost::save(wizard, QStringLiteral("frmAutotuneWizard-step%1").arg(step()));
    }

    QTemporaryDir dir;
    std::optional<testsupport::ScopedEnv> tmp;
    std::optional<testsupport::LogFolder> logDir;
    netlib::XmlRegStore store;
    testsupport::ScriptedDialogs dialogs;
    std::unique_ptr<testsupport::PanelTestHost> host;
    /// The program's journals of the motors, as the main window hands them to the tuner and the wizard.
    halvane::MotorJournals journals;
    std::unique_ptr<halvane::toolAutoTune> tuner;
    QPointer<frmAutotuneWizard> wizard;
    std::unique_ptr<halvane::WinHook> hook;
    std::unique_ptr<halvane::HotKeyProcessorObj> keys;
    QList<int> exits;
    QStringList traces;
};

} // namespace wizardtest
