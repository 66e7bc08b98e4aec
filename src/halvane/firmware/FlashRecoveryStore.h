#pragma once
// What a firmware update keeps of each motor until the motor runs its firmware
// again with its configuration back: the configuration saved before the flash
// (a motor file) and what a motor file does not carry (the user ID, the motor
// file name the node had, parameter 58) with the hardware identifier, one pair
// of files per motor, named by its serial number (parameter 59, which a node in
// its boot loader still reports):
//
//   <folder>/node-<serial>.mtr    the motor file
//   <folder>/node-<serial>.json   {"format": "halvane-flash-recovery", "version": 1,
//                                  "serial": ..., "nodeNumber": ..., "userId": "...",
//                                  "configFileName": "...", "nv58": ..., "hardwareId": "..."}
//
// The folder is <data>/Dalvor/Halvane/firmware-backups (<data> the common
// application-data folder), so the record outlives the program: a motor left in
// its boot loader by an interrupted update gets its configuration and name back
// from the next update, also after a restart. Records are written atomically and
// read strictly; a damaged record is treated as none (and traced).

#include <QtCore/QString>
#include <optional>

namespace halvane {

class FlashRecoveryStore {
public:
    struct Record {
        double serial = 0;
        int nodeNumber = 0;
        QString userId;
        QString configFileName;
        double nv58 = 0;
        QString hardwareId;
    };

    /// folder empty: the default folder.
    explicit FlashRecoveryStore(const QString& folder = QString());
    static QString defaultFolder();
    QString folder() const { return m_folder; }

    /// The motor file of the motor with this serial number (the folder is made on demand).
    QString backupPath(double serial) const;
    /// Writes the record of r.serial (throws netlib::OutsideError when it cannot be written).
    void save(const Record& r) const;
    /// The record of the motor with this serial number whose motor file exists, or none.
    std::optional<Record> find(double serial) const;
    /// Drops the record of the motor; its motor file too unless keepBackup.
    void forget(double serial, bool keepBackup) const;

private:
    QString recordPath(double serial) const;
    QString m_folder;
};

} // namespace halvane
