#include "halvane/journal/JournalFile.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/journal/JournalNotice.h"
#include "platform/DamagedFile.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "platform/InterruptedSaves.h"
#include "platform/SingleInstance.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <utility>

namespace halvane {

namespace {

/// A file of the journals larger than this is not read (its notice says so); a record grows only
/// between two snapshots, and a snapshot with every parameter of a hundred motors is some 3 MB.
constexpr qint64 kMaxFileSize = qint64(1) << 30;

/// The bytes of the file at path; none when they cannot be had (why says so: the file counts as
/// damaged).
std::optional<QByteArray> readAll(const QString& path, QString& why) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot be read: %1").arg(file.errorString());
        return std::nullopt;
    }
    if (file.size() > kMaxFileSize) {
        why = QStringLiteral("%1 bytes, more than the %2 a file of the journal may have")
                  .arg(file.size())
                  .arg(kMaxFileSize);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) {
        why = QStringLiteral("cannot be read whole: %1").arg(file.errorString());
        return std::nullopt;
    }
    return bytes;
}

/// The records set aside beside the snapshot at path ("<path>.log.<n>"), by their numbers.
std::vector<std::pair<int, QString>> logsSetAside(const QString& path) {
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QStringLiteral(".log.");
    std::vector<std::pair<int, QString>> out;
    for (const QString& name : info.dir().entryList({prefix + u'*'}, QDir::Files)) {
        bool ok = false;
        const int n = name.mid(prefix.size()).toInt(&ok);
        if (ok && n > 0) out.emplace_back(n, info.dir().filePath(name));
    }
    std::sort(out.begin(), out.end());
    return out;
}

/// What the user does about a folder the journal cannot write in (errno error).
QString remedyFor(int error) {
    switch (platform::troubleOf(error)) {
    case platform::FileTrouble::NoSpace:
        return QStringLiteral("free space on that disk");
    case platform::FileTrouble::NotWritable:
        return QStringLiteral("make the folder writable for your user");
    default: return QStringLiteral("check the folder and its disk");
    }
}

/// why of a snapshot at path that failed, naming the snapshot where it names the temporary file
/// it was written to: that file is gone, and each try has a new one.
QString namingTheSnapshot(const QString& why, const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    QString out = why;
    return out.replace(QRegularExpression(QRegularExpression::escape(native + QLatin1String(
                                              platform::InterruptedSaves::kMarker)) +
                                          QStringLiteral("[A-Za-z0-9]{6}(?![A-Za-z0-9])")),
                       native);
}

/// named less what motors hold (it goes back), each motor named as motors name it where named does not.
void lessWhatGoesBack(std::vector<JournalFormat::Named>& named,
                      const std::vector<JournalFormat::Motor>& motors) {
    for (JournalFormat::Named& n : named) {
        const auto m =
            std::find_if(motors.begin(), motors.end(), [&](const auto& m) { return m.key == n.motor; });
        if (m == motors.end()) continue;
        if (n.name.isEmpty()) n.name = m->name;
        std::erase_if(n.settings, [&](const JournalFormat::Setting& s) {
            return std::any_of(m->items.begin(), m->items.end(),
                               [&](const auto& i) { return i.key == s.key; });
        });
    }
    std::erase_if(named, [](const JournalFormat::Named& n) { return n.settings.empty(); });
}

} // namespace

/// Whether the journal's files can be written, as the last write (GUI thread or writer thread)
/// found it. Read by the GUI thread: generation changes with every change of failing.
struct JournalFile::Health {
    mutable std::mutex mutex;
    bool failing = false;
    /// Failing for the whole session (another copy holds the folder, a damaged file stayed in place).
    bool forGood = false;
    /// Another copy holds the folder, or its lock could not be had.
    bool lockedOut = false;
    int error = 0;
    QString why;
    /// A line of the record failed since the last snapshot that went through.
    bool recordFails = false;
    /// What to do, where remedyFor(error) does not tell it.
    QString remedy;
    std::atomic<int> generation{0};

