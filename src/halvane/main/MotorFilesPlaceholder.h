#pragma once
// The motor-file procedures while this version has none: nothing is loaded,
// saved or exported.

#include "halvane/main/MotorFileCommands.h"

class MotorFilesPlaceholder : public MotorFileCommands {
public:
    QString LoadMotorProc(const QString&, const QString& text) override { return text; }
    bool mnuFileOpen_Click() override { return false; }
    void mnuFileSave_Click() override {}
    void driveClearMotorFileItem_Click() override {}
    void mnuFileMRU_Click(int) override {}
    void mnuFileExportXMLitem_Click() override {}
    void RebuildMruMenu() override {}
    void ShowConfigReport() override {}
    QString GetInstallerVersion() override { return {}; }
};
