/*
 * Turns inotify events on a few folders into one callback per burst of changes. start opens the
 * descriptors, registers the folders and then launches a thread that runs Impl::run. That loop
 * polls the inotify descriptor and a stop descriptor, and lets drain decide which events matter.
 * The destructor signals the stop descriptor and joins the thread before anything is closed. Where
 * inotify is not available, start returns false.
 */
#include "platform/DeviceWatch.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <thread>
#include <vector>

#ifdef __linux__
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace platform {

struct SystemDeviceWatch::Impl {
    QStringList folders;
    QStringList watched;
    std::thread thread;
#ifdef __linux__
    int inotifyFd = -1;
    // An eventfd: writing to it wakes the poll in run, which would otherwise sleep with no time
    // limit.
    int stopFd = -1;
    /// Watch descriptor of each folder whose entries count only when they name a
    /// character device's udev record.
    std::vector<int> udevRecordWatches;

    /// Reads the pending events; true when one of them may change the device set.
    bool drain() {
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        bool relevant = false;
        for (;;) {
            const ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
            if (n <= 0) break; // EAGAIN: all read
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // The step to the next record comes before the tests, so a continue below cannot
                // leave the loop on the same record. len counts the padded name that follows the
                // fixed part.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW) {
                    relevant = true; // events were lost: anything may have changed
                    continue;
                }
                const bool udevRecord =
                    std::find(udevRecordWatches.begin(), udevRecordWatches.end(), e->wd) != udevRecordWatches.end();
                // A record named "c188:0" counts, while "b8:0" or an event without a name is
                // skipped.
                if (udevRecord && !(e->len > 0 && e->name[0] == 'c')) continue;
                relevant = true;
            }
        }
        return relevant;
    }

    void run(const std::function<void()>& onChange) {
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        bool pending = false;
        for (;;) {
            // Without a change waiting, sleep until one comes; with one, until the burst is over.
            const int ready = ::poll(fds, 2, pending ? kSettleMs : -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Stop is tested before the timeout and the events, so a change still waiting at
            // shutdown is dropped, not reported.
            if (fds[1].revents) return;
            // A timeout can happen only while pending is set, because the wait is otherwise
            // unlimited. Events at 0, 30 and 60 ms restart the 50 ms wait, so onChange runs at
            // about 110 ms.
            if (ready == 0) {
                pending = false;
                onChange();
                continue;
            }
            // drain must stand on the left: with pending first, the short circuit would leave the
            // events unread and poll would return at once again and again.
            if (fds[0].revents & POLLIN) pending = drain() || pending;
        }
    }
#endif
};

SystemDeviceWatch::SystemDeviceWatch(QStringList folders) : d(std::make_unique<Impl>()) {
    d->folders = std::move(folders);
}

SystemDeviceWatch::~SystemDeviceWatch() {
#ifdef __linux__
    if (d->stopFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(d->stopFd, &one, sizeof one);
    }
    // The thread still uses both descriptors until it is joined, so they are closed afterwards.
    // The watch must not be destroyed from inside onChange, since a thread cannot join itself.
    if (d->thread.joinable()) d->thread.join();
    if (d->inotifyFd >= 0) ::close(d->inotifyFd);
    if (d->stopFd >= 0) ::close(d->stopFd);
#endif
}

bool SystemDeviceWatch::start(std::function<void()> onChange) {
#ifdef __linux__
    if (d->thread.joinable() || !onChange) return false;
    d->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->inotifyFd < 0) return false;
    for (const QString& folder : d->folders) {
        if (!QFileInfo(folder).isDir()) continue;
        const int wd = ::inotify_add_watch(d->inotifyFd, QFile::encodeName(folder).constData(),
                                           IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
        if (wd < 0) continue;
        if (folder.endsWith(QStringLiteral("/udev/data"))) d->udevRecordWatches.push_back(wd);
        d->watched << folder;
    }
    d->stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (d->watched.isEmpty() || d->stopFd < 0) {
        ::close(d->inotifyFd);
        // Marks the descriptor as gone, so the destructor does not close it a second time.
        d->inotifyFd = -1;
        if (d->stopFd >= 0) ::close(d->stopFd);
        d->stopFd = -1;
        d->watched.clear();
        return false;
    }
    // Started last, when the descriptors and watch list are complete, so run can read them without
    // a lock. The raw Impl pointer stays valid because the destructor joins before d is released.
    d->thread = std::thread([impl = d.get(), onChange = std::move(onChange)] { impl->run(onChange); });
    return true;
#else
    Q_UNUSED(onChange);
    return false;
#endif
}

QStringList SystemDeviceWatch::watchedFolders() const {
    return d->watched;
}

} // namespace platform
