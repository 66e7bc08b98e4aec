// The main loop as a class: order of the work, when each request is cleared,
// the pending node cases, flash mode, the forced port list and re-entry from
// a nested tick (a modal message inside a request's work).

#include "halvane/main/MainTickDispatcher.h"

#include "netlib/api/OutsideError.h"

#include <QtCore/QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace {

class RecordingServices : public MainTickDispatcher::Services {
public:
    explicit RecordingServices(MainLoopState& s) : state(s) {}

    MainLoopState& state;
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
    void AttachNodeProc() override { rec(QStringLiteral("attach(%1)").arg(state.m_pendingNode)); }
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
    void rec(const QString& what) {
        log << what;
        if (during) during(what);
    }
};

class DispatcherTest : public ::testing::Test {
protected:
    MainLoopState state;
    RecordingServices services{state};
    MainTickDispatcher ticks{state, services};
};

TEST_F(DispatcherTest, TimerTickServesRequestsInOrderAndClearsThem) {
    state.m_portCheckReq = state.m_treeClickReq = state.m_driveStateReq = state.m_accessReq = true;
    state.m_pendingNode = 2;
    ticks.TimerTick();
    EXPECT_EQ(services.log, (QStringList{"hotkeys", "ports", "treeclick", "drivestate", "access", "stopacq",
                                         "attach(2)", "treestates(2)"}));
    EXPECT_FALSE(state.m_portCheckReq || state.m_treeClickReq || state.m_driveStateReq || state.m_accessReq);
    EXPECT_EQ(state.m_pendingNode, -1);
    EXPECT_TRUE(state.m_focusReq) << "the access-level refresh asks for the menu focus";

    services.log.clear();
    ticks.TimerTick();
    EXPECT_EQ(services.log, QStringList{"hotkeys"}) << "flags are level-triggered: served once";
}

TEST_F(DispatcherTest, NothingRunsWithoutANetworkObjectAndRequestsWait) {
    services.network = false;
    state.m_portCheckReq = true;
    state.m_pendingNode = 1;
    ticks.TimerTick();
    EXPECT_TRUE(services.log.isEmpty());
    EXPECT_TRUE(state.m_portCheckReq);
    EXPECT_EQ(state.m_pendingNode, 1);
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
    for (const Case& c : cases) {
        services.log.clear();
        services.nodes = c.nodes;
        state.m_pendingNode = c.pending;
        ticks.TimerTick();
        services.log.removeAll("hotkeys");
        EXPECT_EQ(services.log, c.expected) << "pending " << c.pending << " nodes " << c.nodes;
        EXPECT_EQ(state.m_pendingNode, -1);
    }
}

TEST_F(DispatcherTest, DriveStateIsClearedBeforeItsWorkOthersAfter) {
    QStringList seen;
    services.during = [&](const QString& what) {
        if (what == "drivestate") seen << QStringLiteral("drive=%1").arg(state.m_driveStateReq);
        if (what == "ports") seen << QStringLiteral("port=%1").arg(state.m_portCheckReq);
        if (what == "access") seen << QStringLiteral("access=%1").arg(state.m_accessReq);
    };
    state.m_driveStateReq = state.m_portCheckReq = state.m_accessReq = true;
    ticks.TimerTick();
    EXPECT_EQ(seen, (QStringList{"port=1", "drive=0", "access=1"}));
}

TEST_F(DispatcherTest, NestedTickDoesNotRestartWorkInProgress) {
    // A modal message inside the port check, the tree click or the attach lets
    // the next ticks arrive while the work is still running.
    state.m_portCheckReq = state.m_treeClickReq = true;
    state.m_pendingNode = 1;
    int depth = 0;
    services.during = [&](const QString& what) {
        if ((what == "ports" || what == "treeclick" || what.startsWith("attach")) && depth == 0) {
            ++depth;
            ticks.TimerTick();
            --depth;
        }
    };
    ticks.TimerTick();
    EXPECT_EQ(services.log.count("ports"), 1);
    EXPECT_EQ(services.log.count("treeclick"), 1);
    EXPECT_EQ(services.log.filter("attach").size(), 1);
    EXPECT_FALSE(state.m_portCheckReq);
    EXPECT_EQ(state.m_pendingNode, -1);
}

