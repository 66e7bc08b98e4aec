/*
 * Runs the network library against simulated hubs and nodes and checks what a caller sees through
 * its objects, signals and driver functions. The tests share one pattern: open ports, act on a
 * node or adapter, move the manual clock, then compare recorded signals and values. Time passes
 * for the library when a test calls advance(), and its ticks come 50 ms apart, so anything checked
 * before the next advance() has happened inside the call itself. The fixture records each network
 * change as a pair of port and state; open() empties that record, so what follows belongs to the
 * ports just opened.
 */
#include "NetFixture.h"

#include "netlib/api/AppEvents.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValueObj.h"
#include "platform/TickParts.h"

#include <sys/mman.h>
#include <unistd.h>

using netlib::NetErrors::ErrorText;
using Transitions = std::vector<std::pair<int, int>>;

// Codes 9, 5 and 1 are the searching, testing and online of the test's name.
TEST_F(NetFixture, PortGoesSearchingTestingOnlineOnBackgroundTicks) {
    int ticks = 0, background = 0;
    QObject::connect(lib->AppEvents(), &netlib::AppEvents::TimerTick, [&] { ++ticks; });
    QObject::connect(lib->AppEvents(), &netlib::AppEvents::BackgroundTick, [&] {
        ++background;
        if (background == 2) { // between "searching" and "online"
            EXPECT_TRUE(lib->NetworkBusy());
        }
    });
    open(QStringLiteral("3"));
    EXPECT_TRUE(transitions.empty()); // nothing inside the call
    advance(1000);
    // The whole list is compared, so an extra or repeated transition fails as much as a missing
    // one.
    EXPECT_EQ(transitions, (Transitions{{3, 9}, {3, 5}, {3, 1}}));
    // 1000 ms at one tick per 50 ms gives 20 ticks, and every fifth raises BackgroundTick: 20 / 5
    // = 4.
    EXPECT_EQ(ticks, 20);
    EXPECT_EQ(background, 4);
    EXPECT_FALSE(lib->NetworkBusy());

    ASSERT_EQ(lib->Networks().Count(), 1);
    netlib::NetAdapter* adapter = lib->Networks().Item(1);
    EXPECT_EQ(adapter, lib->NetSupervisor()->Adapters().Item(1));
    EXPECT_TRUE(adapter->IsOpen());
    // NetworkState() numbers its states differently from the NetworkChanged signal: it reads 3
    // here, although the last transition reported was 1.
    EXPECT_EQ(adapter->NetworkState(), 3);
    EXPECT_EQ(adapter->NetName(), QStringLiteral("COM3"));
    EXPECT_EQ(lib->NetSupervisor()->PortText(), QStringLiteral("3"));
    ASSERT_EQ(adapter->NodeList().Count(), 2);
    ASSERT_EQ(lib->Nodes().Count(), 2);
    EXPECT_EQ(node(1)->typeName(), QStringLiteral("nodeZORBMotor"));
    EXPECT_EQ(node(1)->NodeType(), 96);
    EXPECT_EQ(node(1)->UserID(), QStringLiteral("Axis A"));
    EXPECT_EQ(node(2)->UserID(), QStringLiteral("Axis B"));
    // Nodes() counts from 1 but NodeNumber() from 0, so the second node on the first network has
    // number 1.
    EXPECT_EQ(node(2)->NodeNumber(), 1);
    // The upper 16 bits hold the firmware's main version, so the shift leaves out whatever the
    // lower half says.
    EXPECT_EQ(node(1)->FirmwareVersion() >> 16, 0x0107u);
    EXPECT_EQ(node(1)->Adapter(), adapter);
    EXPECT_EQ(node(1)->NodeState(), 1);
    EXPECT_TRUE(node(1)->IsReady());
}