    void fail(int e, const QString& w, bool good = false) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (forGood) return;
        const bool news = !failing;
        failing = true;
        forGood = good;
        error = e;
        why = w;
        if (news) generation.fetch_add(1, std::memory_order_release);
    }
    void lockOut(int e, const QString& w, const QString& what) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            forGood = false; // the lock's reason is the one the user hears
            lockedOut = true;
            remedy = what;
        }
        fail(e, w, true);
    }
    void wrote() {
        const std::lock_guard<std::mutex> lock(mutex);
        recordFails = false;
        if (!failing || forGood) return;
        failing = false;
        generation.fetch_add(1, std::memory_order_release);
    }
};

/// The record the writer made ready for the one after the current one (number), taken by openLog().
struct JournalFile::NextRecord {
    std::mutex mutex;
    /// Something is held: a record for the next change is wanted (a snapshot of nothing removes it).
    bool wanted = false;
    int number = 0;
    std::shared_ptr<Record> record;
    /// A record without a name, for the first change after nothing was held (made by a snapshot of
    /// nothing): named by that change.
    std::shared_ptr<Record> unnamed;
};

struct JournalFile::WriteFailure {
    std::mutex mutex;
    QString error;
};

/// The current record of changes, open for appending; closed once no one uses it (the writer
/// syncs a record it was handed after it was set aside).
struct JournalFile::Record {
    int fd = -1;
    QString path; ///< empty while it has no name
    /// Bytes were written to it (or a write of it failed).
    bool used = false;
    ~Record() {
        if (fd >= 0) platform::FileCalls::instance().close(fd);
    }
};

namespace {

/// Opens the record at path for appending (made when there is none, with its folder); null when it
/// cannot be, with error (errno) set.
std::shared_ptr<JournalFile::Record> openRecord(const QString& path, const QString& folder, int& error) {
    const QByteArray name = QFile::encodeName(path);
    platform::FileCalls& calls = platform::FileCalls::instance();
    int fd = calls.open(name, O_WRONLY | O_APPEND | O_CREAT, 0644);
    error = errno;
    QString why;
    if (fd < 0 && error == ENOENT && platform::makeFolder(folder, error, why)) {
        fd = calls.open(name, O_WRONLY | O_APPEND | O_CREAT, 0644);
        error = errno;
    }
    if (fd < 0) return nullptr;
    auto record = std::make_shared<JournalFile::Record>();
    record->fd = fd;
    record->path = path;
    return record;
}

/// A record without a name in folder (null where the file system has none).
std::shared_ptr<JournalFile::Record> unnamedRecord(const QString& folder) {
    const int fd = platform::FileCalls::instance().openUnnamed(QFile::encodeName(folder), 0644);
    if (fd < 0) return nullptr;
    auto record = std::make_shared<JournalFile::Record>();
    record->fd = fd;
    return record;
}

} // namespace

JournalFile::JournalFile(QString path)
    : m_path(std::move(path)), m_health(std::make_shared<Health>()),
      m_syncPending(std::make_shared<std::atomic<bool>>(false)), m_next(std::make_shared<NextRecord>()),
      m_failure(std::make_shared<WriteFailure>()), m_writer(std::make_unique<platform::FileWorker>()) {
    if (m_path.isEmpty()) return;
    // The folder and its lock are made on the file worker while the GUI thread serves its events.
    platform::FileWorker::runWaiting([this] { open(); });
}

void JournalFile::open() {
    const QFileInfo info(m_path);
    m_folder = info.absolutePath();
    int error = 0;
    QString why;
    if (!platform::makeFolder(m_folder, error, why)) m_health->fail(error, why);
    // The folder is this copy's while it runs: a second copy, whatever its runtime folder, leaves it alone.
    m_lock = std::make_unique<platform::SingleInstance>(info.fileName(), m_folder);
    if (m_lock->unchecked()) {
        // Where no file can be made (a read-only folder), read() says so as for any such folder.
        // Where files can be made, a copy without the lock could take the files of one that has it.
        if (!platform::probeFolder(m_folder, false, error, why)) return;
        m_health->lockOut(
            m_lock->problemError(), QStringLiteral("not locked for this copy: its %1").arg(m_lock->problem()),
            QStringLiteral("make the lock file %1 readable and writable for your user and start the "
                           "program again")
                .arg(QDir::toNativeSeparators(m_lock->lockPath())));
        m_path.clear();
        return;
    }
    if (m_lock->isFirst()) return;
    const QString holder = m_lock->holder().isEmpty() ? QString() : QStringLiteral(" (process %1)").arg(m_lock->holder());
    m_health->lockOut(EBUSY, QStringLiteral("in use by another copy of the program%1").arg(holder),
                      QStringLiteral("close this copy, or close the other copy and start this one again"));
    m_path.clear();
}

