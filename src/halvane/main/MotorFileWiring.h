#pragma once
// The File commands' host composed of the parts that do the work: the session
// (the current node, the network), the motor commands (disabling the drive),
// the node settings (the units menu) and the menu bar (the recent-file entries).

#include "halvane/files/MotorFileHost.h"

namespace halvane {

class MainMenuBar;
class MainSession;
class MotorCommands;
class NodeSettingMenus;

class MotorFileWiring : public halvane::MotorFileHost {
public:
    MotorFileWiring(MainSession& session, MotorCommands& commands, NodeSettingMenus& settings,
                    MainMenuBar& menus)
        : m_session(session), m_commands(commands), m_settings(settings), m_menus(menus) {}
    netlib::PhysDriveObj* currentNode() const override;
    netlib::NetLib* network() const override;
    void DisableNow() override;
    void UpdateUnitsMenu(int index) override;
    QAction* mruItem(int index) const override;
    QAction* mruSeparator() const override;

private:
    MainSession& m_session;
    MotorCommands& m_commands;
    NodeSettingMenus& m_settings;
    MainMenuBar& m_menus;
};

} // namespace halvane
