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
// from the next update, also after a restart. Both files are written whole
// (platform::writeWhole, each save named among the interrupted saves) and read
// back equal to what was meant before the update may touch the motor; records
// are read strictly; a damaged record, or one whose motor file is not a whole
// motor file, is treated as none (and traced).

#include <QtCore/QByteArray>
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
        bool operator==(const Record&) const = default;
    };

    /// folder empty: the default folder.
    explicit FlashRecoveryStore(const QString& folder = QString());
    static QString defaultFolder();
    QString folder() const { return m_folder; }

    /// The motor file of the motor with this serial number.
    QString backupPath(double serial) const;
    /// Whether files can be written in the folder now (it is made when missing; a small file is
    /// written whole and removed again). Throws as keep() does when not: checked before the node
    /// saves anything, so that a full disk or a read-only folder changes nothing.
    void checkWritable() const;
    /// Keeps what the update of a motor needs to bring it back: motorFile (a motor file as its node
    /// saved it) at backup and, when record is given, the motor's record. Each file is written whole
    /// and read back equal to what was meant before this returns. Otherwise neither file is left and
    /// netlib::OutsideError says which file, why and what to do.
    void keep(const QString& backup, const QByteArray& motorFile, const Record* record) const;
    /// The record of the motor with this serial number whose motor file is whole, or none; with
    /// damage given, what is wrong when both files are there but cannot be used (else empty).
    std::optional<Record> find(double serial, QString* damage = nullptr) const;
    /// Drops the record of the motor; its motor file too unless keepBackup (as removeBackup does),
    /// the motor file first.
    void forget(double serial, bool keepBackup) const;
    /// Drops the record of the motor when its motor file is gone (a forget cut off between its two
    /// removals): such a record brings nothing back. Returns whether it did.
    bool dropLoneRecord(double serial) const;
    /// Removes a motor file kept without a record (traced when it stays). The removal runs on the
    /// shared file worker after every job queued there so far and is not waited for (a later write of
    /// the same file through runWaiting comes after it); from the call on, the store reads the file
    /// as gone (isKept, find, keepsAnything).
    static void removeBackup(const QString& backup);
    /// Whether the file is there and no removal of it is queued.
    static bool isKept(const QString& path);
    /// Whether a motor file or a record is kept for the motor with this serial number, usable or not.
    bool keepsAnything(double serial) const;
    /// Moves a motor file an update may not write over (kept, never restored: an earlier update's)
    /// to a name of its own beside it, "<name>-earlier-<date>-<time>.mtr", written whole and read back
    /// before backup and the record of serial (when given) go. Returns the new path; throws as keep()
    /// does, backup left as it was, when the copy cannot be made.
    QString setAside(const QString& backup, std::optional<double> serial) const;

    /// What is wrong with bytes as a motor file of the motor with serial (any motor when none):
    /// empty when nothing is (a whole XML document, a motor file of that motor with its values).
    static QString motorFileFault(const QByteArray& bytes, std::optional<double> serial);

private:
    QString recordPath(double serial) const;
    QString m_folder;
};

} // namespace halvane
