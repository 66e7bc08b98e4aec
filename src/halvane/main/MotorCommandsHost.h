#pragma once
// What the motor commands ask of the main window itself: the offline panel's
// message, the settings dialog and closing the program. What they ask of the
// other parts comes in MotorCommands::Parts (PartContracts.h).

#include <QtCore/QString>

namespace halvane {

class MotorCommandsHost {
public:
    virtual ~MotorCommandsHost() = default;
    /// The offline panel's message.
    virtual void setOfflineMessage(const QString& text) = 0;
    /// Opens the application settings dialog modally.
    virtual void showPreferences() = 0;
    /// Unloads the main window (ends the program).
    virtual void unloadMainWindow() = 0;
};

} // namespace halvane
