#include "halvane/journal/MotorJournals.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/journal/JournalEditPolicy.h"
#include "halvane/journal/JournalFile.h"
#include "halvane/journal/JournalLeftValues.h"
#include "halvane/journal/MotorJournal.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/Clock.h"
#include "platform/Folders.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <utility>

namespace halvane {

namespace {

constexpr int kSerialParam = 59;

/// What was under way on j's motor, for the notice of the next program: the procedure of this one,
/// or with only what the program before left, what that one was doing.
QString procedureOf(const MotorJournal& j, const std::vector<JournalItem>& items, const QString& fromFile) {
    const bool ours = std::any_of(items.begin(), items.end(), [](const JournalItem& i) { return !i.fromFile; });
    return ours ? j.procedureText() : fromFile;
}

/// item as the journals' file keeps it.
JournalFile::Entry entryOf(const JournalItem& i) {
    return {i.key, i.label, i.value, i.result, i.returning, i.recipe, i.fixed};
}

} // namespace

MotorJournals::MotorJournals() : MotorJournals(defaultPath()) {
}

MotorJournals::MotorJournals(const QString& path) : m_file(std::make_unique<JournalFile>(path)), m_path(path) {
    load(path);
}

// The file's writer writes what is still queued; what went from the journals while it could not be
// written is kept beside it.
MotorJournals::~MotorJournals() {
    stopTimer();
    snapshot();
    if (m_endedChanged) {
        m_file->flush();
        keepEnded();
    }
}

QString MotorJournals::refusal(const netlib::ValueObj& p, double newValue) const {
    for (const auto& [key, j] : m_journals) {
        netlib::PhysDriveObj* node = j->node();
        if (j->empty() || !node) continue;
        bool mine = false;
        netlib::skipFailure([&] { mine = node->ParamExists(p.Number()) && node->Param(p.Number()) == &p; });
        if (!mine) continue;
        if (QString why = j->editRefusal(p, newValue, netlib::ProcedureWrites::current()); !why.isEmpty())
            return why;
    }
    return {};
}

QString MotorJournals::refusal(const netlib::NetObject& owner, netlib::EditGuard::NodeSetting setting) const {
    for (const auto& [key, j] : m_journals) {
        netlib::PhysDriveObj* node = j->node();
        if (j->empty() || !node) continue;
        const netlib::NetObject* own = nullptr;
        netlib::skipFailure([&] {
            own = setting == netlib::EditGuard::NodeSetting::MoveSettings
                      ? static_cast<const netlib::NetObject*>(node->Motion())
                      : node->StimGen();
        });
        if (own != &owner) continue;
        if (QString why = j->editRefusal(setting, netlib::ProcedureWrites::current()); !why.isEmpty())
            return why;
    }
    return {};
}

QString MotorJournals::defaultPath() {
    return platform::Folders::commonAppDataFolder() + QStringLiteral("/Dalvor/Halvane/motor-journals.json");
}

MotorJournal& MotorJournals::make(const QString& key) {
    std::unique_ptr<MotorJournal>& j = m_journals[key];
    if (!j) {
        j = std::make_unique<MotorJournal>(key);
        j->m_changes = this;
    }
    return *j;
}

void MotorJournals::attach(MotorJournal& j, netlib::PhysDriveObj& node) {
    if (j.node() != &node) j.setNode(&node);
}

void MotorJournals::meet(const std::vector<netlib::PhysDriveObj*>& nodes) {
    // A motor whose journal the file kept under another network (port) name is found by its serial
    // number first: the journal moves to the name it answers under now.
    for (netlib::PhysDriveObj* node : nodes) {
        if (!node) continue;
        const QString key = keyOf(*node);
        if (const auto it = m_journals.find(key); it != m_journals.end() && !it->second->empty()) continue;
        std::optional<double> serial;
        netlib::skipFailure([&] {
            if (node->IsOnline() && node->ParamExists(kSerialParam))
                serial = node->Param(kSerialParam)->Value()->DblValue();
        });
        if (!serial) continue;
        const auto kept = std::find_if(m_journals.begin(), m_journals.end(), [&](const auto& kv) {
            const MotorJournal& j = *kv.second;
            return kv.first != key && !j.node() && j.m_fileSerial == serial && !j.empty();
        });
        if (kept == m_journals.end()) continue;
        std::unique_ptr<MotorJournal> j = std::move(kept->second);
        m_journals.erase(kept);
        DebuggingFlags::DebugTrace(
            QStringLiteral("MotorJournal.Restart %1 answers as %2 now (serial number %3)").arg(j->m_key, key).arg(*serial, 0, 'f', 0),
            -1);
        // The record of changes says so: its items leave the old key and are held under the new one.
        QStringList keys;
        for (const JournalItem& i : j->m_items)
            if (i.recipe.kind != JournalRecipe::Kind::None) keys << i.key;
        fileDropped(*j, keys);
        j->m_key = key;
        for (const JournalItem& i : j->m_items)
            held(*j, i);
        m_journals[key] = std::move(j);
    }
    for (netlib::PhysDriveObj* node : nodes) {
        if (!node) continue;
        const auto it = m_journals.find(keyOf(*node));
        if (it != m_journals.end() && !it->second->node()) attach(*it->second, *node);
    }
    // The snapshot follows (a motor's name, as its node tells it now, too).
    recorded();
    if (!m_leftFiles.isEmpty()) keepLeftValues(nodes);
}

void MotorJournals::keepLeftValues(const std::vector<netlib::PhysDriveObj*>& nodes) {
    for (netlib::PhysDriveObj* node : nodes) {
        std::optional<double> serial;
        netlib::skipFailure([&] {
            if (node && node->IsOnline() && node->ParamExists(kSerialParam))
                serial = node->Param(kSerialParam)->Value()->DblValue();
        });
        if (!serial || std::find(m_leftKept.begin(), m_leftKept.end(), *serial) != m_leftKept.end()) continue;
        m_leftKept.push_back(*serial);
        // Kept in the user's settings file: after the tick that met the node.
        platform::Clock::instance().startTimer(
            0,
            [node = QPointer<netlib::PhysDriveObj>(node), files = m_leftFiles, serial = *serial] {
                if (node) JournalLeftValues::keep(files, *node, serial);
            },
            true);
    }
}

QStringList MotorJournals::takeNotices() {
    // A write of the files that failed is told at once, once until they can be written again.
    // Told again when the record of changes fails after only the snapshot did: what was told is no
    // longer true.
    const int generation = m_file->healthGeneration();
    const bool recordFails = m_file->recordFails();
    if (generation != m_file->toldGeneration() || (recordFails && !m_toldRecordFails)) {
        m_file->setToldGeneration(generation);
        if (const QString why = m_file->unwritable(); !why.isEmpty()) {
            m_toldRecordFails = recordFails;
            const QString consequence =
                recordFails || m_file->lockedOut()
                    ? QStringLiteral("Were the program to end now, the settings a procedure has changed could "
                                     "not be put back at the next start.")
                    : QStringLiteral("Its record of changes is written: were the program to end now, the "
                                     "settings a procedure has changed would still be put back at the next start.");
            const QString text =
                QStringLiteral(
                    "The motor journal cannot be written in %1 (%2). %3 A "
                    "procedure under way stops before it changes a setting it has not changed yet and puts "
                    "back what it changed; no procedure that changes a motor's settings starts until the "
                    "journal can be written: %4")
                    .arg(m_file->folder(), why, consequence, m_file->remedy());
            DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Save ") + text, -1);
            m_notices << text;
        } else {
            m_toldRecordFails = false;
            DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Save %1 can be written again").arg(m_file->folder()), -1);
        }
    }
    // Tried again until it can be written.
    if (!m_file->lockedOut() && !m_file->unwritable().isEmpty()) {
        m_dirty = true;
        scheduleSnapshot();
    }
    return std::exchange(m_notices, QStringList());
}

QString MotorJournals::unwritable() const {
    const QString why = m_file->unwritable();
    if (why.isEmpty()) return {};
    if (m_file->lockedOut())
        return QStringLiteral("The motor journal in %1 is %2: no procedure that changes a motor's settings starts in "
                              "this copy. To use it, %3")
            .arg(m_file->folder(), why, m_file->remedy());
    if (m_file->leftFilesAsTheyAre())
        // This copy writes nothing there for the rest of its run: the files it left as they are would go.
        return QStringLiteral("The motor journal cannot be written in %1 (%2), and the journal a program before "
                              "this one left there was not taken in: no procedure that changes a motor's settings "
                              "starts in this copy of the program. To start one, %3 and start the program again "
                              "(that journal is then taken in)")
            .arg(m_file->folder(), why, m_file->remedy());
    return QStringLiteral("The motor journal cannot be written in %1 (%2): no procedure that changes a motor's "
                          "settings starts until it can. To start one, %3")
        .arg(m_file->folder(), why, m_file->remedy());
}

void MotorJournals::load(const QString& path) {
    // What is there before it is read (a start that takes the files in removes them).
    const QString files = JournalLeftValues::filesPrint(path);
    // What a program before this one let go of while these very files could not say so: not taken in
    // as waiting to go back.
    m_ended = JournalEnded::found(path, files);
    if (m_ended.empty()) JournalEnded::forget(path);
    const auto settledKeys = [this](const std::optional<double>& serial) {
        const auto it = serial ? m_ended.find(*serial) : m_ended.end();
        return it == m_ended.end() ? QStringList() : it->second.keys;
    };
    m_file->setSettled([&](const JournalFile::Motor& m, const JournalFile::Entry& e) {
        return settledKeys(m.serial).contains(e.key);
    });
    std::vector<JournalFile::Motor> read = m_file->read(m_notices);
    m_file->setSettled({});
    if (read.empty() && !files.isEmpty() && !m_file->unwritable().isEmpty() && !m_file->lockedOut()) {
        // Not taken in, and left in place for a start that can write: what the motors show now is
        // what the procedure left in them.
        m_leftFiles = files;
    } else if (read.empty() && !m_file->lockedOut()) {
        JournalLeftValues::forget();
    }
    std::map<QString, std::unique_ptr<MotorJournal>> found;
    for (JournalFile::Motor& motor : read) {
        std::unique_ptr<MotorJournal>& j = found[motor.key];
        if (!j) j = std::make_unique<MotorJournal>(motor.key);
        if (motor.serial) j->m_serial = motor.serial;
        if (!motor.name.isEmpty()) j->m_name = motor.name;
        j->m_fileProcedure = motor.procedure;
        // The program that held them ended without a word: everything goes back, results too.
        for (JournalFile::Entry& e : motor.items)
            j->add(std::move(e.key), std::move(e.label), e.value, std::move(e.recipe), e.fixed);
    }
    for (auto& [key, j] : found) {
        const QStringList settled = settledKeys(j->m_serial);
        for (JournalItem& i : j->m_items) {
            i.returning = true;
            i.fromFile = true;
            i.settled = settled.contains(i.key);
        }
        if (j->m_items.empty()) continue;
        if (!j->m_serial) {
            // Without the motor's serial number nothing tells which motor the values belong to: they
            // go into no motor.
            const QString text = QStringLiteral("The motor journal names no serial number for %1: the settings a "
                                                "procedure had changed were not put back into any motor (%2). "
                                                "Check the motor's settings")
                                     .arg(j->motorName(), j->notBack().join(QStringLiteral(", ")));
            DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Restart ") + text, -1);
            m_notices << text;
            continue;
        }
        if (const QStringList waiting = j->notBack(); !waiting.isEmpty())
            DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Restart %1: the program ended before these went "
                                                      "back; put back when the motor answers: %2")
                                           .arg(key, waiting.join(QStringLiteral(", "))),
                                       -1);
        MotorJournal& mine = make(key);
        mine.m_serial = mine.m_fileSerial = j->m_serial;
        // A start before this one could not take these files in: what the motor showed then.
        mine.m_leftInMotor = JournalLeftValues::found(files, *j->m_serial);
        if (const auto ended = m_ended.find(*j->m_serial); ended != m_ended.end()) mine.m_endedLeft = ended->second.left;
        if (mine.m_name.isEmpty()) mine.m_name = j->m_name;
        mine.m_fileProcedure = j->m_fileProcedure;
        mine.m_items = std::move(j->m_items);
    }
    if (!read.empty()) JournalLeftValues::forget();
    // The file now says what was taken in, as one snapshot (an empty one is removed), and the
    // record of changes of the program before starts anew.
    m_dirty = true;
    snapshot();
}

