#pragma once
// One run of the firmware update (the Start button of frmFlashUpdate): pick a
// firmware file, open it, choose the nodes, refuse files that do not fit and
// unsafe states, then per node save the configuration, flash, restart the
// networks, find the node again, reset and restore its configuration. Progress
// goes to the panel through FlashUpdateHost; failures end the run with a message
// and a log line. Each motor's configuration, user ID and motor file name are
// kept (FlashRecoveryStore) until the motor runs its new firmware with them back,
// so an update that did not finish is brought back, configuration and name, by
// the next update of that motor, which then runs only its boot loader.

#include "halvane/firmware/FlashRecoveryStore.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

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
    /// The run is about to write the first firmware (the checks are passed).
    virtual void flashingStarts() = 0;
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
    /// Where the motors' configurations are kept (default: FlashRecoveryStore::defaultFolder()).
    void setRecoveryFolder(const QString& folder) { m_store = FlashRecoveryStore(folder); }
    QString backupFolder() const { return m_store.folder(); }

private:
    void body(const QString& path);
    /// The nodes of the panel's adapter the run updates.
    QList<netlib::PhysDriveObj*> nodesToUpdate(const netlib::FlashFile& file) const;
    void waitForNetworks() const;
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
    FlashRecoveryStore m_store;
    QString m_lastBackup;
    bool m_lastRecorded = false; ///< the last backup has its recovery record
    QStringList m_warnings;
    QStringList m_notRestored;
    QStringList m_updated;    ///< one line per node written: its firmware before and after
    bool m_writeStarted = false; ///< the flasher was given a node: a failure is no longer a refusal
    QString m_firmwareBefore;    ///< the firmware the node of a refused run still runs
};

} // namespace halvane
