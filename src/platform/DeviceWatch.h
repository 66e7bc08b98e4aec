#pragma once
// Tells when the system's set of serial devices may have changed, so that the
// device list is read again only then (reading it walks /sys and /dev and costs
// thousands of system calls).
//
// The system watch follows two folders with inotify on a thread of its own:
//  - /dev, where the kernel makes and removes the device node of a port that is
//    plugged in or pulled (its sub-folders, such as /dev/pts, are not watched);
//  - /run/udev/data, where udev writes a character device's record ("c<major>:<minor>")
//    once its rules have run, so a new port's description and USB ids are read
//    after udev has found them.
// A burst of changes (a node, its links, its udev record) is reported once, after
// kSettleMs without a further change. sysfs sends no inotify events for new
// devices, so /sys/class/tty is not watched. A folder that does not exist is left
// out; when none can be watched, start() returns false and the caller must read
// the list every time it needs it.

#include <QtCore/QStringList>

#include <functional>
#include <memory>

namespace platform {

class DeviceWatch {
public:
    virtual ~DeviceWatch() = default;
    /// Starts watching; onChange runs on another thread, once per burst of changes,
    /// until the watch is destroyed. False when changes cannot be watched.
    virtual bool start(std::function<void()> onChange) = 0;
};

class SystemDeviceWatch : public DeviceWatch {
public:
    /// Quiet time that ends a burst of changes.
    static constexpr int kSettleMs = 50;

    /// The folders to watch (the system's by default; tests give their own).
    explicit SystemDeviceWatch(QStringList folders = {QStringLiteral("/dev"), QStringLiteral("/run/udev/data")});
    /// Ends the watch thread; no onChange runs after this returns.
    ~SystemDeviceWatch() override;
    SystemDeviceWatch(const SystemDeviceWatch&) = delete;
    SystemDeviceWatch& operator=(const SystemDeviceWatch&) = delete;

    bool start(std::function<void()> onChange) override;
    /// The folders actually watched (after start).
    QStringList watchedFolders() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
