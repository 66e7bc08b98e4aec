/*
 * Checks how the program learns about serial ports: the latency text and device properties it
 * reads for a port, the scan that fetches the system's ports on a worker thread, and the folder
 * watch that reports changes. The first group works on a scripted device list and a temporary
 * folder in place of the system's. The scan tests pass in their own scanner, hold it on a gate or
 * semaphore, and compare COM numbers before and after it is let go. Device list settings are
 * static, so a test that changes them has to put them back. The watch tests alone depend on real
 * time and real file events.
 */
#include "halvane/main/DevInfo.h"
#include "halvane/main/DeviceScan.h"
#include "ScriptedDevices.h"
#include "platform/DeviceList.h"
#include "platform/DeviceWatch.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <future>
#include <semaphore>
#include <set>
#include <stdexcept>
#include <thread>

using namespace halvane;

using platform::DeviceList;
using platform::SerialDevice;

namespace {

// Points DevInfo at a temporary system folder and the device list at scripted entries. Both
// settings outlive a test object, so TearDown undoes them; otherwise a later test would look into
// a folder that has been deleted.
class DevInfoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sys.isValid());
        halvane::DevInfo::setSystemFolder(sys.path());
        DeviceList::setScripted(true);
        DeviceList::clearScripted();
    }
    void TearDown() override {
        DeviceList::clearScripted();
        DeviceList::setScripted(false);
        halvane::DevInfo::setSystemFolder({});
    }
    // The COM number is derived from the tty name, so the two agree: ttyUSB0 gives COM20 and the
    // friendly name "USB Serial Port (COM20)".
    static SerialDevice ftdi(const QString& tty) {
        SerialDevice d;
        d.deviceName = tty;
        d.comNumber = DeviceList::comNumberOf(tty);
        d.friendlyName = QStringLiteral("USB Serial Port (COM%1)").arg(d.comNumber);
        d.vendorId = 0x0403;
        d.productId = 0x6014;
        d.hardwareId = DeviceList::hardwareIdOf(d.vendorId, d.productId);
        return d;
    }
    // Writes the value where DevInfo looks for it below the system folder. WriteOnly truncates, so
    // a second call for the same port replaces the old text, and the file is closed on return,
    // before the test reads it back.
    void setLatency(const QString& tty, const QByteArray& text) {
        const QString folder = sys.filePath(QStringLiteral("bus/usb-serial/devices/") + tty);
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/latency_timer"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir sys;
};

// Two ports are plugged so that the text has to follow the port asked for: 16 ms on COM20 is told,
// 1 ms on COM21 is not. Numbers without a port, 0 and 99, give an empty text.
TEST_F(DevInfoFixture, LatencyWarningOnlyForFtdiPortsAboveOneMillisecond) {
    EXPECT_EQ(halvane::DevInfo::FtdiLatencyText(20), QString()) << "no FTDI port present";

    DeviceList::plug(ftdi(QStringLiteral("ttyUSB0"))); // COM20
    DeviceList::plug(ftdi(QStringLiteral("ttyUSB1"))); // COM21
    setLatency(QStringLiteral("ttyUSB0"), "16\n");
    setLatency(QStringLiteral("ttyUSB1"), "1\n");
    EXPECT_EQ(halvane::DevInfo::FtdiLatencyText(20), QStringLiteral("16 ms"));
    EXPECT_EQ(halvane::DevInfo::FtdiLatencyText(21), QString());
    EXPECT_EQ(halvane::DevInfo::FtdiLatencyText(0), QString()) << "<No Port>";
    EXPECT_EQ(halvane::DevInfo::FtdiLatencyText(99), QString());

    setLatency(QStringLiteral("ttyUSB0"), "garbage");
    EXPECT_EQ(halvane::DevInfo::FtdiLatencyText(20), QString()) << "an unreadable value warns of nothing";
}

