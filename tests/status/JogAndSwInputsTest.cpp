// The jog-and-enable class without a window: the input-source bits, the tick and
// event order, the enable request, the LED and check-box decisions, and the jog on
// the simulated node (its record of motion commands and writes).
#include "PanelTestHost.h"
#include "halvane/windowkit/jogAndSwInputs.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"

#include <QtCore/QStringList>
#include <gtest/gtest.h>

using namespace halvane;
using Entry = netlib::sim::SimNode::LogEntry;

namespace {

// Checks jogAndSwInputs first through its static bit and picture functions, then as an object
// bound to simulated node 1 by the fixture. Settings go in through the object's setters or
// straight into the node's parameters, with 405 holding the input source and 407 the enable
// request. Results come back as parameter values, as log entries of the simulated node, as two
// signals gathered in one list, and as a count of beeps. The object takes up a change made on the
// node's side at a tick, so those tests run a tick before they look.
TEST(JogAndSwInputsBits, OnlyBothBitsSixAndSevenMeanSoftwareAndOtherBitsAreKept) {
    struct Case {
        double value;
        // Bits 6 and 7 together are 0xC0. 0x13F has bits above and below them but neither of the
        // two, so it reads as external. 191.5 has to be rounded to 192, which is 0xC0; cut down to
        // 191 (0xBF) it would lack bit 6 and read as external.
        bool external;
    } reads[] = {{0, true}, {0x40, true}, {0x80, true}, {0xC0, false}, {0xC3, false}, {0x13F, true}, {191.5, false}};
    for (const Case& c : reads) EXPECT_EQ(jogAndSwInputs::externalFromSource(c.value), c.external) << c.value;
    // Software control ORs 0xC0 in, so 0x105 becomes 0x1C5, and hardware control masks it out
    // again. A value with just one of the bits, such as 0x40 or 0x80, ends with neither or both.
    EXPECT_EQ(jogAndSwInputs::inputSourceBits(0x105, false), 0x1C5);
    EXPECT_EQ(jogAndSwInputs::inputSourceBits(0x1C5, true), 0x105);
    EXPECT_EQ(jogAndSwInputs::inputSourceBits(0x40, true), 0);
    EXPECT_EQ(jogAndSwInputs::inputSourceBits(0x80, false), 0xC0);
}

TEST(JogAndSwInputsBits, CheckBoxPictures) {
    // The first argument selects the base number, 500 or 503, and a true second argument adds 1.
    EXPECT_EQ(jogAndSwInputs::UpdateCheckbox(true, false), 500);
    EXPECT_EQ(jogAndSwInputs::UpdateCheckbox(true, true), 501);
    EXPECT_EQ(jogAndSwInputs::UpdateCheckbox(false, false), 503);
    EXPECT_EQ(jogAndSwInputs::UpdateCheckbox(false, true), 504);
}

TEST(JogAndSwInputsBits, WithoutANodeNothingIsDoneAndTheJogValuesAreLocal) {
    jogAndSwInputs io;
    ASSERT_NE(io.JogSpeed(), nullptr);
    ASSERT_NE(io.JogAccel(), nullptr);
    EXPECT_FALSE(io.ExternalInputs());
    // The getters report the state in effect, not the last request, so without a node both stay
    // false after a setter is given true.
    io.setExternalInputs(true);
    EXPECT_FALSE(io.ExternalInputs());
    io.setEnableReq(true);
    EXPECT_FALSE(io.EnableReq());
    io.JogStart(false);
    io.JogEnd();
    io.TimerTick();
    // Unlike the calls above, this one cannot quietly do nothing: a node has to be bound before
    // the LED set-up is asked for.
    EXPECT_THROW(io.SetupSwLED(QStringLiteral("InA")), std::exception) << "no status register";
}

// Binds a fresh object to node 1 for each test and keeps its signals in the order they arrive, so
// that a test can compare the order as well as the content.
class JogAndSwInputsOnNode : public ::testing::Test {
protected:
    void SetUp() override {
        node = host.node(1);
        sim = host.simNode(1);
        ASSERT_TRUE(node && sim);
        // The tests use these parameters without checking them again. A fatal failure in SetUp
        // keeps the test body from running at all.
        for (int n : {35, 405, 407, 181, 213, 214}) ASSERT_TRUE(node->ParamExists(n)) << n;
        io = std::make_unique<jogAndSwInputs>();
        io->setBeep([this] { ++beeps; });
        // The node is bound before the signals are connected, so nothing emitted during the
        // binding gets into the event list.
        io->NodeRef(node);
        io->NetRef(&host.net());
        QObject::connect(io.get(), &jogAndSwInputs::IOchanged, [this](bool ext) {
            events << QStringLiteral("IOchanged %1").arg(ext);
        });
        QObject::connect(io.get(), &jogAndSwInputs::EnableReqChanged, [this](bool on) {
            events << QStringLiteral("EnableReqChanged %1").arg(on);
        });
    }
    void TearDown() override {
        // The object goes first because it still refers to the node that the host provides.
        io.reset();
        host.release();
    }
    double source() {
        // Refreshed first, so that the tests compare what the node holds rather than an earlier
        // reading.
        node->Param(405)->Refresh();
        return node->Param(405)->Value()->DblValue();
    }
    QStringList motions() const {
        QStringList out;
        // Reads and writes are left out, so a test can compare the exact sequence of motion
        // commands. The value is written without decimals, as in "MoveAccel 5000".
        for (const Entry& e : sim->log())
            if (e.kind == Entry::Motion)
                out << QStringLiteral("%1 %2").arg(e.command).arg(e.value, 0, 'f', 0);
        return out;
    }

