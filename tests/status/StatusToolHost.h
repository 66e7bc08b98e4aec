#pragma once
// The main window's side of the tool-window host for the status window tests:
// nothing to centre or update; it counts the requests to clear the alerts.
#include "halvane/main/ToolWindowsHost.h"

namespace statustest {

class StatusToolHost : public halvane::ToolWindowsHost {
public:
    void centerOverMain(QWidget*) override {}
    void UpdateAlertSummary() override {}
    void ModeMenuClear() override {}
    void dropNodeBindings() override {}
    void statusLegendClearAlerts() override { ++clears; }
    int clears = 0;
};

} // namespace statustest