TEST_F(NetFixture, ANetworkComesOnlineInATickOfItsOwnWithoutTheApplicationsBackgroundTick) {
    // The library's own slower steps (a network going online among them) and the application's
    // background tick come every fifth tick, on different ticks: the attach that a network coming
    // online starts in the tick's TimerTick does not share its tick with the background work it
    // asks for (the panels' enabling).
    int tick = 0;
    std::vector<int> background;
    // Stays -1 until the network comes online; ticks are counted from 1, so no real tick can equal
    // it.
    int online = -1;
    QObject::connect(lib->AppEvents(), &netlib::AppEvents::TimerTick, [&] { ++tick; });
    QObject::connect(lib->AppEvents(), &netlib::AppEvents::BackgroundTick,
                     [&] { background.push_back(tick); });
    QObject::connect(lib->NetSupervisor(), &netlib::NetSupervisor::NetworkChanged,
                     [&](netlib::NetAdapter*, int state) {
                         // The counter has not yet moved for the tick in progress: if the network
                         // comes online during tick 8, the counter still reads 7, hence the + 1.
                         if (state == 1) online = tick + 1; // raised before the tick's TimerTick
                     });
    open(QStringLiteral("3"));
    advance(2000);
    // Without this check the last loop would pass for a network that never came online, since no
    // background tick equals -1.
    ASSERT_GT(online, 0);
    // 2000 ms is 40 ticks, room for 8 background ticks; asking for 7 leaves one to spare.
    ASSERT_GE(background.size(), 7u);
    for (std::size_t i = 1; i < background.size(); ++i)
        EXPECT_EQ(background[i] - background[i - 1], 5);
    for (int t : background)
        EXPECT_NE(t, online);
}

TEST_F(NetFixture, PortsWithoutAHubEndUnavailableOrWithoutCommunication) {
    // The scripted list stands in for the machine's own serial devices, so the result does not
    // depend on what is plugged in. TearDown() switches it off again and empties it.
    platform::DeviceList::setScripted(true);
    platform::SerialDevice real;
    real.deviceName = QStringLiteral("ttyUSB0");
    // The port list refers to a device by this number, so "20" below opens the device plugged
    // here.
    real.comNumber = 20;
    real.friendlyName = QStringLiteral("USB Serial (COM20)");
    platform::DeviceList::plug(real);

    // A missing port goes from 9 straight to 6 without being tested. A port that exists is tested
    // first (5) and then ends at 0 if nothing answers, or at 1 if a hub does.
    const struct {
        const char* ports;
        Transitions expected;
    } cases[] = {
        {"7", {{7, 9}, {7, 6}}},                           // no such port
        {"20", {{20, 9}, {20, 5}, {20, 0}}},               // a serial port with no motors behind it
        {"3;7", {{3, 9}, {7, 9}, {3, 5}, {7, 6}, {3, 1}}}, // two networks side by side
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ports);
        // Each round closes the ports of the one before. The (0, 0) which that closing reports is
        // cleared inside open(), so it does not show up in the expected lists.
        openOnline(QString::fromLatin1(c.ports));
        EXPECT_EQ(transitions, c.expected);
    }
    // The unavailable network is listed (red row) but has no nodes.
    ASSERT_EQ(lib->Networks().Count(), 2);
    // These checks rely on "3;7" being the last case: item 2 is port 7, and both nodes belong to
    // port 3.
    EXPECT_EQ(lib->Networks().Item(2)->LastTransition(), 6);
    EXPECT_TRUE(lib->Networks().Item(2)->IsOpen());
    EXPECT_EQ(lib->Nodes().Count(), 2);
}