// The writer's destructor writes what is still queued.
JournalFile::~JournalFile() {
    m_writer.reset();
}

QString JournalFile::folder() const {
    return QDir::toNativeSeparators(m_folder);
}

bool JournalFile::lockedOut() const {
    const std::lock_guard<std::mutex> lock(m_health->mutex);
    return m_health->lockedOut;
}

int JournalFile::healthGeneration() const {
    return m_health->generation.load(std::memory_order_acquire);
}

QString JournalFile::unwritable() const {
    const std::lock_guard<std::mutex> lock(m_health->mutex);
    return m_health->failing ? m_health->why : QString();
}

bool JournalFile::recordFails() const {
    const std::lock_guard<std::mutex> lock(m_health->mutex);
    return m_health->recordFails;
}

QString JournalFile::remedy() const {
    const std::lock_guard<std::mutex> lock(m_health->mutex);
    if (m_health->lockedOut) return m_health->remedy;
    return remedyFor(m_health->error);
}

std::vector<JournalFile::Motor> JournalFile::read(QStringList& notices) {
    Taking taking = take();
    for (const QString& text : JournalNotice::ofTaking(taking)) {
        DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Restart ") + text, -1);
        notices << text;
    }
    return std::move(taking.motors);
}

JournalFile::Taking JournalFile::take() {
    Taking taking;
    taking.folder = folder();
    if (lockedOut()) {
        m_told = healthGeneration();
        taking.lockedOut = true;
        taking.why = unwritable();
        taking.remedy = remedy();
        return taking;
    }
    if (m_path.isEmpty()) return taking;
    // On the writer, before any snapshot it is handed: a snapshot's own temporary file is never taken.
    m_writer->post([path = m_path] { platform::InterruptedSaves::removeFor({path}); });
    const std::vector<std::pair<int, QString>> aside = logsSetAside(m_path);
    if (!aside.empty()) m_logNumber = aside.back().first;
    // The snapshot, then the records in the order they were made.
    QStringList files;
    if (QFile::exists(m_path)) files << m_path;
    for (const auto& [n, file] : aside)
        files << file;
    if (QFile::exists(logPath())) files << logPath();
    if (files.isEmpty()) return taking;
    // What is taken in is put back, and then its files go: in a folder where they cannot go, the
    // next start would put the same values back over whatever the user set since. So nothing is
    // taken in there; the files stay for a start that can write (read here only to tell the user
    // what that start would put back).
    // The record an earlier program appended to under one name is numbered as the last of them, so
    // that the next snapshot removes it with the others. Both on the file worker while the GUI thread
    // serves its events.
    int error = 0;
    QString why;
    bool writable = false;
    bool renumbered = false;
    const QString numbered = recordPath(m_logNumber + 1);
    const bool appendedUnderOneName = files.last() == logPath();
    platform::FileWorker::runWaiting([&, folder = m_folder, unnumbered = logPath()] {
        writable = platform::probeFolder(folder, false, error, why);
        renumbered = writable && appendedUnderOneName &&
                     platform::FileCalls::instance().rename(QFile::encodeName(unnumbered),
                                                            QFile::encodeName(numbered)) == 0;
    });
    if (renumbered) {
        files.last() = numbered;
        ++m_logNumber;
    }
    std::vector<Motor> motors;
    std::optional<JournalFormat::Damage> damage;
    qsizetype reading = 0;
    for (; reading < files.size() && !damage; ++reading) {
        QString cannot;
        const std::optional<QByteArray> text = readAll(files[reading], cannot);
        if (!text) {
            damage = JournalFormat::Damage{cannot, 0, 0};
        } else if (files[reading] == m_path) {
            damage = JournalFormat::readSnapshot(*text, motors);
        } else {
            const JournalFormat::RecordRead r = JournalFormat::readRecord(*text, motors);
            if (r.lastLineCutShort)
                DebuggingFlags::DebugTrace(
                    QStringLiteral("MotorJournal.Restart %1: its last line was cut short; left out")
                        .arg(QDir::toNativeSeparators(files[reading])),
                    -1);
            damage = r.damage;
        }
        if (damage) break;
    }
    if (damage) {
        // A damaged record: the snapshot and the changes before the damaged line are whole and
        // are used; what it and the records after it still tell, and does not go back, is named. A
        // damaged snapshot: none of the files is used.
        Taking::Damaged& d = taking.damaged.emplace();
        d.file = files[reading];
        d.why = damage->why;
        d.inRecord = d.file != m_path;
        if (!d.inRecord) motors.clear();
        for (qsizetype f = d.inRecord ? reading : 0; f < files.size(); ++f) {
            QString cannot;
            if (const std::optional<QByteArray> text = readAll(files[f], cannot))
                JournalFormat::readLeniently(f == reading && d.inRecord ? text->mid(damage->at) : *text,
                                             files[f] == m_path, d.notPutBack);
        }
        lessWhatGoesBack(d.notPutBack, motors);
    }
    std::erase_if(motors, [](const Motor& m) { return m.items.empty(); });

    if (!writable) {
        m_health->fail(error, why);
        taking.leftAsTheyAre = true;
        taking.why = why;
        taking.remedy = remedyFor(error);
        std::vector<Motor> wouldGoBack = motors;
        if (m_settled)
            for (Motor& m : wouldGoBack)
                std::erase_if(m.items, [&](const Entry& e) { return m_settled(m, e); });
        std::erase_if(wouldGoBack, [](const Motor& m) { return m.items.empty(); });
        taking.wouldGoBack = JournalFormat::named(wouldGoBack);
        // The notice then tells the fault too; with nothing to tell of, the journal's own notice
        // that it cannot be written does.
        if (!taking.wouldGoBack.empty() || taking.damaged) m_told = healthGeneration();
        m_path.clear(); // nothing is written or removed from now on
        m_leftAsTheyAre = true;
        return taking;
    }
    if (taking.damaged) {
        // Set aside, never overwritten.
        Taking::Damaged& d = *taking.damaged;
        bool allAside = true;
        for (const QString& file : files.mid(d.inRecord ? reading : 0)) {
            const QString to = platform::DamagedFile::keepAside(file);
            if (file == d.file) d.keptAs = to;
            allAside = allAside && !to.isEmpty();
        }
        if (!allAside) {
            // Nothing is kept in a file from now on, and the user hears so; nothing is taken in.
            std::vector<JournalFormat::Named> all = JournalFormat::named(motors);
            for (JournalFormat::Named& n : d.notPutBack)
                all.push_back(std::move(n));
            d.notPutBack = std::move(all);
            taking.damaged->inRecord = false;
            m_health->fail(EIO, QStringLiteral("a damaged file of it could not be set aside"), true);
            m_path.clear();
            return taking;
        }
    }
    taking.motors = std::move(motors);
    return taking;
}

