/*
 * Runs the port detector against made-up serial devices and compares the ports, states and events
 * it reports. The static rules for device classes, COM numbers and override texts are checked by
 * direct calls. The fixture tests put devices on the static DeviceList, poll, and read what a
 * Recorder took from the detector's signals. One test leaves that list unscripted and places a
 * scripted system and watch below a DeviceScan, so that it can count enumerations. The last tests
 * carry found ports on into a network object and note what the views are told. DeviceList and the
 * settings store pointer are shared static state, so the fixtures put both back after each test.
 */
#include "halvane/main/portDetector.h"
#include "ScriptedDevices.h"
#include "halvane/main/DeviceScan.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/PortViews.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/Clock.h"
#include "platform/DeviceList.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace halvane;

using platform::DeviceList;
using platform::SerialDevice;
using Class = portDetector::DeviceClass;

namespace {

// Builds a hub with the maker's vendor id whose texts follow from the COM number: makerDevice(3,
// 513) gives "ttyACM3", "Dalvor Vyq Hub (COM3)" and the serial text "SN3". A test can therefore
// call it again with the same numbers to get the hardware id it expects.
SerialDevice makerDevice(int com, int pid, const QString& name = QStringLiteral("Dalvor Vyq Hub")) {
    SerialDevice d;
    d.deviceName = QStringLiteral("ttyACM%1").arg(com);
    d.comNumber = com;
    d.friendlyName = QStringLiteral("%1 (COM%2)").arg(name).arg(com);
    d.vendorId = DeviceList::MakerVendorId;
    d.productId = pid;
    d.hardwareId = DeviceList::hardwareIdOf(d.vendorId, pid, QStringLiteral("SN%1").arg(com));
    return d;
}

// The friendly name is taken as given, so the caller must write a "(COMn)" into it that agrees
// with com. Vendor and product id keep their defaults even when hwid names some.
SerialDevice plainDevice(int com, const QString& friendly, const QString& hwid = {}) {
    SerialDevice d;
    d.deviceName = QStringLiteral("ttyS%1").arg(com);
    d.comNumber = com;
    d.friendlyName = friendly;
    d.hardwareId = hwid;
    return d;
}

/// Every event of a detector, in order: "R3" removed, "A5" arrived, "E2" error.
struct Recorder {
    // The lambdas hold this and the connections have no context object, so they last until the
    // detector dies. A recorder must therefore stay where it was built, and the detector must not
    // signal after the recorder is gone.
    explicit Recorder(portDetector& d) {
        QObject::connect(&d, &portDetector::PortRemoved,
                         [this](int p) { events << QStringLiteral("R%1").arg(p); });
        QObject::connect(&d, &portDetector::PortArrived,
                         [this](int p) { events << QStringLiteral("A%1").arg(p); });
        QObject::connect(&d, &portDetector::PortError,
                         [this](int e) { events << QStringLiteral("E%1").arg(e); });
    }
    // Emptying the list here lets each expectation cover just the events since the last take().
    // Setup polls whose events don't matter need a take() too.
    QStringList take() {
        QStringList e = events;
        events.clear();
        return e;
    }
    QStringList events;
};

class DetectorFixture : public ::testing::Test {
protected:
    // The manual clock is a member, so it is in place before this runs and before a test body
    // builds its detector.
    void SetUp() override {
        DeviceList::setScripted(true);
        DeviceList::clearScripted();
    }
    // The scripted list is static and outlives the fixture; devices left in it would show up in a
    // later test of the same process.
    void TearDown() override {
        DeviceList::clearScripted();
        DeviceList::setScripted(false);
    }
    // Replaces the complete list, keeping the order given, which is also the order in which the
    // detector lists its ports. The detector learns of it at its next poll.
    void plugOnly(const QList<SerialDevice>& devices) {
        DeviceList::clearScripted();
        for (const auto& d : devices)
            DeviceList::plug(d);
    }
    platform::ScopedManualClock clock;
};

TEST(PortDetectorRules, DeviceClassification) {
    const QString maker = DeviceList::hardwareIdOf(DeviceList::MakerVendorId, 513);
    const QString maker531 = DeviceList::hardwareIdOf(DeviceList::MakerVendorId, 531);
    // Keeps everything up to and including the five characters "&PID_", so that a row can append
    // product id digits of its own.
    const QString prefix = maker.left(maker.indexOf(QStringLiteral("&PID_")) + 5);
    // In the ids' hexadecimal digits 513 is 0201 and 531 is 0213. The "0000" row lists 0 in its
    // own set, which shows that a product id of zero is refused even when it is listed.
    const QSet<int> only513{513};
    const QSet<int> both{513, 531};
    // Each row carries its own switches and id set. The rows with one search off turn others on,
    // so they also show that a device does not fall through to another class.
    const struct {
        const char* name;
        QString friendly;
        QString hwid;
        bool exar, qrm, ftdi;
        QSet<int> pids;
        Class expected;
    } cases[] = {
        {"maker hub of a listed id", "Hub (COM3)", maker, false, true, false, only513, Class::Maker},
        {"maker id not in the set", "Hub (COM3)", maker531, false, true, false, only513, Class::None},
        {"second id once added", "Hub (COM3)", maker531, false, true, false, both, Class::Maker},
        {"maker search off", "Hub (COM3)", maker, false, false, false, both, Class::None},
        {"product id not hexadecimal",
         "Hub (COM3)",
         prefix + "02G1",
         false,
         true,
         false,
         {0x201},
         Class::None},
        {"product id zero", "Hub (COM3)", prefix + "0000", false, true, false, {0}, Class::None},
        {"other vendor", "Hub (COM3)", "USB\\VID_0403&PID_0201", false, true, false, both, Class::None},
        {"Exar UART", "XR21B1411 USB UART (COM7)", "", true, false, false, {}, Class::Exar},
        {"maker hub by name", "Dalvor Brixel 4-axis Vyq Hub (COM8)", "", true, false, false, {}, Class::Exar},
        {"Exar search off", "XR21B1411 USB UART (COM7)", "", false, true, true, both, Class::None},
        {"FTDI port", "USB Serial Port (COM4)", "", false, false, true, {}, Class::Ftdi},
        {"prefixes compare letter case", "usb serial port (COM4)", "", true, true, true, both, Class::None},
    };
    for (const auto& c : cases) {
        // The maker rows share the friendly name "Hub (COM3)" whether they match or not, so the
        // hardware id, the switch and the set decide them. The Exar and FTDI rows have an empty id
        // and are decided by the name.
        const portDetector::DeviceRecord dev{c.friendly, c.hwid};
        EXPECT_EQ(portDetector::Classify(dev, c.exar, c.qrm, c.ftdi, c.pids), c.expected) << c.name;
    }
}

// The port text comes from the last pair of parentheses and needs at least two characters. The
// number is then made of the digits in it, wherever they stand: "(C1O2)" gives 12, and "A (COM3)
// more (COM5)" gives 5, not 3 or 35.
TEST(PortDetectorRules, PortNumbersFromFriendlyNames) {
    const struct {
        QString friendly;
        bool taken;
        int com;
    } cases[] = {
        {"XR21B1411 USB UART (COM7)", true, 7},
        {"Hub (COM12)", true, 12},
        {"Hub (C1O2)", true, 12},
        {"A (COM3) more (COM5)", true, 5},
        {"Hub (7)", false, 0}, // a single character between the parentheses
        {"Hub ()", false, 0},
        {"Hub COM3", false, 0},
        {"Hub )COM3(", false, 0},
        {"Hub (AB)", true, 0}, // taken, but it holds no digits
    };
    for (const auto& c : cases) {
        QString text;
        EXPECT_EQ(portDetector::PortTextOf(c.friendly, text), c.taken) << c.friendly.toStdString();
        // A refused name promises nothing about text, so the number is compared for accepted names
        // alone.
        if (c.taken) {
            EXPECT_EQ(portDetector::ComNumberOf(text), c.com) << c.friendly.toStdString();
        }
    }
    // Zero stands for "no number", as in the "(AB)" row above.
    EXPECT_EQ(portDetector::ComNumberOf(QStringLiteral("no digits")), 0);
}

// In single-port mode the poll returns the state: 1 for one port, 2 for none, 3 for several.
// States 2 and 3 also go out through PortError, as "E2" and "E3". PollForExar ignores the poll
// interval, so the clock is not moved here.
TEST_F(DetectorFixture, SinglePortSequences) {
    portDetector det; // single-port mode, product id 513 only
    Recorder rec(det);

    plugOnly({makerDevice(3, 513)});
    EXPECT_EQ(det.PollForExar(), 1);
    EXPECT_EQ(rec.take(), QStringList{"A3"});
    EXPECT_EQ(det.ErrorStateStr(), QStringLiteral("Port 3 detected."));
    det.PollForExar();
    EXPECT_TRUE(rec.take().isEmpty()) << "a port that stays raises nothing";

    // The hub changes port between two polls, so a single poll reports both events, the removal
    // first. A listener can let go of port 3 before it takes port 5.
    plugOnly({makerDevice(5, 513)});
    det.PollForExar();
    EXPECT_EQ(rec.take(), (QStringList{"R3", "A5"}));
    EXPECT_EQ(det.CurrentPort(), 5);

    plugOnly({});
    EXPECT_EQ(det.PollForExar(), 2);
    EXPECT_EQ(rec.take(), QStringList{"E2"}) << "a vanished port raises no PortRemoved";
    EXPECT_EQ(det.ErrorStateStr(), QStringLiteral("No port detected."));

    // Returns to one detected port first; the events of that step are dropped so that the next
    // ones stand alone.
    plugOnly({makerDevice(3, 513)});
    det.PollForExar();
    rec.take();
    // The count goes from 1 to 2 and the state from 1 to 3, and each change raises its own "E3".
    plugOnly({makerDevice(3, 513), makerDevice(5, 513)});
    EXPECT_EQ(det.PollForExar(), 3);
    EXPECT_EQ(rec.take(), (QStringList{"E3", "E3"})) << "count and state both changed";
    EXPECT_EQ(det.ErrorStateStr(), QStringLiteral("Too many ports detected. Remove all but one."));
    // The count goes from 2 to 3 but the state stays at 3, so one "E3" is left.
    plugOnly({makerDevice(3, 513), makerDevice(5, 513), makerDevice(8, 513)});
    det.PollForExar();
    EXPECT_EQ(rec.take(), QStringList{"E3"});
}

// In multi-port mode the new list is compared with the old one in order. Once they differ, the
// complete old list is reported as removed and then the complete new list as arrived.
TEST_F(DetectorFixture, MultiPortSequencesComparePositionByPosition) {
    portDetector det;
    det.setSearchForMultiplePorts(true);
    Recorder rec(det);

    plugOnly({makerDevice(3, 513), makerDevice(5, 513)});
    det.PollForExar();
    EXPECT_EQ(rec.take(), (QStringList{"A3", "A5"}));
    EXPECT_EQ(det.PortNumsStr(), QStringLiteral("3;5"));
    det.PollForExar();
    EXPECT_TRUE(rec.take().isEmpty());

    // The same two ports in another order count as a change, so both go and come back, each group
    // in the order of its list.
    plugOnly({makerDevice(5, 513), makerDevice(3, 513)});
    det.PollForExar();
    EXPECT_EQ(rec.take(), (QStringList{"R3", "R5", "A5", "A3"}));

    // The list goes from 5, 3 to 3. Port 3 was never unplugged but is still reported as removed
    // and arrived, so a listener must cope with that pair for a port that stayed.
    DeviceList::unplug(5); // one hub pulled
    EXPECT_EQ(det.PollForExar(), 1);
    EXPECT_EQ(rec.take(), (QStringList{"R5", "R3", "A3"}));
    DeviceList::unplug(3);
    EXPECT_EQ(det.PollForExar(), 1) << "multi-port mode reports no error state";
    EXPECT_EQ(rec.take(), QStringList{"R3"});
    EXPECT_EQ(det.PortNumsStr(), QString());
}

TEST_F(DetectorFixture, BackgroundPollFindsBothHubKindsEvery300ms) {
    portDetector det;
    det.setSearchForMultiplePorts(true);
    det.setSearchForQrm(true);
    det.setSearchForExar(false);
    det.setSearchForFTDI(false);
    det.setSearchForVyq(true);
    Recorder rec(det);

    // The modem on port 4 matches no search and must not show up in the list.
    plugOnly({makerDevice(3, 513), makerDevice(6, 531), plainDevice(4, QStringLiteral("Modem (COM4)"))});
    EXPECT_FALSE(det.PollIfDue()) << "nothing is due at the detector's creation";
    clock.clock.advanceMs(1);
    EXPECT_TRUE(det.PollIfDue());
    EXPECT_EQ(det.PortNumsStr(), QStringLiteral("3;6")) << "a hub of one id does not hide the other";
    EXPECT_EQ(rec.take(), (QStringList{"A3", "A6"}));

    // The last poll ran at 1 ms. At 300 ms only 299 have passed and nothing is due; at 302 ms it
    // is 301 and the poll runs. The exact interval is not tested, which is why other steps advance
    // by one millisecond more than it.
    clock.clock.advanceMs(299);
    EXPECT_FALSE(det.PollIfDue());
    clock.clock.advanceMs(2);
    EXPECT_TRUE(det.PollIfDue());
    EXPECT_TRUE(rec.take().isEmpty());

    // Only hubs of the second id: they stay listed from poll to poll.
    plugOnly({makerDevice(6, 531)});
    clock.clock.advanceMs(301);
    det.PollIfDue();
    EXPECT_EQ(rec.take(), (QStringList{"R3", "R6", "A6"}));
    clock.clock.advanceMs(301);
    det.PollIfDue();
    EXPECT_TRUE(rec.take().isEmpty());
}

TEST(PortDetectorOnTheSystemList, PortsComingAndGoingAreSeenByTheNextPollAndAQuietListIsNeverReadAgain) {
    platform::ScopedManualClock clock;
    DeviceList::setScripted(false); // the system side, scripted below the scan
    // Must be declared before the detector: the scanner holds this object's address, and the
    // detector, which owns the scan, has to be destroyed first.
    porttest::ScriptedSystem system;
    system.set({makerDevice(3, 513)});
    auto watch = std::make_unique<porttest::ScriptedWatch>();
    // Plain pointers to the watch and the scan are kept because their ownership moves into the
    // scan and the detector. They are valid as long as det lives.
    porttest::ScriptedWatch* changes = watch.get();
    auto owned = std::make_unique<DeviceScan>(system.scanner(), std::move(watch));
    DeviceScan* scan = owned.get();
    portDetector det(std::move(owned));
    det.setSearchForMultiplePorts(true);
    det.setSearchForVyq(true);
    Recorder rec(det);
    // Lets the first scan finish, so that the poll below does not depend on the timing of another
    // thread.
    scan->waitForScan();
    clock.clock.advanceMs(1);
    ASSERT_TRUE(det.PollIfDue());
    EXPECT_EQ(rec.take(), QStringList{"A3"});

    // A minute of polls with nothing plugged or pulled: the system is not asked once.
    for (int i = 0; i < 200; ++i) {
        clock.clock.advanceMs(portDetector::kPollIntervalMs + 1);
        det.PollIfDue();
    }
    // The one enumeration is the first scan; the polls since then were answered from its result.
    EXPECT_EQ(system.enumerations(), 1);
    EXPECT_TRUE(rec.take().isEmpty());

    // Each change reaches the detector's next poll, by one enumeration.
    const struct {
        const char* what;
        QList<SerialDevice> present;
        QStringList events;
    } changesSeen[] = {
        {"a second hub plugged in", {makerDevice(3, 513), makerDevice(6, 531)}, {"R3", "A3", "A6"}},
        {"the first hub pulled", {makerDevice(6, 531)}, {"R3", "R6", "A6"}},
        {"the last hub pulled", {}, {"R6"}},
        {"a hub back on another port", {makerDevice(8, 513)}, {"A8"}},
    };
    for (const auto& c : changesSeen) {
        const int before = system.enumerations();
        // The new ports must be set before the watch fires, or the worker could scan the old list.
        // The wait then makes sure that the poll sees the new one.
        system.set(c.present);
        changes->onChange();
        scan->waitForScan(); // the worker's scan: tens of milliseconds on a real system
        clock.clock.advanceMs(portDetector::kPollIntervalMs + 1);
        ASSERT_TRUE(det.PollIfDue());
        EXPECT_EQ(rec.take(), c.events) << c.what;
        EXPECT_EQ(system.enumerations(), before + 1) << c.what;
    }
}

TEST_F(DetectorFixture, SwitchesAndPortLookups) {
    portDetector det;
    det.setSearchForMultiplePorts(true);
    det.setSearchForExar(true);
    det.setSearchForFTDI(true);
    Recorder rec(det);
    // 513 is searched for from the start, while 531 comes with the Vyq switch. Turning that switch
    // off removes both, not just the one it added.
    EXPECT_TRUE(det.hasPid(513));
    det.setSearchForVyq(true);
    EXPECT_TRUE(det.hasPid(531));
    det.setSearchForVyq(false);
    EXPECT_FALSE(det.hasPid(513));
    EXPECT_FALSE(det.hasPid(531));
    // Brings 513 back; without it the hub on port 3 would be missing from the list below.
    det.DalvorPIDadd(513);

    const QString ft232h = DeviceList::hardwareIdOf(0x0403, 0x6014, QStringLiteral("FT1"));
    plugOnly({plainDevice(7, QStringLiteral("XR21B1411 USB UART (COM7)"),
                          QStringLiteral("USB\\VID_04E2&PID_1411")),
              plainDevice(9, QStringLiteral("USB Serial Port (COM9)"), ft232h), makerDevice(3, 513),
              plainDevice(4, QStringLiteral("Modem (COM4)"))});
    det.PollForExar();
    // The ports stand in device order, not sorted. The modem on port 4 belongs to no class, so it
    // is not listed and its identifier is empty.
    EXPECT_EQ(det.PortList(), (QList<int>{7, 9, 3}));
    EXPECT_EQ(det.DeviceIdentifier(3), makerDevice(3, 513).hardwareId);
    EXPECT_EQ(det.DeviceIdentifier(4), QString());
    EXPECT_TRUE(det.isFTDIport(9));
    EXPECT_FALSE(det.isFTDIport(7));
    EXPECT_TRUE(portDetector::IsFt232hId(portDetector::kFt232hId));

    const auto all = det.AllPortList();
    // Stops the test on a wrong size, since the next lines index the fourth entry.
    ASSERT_EQ(all.size(), 4u) << "every present port, whatever the switches";
    EXPECT_EQ(all[3]->ItemNumber(), 4);
    EXPECT_EQ(all[3]->ItemName(), QStringLiteral("Modem (COM4)"));

    rec.take();
    // The Exar and FTDI searches are still on, yet their ports leave the list as well until
    // another poll. Three ports vanish with a single event, and the state becomes 2 although
    // multi-port mode is on.
    det.setSearchForQrm(false); // drops the list at once
    EXPECT_EQ(det.PortListCount(), 0);
    EXPECT_EQ(det.ErrorState(), 2);
    EXPECT_EQ(rec.take().size(), 1);
}

/// The main window's port check against a network object.
class CheckPortsFixture : public DetectorFixture {
protected:
    // If the folder check fails, the test body is skipped but TearDown still runs; it works
    // whether or not the store was set.
    void SetUp() override {
        DetectorFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        store.Open(QStringLiteral("PorttreePorts"), dir.path());
        XmlRegShimware::SetSettingsStore(&store);
        det.setSearchForMultiplePorts(true);
        det.setSearchForVyq(true);
    }
    void TearDown() override {
        // The static pointer refers to a member of this fixture and must be withdrawn before that
        // member is destroyed.
        XmlRegShimware::SetSettingsStore(nullptr);
        DetectorFixture::TearDown();
    }
    // Plugs hubs of id 513 on just these ports and polls at once, so the detector's list is
    // current when CheckPorts reads it. An empty list means that no hub is present.
    void find(const QList<int>& ports) {
        QList<SerialDevice> devs;
        for (int p : ports)
            devs << makerDevice(p, 513);
        plugOnly(devs);
        det.PollForExar();
    }