// Callers may hold on to node and parameter pointers across a close: the objects go offline and
// refuse writes, then serve the same node again after the reopening.
TEST_F(NetFixture, CloseAndReopenKeepsNodeObjects) {
    openOnline(QStringLiteral("3"));
    netlib::PhysDriveObj* first = node(1);
    netlib::ValueObj* kv = first->Param(1);
    kv->Value()->setDblValue(12000);

    for (int cycle = 0; cycle < 3; ++cycle) {
        lib->setPortsOpen(false);
        // The fixture records a null adapter as port 0, so this pair means the signal carried no
        // adapter. Only the last entry is compared because the record keeps growing over the
        // cycles.
        EXPECT_EQ(transitions.back(), std::make_pair(0, 0)); // NetworkChanged(null, 0) inside the call
        EXPECT_EQ(lib->Networks().Count(), 0);
        EXPECT_EQ(lib->Nodes().Count(), 0);
        EXPECT_FALSE(first->IsOnline());
        // The refused 13000 must leave no trace; the read after the reopening still gives 12000.
        EXPECT_THROW(kv->Value()->setDblValue(13000), netlib::OutsideError);
        // The port list set by open() outlives the close, so opening again needs no new
        // setPortList().
        lib->setPortsOpen(true);
        advance(1000);
        ASSERT_EQ(lib->Nodes().Count(), 2);
        EXPECT_EQ(node(1), first);
        EXPECT_EQ(node(1)->Param(1), kv);
        EXPECT_EQ(kv->Value()->DblValue(), 12000);
    }
}

TEST_F(NetFixture, TwoHubScenarioNumbersNetworksAndNodes) {
    // Replaces the library that SetUp() created, so pointers taken from the earlier one would no
    // longer be valid here.
    start(netlib::sim::Scenario::load(QStringLiteral("two-hubs")));
    openOnline(QStringLiteral("5;3"));
    ASSERT_EQ(lib->Networks().Count(), 2);
    // Networks follow the order of the port list, not the port numbers: "5;3" makes port 5 the
    // first network and port 3 the second.
    EXPECT_EQ(lib->Networks().Item(1)->PortNumber(), 5);
    // NetNumberOf() counts from 0 while Item() counts from 1, so item 2 is network 1.
    EXPECT_EQ(lib->NetNumberOf(lib->Networks().Item(2)), 1);
    ASSERT_EQ(lib->Nodes().Count(), 3);
    EXPECT_EQ(node(1)->UserID(), QStringLiteral("Axis C"));
    EXPECT_EQ(node(1)->Param(23)->Value()->DblValue(), 4000);
    // The network number sits in the upper hex digit and the node's own number in the lower:
    // network 1, node 1 gives 0x11.
    EXPECT_EQ(node(3)->NodeNumber(), 0x11); // node 1 on network 1

    // The driver functions take no library argument and work on the one set here. It has to be
    // unset before TearDown() destroys the library. The checks up to that point are EXPECTs, which
    // carry on after a failure; an ASSERT would return early and leave the pointer set.
    netlib::setDriverNetLib(lib.get());
    // Starts at a value that neither call returns, so an output left unwritten would show.
    std::int16_t powered = -1;
    EXPECT_EQ(netlib::infcCommUnitPowered(0, powered), 0);
    EXPECT_EQ(powered, 0);
    EXPECT_EQ(netlib::infcCommUnitPowered(1, powered), 0);
    EXPECT_EQ(powered, 1);
    std::int32_t mode = -1;
    EXPECT_EQ(netlib::infcBrakeControlSet(1, 1, 2), 0);
    EXPECT_EQ(netlib::infcBrakeControlGet(1, 1, mode), 0);
    EXPECT_EQ(mode, 2);
    // The first argument is the network. Number 7 does not exist, which is reported as a return
    // code, not an exception.
    EXPECT_EQ(netlib::infcBrakeControlGet(7, 0, mode), netlib::DrvErrNoNetwork);
    // The injected code comes back unchanged as the function's result. TearDown() resets the
    // injection, so it does not reach the next test.
    netlib::sim::FaultInjection::failDriverCall(QStringLiteral("infcBrakeControlGet"), 0x2004);
    EXPECT_EQ(netlib::infcBrakeControlGet(1, 1, mode), 0x2004);
    char text[64];
    EXPECT_EQ(netlib::infcErrCodeStrA(netlib::NetErrors::MoveWhenNotEnabled, 64, text), 0);
    EXPECT_STREQ(text, "Move When Not Enabled");
    netlib::setDriverNetLib(nullptr);
}