void MotorJournals::held(MotorJournal& j, const JournalItem& item) {
    // A settled item (JournalEnded) is not held for the files: nothing of it goes back at any start.
    if (item.recipe.kind == JournalRecipe::Kind::None || item.settled) return;
    if (!j.m_serial) j.m_serial = j.nodeSerial();
    // Held again: it goes back again at the start after a kill.
    if (j.m_serial)
        if (const auto ended = m_ended.find(*j.m_serial); ended != m_ended.end() && ended->second.keys.removeAll(item.key))
            m_endedChanged = true;
    m_file->held(j.m_key, j.m_serial, j.m_name, item.fromFile ? j.m_fileProcedure : j.procedureText(), entryOf(item));
}

void MotorJournals::dropped(MotorJournal& j, const QStringList& keys) {
    if (!j.m_serial) j.m_serial = j.nodeSerial();
    if (j.m_serial) {
        // What the end left in each setting, for a start that finds files that could not say it went.
        JournalEnded::Motor& ended = m_ended[*j.m_serial];
        netlib::PhysDriveObj* node = j.answers() ? j.node() : nullptr;
        for (const QString& key : keys) {
            if (!ended.keys.contains(key)) ended.keys << key;
            const auto item =
                std::find_if(j.m_items.begin(), j.m_items.end(), [&](const JournalItem& i) { return i.key == key; });
            if (item == j.m_items.end() || !node) continue;
            using K = JournalRecipe::Kind;
            const JournalRecipe& r = item->recipe;
            if (r.kind != K::Param && r.kind != K::SecondView && r.kind != K::Field && r.kind != K::MoveParam) continue;
            netlib::skipFailure([&] {
                const netlib::ValueObj* p = node->Param(r.number);
                if (!p) return;
                ended.left[r.number] = JournalEnded::Left{p->raw(), p->KeptValue()};
            });
        }
        m_endedChanged = true;
    }
    fileDropped(j, keys);
}