// The first argument is a position in the list, not a COM number: with one device plugged, 0 finds
// it and 1 is past the end. The device has no hardware id, which gives a different answer from a
// property code that is not known (7).
TEST_F(DevInfoFixture, DevicePropertiesAsTheListReadsThem) {
    SerialDevice bare;
    bare.deviceName = QStringLiteral("ttyS0");
    bare.comNumber = 100;
    bare.friendlyName = QStringLiteral("Serial Port (COM100)");
    DeviceList::plug(bare);
    EXPECT_EQ(halvane::DevInfo::GetDevProperty(0, halvane::DevInfo::SPDRP_FRIENDLYNAME),
              QStringLiteral("Serial Port (COM100)"));
    EXPECT_EQ(halvane::DevInfo::GetDevProperty(0, halvane::DevInfo::SPDRP_HARDWAREID), QStringLiteral("Empty string"));
    EXPECT_EQ(halvane::DevInfo::GetDevProperty(0, 7), QStringLiteral("Property not found"));
    EXPECT_EQ(halvane::DevInfo::GetDevProperty(1, halvane::DevInfo::SPDRP_HARDWAREID), QStringLiteral("Unavailable"));
}

} // namespace

// The device list scanned off the GUI thread.
namespace {

SerialDevice systemPort(int com) {
    SerialDevice d;
    // Keeps name and number in step with the list's own numbering: COM21 is ttyUSB1.
    d.deviceName = QStringLiteral("ttyUSB%1").arg(com - 20);
    d.comNumber = com;
    d.friendlyName = QStringLiteral("USB Serial Port (COM%1)").arg(com);
    return d;
}

// Keeps the list's order, so the comparisons check the order of the ports as well as which are
// there.
QList<int> comNumbers(const QList<SerialDevice>& list) {
    QList<int> out;
    for (const auto& d : list)
        out << d.comNumber;
    return out;
}

// Scripting is off, so the injected scanner is used, and a simulated hub on COM9 is plugged
// throughout. That is why each expected list ends in 9, even before a scan has finished.
class DeviceScanFixture : public ::testing::Test {
protected:
    void SetUp() override {
        DeviceList::setScripted(false);
        DeviceList::plugVirtual(9, DeviceList::HubProductId, QStringLiteral("Simulated hub"));
    }
    void TearDown() override {
        release(); // a scan still blocked must be able to end
        DeviceList::unplugVirtual(9);
    }
    // A promise can be set once and throws the second time. The flag lets a test release the gate
    // itself and TearDown call this again.
    void release() {
        if (!m_released) {
            m_released = true;
            m_gate.set_value();
        }
    }
    /// A system scan that blocks until released and reports COM21 (COM22 from its second run on).
    DeviceScan::Scanner blockingScanner() {
        // The run is numbered before the wait, so m_calls counts scans begun, not finished. Once
        // the gate is open it stays open, and later runs pass straight through.
        return [this] {
            const int run = ++m_calls;
            m_scanThread = std::this_thread::get_id();
            m_open.wait();
            // Zero means no run fails; 2 lets the first run succeed and makes those after it
            // throw.
            if (m_failFrom && run >= m_failFrom) throw std::runtime_error("device list not readable");
            return QList<SerialDevice>{systemPort(run == 1 ? 21 : 22)};
        };
    }
    std::promise<void> m_gate;
    std::shared_future<void> m_open = m_gate.get_future().share();
    bool m_released = false;
    std::atomic<int> m_calls{0};
    std::atomic<int> m_failFrom{0};
    std::thread::id m_scanThread;
};

TEST_F(DeviceScanFixture, AnswersAtOnceWhileTheWorkerScansAndListsItsPortsOnceItHasFinished) {
    DeviceScan scan(blockingScanner(), nullptr); // no watch: every look asks for the next scan
    // The first scan runs (and blocks) on the worker; the list answers without it.
    EXPECT_EQ(comNumbers(scan.devices()), QList<int>{9});
    EXPECT_TRUE(scan.scanInFlight());
    for (int i = 0; i < 400 && m_calls == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // until the worker is inside the scan
    EXPECT_EQ(comNumbers(scan.devices()), QList<int>{9});
    EXPECT_EQ(m_calls, 1) << "one scan in flight at a time";

    release();
    scan.waitForScan();
    // Read before the next devices() call, which starts a scan that writes the thread id again.
    EXPECT_NE(m_scanThread, std::this_thread::get_id());
    EXPECT_EQ(scan.finishedScans(), 1);
    // The finished scan's ports come first, the simulated ones after them; the next scan starts.
    EXPECT_EQ(comNumbers(scan.devices()), (QList<int>{21, 9}));
    scan.waitForScan();
    // Counted before devices() is called again, since that call asks for a third scan.
    EXPECT_EQ(m_calls, 2);
    EXPECT_EQ(comNumbers(scan.devices()), (QList<int>{22, 9}));
}

TEST_F(DeviceScanFixture, EveryScanRunsOnTheOneWorker) {
    // The detector asks several times a second: the scans share one thread, none is made per scan.
    release();
    // Filled on the worker without a lock, so it is read only after waitForScan(). It is declared
    // before the scan, and so outlives it.
    std::set<std::thread::id> threads;
    DeviceScan scan(
        [&] {
            threads.insert(std::this_thread::get_id());
            return QList<SerialDevice>{systemPort(21)};
        },
        nullptr);
    for (int i = 0; i < 5; ++i) {
        scan.waitForScan();
        scan.devices();
    }
    scan.waitForScan();
    // One scan is asked for before the loop and one by each of its five devices() calls: 1 + 5 =
    // 6.
    EXPECT_EQ(scan.finishedScans(), 6);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(DeviceScanFixture, AFailedScanKeepsThePortsOfTheOneBefore) {
    m_failFrom = 2;
    release();
    DeviceScan scan(blockingScanner(), nullptr);
    scan.waitForScan();
    EXPECT_EQ(comNumbers(scan.devices()), (QList<int>{21, 9})); // starts the failing scan
    scan.waitForScan();
    // A scan that threw counts as finished too; only its result is dropped.
    EXPECT_EQ(scan.finishedScans(), 2);
    EXPECT_EQ(comNumbers(scan.devices()), (QList<int>{21, 9}));
}

TEST_F(DeviceScanFixture, WithAWatchTheSystemIsScannedOnlyAfterAChange) {
    std::counting_semaphore<16> permits(0); // one scan may finish per permit
    std::atomic<int> entered{0}, scans{0};
    auto owned = std::make_unique<porttest::ScriptedWatch>();
    // The scan takes ownership of the watch; this pointer is for raising changes and is valid
    // while the scan lives.
    porttest::ScriptedWatch* watch = owned.get();
    DeviceScan scan(
        [&] {
            ++entered;
            permits.acquire();
            const int run = ++scans;
            return QList<SerialDevice>{systemPort(20 + run)};
        },
        std::move(owned));
    ASSERT_TRUE(scan.watching());
    permits.release();
    scan.waitForScan();
    for (int i = 0; i < 100; ++i)
        scan.devices();
    EXPECT_FALSE(scan.scanInFlight());
    EXPECT_EQ(scans, 1) << "nothing changed: the system is not asked again";
    EXPECT_EQ(comNumbers(scan.devices()), (QList<int>{21, 9}));

    watch->onChange(); // a port came or went
    // No permit is left, so the new scan cannot finish before this check.
    EXPECT_TRUE(scan.scanInFlight());
    permits.release();
    scan.waitForScan();
    EXPECT_EQ(scans, 2);
    EXPECT_EQ(comNumbers(scan.devices()), (QList<int>{22, 9}));

    // Changes while a scan runs (it may have read the list before them) are followed by
    // one more scan, which sees them.
    watch->onChange();
    for (int i = 0; i < 400 && entered < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The third scan must be inside the scanner before the next changes, or it could count as
    // having seen them.
    ASSERT_EQ(entered, 3);
    watch->onChange();
    watch->onChange();
    permits.release(2);
    scan.waitForScan();
    // The two changes share one further scan, the fourth, which reports COM24. Four permits were
    // given in all, so a fifth scan would find none.
    EXPECT_EQ(scans, 4);
    EXPECT_EQ(comNumbers(scan.devices()), (QList<int>{24, 9}));
}

TEST_F(DeviceScanFixture, AScriptedListIsNeverScanned) {
    DeviceList::setScripted(true);
    DeviceList::clearScripted();
    DeviceList::plug(systemPort(23));
    {
        DeviceScan scan(blockingScanner());
        EXPECT_EQ(comNumbers(scan.devices()), (QList<int>{23, 9}));
        EXPECT_FALSE(scan.scanInFlight());
    }
    // Checked after the scan object is gone, so a scan begun at any point in its life would show.
    EXPECT_EQ(m_calls, 0);
    // This fixture's TearDown does not touch scripted mode, so the test restores it.
    DeviceList::clearScripted();
    DeviceList::setScripted(false);
}

} // namespace

namespace {

/// The system's device watch on folders of the test's own, in real time.
class SystemWatchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("dev/pts")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("run/udev/data")));
        watch = std::make_unique<platform::SystemDeviceWatch>(
            QStringList{path("dev"), path("run/udev/data"), path("no/such/folder")});
        // The test thread blocks while it waits, so reports arrive on another thread; the mutex
        // guards the count and the time.
        ASSERT_TRUE(watch->start([this] {
            const std::lock_guard<std::mutex> lock(mutex);
            ++reports;
            lastReport = std::chrono::steady_clock::now();
            reported.notify_all();
        }));
    }
    QString path(const char* name) const { return root.path() + u'/' + QLatin1String(name); }
    static void touch(const QString& file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    }
    /// Reports that arrived within the given time after `since`, and when the first of them came.
    int reportsAfter(std::chrono::milliseconds wait, std::chrono::steady_clock::time_point since,
                     std::chrono::milliseconds* latency = nullptr) {
        std::unique_lock<std::mutex> lock(mutex);
        const int before = reports;
        // Returns at the first report; when none is expected, it waits the full time.
        reported.wait_for(lock, wait, [&] { return reports > before; });
        if (reports > before && latency)
            *latency = std::chrono::duration_cast<std::chrono::milliseconds>(lastReport - since);
        lock.unlock();
        // The lock is let go so that further reports can be counted. A burst wrongly reported
        // twice then gives 2 instead of 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * platform::SystemDeviceWatch::kSettleMs));
        lock.lock();
        return reports - before;
    }