TEST_F(NetFixture, EnableEStopAndRefusedMoves) {
    openOnline(QStringLiteral("3"));
    netlib::PhysDriveObj* n = node(1);
    // Records the node's state at each change, so states passed through on the way are seen as
    // well as the final one.
    std::vector<int> states;
    std::vector<bool> enables;
    QObject::connect(lib->DrvEvents(), &netlib::DrvEvents::DriveStateChange,
                     [&](netlib::PhysDriveObj* x) { states.push_back(x->NodeState()); });
    QObject::connect(lib->DrvEvents(), &netlib::DrvEvents::EnableChanged,
                     [&](netlib::PhysDriveObj*, bool on) { enables.push_back(on); });
    std::vector<QVector<std::int32_t>> errors;
    QObject::connect(lib->NetSupervisor(), &netlib::NetSupervisor::NetworkError,
                     [&](netlib::NetAdapter*, const QVector<std::int32_t>& rec) { errors.push_back(rec); });

    // A refused move does not throw. It is reported through NetworkError before the call returns,
    // with the error code as the third element of the record.
    n->Motion()->MovePosn(1000, 0); // disabled: refused
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (QVector<std::int32_t>{0, 0, netlib::NetErrors::MoveWhenNotEnabled}));

    n->setEnableReq(true);
    // The request takes effect in two steps: state 2 inside the call, then 3 once the clock has
    // run. IsReady() is false in between.
    EXPECT_EQ(n->NodeState(), 2);
    EXPECT_FALSE(n->IsReady());
    EXPECT_EQ(n->Param(407)->Field(QStringLiteral("Enable Req"))->FieldVal(), 1);
    advance(100);
    EXPECT_EQ(n->NodeState(), 3);
    EXPECT_TRUE(n->IsEnabled());
    EXPECT_TRUE(n->IsReady());
    EXPECT_EQ(states, (std::vector<int>{2, 3}));
    EXPECT_EQ(enables, (std::vector<bool>{true}));

    n->Motion()->MovePosn(4000, 1);
    EXPECT_FALSE(n->Motion()->MoveIsDone());
    advance(1000);
    EXPECT_TRUE(n->Motion()->MoveIsDone());
    // The parameter object holds the value last read, so the position must be read again after the
    // move.
    n->PositionParam()->Refresh();
    // The physical motor ends within its following error of the target.
    EXPECT_NEAR(n->PositionParam()->Value()->DblValue(), 4000, 20);

    n->Motion()->NodeStop(17);
    EXPECT_EQ(n->NodeState(), 4);
    n->Motion()->MovePosn(0, 0);
    // The same call now gives a different reason than at the start: the node is still enabled, but
    // stopped.
    EXPECT_EQ(errors.back()[2], netlib::NetErrors::MoveWhenEStopped);
    // Once the stop is lifted and the alerts are cleared, the node returns to state 3 without a
    // new enable request.
    n->Motion()->NodeStop(248);
    n->ClearNodeAlerts();
    EXPECT_EQ(n->NodeState(), 3);
    EXPECT_FALSE(n->AlertPresent());

    // Writing the software enable field disables, like EnableReq.
    n->Param(407)->Field(QStringLiteral("Enable Req"))->setFieldVal(~1ll);
    // The value written, ~1, has every bit set except the lowest. The request still goes off, so
    // only the lowest bit counts for this field.
    EXPECT_FALSE(n->EnableReq());
    EXPECT_EQ(n->NodeState(), 1);
    // The stop and its release changed the node's state but not its enabling, so they added
    // nothing here.
    EXPECT_EQ(enables, (std::vector<bool>{true, false}));
}

