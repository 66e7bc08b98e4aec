#include "halvane/main/MotorFileWiring.h"

#include "halvane/main/MainMenuBar.h"
#include "halvane/main/MotorCommands.h"
#include "halvane/main/NodeSettingMenus.h"
#include "halvane/main/frmHalvaneMain.h"

namespace halvane {

netlib::PhysDriveObj* MotorFileWiring::currentNode() const {
    return m_window.session().currentNode();
}

netlib::NetLib* MotorFileWiring::network() const {
    return m_window.session().network();
}

void MotorFileWiring::DisableNow() {
    if (MotorCommands* c = m_window.motorCommands()) c->DisableNow();
}

void MotorFileWiring::UpdateUnitsMenu(int index) {
    if (NodeSettingMenus* s = m_window.nodeSettingMenus()) s->UpdateUnitsMenu(index);
}

QAction* MotorFileWiring::mruItem(int index) const {
    MainMenuBar* m = m_window.menus();
    return m ? m->item(QStringLiteral("mnuFileMRU"), index) : nullptr;
}

QAction* MotorFileWiring::mruSeparator() const {
    MainMenuBar* m = m_window.menus();
    return m ? m->action(QStringLiteral("fileNil1")) : nullptr;
}

} // namespace halvane