    QTemporaryDir root;
    std::unique_ptr<platform::SystemDeviceWatch> watch;
    std::mutex mutex;
    std::condition_variable reported;
    int reports = 0;
    std::chrono::steady_clock::time_point lastReport;
};

TEST_F(SystemWatchFixture, ReportsEachPortComingOrGoingOnceWithinAPollAndNothingElse) {
    EXPECT_EQ(watch->watchedFolders(), (QStringList{path("dev"), path("run/udev/data")}))
        << "a folder that does not exist is left out";
    // The cases run in order and build on each other: ttyUSB7 is made, renamed to ttyACM2, then
    // removed.
    const struct {
        const char* what;
        std::function<void()> act;
        int reports;
    } cases[] = {
        {"a port's device node appears", [&] { touch(path("dev/ttyUSB7")); }, 1},
        {"udev has run its rules for a character device", [&] { touch(path("run/udev/data/c188:7")); }, 1},
        {"udev's record of something else (a network interface)", [&] { touch(path("run/udev/data/n3")); }, 0},
        {"a pseudo-terminal (a sub-folder's entries)", [&] { touch(path("dev/pts/5")); }, 0},
        {"a node moved into place", [&] { QFile::rename(path("dev/ttyUSB7"), path("dev/ttyACM2")); }, 1},
        {"a burst of nodes and links, reported once",
         [&] {
             for (int i = 0; i < 5; ++i)
                 touch(path("dev/ttyS") + QString::number(i));
             QFile::link(path("dev/ttyS0"), path("dev/serial0"));
         },
         1},
        {"the port's node goes", [&] { QFile::remove(path("dev/ttyACM2")); }, 1},
    };
    for (const auto& c : cases) {
        const auto since = std::chrono::steady_clock::now();
        c.act();
        std::chrono::milliseconds latency{0};
        // The long wait lets a slow report still arrive, so that it fails on its latency below
        // rather than as missing.
        EXPECT_EQ(reportsAfter(std::chrono::milliseconds(c.reports ? 2000 : 300), since, &latency), c.reports)
            << c.what;
        // The scan it asks for still has the rest of the detector's 300 ms poll.
        if (c.reports) {
            EXPECT_LT(latency.count(), 250) << c.what;
        }
    }
}

} // namespace