void MotorJournals::fileDropped(MotorJournal& j, const QStringList& keys) {
    m_file->dropped(j.m_key, j.m_serial, j.m_name, procedureOf(j, j.m_items, j.m_fileProcedure), keys);
}

void MotorJournals::keepEnded() {
    m_endedDue = false;
    if (!m_endedChanged || m_file->unwritable().isEmpty() || m_file->lockedOut()) return;
    m_endedChanged = false;
    JournalEnded::Motors ended = m_ended;
    std::erase_if(ended, [](const auto& kv) { return kv.second.keys.isEmpty(); });
    if (!ended.empty()) JournalEnded::keep(m_path, JournalLeftValues::filesPrint(m_path), ended);
}

void MotorJournals::changed(MotorJournal&) {
    recorded();
}

void MotorJournals::notice(const QString& text) {
    m_notices << text;
}

void MotorJournals::recorded() {
    // The tick pays for its lines alone: one write of them, and a timer set when none is.
    m_file->append();
    // Lines that say what went could not be written: what went is kept beside the files, after the tick.
    if (m_endedChanged && !m_endedDue && !m_file->unwritable().isEmpty() && !m_file->lockedOut()) {
        m_endedDue = true;
        platform::Clock::instance().startTimer(
            0,
            [this, alive = std::weak_ptr<int>(m_alive)] {
                if (!alive.expired()) keepEnded();
            },
            true);
    }
    m_dirty = true;
    scheduleSnapshot();
}

