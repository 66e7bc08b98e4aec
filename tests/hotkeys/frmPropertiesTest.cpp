// The application settings dialog: the port lists and what Apply stores and
// reopens, the latency warning, the event-sound mask and previews, the
// Advanced box and the dialog without a network object.

#include "HotKeysTestSupport.h"
#include "support/PanelTestHost.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include "halvane/main/DevInfo.h"
#include "halvane/main/frmProperties.h"
#include "halvane/main/portDetector.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/SoundSettingsObj.h"
#include "platform/DeviceList.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace halvane;

using testsupport::PanelTestHost;
using hotkeystest::TempSettings;
using namespace XmlRegShimware;

namespace {

// COM number of the scripted FTDI adapter. It has to agree with the "(COM20)" in the friendly name
// below, because the combo boxes are searched by this number and checked by that text.
constexpr int kFtdiCom = 20;

// Fixture that opens the real dialog on scripted serial devices and drives it through its child
// widgets, found by object name. The device list and the system folder are set through static
// calls, so they outlast a test unless TearDown puts them back.
class Properties : public ::testing::Test {
protected:
    void SetUp() override {
        // Besides the simulated hub on COM3: an FTDI adapter with latency 16 ms
        // and a plain adapter on COM5.
        platform::DeviceList::setScripted(true);
        // Devices left by an earlier test would add entries to the port lists, whose exact count
        // is checked.
        platform::DeviceList::clearScripted();
        platform::SerialDevice ftdi;
        ftdi.deviceName = QStringLiteral("ttyUSB0");
        ftdi.friendlyName = QStringLiteral("USB Serial Port (COM20)");
        ftdi.vendorId = 0x0403;
        ftdi.productId = 0x6014;
        ftdi.hardwareId = platform::DeviceList::hardwareIdOf(0x0403, 0x6014);
        ftdi.comNumber = kFtdiCom;
        platform::DeviceList::plug(ftdi);
        // This one has neither USB ids nor a latency file, so choosing it must leave the warning
        // label empty.
        platform::SerialDevice plain;
        plain.deviceName = QStringLiteral("ttyS5");
        plain.friendlyName = QStringLiteral("Communications Port (COM5)");
        plain.comNumber = 5;
        platform::DeviceList::plug(plain);
        // The last folder is the adapter's deviceName; the value written beneath it is the one the
        // warning text quotes as "Now 16 ms".
        const QString latencyDir = m_sys.filePath(QStringLiteral("bus/usb-serial/devices/ttyUSB0"));
        QDir().mkpath(latencyDir);
        QFile latency(QDir(latencyDir).filePath(QStringLiteral("latency_timer")));
        ASSERT_TRUE(latency.open(QIODevice::WriteOnly));
        latency.write("16\n");
        latency.close();
        halvane::DevInfo::setSystemFolder(m_sys.path());
    }
    // Runs before the fixture's members are destroyed, so the system folder is set back while the
    // temporary folder it names still exists.
    void TearDown() override {
        halvane::DevInfo::setSystemFolder(QString());
        platform::DeviceList::clearScripted();
        platform::DeviceList::setScripted(false);
    }