// A reset keeps committed values and drops present ones, along with the running optimizer and the
// enable request.
TEST_F(NetFixture, NodeResetRestoresCommittedValuesThroughStates2_5_1) {
    openOnline(QStringLiteral("3"));
    netlib::PhysDriveObj* n = node(1);
    netlib::ValueObj* kv = n->Param(1);
    netlib::FieldObj* optimizer = n->Param(168)->Field(QStringLiteral("Optimizer Running"));
    kv->Value()->setDblValue(11000); // committed at once
    optimizer->setFieldVal(1);
    kv->Value()->setDblValue(15000);         // present value only while the optimizer runs
    n->Param(298)->Value()->CommitValue(33); // survives the reset
    // Enabled beforehand so that the check after the reset can show the request being dropped.
    n->setEnableReq(true);
    advance(100);

    transitions.clear();
    n->ResetNode();
    // One tick is enough to see the start of the reset, before the network is tested again.
    advance(50);
    EXPECT_EQ(transitions, (Transitions{{3, 2}}));
    EXPECT_EQ(n->NodeState(), 8);
    advance(1000);
    EXPECT_EQ(transitions, (Transitions{{3, 2}, {3, 5}, {3, 1}}));
    // The 15000 written while the optimizer ran was not committed, so the earlier 11000 comes
    // back.
    EXPECT_EQ(kv->Value()->DblValue(), 11000);
    EXPECT_EQ(n->Param(298)->Value()->DblValue(), 33);
    EXPECT_EQ(optimizer->FieldVal(), 0);
    EXPECT_FALSE(n->EnableReq());
    EXPECT_EQ(n->NodeState(), 1);
    EXPECT_EQ(node(1), n); // same object after the reset
}

TEST_F(NetFixture, InjectedFaultsReachTheCaller) {
    openOnline(QStringLiteral("3"));
    netlib::PhysDriveObj* n = node(1);
    netlib::sim::SimNode* sn = simNode(1);

    sn->failWrite(1, netlib::NetErrors::WriteFailed);
    // Caught by hand because EXPECT_THROW would not give access to the error's number and source.
    try {
        n->Param(1)->Value()->setDblValue(123);
        FAIL() << "no error";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.number(), netlib::NetErrors::WriteFailed);
        EXPECT_EQ(e.source(), QStringLiteral("nodeZORBMotor:Kv"));
    }
    EXPECT_EQ(n->Param(1)->Value()->DblValue(), 26000); // the table's default stays

    sn->failRead(181, netlib::NetErrors::ReadFailed);
    // Unlike a write, a failed read does not throw: the value reads false and the code is left in
    // LastErrorCode().
    n->Param(181)->Refresh();
    EXPECT_FALSE(n->Param(181)->BoolValue());
    EXPECT_EQ(n->Param(181)->LastErrorCode(), netlib::NetErrors::ReadFailed);
    sn->clearFaults();
    n->Param(181)->Refresh();
    EXPECT_TRUE(n->Param(181)->BoolValue());

    // Communication lost: reads fail, writes and commands raise.
    sn->setCommLost(true);
    n->Param(181)->Refresh();
    EXPECT_EQ(n->Param(181)->LastErrorCode(), netlib::NetErrors::NodeNotResponding);
    EXPECT_THROW(n->setEnableReq(true), netlib::OutsideError);
    EXPECT_EQ(n->NodeState(), 0);
    sn->setCommLost(false);

    // A communication error record reaches DrvEvents.
    std::vector<std::int32_t> codes;
    QObject::connect(lib->DrvEvents(), &netlib::DrvEvents::CommError,
                     [&](netlib::PhysDriveObj* x, std::int32_t code, std::int32_t) {
                         EXPECT_EQ(x, n);
                         codes.push_back(code);
                     });
    netlib::sim::SimControl::raiseCommError(*lib, n, 1529, 0);
    // No advance() comes before this check, so the record was delivered inside raiseCommError().
    EXPECT_EQ(codes, (std::vector<std::int32_t>{1529}));

    // A node powered off leaves the node list; the network stays online.
    sn->setPoweredOff(true);
    advance(50);
    EXPECT_EQ(lib->Nodes().Count(), 1);
    sn->setPoweredOff(false);
    advance(50);
    EXPECT_EQ(lib->Nodes().Count(), 2);

    // A pulled cable cuts the nodes off at once, before the network notices: a
    // write raises and a read fails. Then the network goes to 0; plugged again it
    // comes back.
    netlib::sim::SimControl::hub(*lib, 3)->setCablePulled(true);
    // Must come before the next advance(): once a tick has passed, the network has gone to 0 and
    // the node has left the list.
    EXPECT_THROW(n->Param(1)->Value()->setDblValue(9000), netlib::OutsideError);
    n->Param(181)->Refresh();
    EXPECT_EQ(n->Param(181)->LastErrorCode(), netlib::NetErrors::NodeNotResponding);
    advance(50);
    EXPECT_EQ(transitions.back(), std::make_pair(3, 0));
    EXPECT_EQ(lib->Nodes().Count(), 0);
    netlib::sim::SimControl::hub(*lib, 3)->setCablePulled(false);
    transitions.clear();
    // The port was not closed, so the library finds the hub again by itself and goes through the
    // full opening sequence.
    advance(1500);
    EXPECT_EQ(transitions, (Transitions{{3, 9}, {3, 5}, {3, 1}}));
}

