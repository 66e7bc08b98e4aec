#pragma once
// The main window's File commands for motor configuration files: load, save,
// export as XML, reset to factory defaults, and the list of the last eight
// files (settings "VadezOro\mruCnt" and "VadezOro\mru1".."VadezOro\mru8").
// The files themselves are read and written by the node; this class chooses
// the file, asks the safety questions, keeps the drive disabled while its
// configuration changes, restores what it changed and reports failures.

#include "halvane/files/MotorFileCommands.h"
#include "halvane/files/MotorFileHost.h"

#include <QtCore/QString>
#include <cstdint>

class QAction;

namespace netlib {
class NetLib;
class OutsideError;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

/// The main window's library error codes that the commands answer.
namespace FileCodes {
inline constexpr std::int32_t LoadWhileEnabled = static_cast<std::int32_t>(0x8004189Eu);
inline constexpr std::int32_t LoadOtherModel = static_cast<std::int32_t>(0x8004189Fu);
inline constexpr std::int32_t LoadOtherFirmware = static_cast<std::int32_t>(0x800418A8u);
inline constexpr std::int32_t SaveQuestion = static_cast<std::int32_t>(0x8004189Cu);
inline constexpr std::int32_t SaveWarning = static_cast<std::int32_t>(0x800418A2u);
} // namespace FileCodes

/// The recent-file list holds at most this many entries.
inline constexpr int kMaxMru = 8;

/// name without a three-letter extension ("D:\m\axis1.mtr" -> "D:\m\axis1").
QString TrimFileExt(const QString& name);
/// A filter of the form "Text (*.x)|*.x|All (*.*)|*.*" in the form of the file dialogs.
QString DialogFilter(const QString& pipeFilter);

class MotorFileProcs : public MotorFileCommands {
public:
    explicit MotorFileProcs(MotorFileHost& host);

    QString LoadMotorProc(const QString& path, const QString& text) override;
    bool mnuFileOpen_Click() override;
    void mnuFileSave_Click() override;
    void driveClearMotorFileItem_Click() override;
    void mnuFileMRU_Click(int index) override;
    void mnuFileExportXMLitem_Click() override;
    void RebuildMruMenu() override { UpdateMRU(); }
    /// The configuration report has its own commands; nothing here.
    void ShowConfigReport() override {}
    QString GetInstallerVersion() override { return {}; }
    bool loadCancelled() const override { return m_loadCancelled; }

    void AddMRUitem(const QString& path);
    void UpdateMRU();
    /// The answer to a failed load: 0 stop, 1 try again, 2 try again without the check.
    int LoadErrorPrompt(std::int32_t errCode, const QString& errText, const QString& errCaption);

    /// The title of the load, save or export dialog: command, the node number and
    /// " <UserID>"; "< >" in place of both without a node.
    QString dialogTitle(const QString& command) const;
    /// The stored entry count, kept to 0..8.
    static int storedMruCount();

private:
    /// The load itself; true when the file was loaded.
    bool loadMotor(const QString& path);
    void trace(const QString& text) const;

    MotorFileHost& m_host;
    bool m_loadCancelled = false;
    QString m_fileName; ///< the dialogs' last file name
};

} // namespace halvane