    testsupport::PanelTestHost host;
    netlib::PhysDriveObj* node = nullptr;
    netlib::sim::SimNode* sim = nullptr;
    std::unique_ptr<jogAndSwInputs> io;
    QStringList events;
    int beeps = 0;
};

TEST_F(JogAndSwInputsOnNode, SoftwareControlSetsBitsSixAndSevenAndTheTickFollowsTheNode) {
    EXPECT_FALSE(io->ExternalInputs()) << "false until the first tick";
    host.ticks(1);
    EXPECT_TRUE(io->ExternalInputs());
    // A bit outside the mask is set beforehand to show that it survives: 0x01 with 0xC0 gives
    // 0xC1, and handing back from 0x41 leaves 0x01.
    node->Param(405)->Value()->setDblValue(0x01);
    io->setExternalInputs(false);
    EXPECT_EQ(source(), 0xC1);
    EXPECT_FALSE(io->ExternalInputs());
    host.ticks(1);
    EXPECT_FALSE(io->ExternalInputs());
    // Only one of the two bits: the hardware inputs.
    node->Param(405)->Value()->setDblValue(0x41);
    host.ticks(1);
    EXPECT_TRUE(io->ExternalInputs());
    io->setExternalInputs(true);
    EXPECT_EQ(source(), 0x01);
}

TEST_F(JogAndSwInputsOnNode, TheEnableRequestIsPassedOnlyWhileSoftwareHasTheInputs) {
    host.ticks(1);
    sim->clearLog();
    io->setEnableReq(true);
    // The refused request must not reach the node in any form, so a write to any parameter fails
    // the test.
    for (const Entry& e : sim->log()) EXPECT_NE(e.kind, Entry::Write) << "written: " << e.number;
    EXPECT_FALSE(io->EnableReq());
    io->setExternalInputs(false);
    io->setEnableReq(true);
    EXPECT_TRUE(io->EnableReq());
    io->setEnableReq(false);
    EXPECT_FALSE(io->EnableReq());
    io->setEnableReq(true);
    // Dropping the node withdraws the request first.
    io->NodeRef(nullptr);
    // The object has let go of the node, so the withdrawal is read from the node's own parameter.
    node->Param(407)->Refresh();
    EXPECT_EQ(node->Param(407)->Field(QStringLiteral("Enable Req"))->FieldVal(), 0);
    EXPECT_FALSE(io->EnableReq());
    io->setExternalInputs(true); // unbound: nothing
}

TEST_F(JogAndSwInputsOnNode, AHardwareEnableChangeHandsTheInputsBackOnTheNextTick) {
    host.ticks(1);
    io->setExternalInputs(false);
    host.ticks(1);
    // Drops the events of the hand-over to software, so that the list starts with what the
    // hardware change causes.
    events.clear();
    sim->setHardwareEnable(true);
    node->Param(35)->Refresh(); // the change is seen
    EXPECT_EQ(source(), 0xC0) << "nothing happens inside the field's event";
    host.ticks(1);
    EXPECT_EQ(static_cast<int>(source()) & 0xC0, 0);
    EXPECT_TRUE(io->ExternalInputs());
    ASSERT_GE(events.size(), 2);
    // Only the first two events are fixed: the source change is announced before the enable
    // change. Further events may follow.
    EXPECT_EQ(events.mid(0, 2), (QStringList{QStringLiteral("IOchanged 1"), QStringLiteral("EnableReqChanged 1")}));
}

TEST_F(JogAndSwInputsOnNode, LedsShowTheSourceInEffectBrightAndTheOtherDimmed) {
    host.ticks(1);
    ASSERT_TRUE(io->ExternalInputs());
    auto hw = io->SetupHwLED(QStringLiteral("InA"), false);
    EXPECT_EQ(hw.field, node->Param(181)->Field(QStringLiteral("InA")));
    EXPECT_EQ(hw.onColour, 0xFFB900u);
    EXPECT_EQ(hw.offColour, 0u);
    auto sw = io->SetupSwLED(QStringLiteral("InA"));
    EXPECT_EQ(sw.field, io->offField());
    EXPECT_EQ(sw.field->FieldVal(), 0);
    EXPECT_EQ(sw.onColour, 0xAA7B00u);
    EXPECT_EQ(sw.offColour, 0x797979u);
    auto en = io->SetupHwLED(QStringLiteral("Enable Req"), false);
    EXPECT_EQ(en.field, nullptr);
    EXPECT_FALSE(en.keepBinding);
    EXPECT_EQ(en.onColour, 0xFFB900u);

    io->setExternalInputs(false);
    hw = io->SetupHwLED(QStringLiteral("InA"), false);
    // The two LEDs swap registers with the source: 181 now feeds the software LED, and the
    // hardware LED moves to 35, or to no field if 35 has none of that name.
    EXPECT_EQ(hw.field, node->Param(35)->Fields().Exists(QStringLiteral("InA")) ? node->Param(35)->Field(QStringLiteral("InA"))
                                                                              : nullptr);
    EXPECT_EQ(hw.onColour, 0xAA7B00u);
    EXPECT_EQ(hw.offColour, 0x797979u);
    sw = io->SetupSwLED(QStringLiteral("InA"));
    EXPECT_EQ(sw.field, node->Param(181)->Field(QStringLiteral("InA")));
    EXPECT_EQ(sw.onColour, 0xFFB900u);
    // With a node bound, an unknown field name gives a null field and no exception.
    EXPECT_EQ(io->SetupSwLED(QStringLiteral("No Such Field")).field, nullptr);
}

TEST_F(JogAndSwInputsOnNode, JogUsesTheJogValuesAndPutsTheNodesOwnBack) {
    netlib::MotionObj* motion = node->Motion();
    ASSERT_NE(motion, nullptr);
    node->setEnableReq(true);
    host.ticks(4);
    // Acceleration and deceleration get different values, so that restoring one from the other
    // would show.
    motion->setMoveAccel(5000);
    motion->setMoveDecel(6000);
    node->Param(213)->Value()->setDblValue(100);
    node->Param(214)->Value()->setDblValue(2000);
    const double jogAccel = io->JogAccel()->Value()->DblValue();
    sim->clearLog();
    io->JogStart(true);
    const QStringList m = motions();
    ASSERT_GE(m.size(), 3);
    // The order matters: the jog acceleration must be set before the move that uses it, and the
    // node's own goes back only after the move is sent. A true argument jogs in the negative
    // direction.
    EXPECT_EQ(m[0], QStringLiteral("MoveAccel %1").arg(jogAccel, 0, 'f', 0));
    EXPECT_EQ(m[1], QStringLiteral("MoveVelocity -%1").arg(io->JogSpeed()->Value()->DblValue(), 0, 'f', 0));
    EXPECT_EQ(m.last(), QStringLiteral("MoveAccel 5000"));
    EXPECT_DOUBLE_EQ(motion->MoveAccel(), 5000);
    EXPECT_DOUBLE_EQ(motion->MoveDecel(), 6000);
    EXPECT_EQ(beeps, 0);
    sim->clearLog();
    io->JogEnd();
    EXPECT_EQ(motions(), QStringList{QStringLiteral("NodeStop 0")});
    EXPECT_EQ(sim->log().last().number, 65);
}

TEST_F(JogAndSwInputsOnNode, AFailingJogBeepsAndStillRestoresTheAccelerations) {
    netlib::MotionObj* motion = node->Motion();
    motion->setMoveAccel(5000);
    motion->setMoveDecel(6000);
    // The failure strikes after the jog acceleration is in place, so the restoring has to happen
    // on the failing path too.
    sim->failMotion(QStringLiteral("MoveDistance"), netlib::NetErrors::NodeNotResponding);
    io->JogStart(false);
    EXPECT_EQ(beeps, 1);
    EXPECT_DOUBLE_EQ(motion->MoveAccel(), 5000);
    EXPECT_DOUBLE_EQ(motion->MoveDecel(), 6000);
    // Removes the first fault so that only the stop fails. The beep count runs on from 1 to 2.
    sim->clearFaults();
    sim->failMotion(QStringLiteral("NodeStop"), netlib::NetErrors::NodeNotResponding);
    io->JogEnd();
    EXPECT_EQ(beeps, 2);
}

} // namespace