TEST_F(DispatcherTest, NodeRequestedDuringTheAttachStaysPending) {
    state.m_pendingNode = 1;
    services.during = [&](const QString& what) {
        if (what == "attach(1)") state.m_pendingNode = 2; // a network change inside a modal message
    };
    ticks.TimerTick();
    EXPECT_EQ(state.m_pendingNode, 2);
    services.during = nullptr;
    services.log.clear();
    ticks.TimerTick();
    EXPECT_TRUE(services.log.contains("attach(2)"));
    EXPECT_EQ(state.m_pendingNode, -1);
}

TEST_F(DispatcherTest, AnErrorEndsTheTickAndLeavesLaterRequestsSet) {
    state.m_treeClickReq = state.m_accessReq = true;
    services.during = [](const QString& what) {
        if (what == "treeclick") throw netlib::OutsideError(5, "Tree:Click", "boom");
    };
    ticks.TimerTick();
    EXPECT_TRUE(services.log.contains("failed:boom"));
    EXPECT_TRUE(state.m_treeClickReq);
    EXPECT_TRUE(state.m_accessReq);
    EXPECT_FALSE(services.log.contains("access"));
}

TEST_F(DispatcherTest, BackgroundTickOrderAndHold) {
    state.m_showReq = state.m_titleReq = state.m_focusReq = state.m_resolutionReq = state.m_resetReq = true;
    state.m_attachReq = true;
    state.m_holdReq = true;
    state.m_windowActive = true;
    services.now = 1000;
    ticks.BackgroundTick();
    // The hold keeps the title waiting; the deferred attach ends the hold, so
    // focus and resolution run after it in the same tick.
    EXPECT_EQ(services.log,
              (QStringList{"show", "rows", "poll", "attach(-1)", "focus(True)", "resolution", "reset"}));
    EXPECT_TRUE(state.m_titleReq);
    EXPECT_FALSE(state.m_holdReq);
    services.log.clear();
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
    EXPECT_DOUBLE_EQ(state.m_nextPollMs, 611);
}

TEST_F(DispatcherTest, ForcedPortListComparedTrimmed) {
    state.m_forcedPort = "3";
    struct Case {
        QString libraryText;
        bool reopens;
    } cases[] = {{"3", false}, {" 3 ", false}, {"", true}, {"3;5", true}};
    for (const Case& c : cases) {
        services.log.clear();
        services.portText = c.libraryText;
        ticks.BackgroundTick();
        EXPECT_EQ(services.log.contains("open(3)"), c.reopens) << c.libraryText.toStdString();
        EXPECT_FALSE(services.log.contains("poll")) << "the detector is not polled while a list is forced";
    }
}

TEST_F(DispatcherTest, FlashModeSkipsBackgroundWorkButNotTimerTick) {
    state.m_flashMode = true;
    state.m_titleReq = true;
    state.m_portCheckReq = true;
    services.now = 1000;
    ticks.BackgroundTick();
    EXPECT_TRUE(services.log.isEmpty());
    EXPECT_TRUE(state.m_titleReq);
    ticks.TimerTick();
    EXPECT_TRUE(services.log.contains("ports"));
}

TEST_F(DispatcherTest, FailingBackgroundStepIsSkipped) {
    state.m_titleReq = true;
    state.m_resetReq = true;
    services.during = [](const QString& what) {
        if (what == "title") throw netlib::OutsideError(5, "x", "no title");
    };
    ticks.BackgroundTick();
    EXPECT_TRUE(services.log.contains("skipped:title:no title"));
    EXPECT_TRUE(services.log.contains("reset"));
    EXPECT_FALSE(state.m_titleReq);
}

} // namespace
