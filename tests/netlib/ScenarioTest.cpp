/*
 * Checks that scenarios, loaded by name or parsed from JSON text, become the expected hubs, nodes
 * and motor plants, and that faulty text is refused with an OutsideError naming the file and the
 * fault. The later tests cover creating library objects by class name, virtual ports that come and
 * go with the application object, a timer driven by a manual clock, and number formatting. Some
 * tests change process-wide state: the HALVANE_SIM variable, the injected faults and the device
 * list. They put it back in their last steps, on which later tests in the same process depend.
 */
#include "netlib/sim/Scenario.h"
#include "netlib/api/CTimerMM.h"
#include "netlib/api/CreateObject.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetObject.h"
#include "netlib/api/NumberFormat.h"
#include "netlib/api/OutsideError.h"
#include "netlib/sim/FaultInjection.h"
#include "platform/Clock.h"
#include "platform/DeviceList.h"

#include <gtest/gtest.h>

#include <cmath>

using netlib::sim::Scenario;

TEST(Scenario, BuiltInAndResourceScenarios) {
    const Scenario s = Scenario::load(QString());
    // The list sizes are asserted, not just expected, because the lines after them index into the
    // lists.
    ASSERT_EQ(s.hubs.size(), 1);
    EXPECT_EQ(s.hubs[0].port, 3);
    ASSERT_EQ(s.hubs[0].nodes.size(), 2);
    EXPECT_EQ(s.hubs[0].nodes[1].userId, QStringLiteral("Axis B"));
    // "off" is a known name that gives a scenario without hubs, unlike an unknown name, which
    // throws.
    EXPECT_EQ(Scenario::load(QStringLiteral("off")).hubs.size(), 0);

    const Scenario two = Scenario::load(QStringLiteral("two-hubs"));
    ASSERT_EQ(two.hubs.size(), 2);
    EXPECT_FALSE(two.hubs[1].powered24V);
    EXPECT_EQ(two.hubs[1].nodes[0].params.value(23), 4000);
    // The version is packed with the major number in the top byte, the minor in the next and the
    // rest below: 1.7.20 is 0x01070014, so this is 1.8.0.
    EXPECT_EQ(Scenario::load(QStringLiteral("firmware-too-new")).hubs[0].nodes[0].firmware, 0x01080000u);
    EXPECT_EQ(Scenario::load(QStringLiteral("other-edition")).hubs[0].nodes[0].nodeType, 95);
}

// The preset supplies the whole plant and the other keys then replace single constants, so the
// checks cover replaced values as well as one that must still be the preset's.
TEST(Scenario, APlantTakesAPresetAndConstantsOverIt) {
    // The preset's letter is given in lower case on purpose, and null stands for a hard stop that
    // is not there. The second node is empty and shows what a node gets without a "plant" key.
    const QByteArray json = R"({"format":"halvane-scenario","version":1,"hubs":[{"port":4,"nodes":[
        {"plant":{"preset":"b","loadInertia":8e-5,"resonanceHz":300,"hardStopPos":40000,"hardStopNeg":null,
                  "homeSensorLine":1,"noiseSeed":7}},
        {}]}]})";
    const Scenario s = Scenario::fromJson(json, QStringLiteral("plant.json"));
    const netlib::sim::MotorPlant& p = s.hubs[0].nodes[0].plant;
    EXPECT_DOUBLE_EQ(p.loadInertia, 8e-5);
    EXPECT_NEAR(p.resonanceHz(), 300, 1e-6); // the stiffness follows the new inertia
    // The JSON does not give this constant, so it must still be the preset's. Comparing with
    // scenarioB() and not with a number lets the preset change without touching this test.
    EXPECT_DOUBLE_EQ(p.couplingDampingRatio, netlib::sim::MotorPlant::scenarioB().couplingDampingRatio);
    EXPECT_DOUBLE_EQ(p.hardStopPos, 40000);
    // A null stop becomes minus infinity, a position no motion reaches. isinf is true for both
    // signs, so the sign is checked as well.
    EXPECT_TRUE(std::isinf(p.hardStopNeg) && p.hardStopNeg < 0);
    EXPECT_EQ(p.homeSensorLine, 1);
    EXPECT_EQ(p.noiseSeed, 7u);
    EXPECT_EQ(s.hubs[0].nodes[1].plant.couplingStiffness, 0); // preset A
    EXPECT_TRUE(Scenario::hasMotorModel(s.hubs[0].nodes[0]));
}