void MotorJournals::scheduleSnapshot() {
    platform::Clock& clock = platform::Clock::instance();
    if (m_timerClock == &clock && clock.isTimerActive(m_timer)) return;
    m_timerClock = &clock;
    m_timer = clock.startTimer(
        kSnapshotMs,
        [this, alive = std::weak_ptr<int>(m_alive)] {
            if (alive.expired()) return;
            m_timerClock = nullptr;
            snapshot();
        },
        true);
}

void MotorJournals::stopTimer() {
    // Only the clock that runs the timer stops it (a test's clock may be gone already).
    if (m_timerClock && m_timerClock == &platform::Clock::instance()) m_timerClock->stopTimer(m_timer);
    m_timerClock = nullptr;
}

void MotorJournals::snapshot() {
    if (m_file->takeWriteFailure()) m_dirty = true;
    if (!std::exchange(m_dirty, false)) return;
    // A copy of the items as plain data: the writer thread serialises and writes it.
    std::vector<JournalFile::Motor> motors;
    for (const auto& [key, j] : m_journals) {
        JournalFile::Motor motor;
        for (const JournalItem& i : j->m_items)
            if (i.recipe.kind != JournalRecipe::Kind::None && !i.settled) motor.items.push_back(entryOf(i));
        if (motor.items.empty()) continue;
        if (!j->m_serial) j->m_serial = j->nodeSerial();
        motor.key = key;
        motor.serial = j->m_serial;
        motor.name = j->m_name;
        motor.procedure = procedureOf(*j, j->m_items, j->m_fileProcedure);
        motors.push_back(std::move(motor));
    }
    m_file->snapshot(std::move(motors));
}

