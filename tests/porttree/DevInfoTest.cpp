#include "halvane/main/DevInfo.h"
#include "platform/DeviceList.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using platform::DeviceList;
using platform::SerialDevice;

namespace {

class DevInfoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sys.isValid());
        DevInfo::setSystemFolder(sys.path());
        DeviceList::setScripted(true);
        DeviceList::clearScripted();
    }
    void TearDown() override {
        DeviceList::clearScripted();
        DeviceList::setScripted(false);
        DevInfo::setSystemFolder({});
    }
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
    void setLatency(const QString& tty, const QByteArray& text) {
        const QString folder = sys.filePath(QStringLiteral("bus/usb-serial/devices/") + tty);
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/latency_timer"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir sys;
};

TEST_F(DevInfoFixture, LatencyWarningOnlyForFtdiPortsAboveOneMillisecond) {
    EXPECT_EQ(DevInfo::FtdiLatencyText(20), QString()) << "no FTDI port present";

    DeviceList::plug(ftdi(QStringLiteral("ttyUSB0"))); // COM20
    DeviceList::plug(ftdi(QStringLiteral("ttyUSB1"))); // COM21
    setLatency(QStringLiteral("ttyUSB0"), "16\n");
    setLatency(QStringLiteral("ttyUSB1"), "1\n");
    EXPECT_EQ(DevInfo::FtdiLatencyText(20), QStringLiteral("16 ms"));
    EXPECT_EQ(DevInfo::FtdiLatencyText(21), QString());
    EXPECT_EQ(DevInfo::FtdiLatencyText(0), QString()) << "<No Port>";
    EXPECT_EQ(DevInfo::FtdiLatencyText(99), QString());

    setLatency(QStringLiteral("ttyUSB0"), "garbage");
    EXPECT_EQ(DevInfo::FtdiLatencyText(20), QString()) << "an unreadable value warns of nothing";
}

TEST_F(DevInfoFixture, DevicePropertiesAsTheListReadsThem) {
    SerialDevice bare;
    bare.deviceName = QStringLiteral("ttyS0");
    bare.comNumber = 100;
    bare.friendlyName = QStringLiteral("Serial Port (COM100)");
    DeviceList::plug(bare);
    EXPECT_EQ(DevInfo::GetDevProperty(0, DevInfo::SPDRP_FRIENDLYNAME),
              QStringLiteral("Serial Port (COM100)"));
    EXPECT_EQ(DevInfo::GetDevProperty(0, DevInfo::SPDRP_HARDWAREID), QStringLiteral("Empty string"));
    EXPECT_EQ(DevInfo::GetDevProperty(0, 7), QStringLiteral("Property not found"));
    EXPECT_EQ(DevInfo::GetDevProperty(1, DevInfo::SPDRP_HARDWAREID), QStringLiteral("Unavailable"));
}

} // namespace