    // Opens a dialog on net, which may be null; MyApp is expected to succeed then too. The wave
    // player goes in first and captures this fixture, and the detector is passed by address, so
    // the returned dialog must not outlive the test.
    std::unique_ptr<frmProperties> open(netlib::NetLib* net) {
        auto dlg = std::make_unique<frmProperties>();
        dlg->setWavePlayer([this](int id, int flags) { m_played.push_back({id, flags}); });
        EXPECT_TRUE(dlg->MyApp(net, &m_detector));
        return dlg;
    }
    static QComboBox* combo(QDialog& dlg, int i) {
        return dlg.findChild<QComboBox*>(QStringLiteral("MorvekPortCombo_%1").arg(i));
    }
    // Picks a port as a user would. comNumber is the item's data, not its position, and 0 means
    // "<No Port>". setCurrentIndex alone does not emit activated, which Qt reserves for user
    // interaction, so the signal is emitted by hand.
    static void choose(QDialog& dlg, int slot, int comNumber) {
        QComboBox* list = combo(dlg, slot);
        const int index = list->findData(comNumber);
        ASSERT_GE(index, 0) << comNumber;
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    template <typename T> static T* child(QDialog& dlg, const QString& name) {
        return dlg.findChild<T*>(name);
    }

    QTemporaryDir m_sys;
    TempSettings m_settings;
    testsupport::ScriptedDialogs m_dialogs;
    // Shared by the dialogs a test opens, so the library's port list can be compared with this
    // detector's own PortNumsStr().
    portDetector m_detector;
    // The id and flags of each wave requested, in call order; nothing is really played.
    std::vector<std::pair<int, int>> m_played;
};

// The four entries are "<No Port>" and then the ports by rising number: 3, 5, 20, although COM20
// was plugged in before COM5. The single open port fills slot 0 and leaves slot 1 at 0.
TEST_F(Properties, ListsThePortsAndSelectsTheOpenOnes) {
    PanelTestHost network(hotkeystest::twoMotors());
    auto dlg = open(&network.net());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Application Settings"));
    for (int i = 0; i < frmProperties::kPortSlots; ++i) {
        QComboBox* list = combo(*dlg, i);
        ASSERT_EQ(list->count(), 4);
        EXPECT_EQ(list->itemText(0), QStringLiteral("<No Port>"));
        EXPECT_EQ(list->itemData(0).toInt(), 0);
        EXPECT_EQ(list->itemData(1).toInt(), 3);
        EXPECT_EQ(list->itemData(2).toInt(), 5);
        EXPECT_EQ(list->itemText(3), QStringLiteral("USB Serial Port (COM20)"));
        EXPECT_TRUE(list->isEnabled());
    }
    EXPECT_EQ(combo(*dlg, 0)->currentData().toInt(), 3);
    EXPECT_EQ(combo(*dlg, 1)->currentData().toInt(), 0);
    dlg->show();
    dlg->grab().save(testsupport::screenPath(QStringLiteral("frmProperties")));
}

TEST_F(Properties, ApplyStoresThePortsAndReopensOnlyWhenNeeded) {
    PanelTestHost network(hotkeystest::twoMotors());
    netlib::NetLib& net = network.net();
    int closes = 0;
    // A null adapter in this signal is counted as one close of the network; other changes add 0.
    QObject::connect(net.NetSupervisor(), &netlib::NetSupervisor::NetworkChanged,
                     [&](netlib::NetAdapter* adapter, int) { closes += adapter == nullptr; });
    auto dlg = open(&net);
    auto* apply = child<QPushButton>(*dlg, QStringLiteral("ApplyCmd"));

    // Unchanged choice while the network has live nodes: kept open, still stored.
    ASSERT_TRUE(net.Networks().Item(1)->HasLiveNodes());
    apply->click();
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(XmlGetSetting(QStringLiteral("PortOverride"), QStringLiteral("?")), QStringLiteral("3"));

    // COM3, COM3, COM5: the duplicate is dropped; the library gets the new list.
    choose(*dlg, 0, 3);
    // Slots 3, 3, 5 must become "3;5": the first occurrence keeps its place and the repeat
    // vanishes.
    choose(*dlg, 1, 3);
    choose(*dlg, 2, 5);
    apply->click();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(XmlGetSetting(QStringLiteral("PortOverride"), QStringLiteral("?")), QStringLiteral("3;5"));
    EXPECT_EQ(net.PortList(), QStringLiteral("3;5"));
    EXPECT_TRUE(net.PortsOpen());

    // No port at all: stores the empty text and hands over the detector's ports.
    for (int i = 0; i < 3; ++i)
        choose(*dlg, i, 0);
    m_detector.PollForExar();
    // Done stores like Apply and also closes the dialog. The "?" fallback below tells a stored
    // empty text from a setting that is absent.
    child<QPushButton>(*dlg, QStringLiteral("DoneCmd"))->click();
    EXPECT_EQ(XmlGetSetting(QStringLiteral("PortOverride"), QStringLiteral("?")), QString());
    EXPECT_EQ(net.PortList(), m_detector.PortNumsStr());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(Properties, AutoDetectClearsTheOverrideAndReopensFromTheDetector) {
    PanelTestHost network(hotkeystest::twoMotors());
    // An override is stored beforehand so that its clearing can be seen.
    XmlSaveSetting(QStringLiteral("PortOverride"), QStringLiteral("5"));
    auto dlg = open(&network.net());
    child<QPushButton>(*dlg, QStringLiteral("AutoDetectCmd"))->click();
    EXPECT_EQ(XmlGetSetting(QStringLiteral("PortOverride"), QStringLiteral("?")), QString());
    EXPECT_EQ(network.net().PortList(), m_detector.PortNumsStr());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(Properties, WarnsUnderAPortWhoseLatencyTimerIsNot1ms) {
    PanelTestHost network(hotkeystest::twoMotors());
    auto dlg = open(&network.net());
    auto* warn = child<QLabel>(*dlg, QStringLiteral("lblPortWarn_1"));
    EXPECT_TRUE(warn->text().isEmpty());
    // Label and combo share the slot index. Slot 1 starts without a port, so the text goes from
    // empty to the warning and back to empty.
    choose(*dlg, 1, kFtdiCom);
    EXPECT_EQ(warn->text(), QStringLiteral("Warning! Set latency timer to 1 ms. (Now 16 ms)"));
    choose(*dlg, 1, 5);
    EXPECT_TRUE(warn->text().isEmpty());
}

TEST_F(Properties, SoundBoxesChangeTheLibraryMaskAtOnceAndPreviewsPlayTheirWaves) {
    PanelTestHost network(hotkeystest::twoMotors());
    netlib::SoundSettingsObj* sound = network.net().SoundSettings();
    sound->setEventMask(1 | 4 | 8);
    auto dlg = open(&network.net());
    EXPECT_EQ(dlg->SoundMask(), 1 | 4 | 8);
    // Box i stands for bit 1 << i: the mask 1 | 4 | 8 = 13 checks boxes 0, 2 and 3.
    const bool expected[] = {true, false, true, true, false};
    for (int i = 0; i < frmProperties::kSounds; ++i)
        EXPECT_EQ(child<QCheckBox>(*dlg, QStringLiteral("eventSounds_%1").arg(i))->isChecked(), expected[i])
            << i;

    child<QCheckBox>(*dlg, QStringLiteral("eventSounds_3"))->click(); // Shutdown Occurs off
    // Box 3 takes away 8, leaving 5; box 4 then adds 16, giving 21.
    EXPECT_EQ(sound->EventMask(), 1 | 4);
    child<QCheckBox>(*dlg, QStringLiteral("eventSounds_4"))->click(); // Online/Offline on
    EXPECT_EQ(sound->EventMask(), 1 | 4 | 16);
    child<QPushButton>(*dlg, QStringLiteral("CancelCmd"))->click();
    EXPECT_EQ(sound->EventMask(), 1 | 4 | 16) << "Cancel does not undo the sounds";

    for (int i : {0, 3, 4})
        child<QToolButton>(*dlg, QStringLiteral("soundPreviewCmd_%1").arg(i))->click();
    // Three clicks give four waves: boxes 0 and 3 play 200 + index, and box 4 plays two, 102
    // before 101. The vectors are compared in order.
    const std::vector<std::pair<int, int>> played = {
        {200, 0x40005}, {203, 0x40005}, {102, 0x40005}, {101, 0x40005}};
    EXPECT_EQ(m_played, played);
}

TEST_F(Properties, AdvancedBoxIsHiddenByDefaultYetApplyWritesItsState) {
    PanelTestHost network(hotkeystest::twoMotors());
    netlib::NetLib& net = network.net();
    net.TechSupportAccess(70861);
    net.setTechSupport(true);
    std::vector<bool> raised;
    // Connected after tech support is switched on, so only what the dialog causes is recorded.
    QObject::connect(net.AppEvents(), &netlib::AppEvents::TechSupportChanged,
                     [&](bool on) { raised.push_back(on); });

    auto dlg = open(&net);
    auto* advanced = child<QCheckBox>(*dlg, QStringLiteral("AdvancedChk"));
    EXPECT_TRUE(advanced->isHidden());
    // The library has tech support on, yet the hidden box starts unchecked; Apply writes that
    // state and so switches it off.
    EXPECT_FALSE(advanced->isChecked());
    child<QPushButton>(*dlg, QStringLiteral("ApplyCmd"))->click();
    EXPECT_FALSE(net.TechSupport());
    EXPECT_EQ(raised, (std::vector<bool>{false, false})); // the change, then the dialog's own event
    EXPECT_EQ(XmlGetSetting(QStringLiteral("techSup"), QString()), QStringLiteral("False"));

    XmlSaveSetting(QStringLiteral("techSupDisable"), QStringLiteral("False"));
    XmlSaveSetting(QStringLiteral("techSup"), QStringLiteral("True"));
    // The settings are changed while the first dialog is still alive; a new one is opened to pick
    // them up.
    auto second = open(&net);
    advanced = child<QCheckBox>(*second, QStringLiteral("AdvancedChk"));
    EXPECT_FALSE(advanced->isHidden());
    EXPECT_TRUE(advanced->isChecked());

    // A setting that is no truth value counts as its default.
    XmlSaveSetting(QStringLiteral("techSupDisable"), QStringLiteral("perhaps"));
    auto third = open(&net);
    // The default for techSupDisable hides the box, even though techSup is still "True".
    EXPECT_TRUE(child<QCheckBox>(*third, QStringLiteral("AdvancedChk"))->isHidden());
}

TEST_F(Properties, WithoutNetworkObjectOnlyAutoDetectDoesAnything) {
    XmlSaveSetting(QStringLiteral("PortOverride"), QStringLiteral("4;9"));
    auto dlg = open(nullptr);
    // Shown first, because the closing isVisible() check would fail for a dialog that was never
    // shown.
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Application Settings: No NetLib!"));
    EXPECT_TRUE(child<QCheckBox>(*dlg, QStringLiteral("AdvancedChk"))->isHidden());
    // Loading stays on without a network object, and the clicks on a sound box and Apply that
    // follow must neither raise a message nor touch the stored "4;9".
    EXPECT_TRUE(dlg->loading());
    child<QCheckBox>(*dlg, QStringLiteral("eventSounds_0"))->click();
    child<QPushButton>(*dlg, QStringLiteral("ApplyCmd"))->click();
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_EQ(XmlGetSetting(QStringLiteral("PortOverride"), QString()), QStringLiteral("4;9"));
    // The override is cleared even here, but the dialog is not accepted as it is when a network
    // exists.
    child<QPushButton>(*dlg, QStringLiteral("AutoDetectCmd"))->click();
    EXPECT_EQ(XmlGetSetting(QStringLiteral("PortOverride"), QStringLiteral("?")), QString());
    EXPECT_TRUE(dlg->isVisible()) << "stays open";
}

} // namespace
