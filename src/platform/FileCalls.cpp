#include "platform/FileCalls.h"

#include "platform/FileWorker.h"

#include "platform/InterruptedSaves.h"
#include "platform/SaveNotice.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

std::atomic<FileCalls*> g_calls{nullptr};

FileCalls& systemCalls() {
    static FileCalls calls;
    return calls;
}

/// why as the callers give it, from the errno of the call that failed.
bool failed(int& error, QString& why, const char* what, const QString& path) {
    error = errno;
    why = QStringLiteral("%1 %2: %3").arg(QLatin1String(what), QDir::toNativeSeparators(path), errorText(error));
    return false;
}

/// Writes bytes to fd, each write checked (a short write is continued; a failure ends it).
bool writeAll(FileCalls& calls, int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = calls.write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

FileCalls& FileCalls::instance() {
    FileCalls* calls = g_calls.load(std::memory_order_acquire);
    return calls ? *calls : systemCalls();
}

FileCalls* FileCalls::set(FileCalls* calls) {
    FileCalls* before = g_calls.exchange(calls, std::memory_order_acq_rel);
    // A job a worker began before the change may still be calling through the calls replaced
    // (which the caller may be about to destroy): it ends first.
    FileWorker::waitForRunningJobs();
    return before;
}

int FileCalls::open(const QByteArray& path, int flags, mode_t mode) {
    int fd;
    do
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t FileCalls::write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

int FileCalls::fsync(int fd) {
    return ::fsync(fd);
}

int FileCalls::close(int fd) {
    return ::close(fd);
}

int FileCalls::rename(const QByteArray& from, const QByteArray& to) {
    return ::rename(from.constData(), to.constData());
}

int FileCalls::unlink(const QByteArray& path) {
    return ::unlink(path.constData());
}

int FileCalls::truncate(const QByteArray& path, off_t length) {
    int rc;
    do
        rc = ::truncate(path.constData(), length);
    while (rc != 0 && errno == EINTR);
    return rc;
}

int FileCalls::mkdir(const QByteArray& path, mode_t mode) {
    return ::mkdir(path.constData(), mode);
}

int FileCalls::flock(int fd, int operation) {
    int rc;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

int FileCalls::openUnnamed(const QByteArray& folder, mode_t mode) {
    int fd;
    do
        fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_APPEND | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int FileCalls::linkUnnamed(int fd, const QByteArray& path) {
    // Through the file's entry in /proc: linkat's AT_EMPTY_PATH needs a privilege, this does not.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW);
}

void ignoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace {

/// The file a save of path writes: a symbolic link is followed to the file it names.
QString followLinks(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; depth < 32 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

} // namespace

bool writeWhole(const QString& path, const QByteArray& bytes, int& error, QString& why,
                const WriteWholeOptions& options) {
    FileCalls& calls = FileCalls::instance();
    const QString target = followLinks(path);
    const QByteArray targetName = QFile::encodeName(target);
    // What is there decides before anything is made: a folder is not replaced, a read-only file
    // stays read-only, and the file saved keeps the permissions of the one it replaces.
    struct stat there {};
    const bool exists = ::stat(targetName.constData(), &there) == 0;
    if (exists && S_ISDIR(there.st_mode)) {
        errno = EISDIR;
        return failed(error, why, "cannot replace the folder", target);
    }
    if (exists && !(there.st_mode & S_IWUSR)) {
        errno = EACCES;
        return failed(error, why, "cannot replace the read-only file", target);
    }
    if (exists && ::access(targetName.constData(), W_OK) != 0)
        return failed(error, why, "cannot replace", target);
    std::optional<InterruptedSaves::JournalEntry> named;
    if (options.userFile) named.emplace(target);
    const QString folder = QFileInfo(target).absolutePath();
    // The program's own folder is made when missing; one that cannot be made is the reason given.
    if (!options.userFile && !makeFolder(folder, error, why)) return false;
    QString temp;
    QByteArray tempName;
    int fd = -1;
    for (int tries = 0; tries < 64; ++tries) {
        temp = InterruptedSaves::temporaryName(target);
        tempName = QFile::encodeName(temp);
        // The journal holds the exact name before the file is made: the next start removes that
        // name beside the user's file and no other.
        if (named) named->record(temp);
        fd = calls.open(tempName, O_WRONLY | O_CREAT | O_EXCL, exists ? 0600 : 0666);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return failed(error, why, "cannot make", temp);
    if (exists)
        ::fchmod(fd,
                 there.st_mode & 07777); // as the file replaced; a file system without modes keeps its own
    const auto abandon = [&](const char* what) {
        failed(error, why, what, temp);
        calls.close(fd);
        calls.unlink(tempName);
        return false;
    };
    if (!writeAll(calls, fd, bytes)) return abandon("cannot write");
    if (options.syncNow && calls.fsync(fd) != 0) return abandon("cannot sync");
    if (calls.close(fd) != 0) {
        failed(error, why, "cannot close", temp);
        calls.unlink(tempName);
        return false;
    }
    if (calls.rename(tempName, targetName) != 0) {
        failed(error, why, "cannot rename to its place", temp);
        calls.unlink(tempName);
        return false;
    }
    // From here the new text is the file: a failure cannot give the old one back.
    if (!options.syncNow) return true;
    if (syncFolder(folder, error, why)) {
        SaveNotice::synced(target);
        return true;
    }
    if (options.durableOnly) return false; // the caller tells: the save did not count
    SaveNotice::notSynced(target, error);
    return true;
}

bool syncFile(const QString& path, int& error, QString& why) {
    FileCalls& calls = FileCalls::instance();
    const int fd = calls.open(QFile::encodeName(path), O_RDONLY, 0);
    if (fd < 0) return failed(error, why, "cannot open", path);
    const bool synced = calls.fsync(fd) == 0;
    if (!synced) failed(error, why, "cannot sync", path);
    calls.close(fd);
    return synced;
}

bool syncFolder(const QString& folder, int& error, QString& why) {
    FileCalls& calls = FileCalls::instance();
    const int fd = calls.open(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return failed(error, why, "cannot open the folder", folder);
    const bool synced = calls.fsync(fd) == 0;
    if (!synced) failed(error, why, "cannot sync the folder", folder);
    calls.close(fd);
    return synced;
}

bool removeFile(const QString& path, int& error, QString& why) {
    if (FileCalls::instance().unlink(QFile::encodeName(path)) == 0 || errno == ENOENT) return true;
    return failed(error, why, "cannot remove", path);
}

bool makeFolder(const QString& folder, int& error, QString& why) {
    FileCalls& calls = FileCalls::instance();
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    // The folders that are missing, the deepest first; then each made from the top down.
    QStringList missing;
    struct stat st {};
    for (QString at = path; ::stat(QFile::encodeName(at).constData(), &st) != 0;) {
        if (errno != ENOENT) return failed(error, why, "cannot make the folder", path);
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at) break;
        at = up;
    }
    if (missing.isEmpty() && !S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return failed(error, why, "cannot make the folder", path);
    }
    for (const QString& f : missing)
        if (calls.mkdir(QFile::encodeName(f), 0755) != 0 && errno != EEXIST)
            return failed(error, why, "cannot make the folder", f);
    return true;
}

bool probeFolder(const QString& folder, bool withContent, int& error, QString& why) {
    FileCalls& calls = FileCalls::instance();
    if (!makeFolder(folder, error, why)) return false; // the reason: why it cannot be made
    const QString probe = InterruptedSaves::temporaryName(QDir(folder).filePath(QStringLiteral(".write-check")));
    const QByteArray name = QFile::encodeName(probe);
    // The reasons name the folder: the file tried is the program's own business.
    const int fd = calls.open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return failed(error, why, "cannot make a file in", folder);
    bool ok = true;
    if (withContent) {
        // As much as a journal's snapshot of a few motors: a disk that takes it takes the next one.
        const QByteArray bytes(4096, ' ');
        ok = writeAll(calls, fd, bytes) || failed(error, why, "cannot write a file in", folder);
        ok = ok && (calls.fsync(fd) == 0 || failed(error, why, "cannot sync a file in", folder));
    }
    if (calls.close(fd) != 0 && ok) ok = failed(error, why, "cannot close a file in", folder);
    if (calls.unlink(name) != 0 && ok) ok = failed(error, why, "cannot remove a file from", folder);
    return ok;
}

FileTrouble troubleOf(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileTrouble::NoSpace;
    case EROFS:
    case EACCES:
    case EPERM:
        return FileTrouble::NotWritable;
    case EISDIR:
        return FileTrouble::IsFolder;
    case ENOENT:
    case ENOTDIR:
        return FileTrouble::NoFolder;
    default:
        return FileTrouble::Other;
    }
}

QString whatToDo(int error, SavedTo to) {
    if (to == SavedTo::FixedPlace) {
        switch (troubleOf(error)) {
        case FileTrouble::NoSpace:
            return QStringLiteral("Free some space on that disk, then save again.");
        case FileTrouble::NotWritable:
            return QStringLiteral("Make that folder writable for your user, then save again.");
        case FileTrouble::IsFolder:
            return QStringLiteral("Move the folder of that name away, then save again.");
        case FileTrouble::NoFolder:
        case FileTrouble::Other:
            break;
        }
        return QStringLiteral("Check the disk and the folder, then save again.");
    }
    switch (troubleOf(error)) {
    case FileTrouble::NoSpace:
        return QStringLiteral("Free some space on that disk, or save to another folder, then save again.");
    case FileTrouble::NotWritable:
        return QStringLiteral("Save to a file and folder you may write to, then save again.");
    case FileTrouble::IsFolder:
        return QStringLiteral("Choose a file name, not a folder, then save again.");
    case FileTrouble::NoFolder:
        return QStringLiteral("Choose a folder that exists, then save again.");
    case FileTrouble::Other:
        break;
    }
    return QStringLiteral("Check the disk and the folder, or save to another folder, then save again.");
}

QString notSyncedText(const QString& path, int error) {
    return QStringLiteral("The file %1 was saved, but the disk did not confirm it: %2. It is not yet certain to "
                          "survive a power cut: until the disk is checked, a power cut may bring back the file as "
                          "it was before. Check that disk.")
        .arg(QDir::toNativeSeparators(path), errorText(error));
}

QString notSavedText(const QString& path, int error, SavedTo to) {
    return QStringLiteral("The file %1 was not written: %2. %3")
        .arg(QDir::toNativeSeparators(path), errorText(error), whatToDo(error, to));
}

AppendFile::~AppendFile() {
    if (m_fd >= 0) FileCalls::instance().close(m_fd);
}

bool AppendFile::open(int& error, QString& why) {
    if (m_fd >= 0) return true;
    makeFolder(QFileInfo(m_path).absolutePath(), error, why); // a folder not made fails the open below
    m_fd = FileCalls::instance().open(QFile::encodeName(m_path), O_WRONLY | O_APPEND | O_CREAT, 0666);
    return m_fd >= 0 || failed(error, why, "cannot open", m_path);
}

bool AppendFile::append(const QByteArray& bytes, int& error, QString& why) {
    if (m_fd < 0) {
        errno = EBADF;
        return failed(error, why, "cannot write to the closed file", m_path);
    }
    return writeAll(FileCalls::instance(), m_fd, bytes) || failed(error, why, "cannot write", m_path);
}

bool AppendFile::close(int& error, QString& why) {
    if (m_fd < 0) return true;
    const int fd = std::exchange(m_fd, -1);
    return FileCalls::instance().close(fd) == 0 || failed(error, why, "cannot close", m_path);
}

bool appendTo(const QString& path, const QByteArray& bytes, int& error, QString& why) {
    AppendFile file(path);
    if (!file.open(error, why)) return false;
    if (!file.append(bytes, error, why)) {
        int ignored = 0;
        QString also;
        file.close(ignored, also);
        return false;
    }
    return file.close(error, why);
}

} // namespace platform