TEST(Scenario, ANodeTakesItsListOfVmtLevels) {
    const QByteArray json = R"({"format":"halvane-scenario","version":1,"hubs":[{"port":4,"nodes":[
        {"vmtLevels":[{"number":2,"name":"Medium"},{"number":5,"name":"Custom","available":false}]}, {}]}]})";
    const Scenario s = Scenario::fromJson(json, QStringLiteral("vmt.json"));
    ASSERT_EQ(s.hubs[0].nodes[0].vmtLevels.size(), 2);
    EXPECT_EQ(s.hubs[0].nodes[0].vmtLevels[1].number, 5);
    EXPECT_EQ(s.hubs[0].nodes[0].vmtLevels[1].name, QStringLiteral("Custom"));
    EXPECT_FALSE(s.hubs[0].nodes[0].vmtLevels[1].available);
    // "available" was left out for this level and counts as true.
    EXPECT_TRUE(s.hubs[0].nodes[0].vmtLevels[0].available);
    // A node without the key gets an empty list, not a built-in set of levels.
    EXPECT_TRUE(s.hubs[0].nodes[1].vmtLevels.isEmpty());
}

// Every text has to be refused with a message that starts with the file's name and contains the
// expected fragment, so someone editing a scenario by hand can find the fault.
TEST(Scenario, BadFilesAreRefusedWithAClearError) {
    // The object is left open: each case that uses it appends its list of hubs and the closing
    // brace.
    const QByteArray head = R"({"format":"halvane-scenario","version":1,"hubs":)";
    const struct {
        QByteArray json;
        const char* expected;
    } cases[] = {
        {"{not json", "not valid JSON"},
        {R"({"format":"other","version":1,"hubs":[]})", "\"format\""},
        {R"({"format":"halvane-scenario","version":2,"hubs":[]})", "\"version\" must be 1"},
        {head + R"([{"nodes":[]}]})", "hub 1 has no \"port\""},
        {head + R"([{"port":3,"nodes":[]},{"port":3,"nodes":[]}]})", "port 3 is used by two hubs"},
        {head + R"([{"port":0,"nodes":[]}]})", "between 1 and 255"},
        // Beyond every integer type: refused by the range, never converted.
        {head + R"([{"port":1e300,"nodes":[]}]})", "\"port\" in hub 1 must be between 1 and 255"},
        {head + R"([{"port":-1e300,"nodes":[]}]})", "\"port\" in hub 1 must be between 1 and 255"},
        {head + R"([{"port":9.3e18,"nodes":[]}]})", "\"port\" in hub 1 must be between 1 and 255"},
        {head + R"([{"port":3.5,"nodes":[]}]})", "\"port\" in hub 1 must be a whole number"},
        {head + R"([{"port":3,"nodes":[{"serial":1e300}]}]})", "\"serial\" in hub 1 node 1 must be between"},
        {head + R"([{"port":3,"nodes":[{"plant":{"noiseSeed":-1e300}}]}]})", "\"noiseSeed\""},
        {"{\n  \"format\": \"halvane-scenario\",\n  \"version\": 1,,\n}", "at line 3, column 17"},
        {head + R"([{"port":3,"colour":1,"nodes":[]}]})", "unknown key \"colour\""},
        {head + R"([{"port":3,"nodes":[{"class":"nodeFoo"}]}]})", "unknown class \"nodeFoo\""},
        {head + R"([{"port":3,"nodes":[{"firmware":"1.7"}]}]})", "\"firmware\""},
        {head + R"([{"port":3,"nodes":[{"params":{"2":5}}]}]})", "no parameter \"2\""},
        {head + R"([{"port":3,"nodes":[{"params":{"1":70000}}]}]})", "parameter 1 must be between"},
        {head + R"([{"port":3,"nodes":[{"model":"A-B"}]}]})", "four parts"},
        {head + R"([{"port":3,"nodes":[{"plant":{"preset":"E"}}]}]})", "\"preset\""},
        {head + R"([{"port":3,"nodes":[{"plant":{"mass":1}}]}]})", "unknown key \"mass\""},
        {head + R"([{"port":3,"nodes":[{"plant":{"motorInertia":0}}]}]})",
         "\"motorInertia\" in hub 1 node 1 plant"},
        {head + R"([{"port":3,"nodes":[{"plant":{"poles":3.5}}]}]})", "\"poles\""},
        {head + R"([{"port":3,"nodes":[{"plant":{"loadInertia":0,"resonanceHz":300}}]}]})", "loadInertia"},
        {head + R"([{"port":3,"nodes":[{"plant":{"hardStopPos":-5,"hardStopNeg":5}}]}]})", "hardStopNeg"},
        {head + R"([{"port":3,"nodes":[{"vmtLevels":{}}]}]})", "\"vmtLevels\" must be a list"},
        {head + R"([{"port":3,"nodes":[{"vmtLevels":[{"number":1}]}]}]})", "Vmt level 1 needs"},
        {head + R"([{"port":3,"nodes":[{"vmtLevels":[{"number":16,"name":"X"}]}]}]})", "between 0 and 15"},
        {head + R"([{"port":3,"nodes":[{"vmtLevels":[{"number":1,"name":" "}]}]}]})", "empty name"},
        {head + R"([{"port":3,"nodes":[{"vmtLevels":[{"number":1,"name":"A"},{"number":1,"name":"B"}]}]}]})",
         "number 1 is listed twice"},
        {head + R"([{"port":3,"nodes":[{"vmtLevels":[{"number":1,"name":"A","colour":2}]}]}]})", "unknown key"},
    };
    for (const auto& c : cases) {
        // The cases have no names, so the expected fragment identifies the one that failed.
        SCOPED_TRACE(c.expected);
        try {
            Scenario::fromJson(c.json, QStringLiteral("bad.json"));
            ADD_FAILURE() << "accepted";
        } catch (const netlib::OutsideError& e) {
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Scenario bad.json: "))) << e.what();
            EXPECT_TRUE(e.description().contains(QLatin1String(c.expected))) << e.what();
        }
    }
    // A name that matches no scenario throws the same type as a damaged file.
    EXPECT_THROW(Scenario::load(QStringLiteral("no-such-scenario")), netlib::OutsideError);
}

