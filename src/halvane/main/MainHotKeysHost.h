#pragma once
// What the main window's hot keys ask of the main window.

#include <QtCore/QString>

/// What the hot keys ask of the main window.

namespace halvane {

class MainHotKeysHost {
public:
    virtual ~MainHotKeysHost() = default;
    /// Ctrl+G: build and show the configuration report.
    virtual void ShowConfigReport() = 0;
    /// Esc: the procedure of Action > E-Stop All.
    virtual void EStopAll() = 0;
    /// Ctrl+0: the procedure of Zero Position.
    virtual void ZeroPosition() = 0;
    /// Opens the tuning setup window.
    virtual void ShowTuningSetupDlg() = 0;
    /// Unloads the open technical-support window, if any.
    virtual void CloseTechSupport() = 0;
    /// Unloads the open tuning setup window, if any.
    virtual void CloseTuningSetup() = 0;
    /// The window's trace procedure (its type name, then the text).
    virtual void TraceLine(const QString& text, int mask) = 0;
};

} // namespace halvane
