#pragma once
// The main window on the simulated network with a recording stand-in for every
// window, panel and object it hosts (given through its window registry), every
// stand-in call recorded in one list across windows ("frmFiltering
// AttachControl(node)") and a scriptable modal show (the test plays the user of
// each modal dialog).

#include "halvane/main/frmHalvaneMain.h"

#include "halvane/ProductionRegistry.h"

#include "halvane/main/DriverEventFeed.h"
#include "halvane/main/MainHotKeys.h"
#include "halvane/main/MainMenuBar.h"
#include "halvane/main/MainTickDispatcher.h"
#include "halvane/main/MotorCommands.h"
#include "halvane/main/NodeSettingMenus.h"
#include "halvane/main/NetworkStates.h"
#include "halvane/main/MsgForm.h"
#include "halvane/main/NodeAttach.h"
#include "halvane/main/PanelHost.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/main/ToolWindows.h"
#include "support/StandInWindow.h"

#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/journal/MotorJournals.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "platform/Clock.h"
#include "support/ScriptedDialogs.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace halvane;

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_store.Open(QStringLiteral("MainWindowFixture"), m_dir.path());
        XmlRegShimware::SetSettingsStore(&m_store);
        StandInWindow::setCallObserver([this](const StandInWindow& w, const StandInWindow::Call& c) {
            const QStringList line =
                c.kind == StandInWindow::Call::Attach
                    ? QStringList{w.typeName(), c.args.value(1).value<void*>()
                                                    ? QStringLiteral("AttachControl(node)")
                                                    : QStringLiteral("AttachControl(Nothing)")}
                    : QStringList{w.typeName(), c.name};
            m_log << line.join(QLatin1Char(' '));
        });
        StandInWindow::setModalHandler([this](StandInWindow& w) {
            m_modalShown << w.typeName();
            const bool prompt = w.typeName() == QLatin1String("frmOnConnect") ||
                                w.typeName() == QLatin1String("frmOptOrLoad");
            if (prompt && m_prompt) m_prompt(w);
            if (m_modal) m_modal(w);
        });
    }
    void TearDown() override {
        m_win.reset();
        m_journals.reset();
        StandInWindow::setCallObserver({});
        StandInWindow::setModalHandler({});
        netlib::setDriverNetLib(nullptr);
        m_net.reset();
        XmlRegShimware::SetSettingsStore(nullptr);
    }

    void start(const netlib::sim::Scenario& scenario = netlib::sim::Scenario::builtIn()) {
        start(recordingRegistry(), scenario);
    }
    /// Starts the main window with the windows of registry, on the forced ports.
    void start(ToolWindowRegistry registry,
               const netlib::sim::Scenario& scenario = netlib::sim::Scenario::builtIn(),
               const QString& ports = QStringLiteral("3")) {
        m_net = std::make_unique<netlib::NetLib>(scenario);
        netlib::setDriverNetLib(m_net.get());
        // A program starts: its journals take in what the file holds, before the main window.
        m_win.reset();
        m_journals.reset();
        m_win = std::make_unique<frmHalvaneMain>(std::move(registry), journals());
        m_win->session().setForcedPort(ports);
        m_win->setNetworkRef(m_net.get());
        m_win->setMainForm(true);
        m_win->show();
    }
    /// Starts and waits until the first motor is attached and the prompts are done.
    void startOnline() { startOnline(recordingRegistry()); }
    /// The same with the windows of registry.
    void startOnline(ToolWindowRegistry registry) {
        start(std::move(registry));
        ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));
    }
    bool runUntil(const std::function<bool()>& cond, double maxMs = 5000, double stepMs = 10) {
        for (double t = 0; t < maxMs; t += stepMs) {
            if (cond()) return true;
            m_clock.clock.advanceMs(stepMs);
        }
        return cond();
    }
    /// Attaches node i of the network object (the prompts answered as the test scripted).
    bool attachNode(int i) {
        netlib::PhysDriveObj* target = node(i);
        const int before = m_win->toolWindows().reattachCount() + m_win->panelHost().offlineViewRequests();
        m_win->session().setPendingNode(i);
        return runUntil([&] {
            return m_win->session().currentNode() == target && !m_win->nodeAttach().onConnectArmed() &&
                   m_win->toolWindows().reattachCount() + m_win->panelHost().offlineViewRequests() > before;
        });
    }
    /// Every registered window of the program, the panels, the tuner and the motor-file
    /// procedures as recording stand-ins (each window's registration as the program has it).
    static ToolWindowRegistry recordingRegistry() { return asStandIns(productionRegistry()); }
    /// The windows of r, the panels, the tuner and the motor-file procedures as recording stand-ins.
    static ToolWindowRegistry asStandIns(ToolWindowRegistry r) {
        r.editEach([](WindowRegistration& w) { registerAsStandIn(w); });
        r.setScopePanel(
            [](QWidget* parent) { return new StandInWindow(QStringLiteral("ScopeFormOwz"), parent); });
        r.setMotorPanel(
            [](QWidget* parent) { return new StandInWindow(QStringLiteral("DalZorbCtl"), parent); });
        r.setTuner([](QObject* parent, MotorJournals&) -> AutoTuner* {
            auto* w = new StandInWindow(QStringLiteral("toolAutoTune"));
            w->setParent(qobject_cast<QWidget*>(parent), Qt::Window);
            w->hide();
            return w;
        });
        r.setMotorFiles([] { return std::make_unique<StandInWindow>(QStringLiteral("MotorFileProcs")); });
        return r;
    }
    StandInWindow* scope() const { return dynamic_cast<StandInWindow*>(m_win->scopePanel()); }
    StandInWindow* motorPanel() const { return dynamic_cast<StandInWindow*>(m_win->motorPanel()); }
    StandInWindow* tuner() const { return dynamic_cast<StandInWindow*>(m_win->autoTuner()); }
    StandInWindow* motorFiles() const { return dynamic_cast<StandInWindow*>(m_win->motorFileProcs()); }
    /// The window the shell keeps for a kept type.
    StandInWindow* member(const QString& type) const {
        return dynamic_cast<StandInWindow*>(m_win->toolWindows().kept(type));
    }
    /// Plays the user of each on-connect prompt (sets its ExitType) while it is shown.
    void setPromptScript(std::function<void(StandInWindow&)> script) { m_prompt = std::move(script); }
    StandInWindow* found(const QString& cls) const {
        return dynamic_cast<StandInWindow*>(m_win->toolWindows().FindForm(cls));
    }
    netlib::PhysDriveObj* node(int i) const { return m_net->Nodes().Item(i); }
    netlib::sim::SimNode* sim(int i) const { return netlib::sim::SimControl::node(node(i)); }
    netlib::sim::SimHub* hub() const { return netlib::sim::SimControl::hub(*m_net, 3); }
    QAction* act(const char* name) const { return m_win->menus()->action(QString::fromLatin1(name)); }
    void click(const char* name, int index = -1) {
        m_win->menuEntryClicked(QString::fromLatin1(name), index);
    }
    StandInWindow* open(const char* cls) const { return found(QString::fromLatin1(cls)); }
    /// The recorded lines of one member name ("AttachControl", "ReleaseControl", ...), in order, as class
    /// names.
    QStringList callsOf(const QString& what) const {
        QStringList out;
        for (const QString& l : m_log)
            if (l.section(QLatin1Char(' '), 1).startsWith(what)) out << l.section(QLatin1Char(' '), 0, 0);
        return out;
    }

    platform::ScopedManualClock m_clock;
    testsupport::ScriptedDialogs m_dialogs;
    QTemporaryDir m_dir;
    netlib::XmlRegStore m_store;
    std::unique_ptr<netlib::NetLib> m_net;
    /// The program's journals of the motors (in the file the program keeps them in), made at its
    /// start, before its first main window; they outlive the window.
    MotorJournals& journals() {
        if (!m_journals) m_journals = std::make_unique<MotorJournals>();
        return *m_journals;
    }
    std::unique_ptr<MotorJournals> m_journals;
    std::unique_ptr<frmHalvaneMain> m_win;
    QStringList m_log;
    QStringList m_modalShown;
    std::function<void(StandInWindow&)> m_modal;
    std::function<void(StandInWindow&)> m_prompt;
};