    // Declared before the store, so that the store is destroyed before its folder is deleted.
    QTemporaryDir dir;
    netlib::XmlRegStore store;
    netlib::NetLib net;
    portDetector det;
    /// What the detector showed, in order.
    struct RecordingViews : PortViews {
        // Trace lines are kept apart from the other calls, so that tests can compare the exact
        // call order without them. Switches are written as 1 or 0, as in "found:1".
        QStringList calls, traces;
        void setOfflineMessage(const QString& t) override { calls << "msg:" + t; }
        void setFoundExar(bool on) override { calls << QStringLiteral("found:%1").arg(on); }
        void setInitializing(bool on) override { calls << QStringLiteral("init:%1").arg(on); }
        void updateDriveStateEarly() override { calls << "early"; }
        void setPortLabel(const QString& t) override { calls << "label:" + t; }
        void TraceLine(const QString& t, int) override { traces << t; }
    } views;
    QStringList& calls = views.calls;
    QStringList& traces = views.traces;
};

// Up to three found ports are handed to the library and opened; four clear the list, close the
// ports and show the message.
TEST_F(CheckPortsFixture, FoundPortsOrTheOverrideReachTheLibrary) {
    find({3, 5, 8});
    det.CheckPorts(&net, views);
    EXPECT_EQ(net.PortList(), QStringLiteral("3;5;8"));
    EXPECT_TRUE(net.PortsOpen());
    EXPECT_EQ(calls, (QStringList{"found:1", "early"}));
    EXPECT_TRUE(traces.contains(QStringLiteral("Ports changing from '' to '3;5;8'")));

    calls.clear();
    det.CheckPorts(&net, views);
    EXPECT_TRUE(calls.isEmpty()) << "an unchanged list is left alone";

    // No poll is needed here: CheckPorts reads the setting at each call and prefers it to the
    // found ports 3, 5 and 8.
    store.SetValue(QStringLiteral("PortOverride"), QStringLiteral("4;9"));
    det.CheckPorts(&net, views);
    EXPECT_EQ(net.PortList(), QStringLiteral("4;9"));

    // The override "4;9" is still stored, but it does not help: with four hubs found the list is
    // emptied all the same.
    find({3, 5, 8, 11});
    calls.clear();
    det.CheckPorts(&net, views);
    EXPECT_EQ(net.PortList(), QString());
    EXPECT_FALSE(net.PortsOpen());
    EXPECT_EQ(calls, (QStringList{"msg:Multiple Brixel-Vyq Motors Detected", "early"}));
}

TEST_F(CheckPortsFixture, InvalidOverridesAreIgnoredWithATraceLine) {
    find({3});
    // Numbers must lie in 1 to 255 with no empty parts. "0004" is refused although its value is 4,
    // and so is a blank inside the list.
    for (const QString bad : {"4;x", "0", "256", "3;;5", "-1", ";4", "4;", "COM4", "4 ;9", "0004"}) {
        store.SetValue(QStringLiteral("PortOverride"), bad);
        // Starts from a list that is neither the found port nor the override, so that a result of
        // "3" proves CheckPorts wrote it in this round.
        net.setPortList(QStringLiteral("7"));
        traces.clear();
        det.CheckPorts(&net, views);
        EXPECT_EQ(net.PortList(), QStringLiteral("3")) << bad.toStdString();
        ASSERT_FALSE(traces.isEmpty()) << bad.toStdString();
        // The line about the override has to come first, ahead of the one about changing ports.
        EXPECT_TRUE(traces[0].contains(QStringLiteral("PortOverride"))) << bad.toStdString();
    }
    // Blanks around the whole text are dropped, so " 4;9 " becomes "4;9". An empty text stays
    // empty and means no override.
    const struct {
        QString value;
        QString taken;
    } good[] = {{"4", "4"}, {" 4;9 ", "4;9"}, {"1;255", "1;255"}, {"", ""}};
    for (const auto& g : good)
        EXPECT_EQ(portDetector::ValidPortOverride(g.value), g.taken) << g.value.toStdString();
}

TEST_F(CheckPortsFixture, PortErrorAnswers) {
    net.setPortList(QStringLiteral("3"));
    // Must come before the poll: in multi-port mode an empty list would not lead to state 2, whose
    // text is expected below.
    det.setSearchForMultiplePorts(false);
    find({});
    det.HandlePortError(&net, 2, views);
    EXPECT_EQ(calls, (QStringList{"found:0", "init:0", "label:PollExar: No Brixel nodes found!", "early"}));
    EXPECT_EQ(traces, QStringList{" (Port Detect) No port detected."});
    EXPECT_EQ(net.PortList(), QString());

    net.setPortList(QStringLiteral("3"));
    calls.clear();
    det.HandlePortError(&net, 3, views);
    EXPECT_EQ(calls, (QStringList{"found:0", "init:0", "msg:Multiple Brixel Motors Detected",
                                  "label:PollExar: Too many Brixel nodes found!", "early"}));
    EXPECT_EQ(net.PortList(), QString());

    // A code other than 2 and 3 leaves the library's port list alone. The label still says "No
    // port detected." because the text follows the detector's own state, not the code passed in.
    net.setPortList(QStringLiteral("3"));
    calls.clear();
    det.HandlePortError(&net, 7, views);
    EXPECT_EQ(calls, (QStringList{"found:0", "init:0", "label:PollExar: err=No port detected.", "early"}));
    EXPECT_EQ(net.PortList(), QStringLiteral("3"));
}

} // namespace