void JournalFile::held(const QString& motor, std::optional<double> serial, const QString& name,
                       const QString& procedure, const Entry& e) {
    if (m_path.isEmpty()) return;
    JournalFormat::putHold(m_lines, motor, serial, name, procedure, e);
}

void JournalFile::dropped(const QString& motor, std::optional<double> serial, const QString& name,
                          const QString& procedure, const QStringList& keys) {
    if (m_path.isEmpty()) return;
    JournalFormat::putDrop(m_lines, motor, serial, name, procedure, keys);
}

void JournalFile::append() {
    if (m_lines.empty()) return;
    const std::string lines = std::exchange(m_lines, std::string());
    if (m_path.isEmpty()) return;
    if (lockedOut()) {
        // Another copy holds the folder now: no line goes into it (the holds are refused).
        m_failed = true;
        return;
    }
    int error = openLog();
    // One write: a kill leaves the lines whole, or the last one cut short.
    const auto size = static_cast<ssize_t>(lines.size());
    ssize_t n = -1;
    if (m_record) {
        errno = 0;
        n = platform::FileCalls::instance().write(m_record->fd, lines.data(), lines.size());
        error = n >= 0 ? ENOSPC : (errno ? errno : EIO);
        m_record->used = true;
    }
    if (n == size) {
        m_tracedAppend.clear();
        syncRecord();
        return;
    }
    const QString why =
        QStringLiteral("cannot %1 %2: %3")
            .arg(m_record ? QStringLiteral("write") : QStringLiteral("make"),
                 QDir::toNativeSeparators(recordPath(m_logNumber + 1)), platform::errorText(error));
    // Traced once while it fails for the same reason (a failing disk fails every tick's lines).
    if (why != std::exchange(m_tracedAppend, why))
        DebuggingFlags::DebugTrace(QStringLiteral("MotorJournal.Save ") + why, -1);
    m_health->fail(error, why);
    {
        const std::lock_guard<std::mutex> lock(m_health->mutex);
        m_health->recordFails = true;
    }
    // A line cut short (part of it written) stays the last of its record: the next line goes into
    // the next record. A write that wrote nothing leaves the record for the next line (no empty
    // record is made for each failure). The next snapshot holds the change.
    if (n > 0) nextRecord();
    m_failed = true;
}

