#pragma once
// What a simulated motor keeps when its power goes: the committed parameter values,
// the user ID and the firmware (SimNode::keptSetup) of every node of a scenario, in one file per scenario in the
// user's data folder, so the motors of the next run start where this run left them.
//
// Only what differs from the scenario is written, per node by port, position and
// serial number. The file is written atomically when the kept values changed (on
// the network's background ticks and when the network goes away), by a writer
// thread: the tick copies what the changed nodes keep as plain data (no JSON, no
// text) and hands it over; the writer makes the text, compares it with the text it
// wrote last and writes the file only when it differs. The file is read
// strictly: a damaged file is kept aside with a trace line and the nodes start from
// the scenario's values. Volatile values are never kept.
//
// As a motor's non-volatile memory is written, the writes to the disk itself are
// coalesced: each change reaches the file at once (a program killed after the writer
// has run loses nothing of it), while the file is synced to the disk (fsync) only
// kSyncMs after the first change not synced yet, and when the network goes away
// (sync()). A power cut can lose the changes of those last seconds.
//
//   { "format": "halvane-sim-state", "version": 1, "scenario": "default",
//     "nodes": [ { "port": 3, "position": 1, "serial": 1700102, "userId": "Spindle",
//                  "values": { "23": 4000 }, "texts": {} } ] }
// A node that runs other firmware than the scenario's also has "firmware": { "class",
// "nodeType", "version", "chip", "imageCode", "flashedClass", "flashedNodeType" }.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <memory>
#include <mutex>

namespace platform {
class FileWorker;
}

namespace netlib::sim {

class SimNetwork;
class SimNode;

class SimStateStore {
public:
    /// Keeps the state of network's nodes in path; takes the nodes' present values
    /// as the scenario's (call before restore()).
    SimStateStore(SimNetwork& network, const QString& path);
    /// Writes what is still handed over.
    ~SimStateStore();

    /// The program's store: the scenario's file in the user's data folder, restored
    /// unless HALVANE_SIM_FRESH is 1 (then the nodes start from the scenario's values,
    /// and those are what the file keeps from now on). Nothing for a network without hubs.
    static void keepFor(SimNetwork& network);
    /// The file of a scenario: <data>/Dalvor/Halvane/sim-state/<name>.json.
    static QString pathFor(const QString& scenarioName);

    QString path() const { return m_path; }
    /// Reads the file and gives the kept values to the nodes. False when there was
    /// none or it was damaged (then it is kept aside and nothing is changed).
    bool restore();
    /// The time from the first write not synced to the disk to its sync.
    static constexpr double kSyncMs = 5000;

    /// Hands the file to the writer thread when the kept values differ from what was
    /// last handed over (or its write failed: a failure is traced once per kind), and its
    /// sync once kSyncMs have passed since the first write not synced (nowMs: the network's
    /// clock).
    void saveIfChanged(double nowMs);
    /// Waits until the file handed over is written (and traces a failure of it); the sync
    /// may still wait.
    void flush();
    /// Hands over the sync of what is written and not synced yet, and waits until it is done.
    void sync();
    /// A motor's non-volatile write: hands over what every node keeps now, then its sync, then a
    /// read-back of the file, and calls done (on the writer thread) with an empty text once the file
    /// holds, synced, what was handed over, else with why not (the write's or the sync's failure,
    /// a file that reads back otherwise). A text handed over later also answers for this one: it
    /// holds everything this did. Never waits for the disk.
    void whenKept(std::function<void(const QString& fault)> done);
    /// Runs job on the writer thread after everything handed over so far (tests hold or slow the
    /// writer so, as a motor's memory may lag).
    void postToWriter(std::function<void()> job);
    /// How many times the file was synced to the disk so far.
    int syncs() const;
    /// Makes the next saveIfChanged() write even when nothing changed.
    void forceSave();

    /// The firmware of a node as the file keeps it.
    struct Firmware {
        QString className, version, chip, flashedClass;
        int nodeType = 0, flashedNodeType = 0;
        std::int32_t imageCode = 0;
        bool operator==(const Firmware&) const = default;
    };
    /// What one node keeps that differs from the scenario, as plain data: what the file's entry
    /// of the node is made of. Copied in the tick; the text is made on the writer thread.
    struct NodeEntry {
        int port = 0, position = 0;
        std::int32_t serial = 0;
        bool restarts = false;      ///< the boot loader left firmware the node starts again with
        bool renamed = false;       ///< userId is kept
        bool otherFirmware = false; ///< firmware is kept
        QString userId;
        Firmware firmware;
        std::vector<std::pair<int, double>> values; ///< by number
        std::vector<std::pair<int, QString>> texts; ///< by number
        /// False: nothing of the node differs from the scenario (no entry in the file).
        bool listed() const;
    };
    /// The file's text of these entries (the nodes in scenario order).
    static QByteArray text(const QString& scenarioName, const std::vector<NodeEntry>& entries);

private:
    struct Kept {
        QHash<int, double> values;
        QHash<int, QString> texts;
        QString userId;
    };
    /// What the writer thread reports of its last write.
    struct WriteOutcome {
        std::mutex mutex;
        bool written = false;
        QString error;
        int syncs = 0;
        /// The text of the file as last written (empty: none, or it must be written again).
        QByteArray text;
        /// A text was written and not synced to the disk since.
        bool unsynced = false;
    };
    void postSync();
    /// Hands the file to the writer thread when the kept values differ from what was last handed over.
    void handOver(double nowMs);
    NodeEntry entryOf(const SimNode& node) const;
    /// Takes again the entries of the nodes whose kept revision changed; false when none did.
    bool takeChangedEntries();
    void trace(const QString& line) const;
    void takeWriteOutcome();

    SimNetwork& m_network;
    QString m_path;
    QHash<const SimNode*, Kept> m_scenario;
    /// Each node of the scenario with the kept revision its entry was taken at (empty: take every
    /// entry again), and the entries.
    std::vector<std::pair<const SimNode*, std::uint64_t>> m_revisions;
    std::vector<NodeEntry> m_entries;
    /// The next saveIfChanged() takes every entry again and hands them over.
    bool m_retake = true;
    QString m_lastWriteError;
    /// The network's time of the first write handed over and not synced since; negative: none.
    double m_unsyncedSinceMs = -1;
    std::shared_ptr<WriteOutcome> m_outcome = std::make_shared<WriteOutcome>();
    /// Last: it writes what is still queued before the store goes.
    std::unique_ptr<platform::FileWorker> m_writer;
};

} // namespace netlib::sim
