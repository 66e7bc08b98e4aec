#pragma once
// The main window as the host of its File commands: the current node, the
// network, disabling the drive, the units menu and the recent-file entries.

#include "halvane/files/MotorFileHost.h"

namespace halvane {

class frmHalvaneMain;

class MotorFileWiring : public halvane::MotorFileHost {
public:
    explicit MotorFileWiring(frmHalvaneMain& window) : m_window(window) {}
    netlib::PhysDriveObj* currentNode() const override;
    netlib::NetLib* network() const override;
    void DisableNow() override;
    void UpdateUnitsMenu(int index) override;
    QAction* mruItem(int index) const override;
    QAction* mruSeparator() const override;

private:
    frmHalvaneMain& m_window;
};

} // namespace halvane