TEST(CreateObject, CreatesEachLibraryObjectAndFailsOnRequest) {
    platform::ScopedManualClock clock;
    // The type name need not equal the name asked for: "NetLib" gives a "Zuq2AppObj", and
    // "Scripting.FileSystemObject" loses its prefix.
    const struct {
        const char* className;
        const char* typeName;
    } cases[] = {{"CTimerMM", "CTimerMM"},
                 {"ValueObj", "ValueObj"},
                 {"ISerialChannel", "ISerialChannel"},
                 {"DalFlashLib", "DalFlashLib"},
                 {"NetLib", "Zuq2AppObj"},
                 {"Scripting.FileSystemObject", "FileSystemObject"}};
    for (const auto& c : cases) {
        auto obj = netlib::CreateObject(QString::fromLatin1(c.className));
        // The cast gives null for an object that is not a NetObject, hence the assertion before
        // its use. The pointer only borrows the object, which obj owns until the end of this pass.
        auto* named = qobject_cast<netlib::NetObject*>(obj.get());
        ASSERT_NE(named, nullptr) << c.className;
        EXPECT_EQ(named->typeName(), QString::fromLatin1(c.typeName));
    }
    EXPECT_THROW(netlib::CreateObject(QStringLiteral("NoSuchClass")), netlib::OutsideError);
    // The injected fault is tied to one class name. The error is caught by hand because
    // EXPECT_THROW checks the type alone, and the number matters here.
    netlib::sim::FaultInjection::failCreate(QStringLiteral("DalFlashLib"));
    try {
        netlib::CreateObject(QStringLiteral("DalFlashLib"));
        ADD_FAILURE() << "created";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.number(), netlib::NetErrors::CreateFailed);
    }
    // Another class can still be created while the fault is set.
    EXPECT_NO_THROW(netlib::CreateObject(QStringLiteral("ValueObj")));
    // The fault outlives this test unless it is cleared, and a later test creating the same class
    // would run into it.
    netlib::sim::FaultInjection::reset();
}

// The virtual port belongs to the application object that plugged it in: it must survive the
// coming and going of a second object and disappear with the first.
TEST(CreateObject, ANewApplicationObjectLeavesTheRunningOneAlone) {
    platform::ScopedManualClock clock;
    // The scenario is chosen through the environment when the application object is created, so
    // the variable is set before each createNetLib call.
    qputenv("HALVANE_SIM", "");
    auto running = netlib::createNetLib();
    EXPECT_TRUE(platform::DeviceList::isVirtualPresent(3));
    { auto second = netlib::CreateObject(QStringLiteral("NetLib")); }
    // The second object was already destroyed at the end of its block, so this also shows that its
    // destruction did not unplug the running one's hub.
    EXPECT_TRUE(platform::DeviceList::isVirtualPresent(3));
    running.reset();
    EXPECT_FALSE(platform::DeviceList::isVirtualPresent(3));

    qputenv("HALVANE_SIM", "off");
    running = netlib::createNetLib();
    EXPECT_FALSE(platform::DeviceList::isVirtualPresent(3));
    running.reset();
    qputenv("HALVANE_SIM", "no-such-scenario");
    // The error for an unknown scenario comes out of createNetLib itself, so no application object
    // is returned.
    EXPECT_THROW(netlib::createNetLib(), netlib::OutsideError);
    qputenv("HALVANE_SIM", "");
}

