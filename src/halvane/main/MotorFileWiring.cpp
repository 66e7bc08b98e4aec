/*
 * Passes each request of the File commands straight on to the session, motor commands, node
 * settings or menu bar; it holds only references, so those four must outlive it.
 */
#include "halvane/main/MotorFileWiring.h"

#include "halvane/main/MainMenuBar.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/MotorCommands.h"
#include "halvane/main/NodeSettingMenus.h"

namespace halvane {

netlib::PhysDriveObj* MotorFileWiring::currentNode() const {
    return m_session.currentNode();
}

netlib::NetLib* MotorFileWiring::network() const {
    return m_session.network();
}

void MotorFileWiring::DisableNow() {
    m_commands.DisableNow();
}

void MotorFileWiring::UpdateUnitsMenu(int index) {
    m_settings.UpdateUnitsMenu(index);
}

QAction* MotorFileWiring::mruItem(int index) const {
    // Recent-file entries share one name; index, passed on as given, picks the entry.
    return m_menus.item(QStringLiteral("mnuFileMRU"), index);
}

QAction* MotorFileWiring::mruSeparator() const {
    return m_menus.action(QStringLiteral("fileNil1"));
}

} // namespace halvane
