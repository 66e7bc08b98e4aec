#pragma once
// The motor-file procedures the main window's File menu and prompts call:
// open, save, clear, the recent files, the XML export, the configuration
// report and the installer version for the About box.

#include "halvane/foundation/MenuCommandPart.h"

#include <QtCore/QString>

namespace halvane {

class MotorFileCommands : public MenuCommandPart {
public:
    /// The File menu's entries: open, save, clear, the XML export and the recent files.
    bool handleClick(const QString& name, int index) final {
        if (name == QLatin1String("mnuFileOpen"))
            mnuFileOpen_Click();
        else if (name == QLatin1String("mnuFileSave"))
            mnuFileSave_Click();
        else if (name == QLatin1String("driveClearMotorFileItem"))
            driveClearMotorFileItem_Click();
        else if (name == QLatin1String("mnuFileExportXMLitem"))
            mnuFileExportXMLitem_Click();
        else if (name == QLatin1String("mnuFileMRU"))
            mnuFileMRU_Click(index);
        else
            return false;
        return true;
    }
    /// Loads the motor file at path into the current node; the text of what happened.
    virtual QString LoadMotorProc(const QString& path, const QString& text) = 0;
    /// File > Open; true when a file was loaded.
    virtual bool mnuFileOpen_Click() = 0;
    /// True when the user cancelled the last File > Open dialog.
    virtual bool loadCancelled() const { return false; }
    virtual void mnuFileSave_Click() = 0;
    virtual void driveClearMotorFileItem_Click() = 0;
    virtual void mnuFileMRU_Click(int index) = 0;
    virtual void mnuFileExportXMLitem_Click() = 0;
    virtual void RebuildMruMenu() = 0;
    virtual void ShowConfigReport() = 0;
    /// The installer's version text ("" when not known).
    virtual QString GetInstallerVersion() = 0;
};

} // namespace halvane