TEST_F(NetFixture, HandlerErrorsDoNotEscapeTheTick) {
    openOnline(QStringLiteral("3"));
    QObject::connect(lib->AppEvents(), &netlib::AppEvents::TimerTick, [] {
        throw netlib::OutsideError(1, QStringLiteral("Test:Tick"), QStringLiteral("boom"));
    });
    // 200 ms is four ticks, and the handler throws in each. The library catches the error and
    // writes it to the log.
    EXPECT_NO_THROW(advance(200));
    EXPECT_TRUE(lib->Logger()->recentLines().last().contains(QStringLiteral("boom")));
}

// Only one tick is made expensive, so the largest tick's figures can be checked against known
// amounts of work.
TEST_F(NetFixture, TheLargestTickCountsEveryHandlerOfBothTicks) {
    openOnline(QStringLiteral("3"));
    netlib::AppEvents* events = lib->AppEvents();
    events->setTickCpuTimed(true);
    // Work of the thread's own (a loaded machine may pre-empt it: wall time is then longer still).
    const auto busy = [](int ms) {
        // Spins on the thread's CPU time instead of wall time, so the work is at least ms
        // milliseconds however often the thread is interrupted.
        const std::int64_t start = platform::Clock::threadCpuNs();
        while (platform::Clock::threadCpuNs() - start < std::int64_t(ms) * 1'000'000) {
        }
    };
    int background = 0;
    // Memory mapped anew, which the tick touches for the first time: a page fault per page.
    constexpr int kPages = 64;
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    void* fresh = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(fresh, MAP_FAILED);
    const auto c1 = QObject::connect(events, &netlib::AppEvents::TimerTick, [&] { busy(2); });
    const auto c2 = QObject::connect(events, &netlib::AppEvents::BackgroundTick, [&] {
        // 500 ms holds two background ticks. Only the second does the heavy work: 2 ms from
        // TimerTick plus 4 ms here make the 6 ms checked below.
        if (++background != 2) return;
        busy(4);
        // One write per page is enough to make the system supply it; volatile keeps the compiler
        // from dropping writes whose result is not read.
        for (std::size_t i = 0; i < kPages; ++i)
            static_cast<volatile char*>(fresh)[i * page] = 1;
    });
    platform::TickParts::setEnabled(true);
    // Discards whatever was measured before, so the later take covers this run alone.
    platform::TickParts::takeLongest();
    advance(500);
    platform::TickParts::setEnabled(false);
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    // One tick ran both handlers, 6 ms of CPU in all; a take starts the next period.
    const netlib::AppEvents::TickTime largest = events->takeLargestTick();
    EXPECT_GE(largest.cpuNs, 6'000'000);
    EXPECT_GE(largest.wallNs, largest.cpuNs);
    // The page faults are that tick's own.
    EXPECT_GE(largest.minorFaults, kPages);
    munmap(fresh, kPages * page);
    // largestTick() reads without taking, so the zero shows that takeLargestTick() has emptied the
    // record.
    EXPECT_EQ(events->largestTick().wallNs, 0);
    // Its parts name where the time went: the background tick's handlers.
    EXPECT_TRUE(platform::TickParts::takeLongest().startsWith(QStringLiteral("BackgroundTick ")));
}