void JournalFile::syncRecord() {
    // The writer syncs it soon after; the lines of the ticks until then go in the same sync.
    if (m_syncPending->exchange(true)) return;
    m_writer->post([record = m_record, pending = m_syncPending, health = m_health] {
        pending->store(false);
        if (platform::FileCalls::instance().fsync(record->fd) == 0) return;
        const int error = errno;
        health->fail(error, QStringLiteral("cannot sync %1: %2")
                                .arg(QDir::toNativeSeparators(record->path), platform::errorText(error)));
        const std::lock_guard<std::mutex> lock(health->mutex);
        health->recordFails = true;
    });
}

QString JournalFile::recordPath(int number) const {
    return QStringLiteral("%1.%2").arg(logPath()).arg(number);
}

int JournalFile::openLog() {
    if (m_record) return 0;
    const int number = m_logNumber + 1;
    {
        // The record the writer made ready, or one made now (the first change after nothing was
        // held, or the writer had not got to it): under the lock, so that the writer never removes
        // a record this thread has.
        const std::lock_guard<std::mutex> lock(m_next->mutex);
        if (m_next->record && m_next->number == number) {
            m_record = std::move(m_next->record);
        } else if (std::shared_ptr<Record> unnamed = std::exchange(m_next->unnamed, nullptr);
                   unnamed && platform::FileCalls::instance().linkUnnamed(
                                  unnamed->fd, QFile::encodeName(recordPath(number))) == 0) {
            unnamed->path = recordPath(number);
            m_record = std::move(unnamed);
        } else {
            int error = 0;
            m_record = openRecord(recordPath(number), m_folder, error);
            if (!m_record) return error ? error : EIO;
        }
        m_next->record.reset();
        m_next->wanted = true;
    }
    // The writer makes the one after it ready, so that the next snapshot's hand-over opens no file.
    // Not once a snapshot of nothing was handed over since (it may have run before this job).
    m_writer->post([next = m_next, path = recordPath(number + 1), folder = m_folder, number] {
        {
            const std::lock_guard<std::mutex> lock(next->mutex);
            if (!next->wanted) return;
        }
        int error = 0;
        std::shared_ptr<Record> record = openRecord(path, folder, error);
        const std::lock_guard<std::mutex> lock(next->mutex);
        if (!record || next->number > number + 1) return;
        next->record = std::move(record);
        next->number = number + 1;
    });
    return 0;
}

void JournalFile::nextRecord(bool keepUnused) {
    // A record never opened keeps its number, and so does an open one nothing was written to while
    // a snapshot is handed over with something held (the snapshot does not cover it; the next
    // change goes into it): a journal whose snapshots keep failing adds no file per try. A sync
    // handed to the writer keeps the record open until it has run.
    if (!m_record || (keepUnused && !m_record->used)) return;
    m_record.reset();
    m_syncPending->store(false);
    ++m_logNumber;
}

