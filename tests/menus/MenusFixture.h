#pragma once
// A main-window stand-in for the menu classes: the menu bar in a QMainWindow,
// the window's state as plain members, and a simulated network (the built-in
// scenario: COM3 with "Axis A" and "Axis B") online on the manual clock.

#include "halvane/main/MainMenuBar.h"
#include "halvane/main/MotorCommands.h"
#include "halvane/main/NodeSettingMenus.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "platform/Clock.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QAction>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

class MenusHost : public MotorCommands::Host, public NodeSettingMenus::Host {
public:
    // Shared by both interfaces.
    netlib::NetLib* NetworkRef() const override { return net; }
    netlib::PhysDriveObj* currentNode() const override { return node; }
    bool busy() const override { return busyFlag; }
    void AddMessage(const QString& text) override { messages << text; }
    void TraceLine(const QString& text, int mask) override { traces << text; }

    // MotorCommands::Host
    void setCurrentNode(netlib::PhysDriveObj* n) override { node = n; }
    bool level2() const override { return node && node->NodeLockLevel()->Level() >= 2; }
    bool renameInProgress() const override { return renaming; }
    void endTreeRename() override {
        renaming = false;
        calls << QStringLiteral("endTreeRename");
    }
    bool InFlashMode() const override { return flashMode; }
    void setFlashModeFlag(bool on) override { flashMode = on; }
    void setOfflineMessage(const QString& text) override { offlineMessage = text; }
    void SetupOfflineView(bool force) override { calls << QStringLiteral("SetupOfflineView(%1)").arg(force); }
    netlib::ValueObj* rmsValue(int number) const override {
        return node && node->ParamExists(number) ? node->Param(number) : nullptr;
    }
    void scopeClearAlerts() override { calls << QStringLiteral("scopeClearAlerts"); }
    void firmwareWindowAttach(netlib::NetLib*, netlib::PhysDriveObj*&) override {
        calls << QStringLiteral("firmwareWindowAttach");
    }
    void firmwareWindowShowModal() override {
        calls << QStringLiteral("firmwareWindowShowModal flash=%1").arg(flashMode);
        if (failFirmwareWindow) throw std::runtime_error("window failed");
    }
    void firmwareWindowRelease() override { calls << QStringLiteral("firmwareWindowRelease"); }
    void showPreferences() override { calls << QStringLiteral("showPreferences"); }
    void unloadMainWindow() override { calls << QStringLiteral("unloadMainWindow"); }

    // NodeSettingMenus::Host
    netlib::PhysDriveObj* currentMotor() const override {
        return node && node->NodeType() == 96 ? node : nullptr;
    }
    netlib::NetAdapter* currentAdapter() const override { return node ? node->Adapter() : nullptr; }
    void setBusy(bool on) override { busyFlag = on; }
    bool tuneFromPrompt() const override { return tuneFromPromptFlag; }
    void setWizardFromPrompt(bool on) override { wizardFromPrompt = on; }
    bool developerModeOn() const override { return devMode; }
    void setDeveloperModes(bool dev, bool tech) override {
        devMode = dev;
        techSupport = tech;
    }
    void UpdateDevMenus() override { calls << QStringLiteral("UpdateDevMenus"); }
    netlib::FieldObj* opModeField() const override { return opMode; }
    netlib::ValueObj* alertRegister() const override { return alertReg; }
    void openAutotuneWizard(bool modeless) override {
        calls << QStringLiteral("openAutotuneWizard(modeless=%1)").arg(modeless);
    }

    netlib::NetLib* net = nullptr;
    netlib::PhysDriveObj* node = nullptr;
    bool busyFlag = false;
    bool renaming = false;
    bool flashMode = false;
    bool failFirmwareWindow = false;
    bool tuneFromPromptFlag = false;
    bool wizardFromPrompt = false;
    bool devMode = false;
    bool techSupport = false;
    netlib::FieldObj* opMode = nullptr;
    netlib::ValueObj* alertReg = nullptr;
    QString offlineMessage;
    QStringList messages;
    QStringList traces;
    QStringList calls;
};

class MenusFixture : public ::testing::Test {
protected:
    void SetUp() override {
        lib = std::make_unique<netlib::NetLib>(netlib::sim::Scenario::builtIn());
        netlib::setDriverNetLib(lib.get());
        lib->setPortsOpen(false);
        lib->setPortList(QStringLiteral("3"));
        lib->setPortsOpen(true);
        clock.clock.advanceMs(1000);
        ASSERT_EQ(lib->Nodes().Count(), 2);
        host.net = lib.get();
        host.node = node(1);
        menuBar = new QMenuBar(&window);
        window.setMenuBar(menuBar);
        menus = std::make_unique<MainMenuBar>(menuBar);
        commands = std::make_unique<MotorCommands>(host, *menus);
        settings = std::make_unique<NodeSettingMenus>(host, *menus, *commands);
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
        lib.reset();
        netlib::sim::FaultInjection::reset();
    }

    netlib::PhysDriveObj* node(int i) const { return lib->Nodes().Item(i); }
    netlib::sim::SimNode* sim(int i) const { return netlib::sim::SimControl::node(node(i)); }
    netlib::sim::SimHub* hub() const { return netlib::sim::SimControl::hub(*lib, 3); }
    QAction* act(const char* name) const { return menus->action(QString::fromLatin1(name)); }
    void advance(double ms) { clock.clock.advanceMs(ms); }

    platform::ScopedManualClock clock;
    testsupport::ScriptedDialogs dialogs;
    std::unique_ptr<netlib::NetLib> lib;
    MenusHost host;
    QMainWindow window;
    QMenuBar* menuBar = nullptr;
    std::unique_ptr<MainMenuBar> menus;
    std::unique_ptr<MotorCommands> commands;
    std::unique_ptr<NodeSettingMenus> settings;
};
