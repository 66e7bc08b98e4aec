#pragma once
// One run of the firmware update (the Start button of frmFlashUpdate): pick a
// firmware file, open it, choose the nodes, refuse files that do not fit and
// unsafe states, then per node save the configuration, flash, restart the
// networks, find the node again, reset and restore its configuration. Progress
// goes to the panel through FlashUpdateHost; failures end the run with a message
// and a log line. The configuration backups live in a private temporary folder
// that is kept (and named) whenever a configuration was not restored.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

class QTemporaryDir;

namespace netlib {
class FlashFile;
class Flasher;
class NetAdapter;
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

/// What the update run asks of its panel.
class FlashUpdateHost {
public:
    virtual ~FlashUpdateHost() = default;
    virtual void ShowFlashStatus(int percent, const QString& text) = 0;
    virtual void DisableButtons(bool disable) = 0;
    /// The caption names the node now in the run's node reference.
    virtual void ShowNodeCaption() = 0;
    virtual void ShowNodeCount(int n, int total) = 0;
    /// "Flash update all nodes on this network" is ticked.
    virtual bool multiFlash() const = 0;
    /// The panel's caption (title of the run's message boxes).
    virtual QString caption() const = 0;
};

class FlashFirmwareProc {
public:
    /// node is the panel's node reference: the run replaces it by each node in turn and by the
    /// node found after each flash. busy is the panel's busy flag.
    FlashFirmwareProc(FlashUpdateHost& host, netlib::NetLib* net, netlib::PhysDriveObj*& node,
                      netlib::NetAdapter* adapter, netlib::Flasher* flasher, bool& busy);
    ~FlashFirmwareProc();

    /// The folder the file dialog starts in (default: the program's folder + "/Firmware/").
    void setFirmwareFolder(const QString& folder) { m_folder = folder; }
    static QString defaultFirmwareFolder();
    /// How long the run waits for the networks after a restart (program time).
    static constexpr double RestartTimeoutMs = 15000;

    void run();

    /// A problem the flasher's handlers met (a failed boot-loader exit); reported with the run's end.
    void addWarning(const QString& text) { m_warnings.append(text); }
    /// The private folder of this run's configuration backups (empty before the first backup).
    QString backupFolder() const;

private:
    void body(const QString& path);
    /// The nodes of the panel's adapter the run updates.
    QList<netlib::PhysDriveObj*> nodesToUpdate(const netlib::FlashFile& file) const;
    void waitForNetworks() const;
    QString backupPathFor(const netlib::PhysDriveObj* node);
    void fail(const QString& text);

    FlashUpdateHost& m_host;
    netlib::NetLib* m_net;
    netlib::PhysDriveObj*& m_node;
    netlib::NetAdapter* m_adapter;
    netlib::Flasher* m_flasher;
    bool& m_busy;
    QString m_folder;
    bool m_savedCommand = false;
    bool m_savedEntry = false;
    bool m_savedBusy = false;
    std::unique_ptr<QTemporaryDir> m_backups;
    QString m_lastBackup;
    QStringList m_warnings;
    QStringList m_notRestored;
};

} // namespace halvane
