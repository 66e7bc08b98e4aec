// The main loop as a class: order of the work, when each request is cleared,
// the pending node cases, flash mode, the forced port list and re-entry from
// a nested tick (a modal message inside a request's work).

#include "halvane/main/MainTickDispatcher.h"

#include "netlib/api/AppEvents.h"
#include "netlib/api/OutsideError.h"

#include <QtCore/QStringList>
#include <functional>
#include <gtest/gtest.h>

using namespace halvane;

namespace {

/// The window's side, the parts' work and the session's network, recorded in one log.
class RecordingServices : public MainTickServices,
                          public NetworkTick,
                          public TreeTick,
                          public TickMenus,
                          public AttachProc,
                          public LoopNetwork {
public:
    explicit RecordingServices(MainSession& s) : session(s) {}

    // The attach entry reads the pending node from this session at the moment of the call, so the
    // log shows which index the dispatcher had left there.
    MainSession& session;
    QStringList log;
    bool network = true;
    int nodes = 2;
    double now = 0.0;
    QString portText;
    std::function<void(const QString&)> during; ///< runs inside the work of a step

    bool hasNetwork() const override { return network; }
    void hotKeyPoll() override { rec("hotkeys"); }
    void CheckPorts() override { rec("ports"); }
    void ProcessTreeClick() override { rec("treeclick"); }
    void driveStateRefresh() override { rec("drivestate"); }
    void accessLevelRefresh() override { rec("access"); }
    int nodeCount() const override { return nodes; }
    void stopLiveAcquisition() override { rec("stopacq"); }
    void AttachNodeProc() override { rec(QStringLiteral("attach(%1)").arg(session.pendingNode())); }
    void setTreeStates(int index) override { rec(QStringLiteral("treestates(%1)").arg(index)); }
    void timerTickFailed(const QString& d) override { rec("failed:" + d); }
    void showWindow() override { rec("show"); }
    void UpdateFormCaption() override { rec("title"); }
    void refreshNetworkRows() override { rec("rows"); }
    double elapsedMs() const override { return now; }
    void pollPortDetector() override { rec("poll"); }
    QString supervisorPortText() const override { return portText; }
    void openForcedPorts(const QString& p) override { rec("open(" + p + ")"); }
    void UpdateFocus(bool e) override { rec(e ? "focus(True)" : "focus(False)"); }
    void UpdateResProc() override { rec("resolution"); }
    void resetCurrentNode() override { rec("reset"); }
    void backgroundStepFailed(const QString& step, const QString& d) override {
        rec("skipped:" + step + ":" + d);
    }

private:
    // The entry is logged before the hook runs, so a step whose hook throws still appears in the
    // log, and a nested tick started by the hook logs its work after it.
    void rec(const QString& what) {
        log << what;
        if (during) during(what);
    }
};

// Members are built in the order declared, and the request alias, the recorder and the dispatcher
// all refer to the session, so it must come first. One recorder serves as the window services and
// as all five parts, which puts the order of calls across them into a single log.
class DispatcherTest : public ::testing::Test {
protected:
    MainSession session;
    MainSession::Requests& req = session.requests();
    RecordingServices services{session};
    MainTickDispatcher ticks{session, services, MainTickDispatcher::Parts{services, services, services, services, services}};
};

TEST_F(DispatcherTest, TimerTickServesRequestsInOrderAndClearsThem) {
    req.portCheck = req.treeClick = req.driveState = req.access = true;
    session.setPendingNode(2);
    ticks.TimerTick();
    // Node 2 lies within the recorder's two nodes, so acquisition is stopped before the attach;
    // the tree states follow with the attached index.
    EXPECT_EQ(services.log, (QStringList{"hotkeys", "ports", "treeclick", "drivestate", "access", "stopacq",
                                         "attach(2)", "treestates(2)"}));
    EXPECT_FALSE(req.portCheck || req.treeClick || req.driveState || req.access);
    EXPECT_EQ(session.pendingNode(), -1);
    EXPECT_TRUE(req.focus) << "the access-level refresh asks for the menu focus";

    services.log.clear();
    ticks.TimerTick();
    EXPECT_EQ(services.log, QStringList{"hotkeys"}) << "flags are level-triggered: served once";
}

TEST_F(DispatcherTest, NothingRunsWithoutANetworkObjectAndRequestsWait) {
    services.network = false;
    req.portCheck = true;
    session.setPendingNode(1);
    ticks.TimerTick();
    EXPECT_TRUE(services.log.isEmpty());
    EXPECT_TRUE(req.portCheck);
    EXPECT_EQ(session.pendingNode(), 1);
}

TEST_F(DispatcherTest, PendingNodeCases) {
    struct Case {
        int pending;
        int nodes;
        QStringList expected;
    } cases[] = {
        {2, 2, {"stopacq", "attach(2)", "treestates(2)"}},
        {5, 3, {"attach(1)", "treestates(1)"}},            // beyond the list: node 1
        {5, 0, {"treestates(-1)"}},                        // no nodes: cleared
        {0, 2, {"stopacq", "attach(0)", "treestates(0)"}}, // a bad index reaches the attach's error path
    };
    // Pending 5 of 3 nodes is replaced by 1 before the attach, and acquisition is not stopped on
    // that path. Pending 5 of 0 nodes becomes -1: there is no attach, but the tree states are
    // still set. Index 0 is not caught as out of range and takes the same path as 2.
    for (const Case& c : cases) {
        services.log.clear();
        services.nodes = c.nodes;
        session.setPendingNode(c.pending);
        ticks.TimerTick();
        services.log.removeAll("hotkeys");
        EXPECT_EQ(services.log, c.expected) << "pending " << c.pending << " nodes " << c.nodes;
        EXPECT_EQ(session.pendingNode(), -1);
    }
}

TEST_F(DispatcherTest, DriveStateIsClearedBeforeItsWorkOthersAfter) {
    QStringList seen;
    services.during = [&](const QString& what) {
        if (what == "drivestate") seen << QStringLiteral("drive=%1").arg(req.driveState);
        if (what == "ports") seen << QStringLiteral("port=%1").arg(req.portCheck);
        if (what == "access") seen << QStringLiteral("access=%1").arg(req.access);
    };
    req.driveState = req.portCheck = req.access = true;
    ticks.TimerTick();
    // The drive state flag is already down when its refresh runs, so a request raised during that
    // refresh stays for a later tick. The port check and access flags are still up during their
    // work.
    EXPECT_EQ(seen, (QStringList{"port=1", "drive=0", "access=1"}));
}

TEST_F(DispatcherTest, NestedTickDoesNotRestartWorkInProgress) {
    // A modal message inside the port check, the tree click or the attach lets
    // the next ticks arrive while the work is still running.
    req.portCheck = req.treeClick = true;
    session.setPendingNode(1);
    int depth = 0;
    services.during = [&](const QString& what) {
        // The depth counter limits the hook to one nested tick at a time; without it, a step
        // served by the nested tick would start another one inside itself.
        if ((what == "ports" || what == "treeclick" || what.startsWith("attach")) && depth == 0) {
            ++depth;
            ticks.TimerTick();
            --depth;
        }
    };
    ticks.TimerTick();
    // The port check still has its flag up while it works, so the flag alone cannot keep the
    // nested tick out. The count of one shows that the dispatcher holds back a step already under
    // way.
    EXPECT_EQ(services.log.count("ports"), 1);
    EXPECT_EQ(services.log.count("treeclick"), 1);
    EXPECT_EQ(services.log.filter("attach").size(), 1);
    EXPECT_FALSE(req.portCheck);
    EXPECT_EQ(session.pendingNode(), -1);
}

TEST_F(DispatcherTest, NodeRequestedDuringTheAttachStaysPending) {
    session.setPendingNode(1);
    services.during = [&](const QString& what) {
        if (what == "attach(1)") session.setPendingNode(2); // a network change inside a modal message
    };
    ticks.TimerTick();
    // The end of the attach must not clear the index blindly: node 1 was attached, but by then the
    // session holds 2, which has to survive until the next tick serves it.
    EXPECT_EQ(session.pendingNode(), 2);
    services.during = nullptr;
    services.log.clear();
    ticks.TimerTick();
    EXPECT_TRUE(services.log.contains("attach(2)"));
    EXPECT_EQ(session.pendingNode(), -1);
}

TEST_F(DispatcherTest, AnErrorEndsTheTickAndLeavesLaterRequestsSet) {
    req.treeClick = req.access = true;
    services.during = [](const QString& what) {
        if (what == "treeclick") throw netlib::OutsideError(5, "Tree:Click", "boom");
    };
    // The throw leaves the tree click before its flag is cleared. The dispatcher catches the
    // error, hands its description to the failure callback and gives up the rest of the tick, so
    // the access refresh is not reached.
    ticks.TimerTick();
    EXPECT_TRUE(services.log.contains("failed:boom"));
    EXPECT_TRUE(req.treeClick);
    EXPECT_TRUE(req.access);
    EXPECT_FALSE(services.log.contains("access"));
}

TEST_F(DispatcherTest, BackgroundTickOrderAndHold) {
    req.show = req.title = req.focus = req.resolution = req.reset = true;
    // This flag is a request of its own, apart from the pending node. No node is pending here, so
    // the attach entry reads -1.
    req.attach = true;
    req.hold = true;
    session.setWindowActive(true);
    services.now = 1000;
    ticks.BackgroundTick();
    // The hold keeps the title waiting; the deferred attach ends the hold, so
    // focus and resolution run after it in the same tick.
    EXPECT_EQ(services.log,
              (QStringList{"show", "rows", "poll", "attach(-1)", "focus(True)", "resolution", "reset"}));
    EXPECT_TRUE(req.title);
    EXPECT_FALSE(req.hold);
    services.log.clear();
    // The hold is gone now, so the waiting title is served. It comes ahead of the rows, and the
    // show request is not repeated.
    ticks.BackgroundTick();
    EXPECT_EQ(services.log.first(), "title");
}

TEST_F(DispatcherTest, PortPollingEvery300ms) {
    services.now = 10;
    ticks.BackgroundTick();
    services.now = 200;
    ticks.BackgroundTick();
    services.now = 311;
    ticks.BackgroundTick();
    EXPECT_EQ(services.log.count("poll"), 2);
    // The poll at 10 sets the next for 310, so the tick at 200 is too early and the one at 311 is
    // due. The next time counts from the tick that polled, 311 + 300 = 611, not from the time it
    // was due.
    EXPECT_DOUBLE_EQ(req.nextPollMs, 611);
}

TEST_F(DispatcherTest, ForcedPortListComparedTrimmed) {
    session.setForcedPort("3");
    struct Case {
        QString libraryText;
        bool reopens;
    } cases[] = {{"3", false}, {" 3 ", false}, {"", true}, {"3;5", true}};
    for (const Case& c : cases) {
        services.log.clear();
        services.portText = c.libraryText;
        ticks.BackgroundTick();
        // The whole text is compared, so "3;5" differs even though it contains the forced port. On
        // a difference the forced text is what gets opened, not the library's.
        EXPECT_EQ(services.log.contains("open(3)"), c.reopens) << c.libraryText.toStdString();
        EXPECT_FALSE(services.log.contains("poll")) << "the detector is not polled while a list is forced";
    }
}

TEST_F(DispatcherTest, FlashModeSkipsBackgroundWorkButNotTimerTick) {
    session.setFlashMode(true);
    req.title = true;
    req.portCheck = true;
    services.now = 1000;
    ticks.BackgroundTick();
    EXPECT_TRUE(services.log.isEmpty());
    EXPECT_TRUE(req.title);
    ticks.TimerTick();
    EXPECT_TRUE(services.log.contains("ports"));
}

TEST_F(DispatcherTest, FailingBackgroundStepIsSkipped) {
    req.title = true;
    req.reset = true;
    services.during = [](const QString& what) {
        if (what == "title") throw netlib::OutsideError(5, "x", "no title");
    };
    ticks.BackgroundTick();
    EXPECT_TRUE(services.log.contains("skipped:title:no title"));
    EXPECT_TRUE(services.log.contains("reset"));
    // The flag is down although the work threw, so a failing title is not tried again on each
    // tick. A timer tick request, by contrast, stays set after an error.
    EXPECT_FALSE(req.title);
}

} // namespace