// Covers three things in turn: a virtual hub plugged in and out, the numbers given to port names,
// and a list that holds just what the test plugs in.
TEST(DeviceList, SimulatedHubsAndComNumbers) {
    platform::DeviceList::plugVirtual(9, platform::DeviceList::HubProductId, QStringLiteral("Test Hub"));
    platform::SerialDevice d;
    ASSERT_TRUE(platform::DeviceList::find(9, &d));
    // The list adds the port to the name it was given, so "Test Hub" on port 9 becomes "Test Hub
    // (COM9)".
    EXPECT_EQ(d.friendlyName, QStringLiteral("Test Hub (COM9)"));
    EXPECT_TRUE(d.hardwareId.startsWith(QStringLiteral("USB\\VID_2B17&PID_0201")));
    platform::DeviceList::unplugVirtual(9);
    EXPECT_FALSE(platform::DeviceList::isVirtualPresent(9));

    // The expected numbers fit a base for each kind of device plus the number ending its name:
    // ttyS0 is 100 + 0, ttyUSB2 is 20 + 2 and ttyACM1 is 40 + 1, while COM12 is simply 12. The
    // "/dev/" in front may be left out.
    const struct {
        const char* name;
        int com;
    } names[] = {{"COM12", 12}, {"/dev/ttyS0", 100}, {"ttyUSB2", 22}, {"/dev/ttyACM1", 41}};
    for (const auto& n : names)
        EXPECT_EQ(platform::DeviceList::comNumberOf(QString::fromLatin1(n.name)), n.com) << n.name;
    // A name without a number at its end has no expected value here; it must only give the same
    // one when asked again.
    EXPECT_EQ(platform::DeviceList::comNumberOf(QStringLiteral("cu.usbserial")),
              platform::DeviceList::comNumberOf(QStringLiteral("cu.usbserial")));

    // From here the list must show just the plugged device, whatever ports the machine running the
    // test has, so exact sizes can be checked.
    platform::DeviceList::setScripted(true);
    platform::SerialDevice real;
    real.comNumber = 44;
    platform::DeviceList::plug(real);
    EXPECT_EQ(platform::DeviceList::devices().size(), 1);
    platform::DeviceList::unplug(44);
    EXPECT_TRUE(platform::DeviceList::devices().isEmpty());
    // Scripted mode is process-wide, so it is switched off again for the tests that follow.
    platform::DeviceList::setScripted(false);
}

// The manual clock makes the result exact. With an interval of 20, advancing by 50 passes 20 and
// 40 but not 60; the second 50 would pass 60, 80 and 100, but the timer is disabled by then and
// adds nothing.
TEST(CTimerMM, FiresOnTheProgramClock) {
    platform::ScopedManualClock clock;
    netlib::CTimerMM timer;
    std::vector<double> fired;
    QObject::connect(&timer, &netlib::CTimerMM::Timer, [&](double ms) { fired.push_back(ms); });
    timer.setInterval(20);
    timer.setEnabled(true);
    clock.clock.advanceMs(50);
    timer.setEnabled(false);
    clock.clock.advanceMs(50);
    EXPECT_EQ(fired, (std::vector<double>{20, 40}));
}

TEST(NumberFormat, Sections) {
    using netlib::NumberFormat::FormatNumber;
    EXPECT_EQ(FormatNumber(1234567.891, QStringLiteral("#,##0.000")), QStringLiteral("1,234,567.891"));
    EXPECT_EQ(FormatNumber(-1500, QStringLiteral("#,##0")), QStringLiteral("-1,500"));
    // With three sections the format is chosen by sign, in the order positive, negative, zero, so
    // 0 takes the third and prints its literal text.
    EXPECT_EQ(FormatNumber(0, QStringLiteral("#,##0;-#,##0;OFF")), QStringLiteral("OFF"));
    // A "#" after the point writes a digit only where there is one to show, so 2.5 gets no
    // trailing zeros.
    EXPECT_EQ(FormatNumber(2.5, QStringLiteral("0.###")), QStringLiteral("2.5"));
    // Whole-number digits without a "0" write no zero before the point.
    EXPECT_EQ(FormatNumber(0.5, QStringLiteral("#,###.0")), QStringLiteral(".5"));
    EXPECT_EQ(FormatNumber(0, QStringLiteral("#,###.0")), QStringLiteral(".0"));
    EXPECT_EQ(FormatNumber(-0.5, QStringLiteral("#,###.0")), QStringLiteral("-.5"));
    // 12345.25 is exactly representable in binary and lies halfway between .2 and .3. The expected
    // .2 shows that such a tie goes to the even digit here.
    EXPECT_EQ(FormatNumber(12345.25, QStringLiteral("#,###.0")), QStringLiteral("12,345.2"));
    // 0.4 rounds to 0, and without a "0" in the format nothing is left to write, so the result is
    // empty.
    EXPECT_EQ(FormatNumber(0.4, QStringLiteral("#,###")), QString());
    EXPECT_EQ(FormatNumber(0.8595, QStringLiteral("#,###.00")), QStringLiteral(".86"));
}
