#pragma once
// The journals of every motor the program has touched, by motor (its network and node
// number), so that a motor attached again, or reached through a new node object, finds
// its journal. It outlives every run and window: the program's start-up owns it and the
// main window hands it to whoever needs it (MotorJournal.h, 6). What the journals hold is kept in the
// journals' file (JournalFile), taken in at start: a motor whose values a program
// before this one left gets them back once it answers. The contract every procedure
// follows is in MotorJournal.h.

#include "halvane/journal/JournalChanges.h"
#include "halvane/journal/JournalEnded.h"
#include "netlib/api/EditGuard.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

namespace netlib {
class NetObject;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace platform {
class Clock;
}

namespace halvane {

class JournalFile;
class MotorJournal;

/// The journals are the program's edit policy (netlib::EditGuard::Policy): the composition root
/// gives them to the network library object, and a user's write of a setting a procedure holds in
/// one of them, or whose value still waits to go back, is refused.
class MotorJournals : public netlib::EditGuard::Policy, private JournalChanges {
public:
    /// Journals kept in the file at defaultPath().
    MotorJournals();
    /// Journals kept in the file at path (empty: kept nowhere). What the file holds is taken in
    /// now, as waiting to go back.
    explicit MotorJournals(const QString& path);
    /// The file holds what the journals hold once they have gone.
    ~MotorJournals() override;
    MotorJournals(const MotorJournals&) = delete;
    MotorJournals& operator=(const MotorJournals&) = delete;
    /// The journals' file in the user's data folder.
    static QString defaultPath();
    /// Blocks until the journals' file holds what the journals hold, as one snapshot (the file is
    /// written on a thread of its own: a tick never waits for the disk).
    void flush();
    /// A change reaches the record of changes before the call that made it returns; the snapshot of
    /// everything held follows at most this long after a change (JournalFile.h).
    static constexpr double kSnapshotMs = 500;
    /// The snapshots of the journals handed to the file's writer so far.
    long long snapshots() const;
    /// The nodes of a network the program sees: a motor whose journal was found in the file
    /// gets its node object, so that tick() puts its values back. The motor is found by the
    /// serial number the file names, also when it answers under another network (port) name now.
    void meet(const std::vector<netlib::PhysDriveObj*>& nodes);
    /// The journal of node's motor (made at its first use; node becomes its node object).
    MotorJournal& of(netlib::PhysDriveObj& node);
    /// The journal of node's motor, or null when there is none.
    MotorJournal* find(const netlib::PhysDriveObj* node) const;
    /// The key of node's motor: its network and node number.
    static QString keyOf(const netlib::PhysDriveObj& node);
    /// One network tick: every journal whose motor answers tries again what waits to go back.
    void tick();
    /// Every motor with values not back: "<motor name>: Position Gain (Kp, P296), Optimizer Running" per line (the
    /// name as motorName() gives it).
    QStringList notBack() const;
    /// How many motors have values not back (cheap enough for every tick).
    std::size_t waitingMotors() const;
    /// Why a user's write of node parameter p to newValue is refused (MotorJournal::editRefusal of
    /// p's motor, when it is one of these journals'); empty when it is not.
    QString refusal(const netlib::ValueObj& p, double newValue) const override;
    /// Why a user's write of setting of owner (a node's MotionObj or StimGenObj) is refused, as above.
    QString refusal(const netlib::NetObject& owner, netlib::EditGuard::NodeSetting setting) const override;
    /// What the user must hear of the journals' file, taken once: values put back after the
    /// program ended during a procedure, a file that could not be used, values kept for a motor
    /// that is not the one found (another serial number, or none named). Each is one line for the
    /// message log and a notice; the caller shows the notice outside the network's tick.
    /// A write of the journals' file that failed is among them, at the first call after it failed.
    QStringList takeNotices();
    /// Why no procedure that changes a motor's settings may start: the journals' file cannot be
    /// written (a full disk, a read-only folder) or another copy of the program holds its folder;
    /// what to do. Empty when it can be written. MotorJournal::heldByOtherText() gives it to every
    /// procedure that starts.
    QString unwritable() const override;

private:
    // JournalChanges: what a journal tells as it changes.
    void held(MotorJournal& journal, const JournalItem& item) override;
    void dropped(MotorJournal& journal, const QStringList& keys) override;
    void changed(MotorJournal& journal) override;
    void notice(const QString& text) override;

    MotorJournal& make(const QString& key);
    void attach(MotorJournal& j, netlib::PhysDriveObj& node);
    /// Takes in what the files at path hold.
    void load(const QString& path);
    /// The changes recorded since the last call reach the record of changes; a snapshot is due.
    void recorded();
    /// A snapshot is due kSnapshotMs from now (when none is due yet).
    void scheduleSnapshot();
    void stopTimer();
    /// Hands a copy of everything held to the file's writer (when anything changed since the last).
    void snapshot();

    /// j no longer holds keys: the record of changes says so (no more).
    void fileDropped(MotorJournal& j, const QStringList& keys);
    /// What went from the journals while their files could not say so is kept beside them
    /// (JournalEnded), when anything went since it was last kept.
    void keepEnded();

    /// What the nodes show is kept for the start that takes the files in (JournalLeftValues), soon
    /// after they are met, outside the network's tick.
    void keepLeftValues(const std::vector<netlib::PhysDriveObj*>& nodes);

    std::map<QString, std::unique_ptr<MotorJournal>> m_journals;
    QStringList m_notices;
    std::unique_ptr<JournalFile> m_file;
    /// The journals' files found at the start and not taken in (the folder could not be written),
    /// as JournalLeftValues names them; empty when none were left.
    QString m_leftFiles;
    /// The serial numbers of the motors whose values were kept for them.
    std::vector<double> m_leftKept;
    /// The journals' file's path.
    QString m_path;
    /// Every item that went from a journal in this program (and what the program before this one had
    /// let go of while the files it left could not say so), by the motor's serial number: kept beside
    /// the files while they cannot be written, so that no start puts those back again.
    JournalEnded::Motors m_ended;
    /// m_ended changed since it was last kept; a 0 ms timer that keeps it is set.
    bool m_endedChanged = false;
    bool m_endedDue = false;
    /// The user was told that the record of changes cannot be written (not only the snapshot).
    bool m_toldRecordFails = false;
    /// Something changed since the last snapshot.
    bool m_dirty = false;
    /// The clock the due snapshot's timer runs on (null: none due), and the timer.
    platform::Clock* m_timerClock = nullptr;
    int m_timer = 0;
    /// Gone with the journals: a timer of a clock they no longer reach does nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace halvane
