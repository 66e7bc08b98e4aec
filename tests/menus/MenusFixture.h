#pragma once
// A main-window stand-in for the menu classes: the menu bar in a QMainWindow,
// the window's state as plain members, and the shared test host's network (the
// built-in scenario: COM3 with "Axis A" and "Axis B") online on the manual clock.

#include "halvane/main/MainMenuBar.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/MotorCommands.h"
#include "halvane/main/PartContracts.h"
#include "halvane/main/MotorCommandsHost.h"
#include "halvane/main/NodeSettingMenus.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "support/PanelTestHost.h"
#include "support/RecordingLog.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QAction>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <memory>

using namespace halvane;

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

/// The window's side of both menu classes and the parts they reach: what they
/// asked for, in order.
class MenusHost : public MotorCommandsHost,
                  public TreeRename,
                  public PanelArea,
                  public FirmwareWindowSteps,
                  public WizardOpener {
public:
    // The node tree, the panel host and the tool windows
    bool RenameInProgress() const override { return renaming; }
    bool hasHostedPanel() const override { return false; }
    void endTreeRename() override {
        renaming = false;
        calls << QStringLiteral("endTreeRename");
    }
    void SetupOfflineView(bool force) override { calls << QStringLiteral("SetupOfflineView(%1)").arg(force); }
    void firmwareWindowAttach(netlib::NetLib*, netlib::PhysDriveObj*&) override {
        calls << QStringLiteral("firmwareWindowAttach");
    }
    void firmwareWindowShowModal() override {
        calls << QStringLiteral("firmwareWindowShowModal flash=%1").arg(session->flashMode());
        if (failFirmwareWindow) throw std::runtime_error("window failed");
    }
    void firmwareWindowRelease() override { calls << QStringLiteral("firmwareWindowRelease"); }
    void openAutotuneWizard(bool modeless) override {
        calls << QStringLiteral("openAutotuneWizard(modeless=%1)").arg(modeless);
    }

    // MotorCommandsHost
    void setOfflineMessage(const QString& text) override { offlineMessage = text; }
    void showPreferences() override { calls << QStringLiteral("showPreferences"); }
    void unloadMainWindow() override { calls << QStringLiteral("unloadMainWindow"); }

    MainSession* session = nullptr;
    bool renaming = false;
    bool failFirmwareWindow = false;
    QString offlineMessage;
    QStringList calls;
};

class MenusFixture : public ::testing::Test {
protected:
    void SetUp() override {
        netlib::setDriverNetLib(lib);
        ASSERT_EQ(lib->Nodes().Count(), 2);
        host.session = &session;
        session.setNetwork(lib);
        attach(node(1));
        // The access levels follow the adapter, as the window's access-level refresh makes them.
        QObject::connect(lib->NetSupervisor(), &netlib::NetSupervisor::SysAccessLevelChanged, &session,
                         [this] { followAccessLevel(); });
        menuBar = new QMenuBar(&window);
        window.setMenuBar(menuBar);
        menus = std::make_unique<MainMenuBar>(menuBar);
        commands = std::make_unique<MotorCommands>(session, log, log, host, MotorCommands::Parts{host, host, host}, *menus);
        settings = std::make_unique<NodeSettingMenus>(session, log, log, *menus, *commands, host);
        // What the hot keys follow to set the developer menus.
        QObject::connect(&session, &MainSession::modesChanged, [this] { host.calls << QStringLiteral("modesChanged"); });
        // The window's forwarding of clicks.
        QObject::connect(menus.get(), &MainMenuBar::entryTriggered, [this](const QString& name, int index) {
            if (!commands->handleClick(name, index)) settings->handleClick(name, index);
        });
    }
    void TearDown() override {
        settings.reset();
        commands.reset();
        menus.reset();
        netlib::setDriverNetLib(nullptr);
        netlib::sim::FaultInjection::reset();
    }

    netlib::PhysDriveObj* node(int i) const { return lib->Nodes().Item(i); }
    /// The node becomes the attached one, with the RMS values the attach binds.
    void attach(netlib::PhysDriveObj* n) {
        session.setCurrentNode(n);
        session.setCurrentMotor(n && n->NodeType() == 96 ? n : nullptr);
        session.setAdapter(n ? n->Adapter() : nullptr);
        auto& b = session.bindings();
        b.param71 = n ? n->Param(71) : nullptr;
        b.param449 = n && n->ParamExists(449) ? n->Param(449) : nullptr;
        b.param103 = n ? n->Param(103) : nullptr;
        followAccessLevel();
    }
    void followAccessLevel() {
        netlib::PhysDriveObj* n = session.currentNode();
        const int level = n ? n->NodeLockLevel()->Level() : 0;
        session.setAccessLevels(level >= 1, level >= 2);
    }
    netlib::sim::SimNode* sim(int i) const { return netlib::sim::SimControl::node(node(i)); }
    netlib::sim::SimHub* hub() const { return netlib::sim::SimControl::hub(*lib, 3); }
    QAction* act(const char* name) const { return menus->action(QString::fromLatin1(name)); }
    void advance(double ms) { online.clock().advanceMs(ms); }

    testsupport::PanelTestHost online;
    netlib::NetLib* const lib = &online.net();
    testsupport::ScriptedDialogs dialogs;
    MainSession session;
    RecordingLog log;
    MenusHost host;
    QMainWindow window;
    QMenuBar* menuBar = nullptr;
    std::unique_ptr<MainMenuBar> menus;
    std::unique_ptr<MotorCommands> commands;
    std::unique_ptr<NodeSettingMenus> settings;
};