TEST_F(DispatcherTest, LargestTickOfEachReportPeriod) {
    QStringList lines;
    ticks.setTickReport([&](const QString& line) { lines << line; }, 1000);
    netlib::AppEvents events;
    const auto at = [&](double ms, qint64 wallNs, qint64 cpuNs, qint64 minor = 0, qint64 major = 0,
                        qint64 lateNs = 0) {
        services.now = ms;
        events.tickTook(wallNs, cpuNs, minor, major, lateNs);
        ticks.reportLargestTick(events);
    };
    at(0, 1'499'600, 1'000'000, 3); // the first report comes at once
    at(400, 2'400'000, 300'000, 50, 2, 612'400'000); // the program was held: the tick began late
    at(800, 900'000, 800'000, 7, 1, 3'000'000); // within the period: nothing
    // Each figure has its own largest, taken from different ticks: 2400 us wall and 612 ms late
    // come from the tick at 400, 800 us CPU with its 7 and 1 faults from the tick at 800. The 50
    // faults at 400 are not shown, as that tick used only 300 us of CPU.
    at(1000, 300'000, 200'000);      // the period's largest of each, which start anew
    // Times are rounded to the nearest unit, not cut off: 1,600,000 ns late reads 2 ms, and the
    // first tick's 1,499,600 ns reads 1500 us.
    at(2000, 700'000, 600'000, 0, 0, 1'600'000);
    // The page faults are those of the tick of the largest CPU time.
    EXPECT_EQ(lines, (QStringList{"largest tick: 1500 us wall, 1000 us cpu with 3 minor and 0 major page faults, "
                                  "began up to 0 ms late",
                                  "largest tick: 2400 us wall, 800 us cpu with 7 minor and 1 major page faults, "
                                  "began up to 612 ms late",
                                  "largest tick: 700 us wall, 600 us cpu with 0 minor and 0 major page faults, "
                                  "began up to 2 ms late"}));
    // The report asks the network for the ticks' CPU time; without one nothing reads it.
    EXPECT_TRUE(events.tickCpuTimed());
    ticks.setTickReport({}, 1000);
    ticks.reportLargestTick(events);
    EXPECT_FALSE(events.tickCpuTimed());
}