void MotorJournals::flush() {
    stopTimer();
    snapshot();
    m_file->flush();
    // A write that failed is made again at the next snapshot.
    if (m_file->takeWriteFailure()) m_dirty = true;
}

long long MotorJournals::snapshots() const {
    return m_file->snapshots();
}

QString MotorJournals::keyOf(const netlib::PhysDriveObj& node) {
    QString net;
    netlib::skipFailure([&] {
        if (netlib::NetAdapter* a = node.Adapter()) net = a->NetName();
    });
    return QStringLiteral("%1 node %2").arg(net).arg(node.NodeNumber());
}

MotorJournal& MotorJournals::of(netlib::PhysDriveObj& node) {
    MotorJournal& j = make(keyOf(node));
    attach(j, node);
    return j;
}

MotorJournal* MotorJournals::find(const netlib::PhysDriveObj* node) const {
    if (!node) return nullptr;
    const auto it = m_journals.find(keyOf(*node));
    return it == m_journals.end() ? nullptr : it->second.get();
}

void MotorJournals::tick() {
    for (auto& [key, j] : m_journals)
        j->retry();
}

std::size_t MotorJournals::waitingMotors() const {
    return static_cast<std::size_t>(
        std::count_if(m_journals.begin(), m_journals.end(), [](const auto& kv) { return kv.second->waiting(); }));
}

QStringList MotorJournals::notBack() const {
    QStringList out;
    for (const auto& [key, j] : m_journals)
        if (const QStringList names = j->notBack(); !names.isEmpty())
            out << j->motorName() + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    return out;
}

} // namespace halvane
