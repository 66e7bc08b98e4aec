#pragma once
// What the main window asks of the motor panel it hosts for a supported motor.

class QWidget;

namespace uitools {
class UIuserControl;
}

namespace panels {

class MotorPanel {
public:
    virtual ~MotorPanel() = default;
    /// The panel as a widget of the host window.
    virtual QWidget* panelWidget() = 0;
    /// The panel's attach protocol.
    virtual uitools::UIuserControl* UIRef() = 0;
    /// Enables or disables the panel's controls.
    virtual void setPanelEnabled(bool on) = 0;
};

} // namespace panels