void JournalFile::snapshot(std::vector<Motor> motors) {
    if (m_path.isEmpty() || lockedOut()) return;
    append();
    const bool holding = !motors.empty();
    nextRecord(holding);
    ++m_snapshots;
    {
        const std::lock_guard<std::mutex> lock(m_next->mutex);
        m_next->wanted = holding;
    }
    // Serialised and written on the writer thread: the UI thread only hands the copy over. A newer
    // snapshot takes the place of one that waits (it holds all the older one did).
    m_writer->postSnapshot(m_path, [path = m_path, folder = m_folder, motors = std::move(motors),
                                    upTo = m_logNumber, failure = m_failure, health = m_health, next = m_next,
                                    instance = m_lock.get(), probe = std::exchange(m_probeNext, false)] {
        int error = 0;
        QString why;
        // The folder (made again when it went), and the lock file the one this copy locked (taken
        // again when it was removed, taken when it could not be at the start).
        bool ok = platform::makeFolder(folder, error, why);
        if (ok && instance && !instance->keep()) {
            // Nothing more of this copy's goes into a folder another copy holds.
            health->lockOut(EBUSY,
                            QStringLiteral("in use by another copy of the program (its lock file or its folder "
                                           "was replaced)"),
                            QStringLiteral("close this copy, or close the other copy and start this one again"));
            return;
        }
        const QByteArray bytes = JournalFormat::snapshotText(motors);
        // Written whole and synced, or the snapshot before stays with its records.
        ok = ok && (bytes.isEmpty() ? platform::removeFile(path, error, why)
                                    : platform::writeWhole(path, bytes, error, why, {.durableOnly = true}));
        if (ok) {
            // The snapshot holds every change they recorded.
            for (const auto& [n, file] : logsSetAside(path))
                if (n <= upTo) ok = platform::removeFile(file, error, why) && ok;
            if (bytes.isEmpty()) {
                // Nothing held: the record made ready for the next change goes too (unless taken).
                const std::lock_guard<std::mutex> lock(next->mutex);
                if (next->record) {
                    const QString ready = next->record->path;
                    next->record.reset();
                    ok = platform::removeFile(ready, error, why) && ok;
                }
            }
            ok = ok && platform::syncFolder(folder, error, why);
        }
        if (bytes.isEmpty()) {
            // The first change after nothing is held goes into a record made now, without a name.
            const std::lock_guard<std::mutex> lock(next->mutex);
            if (!next->unnamed) next->unnamed = unnamedRecord(folder);
        }
        // With nothing to write, a folder that failed, and the folder at the start, is tried with a
        // file of some size: a procedure never starts on a folder that cannot be written.
        bool failing = false;
        {
            const std::lock_guard<std::mutex> lock(health->mutex);
            failing = health->failing;
        }
        if (ok && bytes.isEmpty() && (failing || probe)) ok = platform::probeFolder(folder, true, error, why);
        if (ok) {
            health->wrote();
            return;
        }
        why = namingTheSnapshot(why, path);
        health->fail(error, why);
        const std::lock_guard<std::mutex> lock(failure->mutex);
        failure->error = why;
    });
    // The record of the changes after it is made now, between ticks: while anything is held, the
    // next change comes inside a tick, which then only appends its line.
    if (holding) openLog();
}

void JournalFile::flush() {
    m_writer->flush();
}

bool JournalFile::takeWriteFailure() {
    QString error;
    {
        const std::lock_guard<std::mutex> lock(m_failure->mutex);
        error = std::exchange(m_failure->error, QString());
    }
    // Traced when the reason changes: a snapshot tried again every period for the same reason
    // (the user was told it once) adds no line each time.
    if (!error.isEmpty() && error != std::exchange(m_tracedFailure, error))
        DebuggingFlags::DebugTrace(
            QStringLiteral("MotorJournal.Save %1 not written: %2").arg(QDir::toNativeSeparators(m_path), error), -1);
    if (error.isEmpty()) {
        const std::lock_guard<std::mutex> lock(m_health->mutex);
        if (!m_health->failing) m_tracedFailure.clear();
    }
    return !error.isEmpty() || std::exchange(m_failed, false);
}

} // namespace halvane