TEST_F(NetFixture, TheNodeLogKeepsItsEntriesInPlaceAsItGrows) {
    // Every read is logged for as long as the program runs: a log that moved all its entries to
    // grow held up the tick that read once it was long.
    openOnline(QStringLiteral("3"));
    netlib::sim::SimNode* sim = simNode(1);
    sim->clearLog();
    netlib::ValueObj* p = node(1)->Param(209);
    p->Refresh();
    // The address is taken once the log has an entry; if growth moved the entries, it would no
    // longer match.
    const netlib::sim::SimNode::LogEntry* first = &sim->log()[0];
    for (int i = 0; i < 100'000; ++i)
        p->Refresh();
    // One read before the loop and 100,000 in it. The clock stands still, so no tick adds reads of
    // its own.
    ASSERT_EQ(sim->log().size(), 100'001);
    EXPECT_EQ(&sim->log()[0], first);
    EXPECT_EQ(sim->log().last().kind, netlib::sim::SimNode::LogEntry::Read);
}

TEST_F(NetFixture, AccessLevelChangeRaisesEveryNotificationOnce) {
    openOnline(QStringLiteral("3"));
    netlib::NetAdapter* adapter = lib->Networks().Item(1);
    QStringList order;
    QObject::connect(node(1)->NodeLockLevel(), &netlib::LockLevelObj::Changed, [&] { order << "node"; });
    QObject::connect(lib->NetSupervisor(), &netlib::NetSupervisor::AccessLevelChanged,
                     [&](netlib::NetAdapter* a) {
                         EXPECT_EQ(a, adapter);
                         order << "access";
                     });
    QObject::connect(lib->NetSupervisor(), &netlib::NetSupervisor::SysAccessLevelChanged,
                     [&](netlib::NetAdapter*) { order << "sys"; });
    QObject::connect(lib->AppEvents(), &netlib::AppEvents::LockChanged, [&](int) { order << "lock"; });
    adapter->setAccessLevel(1);
    // Setting the level it already has must raise nothing, so the list below holds each name once,
    // in the order raised.
    adapter->setAccessLevel(1);
    EXPECT_EQ(order, (QStringList{"node", "access", "sys", "lock"}));
    EXPECT_EQ(node(1)->NodeLockLevel()->Level(), 1);
    // Level 1 may not write a level-2 parameter; level 8 writes a factory one.
    EXPECT_THROW(node(1)->Param(1)->Value()->setDblValue(9000), netlib::OutsideError);
    adapter->setAccessLevel(8);
    EXPECT_NO_THROW(node(1)->Param(41)->Value()->setDblValue(9));
}

TEST_F(NetFixture, StatusFieldsFollowTheNodeAndOnlyTheirChangesReachTheListeners) {
    openOnline(QStringLiteral("3"));
    netlib::PhysDriveObj* n = node(1);
    netlib::sim::SimNode* sim = simNode(1);
    // One watched field with what its listeners were told.
    struct Watched {
        int number;
        const char* field;
        netlib::FieldObj* f = nullptr;
        std::vector<std::int64_t> seen; // the field's value at each UpdateView
        int contents = 0;               // ContentChanged of its register
    };
    // The order here is the order of the columns in the steps below. Input A is watched in two
    // registers, 180 and 35, which must change together.
    Watched watched[] = {{181, "Amp Disabled"}, {180, "InA"},       {35, "InA"},          {181, "InB"},
                         {178, "Trq Sat"},      {175, "User Stop"}, {181, "Alert Present"}, {181, "HW Failure"}};
    for (Watched& w : watched) {
        w.f = n->Param(w.number)->Field(QString::fromLatin1(w.field));
        ASSERT_NE(w.f, nullptr) << w.number << w.field;
        // The handlers keep references to the array's elements, so the array must stay in place
        // while they are connected.
        QObject::connect(w.f, &netlib::FieldObj::UpdateView, [&w](netlib::FieldObj* f) { w.seen.push_back(f->FieldVal()); });
        QObject::connect(n->Param(w.number), &netlib::ValueObj::ContentChanged, [&w] { ++w.contents; });
    }
    const auto values = [&] {
        std::vector<std::int64_t> v;
        for (const Watched& w : watched) v.push_back(w.f->FieldVal());
        return v;
    };
    ASSERT_EQ(values(), (std::vector<std::int64_t>{1, 0, 0, 0, 0, 0, 0, 0}));

    // Each step and the fields after it; every change is told once, with the new value.
    const struct {
        const char* what;
        std::function<void()> act;
        std::vector<std::int64_t> after;
    } steps[] = {
        {"enabled", [&] { n->setEnableReq(true); }, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"input A on", [&] { sim->setInputs(true, false); }, {0, 1, 1, 0, 0, 0, 0, 0}},
        {"input B on, A off", [&] { sim->setInputs(false, true); }, {0, 0, 0, 1, 0, 0, 0, 0}},
        {"torque saturation held", [&] { sim->forceWarning(QStringLiteral("Trq Sat"), true); }, {0, 0, 0, 1, 1, 0, 0, 0}},
        {"stopped", [&] { n->Motion()->NodeStop(17); }, {0, 0, 0, 1, 1, 1, 1, 0}},
        {"hardware failure", [&] { sim->latchHardwareFailure(); }, {1, 0, 0, 1, 1, 1, 1, 1}},
        {"saturation let go", [&] { sim->forceWarning(QStringLiteral("Trq Sat"), false); }, {1, 0, 0, 1, 0, 1, 1, 1}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        std::vector<std::int64_t> before = values();
        for (Watched& w : watched) w.seen.clear();
        s.act();
        advance(100);
        EXPECT_EQ(values(), s.after);
        for (std::size_t i = 0; i < std::size(watched); ++i) {
            const Watched& w = watched[i];
            // An unchanged field must tell nothing, a changed one exactly its new value. For
            // "input B on, A off", both InA fields tell 0, InB tells 1 and the rest stay silent. A
            // value that flickered on the way would add entries and fail.
            const std::vector<std::int64_t> told =
                before[i] == s.after[i] ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{s.after[i]};
            EXPECT_EQ(w.seen, told) << w.number << " " << w.field;
        }
    }
    // At rest the ticks publish the same registers again and tell no one.
    advance(500);
    // Cleared only after the last step has settled, so the 20 ticks that follow must not raise a
    // single ContentChanged.
    for (Watched& w : watched) w.contents = 0;
    advance(1000);
    for (const Watched& w : watched) EXPECT_EQ(w.contents, 0) << w.number << " " << w.field;

    // A register the node no longer has is left alone, though the program may still hold it.
    netlib::ValueObj* inputs = n->Param(180);
    const double kept = inputs->Value()->DblValue();
    sim->removeParam(180);
    sim->setInputs(true, true);
    advance(100);
    EXPECT_EQ(inputs->Value()->DblValue(), kept);
    // Register 181 still takes the new input, so the ticks went on publishing; only the removed
    // register 180 kept its old value.
    EXPECT_EQ(n->Param(181)->Field(QStringLiteral("InA"))->FieldVal(), 1);
}
