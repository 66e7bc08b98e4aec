#pragma once
// One run of the firmware update (the Start button of frmFlashUpdate): pick a
// firmware file, open it, choose the nodes, refuse files that do not fit and
// unsafe states, then per node save the configuration, flash, restart the
// networks, find the node again, reset and restore its configuration. Progress
// goes to the panel through FlashUpdateHost; failures end the run with a message
// and a log line that say only what is so: whether anything was written, where
// the configuration is kept and how it comes back. Each motor's configuration,
// user ID and motor file name are kept (FlashRecoveryStore) until the motor runs
// its new firmware with them back, so an update that did not finish is brought
// back, configuration and name, by the next update of that motor, which then runs
// only its boot loader. Nothing is written into a motor unless what is kept of it
// is on the disk whole: otherwise the run stops before the motor is touched.

#include "halvane/firmware/FlashRecoveryStore.h"

#include <QtCore/QList>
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
    /// Keeps the configuration of node (running firmware) at backup, with its record when given:
    /// the folder is checked, the node saves its motor file in a folder of its own and the bytes
    /// are kept by the store. Throws, the motor and its motor file name unchanged, when any of it fails.
    void keepConfiguration(netlib::PhysDriveObj& node, const QString& backup,
                           const FlashRecoveryStore::Record* record, const QString& fileName);
    void fail(const QString& text);
    /// The line that names the motors the run disabled.
    QString disabledLine() const;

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
    QString m_lastBackup;        ///< the configuration kept (read back whole) for the node in hand
    bool m_lastRecorded = false; ///< the last backup has its recovery record
    bool m_lastMade = false;     ///< this run wrote the last backup (not an earlier, interrupted update)
    double m_lastRecordSerial = 0; ///< the serial number the last backup's record is kept under
    QStringList m_warnings;
    /// Kept configurations of motors that run firmware without them, which this run puts back.
    QList<FlashRecoveryStore::Record> m_pendingKept;
    QStringList m_disabled; ///< the motors the run disabled after the user's OK, named
    QStringList m_notRestored;
    QStringList m_updated;    ///< one line per node written: its firmware before and after
    bool m_writeStarted = false; ///< the flasher was given a node: a failure is no longer a refusal
    int m_nodeNumber = 0;        ///< the node in hand
    bool m_nodeWritten = false;  ///< the flasher was given the node in hand
    bool m_flashReturned = false; ///< the flasher wrote the node in hand and returned
    bool m_nodeFound = false;     ///< the node in hand was found running its new firmware
    QString m_firmwareBefore;     ///< the firmware the node in hand ran before (still runs when not written)
};

} // namespace halvane
