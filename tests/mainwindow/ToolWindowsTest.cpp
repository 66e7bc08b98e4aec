// Tool windows of the main window on the simulated network: which window each
// menu item opens and how, the instance rule, the dialogs' chaining events, the
// refusals, the re-attach and release on node changes, network loss and unload,
// and the on-connect prompts.

#include "MainWindowFixture.h"

#include "netlib/sim/SimHub.h"

#include <QtWidgets/QApplication>

namespace {

// Filters without reordering: the result keeps the order and the repeats of classes, while keep
// serves only as a set. The order checks below rely on this, since a window that is called twice
// in the log has to appear twice.
QStringList onlyClasses(const QStringList& classes, const QStringList& keep) {
    QStringList out;
    for (const QString& c : classes)
        if (keep.contains(c)) out << c;
    return out;
}

} // namespace

// Each row is one menu click. A modal dialog can only be examined from inside m_modal, because it
// is closed again by the time click returns; a modeless window is examined after the click.
TEST_F(MainWindowFixture, MenuItemsOpenTheirWindowAttachedToTheCurrentNode) {
    startOnline();
    struct Case {
        const char* item;
        const char* cls;
        bool modal;
        const char* extra; // property let expected at the show, "" none
    } cases[] = {
        {"mnuInputDefinitions", "frmInputSetup", true, ""},
        {"mnuTrqLimit", "frmTrqLimitSetup", true, "ShortForm=False"},
        {"mnuHomingSetup", "frmHomingSetup", true, ""},
        {"mnuSoftLimSetup", "frmSoftLimSetup", true, ""},
        {"mnuOpMode", "frmOpMode", true, ""},
        {"mnuBlowerSetup", "frmBlowerSetup", true, ""},
        {"mnuTrackErr", "frmTrackingLimitSetup", true, ""},
        {"mnuSetupMvDnItem", "frmMoveDoneSetup", true, ""},
        {"mnuFiltering", "frmFiltering", true, ""},
        {"mnuEstopDecel", "frmEstopDecelSetup", true, "Caller=0"},
        {"mnuRegenSetup", "frmRegenSetup", true, ""},
        {"mnuOnDisable", "frmOnDisableSetup", true, ""},
        {"mnuEditMotorIDitem", "frmMotorID", true, "IsForVyq=True"},
        {"mnuFineTuning", "frmFineTuning", false, ""},
        {"mnuHVMonitor", "frmHVMonitor", false, ""},
        {"mnuTuneSel", "frmTuningSetup", false, ""},
        {"mnuHomingActions", "frmHomingAction", false, ""},
        {"mnuSoftInputs", "frmSoftInputs", false, ""},
        {"mnuAccEnh", "frmAccEnhMonitor", false, ""},
        {"mnuROSetup", "frmROSetup", false, ""},
    };
    // The rows share one main window, and modeless windows from earlier rows are not closed in
    // between, so the checks look windows up by class instead of counting everything that is open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const QString cls = QString::fromLatin1(c.cls);
        // Starts false and is set only by the handler, so a dialog that is never shown fails the
        // check as well.
        bool openWhileShown = false;
        StandInWindow* shown = nullptr;
        m_modalShown.clear();
        // Replaced for each row, because it captures this iteration's locals by reference.
        m_modal = [&](StandInWindow& w) {
            shown = &w;
            openWhileShown = m_win->toolWindows().FindForm(cls) == &w;
            EXPECT_EQ(w.attachedNode(), m_win->session().currentNode());
            // An empty extra begins with its terminating zero, so rows with "" skip the property
            // check.
            if (*c.extra) {
                EXPECT_TRUE(w.callLog().contains(QStringLiteral("let ") + QLatin1String(c.extra)));
            }
        };
        click(c.item);
        if (c.modal) {
            // Comparing the whole list also proves that the dialog was shown once and that no
            // other dialog came with it.
            EXPECT_EQ(m_modalShown, QStringList{cls});
            EXPECT_TRUE(openWhileShown);
            EXPECT_EQ(m_win->toolWindows().FindForm(cls), nullptr) << "a modal dialog is closed when its show returns";
            continue;
        }
        // A modeless window must not pass through the modal handler; the list was cleared at the
        // start of the row.
        EXPECT_TRUE(m_modalShown.isEmpty());
        StandInWindow* w = found(cls);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->attachedNode(), m_win->session().currentNode());
        // Chosen again: the same window, attached again; no second one.
        click(c.item);
        EXPECT_EQ(m_win->toolWindows().FindForm(cls), w);
        // One attach comes from the first click and one from the second; a count of 1 would mean
        // that the reused window was only raised and could still be bound to an earlier node.
        EXPECT_EQ(w->count(QStringLiteral("AttachControl")), 2);
        int instances = 0;
        // Each comparison adds 0 or 1, so the sum is the number of open windows of this class.
        for (uitools::ToolWindow* o : m_win->toolWindows().openWindows())
            instances += o->typeName() == cls;
        EXPECT_EQ(instances, 1);
    }
    // The last handler still refers to locals of the finished loop, so it has to go before another
    // dialog can be shown.
    m_modal = nullptr;

    // Tool windows that bind without an attach.
    click("mnuShutdownItem");
    ASSERT_NE(open("frmShutdowns"), nullptr);
    // The two binding calls order their arguments differently: MyApp takes the application object
    // before the node, NetRefs the node first. They take the place of AttachControl for these
    // windows, which is why the node change test below looks for these names too.
    EXPECT_EQ(open("frmShutdowns")->callLog().last(),
              QStringLiteral("invoke MyApp(Zuq2AppObj,nodeZORBMotor)"));
    click("mnuAutoTuneDbg");
    ASSERT_NE(open("frmAutoTuneMonitor"), nullptr);
    EXPECT_EQ(open("frmAutoTuneMonitor")->callLog().last(),
              QStringLiteral("invoke NetRefs(nodeZORBMotor,Zuq2AppObj,toolAutoTune)"));
}

// The handler acts as the user inside each dialog. It pushes the dialog's name, raises the events
// that open further dialogs, and pops the name at the end, so nesting records the full path at the
// start of each show.
TEST_F(MainWindowFixture, ChainedDialogsNestAndCarryTheirArguments) {
    startOnline();
    QStringList stack;
    QStringList nesting;
    // Runs re-entrantly: raiseEvent shows the next dialog, and with it runs this handler again,
    // before it returns to the outer call.
    m_modal = [&](StandInWindow& w) {
        stack << w.typeName();
        nesting << stack.join(QLatin1Char('>'));
        if (w.typeName() == QLatin1String("frmInputSetup")) {
            // Each of these returns only when its dialog has closed, so the three dialogs are
            // siblings under frmInputSetup and not nested in one another.
            w.raiseEvent(QStringLiteral("ShowTorqueLimSetup"));
            w.raiseEvent(QStringLiteral("ShowNodeStopSetup"));
            w.raiseEvent(QStringLiteral("ShowLimSwitchSetup"));
        } else if (w.typeName() == QLatin1String("frmNodeStopSetup")) {
            w.raiseEvent(QStringLiteral("ShowRampDecelSetup"));
            EXPECT_EQ(w.attachedNode(), node(1)) << "still attached after the nested dialog closed";
        } else if (w.typeName() == QLatin1String("frmTrqLimitSetup")) {
            // Takes the third-last and second-last entries and leaves out the last one; with five
            // entries these are indexes 2 and 3. Here the attach comes before the property, and
            // ShortForm is True where the menu item sets False.
            EXPECT_EQ(
                w.callLog().mid(w.callLog().size() - 3, 2),
                (QStringList{QStringLiteral("AttachControl(node)"), QStringLiteral("let ShortForm=True")}));
        } else if (w.typeName() == QLatin1String("frmEstopDecelSetup")) {
            // The order is the reverse of the torque limit dialog: Caller is set before the
            // attach. It is 1 when asked for from the node-stop dialog and 0 from the menu item.
            EXPECT_EQ(w.callLog().mid(w.callLog().size() - 3, 2),
                      (QStringList{QStringLiteral("let Caller=1"), QStringLiteral("AttachControl(node)")}));
        }
        // Must stay last. The nested shows have removed their own names by now, so the last entry
        // is this dialog's; removed earlier, the name would be missing from the nested paths.
        stack.removeLast();
    };
    click("mnuInputDefinitions");
    // Paths are recorded on entry, so a parent stands before its children, and the ramp dialog's
    // path has three names because it opens while two others are still showing.
    EXPECT_EQ(nesting, (QStringList{"frmInputSetup", "frmInputSetup>frmTrqLimitSetup",
                                    "frmInputSetup>frmNodeStopSetup",
                                    "frmInputSetup>frmNodeStopSetup>frmEstopDecelSetup",
                                    "frmInputSetup>frmLimitSwitchSetup"}));

    // The homing control panel asks for the homing setup dialog.
    nesting.clear();
    click("mnuHomingActions");
    ASSERT_NE(open("frmHomingAction"), nullptr);
    open("frmHomingAction")->raiseEvent(QStringLiteral("ShowHomingSetup"));
    // The panel is modeless and never enters the handler, so the path is the dialog alone, without
    // frmHomingAction in front.
    EXPECT_EQ(nesting, QStringList{"frmHomingSetup"});

    // A closed input dialog shown again is the same object, until a release clears the member.
    StandInWindow* input = member(QStringLiteral("frmInputSetup"));
    ASSERT_NE(input, nullptr);
    // Without the handler the second show raises no chaining events and is a plain reopening.
    m_modal = nullptr;
    click("mnuInputDefinitions");
    EXPECT_EQ(m_win->toolWindows().kept(QStringLiteral("frmInputSetup")), input);
    // The loss takes effect only as the simulation runs on, so the test waits until the session
    // has dropped its node before it looks at the member.
    hub()->setCablePulled(true);
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() == nullptr; }));
    EXPECT_EQ(m_win->toolWindows().kept(QStringLiteral("frmInputSetup")), nullptr);
}

TEST_F(MainWindowFixture, RefusalsAndAFailedAttach) {
    // Without a network object only the windows without the network test open.
    {
        // Built directly instead of through startOnline, so the session has no network object
        // while these items are clicked.
        m_win = std::make_unique<frmHalvaneMain>(recordingRegistry(), journals());
        for (const char* item : {"mnuHomingSetup", "mnuInputDefinitions", "mnuFineTuning", "mnuBlowerSetup"})
            click(item);
        EXPECT_TRUE(m_modalShown.isEmpty());
        EXPECT_EQ(open("frmFineTuning"), nullptr);
        click("mnuAccEnh");
        click("mnuROSetup");
        click("mnuEditMotorIDitem");
        EXPECT_NE(open("frmAccEnhMonitor"), nullptr);
        EXPECT_NE(open("frmROSetup"), nullptr);
        // Of the three windows that open here only the motor identity is modal, so only it is in
        // this list; the other two are found open.
        EXPECT_EQ(m_modalShown, QStringList{"frmMotorID"});
        // This window and its list entry must be gone before startOnline, or the online part would
        // begin with leftovers of the offline one.
        m_win.reset();
        m_modalShown.clear();
    }
    startOnline();
    // Homing actions need access level 2.
    node(1)->Adapter()->setAccessLevel(1);
    // The session takes up the new access level with a delay; clicking at once could still find
    // level 2 and open the panel.
    ASSERT_TRUE(runUntil([&] { return !m_win->session().level2(); }));
    click("mnuHomingActions");
    EXPECT_EQ(open("frmHomingAction"), nullptr);

    // Tech Support with tuning-support mode off closes the open panel.
    m_win->nodeSettingMenus()->DeveloperMode(true);
    click("mnuTechSupport");
    ASSERT_NE(open("frmTechSupport"), nullptr);
    // Turning the mode off is only half of the case: the panel is expected to be gone after the
    // next click on its menu item.
    m_win->nodeSettingMenus()->DeveloperMode(false);
    click("mnuTechSupport");
    EXPECT_EQ(open("frmTechSupport"), nullptr);

    // A reused dialog whose attach fails is not shown (it would commit to its old node).
    click("mnuSoftLimSetup");
    // The first click has created the dialog and closed it again. The member still holds it, which
    // is how the test can script a failure on the very object that the second click reuses.
    StandInWindow* softLim = member(QStringLiteral("frmSoftLimSetup"));
    ASSERT_NE(softLim, nullptr);
    softLim->scriptFailure(QStringLiteral("AttachControl"), QStringLiteral("Node gone"));
    // Removes the entry of the first, successful show, so that an empty list afterwards means the
    // second click showed nothing.
    m_modalShown.clear();
    click("mnuSoftLimSetup");
    EXPECT_TRUE(m_modalShown.isEmpty());
    EXPECT_EQ(open("frmSoftLimSetup"), nullptr);
}

// Opens the tool windows on the first node, then reads the call log twice: once after a change to
// the second node, once after the network is lost. In each pass one window is scripted to fail in
// the middle of the order.
TEST_F(MainWindowFixture, ReattachAndReleaseFollowTheirOrderAndIsolateFailures) {
    startOnline();
    m_win->nodeSettingMenus()->DeveloperMode(true);
    // The windows are opened in nearly the reverse of the expected attach order, so a sequence
    // that merely followed the order of opening would fail.
    for (const char* item :
         {"mnuAccEnh", "mnuAutoTuneDbg", "mnuShutdownItem", "mnuHomingActions", "mnuHVMonitor",
          "mnuFineTuning", "mnuTuneSel", "mnuSoftInputs", "mnuTechSupport", "mnuROSetup"})
        click(item);
    scope()->raiseEvent(QStringLiteral("ShowStatusLegend"));
    ASSERT_NE(open("frmStatusLegend"), nullptr);
    EXPECT_TRUE(open("frmStatusLegend")->isVisible());
    // Kept to tell the rebuilt window from this one after the node change.
    StandInWindow* hv = open("frmHVMonitor");
    netlib::PhysDriveObj* first = node(1);
    netlib::PhysDriveObj* second = node(2);
    StandInWindow* ro = open("frmROSetup");
    // frmSoftInputs is fourth in the expected sequence, so the eight entries after it show that
    // its failure does not stop the pass. Its own attempt is still logged and expected.
    open("frmSoftInputs")->scriptFailure(QStringLiteral("AttachControl"), QStringLiteral("refused"));

    // Node change: the prompts answered "go on", then every open window follows.
    setPromptScript([](StandInWindow& p) { p.scriptResult(QStringLiteral("ExitType"), 1); });
    m_log.clear();
    ASSERT_TRUE(attachNode(2));
    // Serves as a filter, not as the expected order. frmROSetup is in it on purpose: an attach of
    // that window would appear in the sequence and break the comparison.
    const QStringList windows = {"ScopeFormOwz",       "frmTechSupport",   "frmStatusLegend",
                                 "frmSoftInputs",      "frmTuningSetup",   "frmFineTuning",
                                 "frmHVMonitor",       "frmHomingAction",  "frmShutdowns",
                                 "frmAutoTuneMonitor", "frmAccEnhMonitor", "frmROSetup"};
    QStringList sequence;
    for (const QString& l : m_log) {
        // A log line is the class, a blank and the call: "frmSoftInputs AttachControl(node)"
        // splits into frmSoftInputs and AttachControl(node).
        const QString cls = l.section(QLatin1Char(' '), 0, 0);
        const QString what = l.section(QLatin1Char(' '), 1);
        // Windows that bind without an attach are recognised by MyApp and NetRefs; with
        // AttachControl alone, frmShutdowns and frmAutoTuneMonitor would be missing.
        if (what == QLatin1String("AttachControl(node)") || what == QLatin1String("MyApp") ||
            what == QLatin1String("NetRefs"))
            sequence << cls;
    }
    // frmHVMonitor stands here twice: once in its place among the others and once at the end, when
    // its rebuilt successor is attached. Removing duplicates would hide the second.
    EXPECT_EQ(onlyClasses(sequence, windows),
              (QStringList{"ScopeFormOwz", "frmTechSupport", "frmStatusLegend", "frmSoftInputs",
                           "frmTuningSetup", "frmFineTuning", "frmHVMonitor", "frmHomingAction",
                           "frmShutdowns", "frmAutoTuneMonitor", "frmAccEnhMonitor", "frmHVMonitor"}));
    // The failing window did not stop the rest; the input-power window was rebuilt;
    // the RO setup window keeps the node it was opened with.
    EXPECT_EQ(open("frmAccEnhMonitor")->attachedNode(), second);
    EXPECT_NE(open("frmHVMonitor"), hv);
    EXPECT_EQ(open("frmHVMonitor")->attachedNode(), second);
    EXPECT_EQ(ro->attachedNode(), first);

    // Network loss (cable pulled): every listed window lets go, in order, despite one failure.
    open("frmTuningSetup")->scriptFailure(QStringLiteral("ReleaseControl"), QStringLiteral("busy"));
    m_log.clear();
    hub()->setCablePulled(true);
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() == nullptr; }));
    sequence.clear();
    for (const QString& l : m_log) {
        const QString cls = l.section(QLatin1Char(' '), 0, 0);
        const QString what = l.section(QLatin1Char(' '), 1);
        // The windows bound through MyApp and NetRefs are let go through the same calls, so those
        // names count as releases here.
        if (what == QLatin1String("ReleaseControl") || what == QLatin1String("MyApp") ||
            what == QLatin1String("NetRefs"))
            sequence << cls;
    }
    // Keeps the first place of each name, so a window that is released more than once does not
    // disturb the order check.
    sequence.removeDuplicates();
    // The release order is not the attach order: the scope panel, first to attach, is let go near
    // the end, followed by the motor panel. frmHomingAction and frmROSetup pass the filter, so a
    // release of either would fail this.
    EXPECT_EQ(onlyClasses(sequence, windows + QStringList{"DalZorbCtl"}),
              (QStringList{"frmTechSupport", "frmStatusLegend", "frmSoftInputs", "frmTuningSetup",
                           "frmShutdowns", "frmAutoTuneMonitor", "frmAccEnhMonitor", "frmFineTuning",
                           "frmHVMonitor", "ScopeFormOwz", "DalZorbCtl"}));
    // The window stays open after the loss; only its node is gone.
    EXPECT_FALSE(open("frmHVMonitor")->isAttached());
    EXPECT_EQ(open("frmHomingAction")->attachedNode(), second) << "the homing panel is not released";
    EXPECT_EQ(ro->attachedNode(), first);
}

TEST_F(MainWindowFixture, AWindowAtAnyWindowFollowsTheNodeWhereverItWasRegistered) {
    // A window whose registration names no step of its own follows node changes at AnyWindow:
    // attached again after every named window and before the input-power window is rebuilt,
    // released after every named window and before the scope panel; one registered before every
    // folder's windows and one after them alike, in the order they were registered.
    const auto anyWindow = [](const char* type) {
        return WindowRegistration::of(type, "", false, nullptr)
            .follows(ReattachStep::AnyWindow, ReleaseStep::AnyWindow);
    };
    const ToolWindowRegistry production = productionRegistry();
    ToolWindowRegistry registry;
    // Registered ahead of the program's own windows, with frmLastAny behind them, so that both
    // extremes of the registry are covered.
    registry.add(anyWindow("frmFirstAny"));
    for (const WindowRegistration& w : production.registrations())
        registry.add(w);
    registry.add(anyWindow("frmLastAny"));
    startOnline(asStandIns(std::move(registry)));
    for (const char* item : {"mnuSoftInputs", "mnuHVMonitor", "mnuAccEnh"})
        click(item);
    // Opened by type name and in the opposite order of registration, so the expected First before
    // Last can only come from the registry.
    for (const char* type : {"frmLastAny", "frmFirstAny"})
        m_win->toolWindows().open(QString::fromLatin1(type));
    ASSERT_NE(open("frmFirstAny"), nullptr);
    ASSERT_NE(open("frmLastAny"), nullptr);
    const QStringList windows = {"ScopeFormOwz",     "frmSoftInputs", "frmHVMonitor",
                                 "frmAccEnhMonitor", "frmFirstAny",   "frmLastAny"};
    // Matches the whole call text and reads m_log at the time it is called, so the log has to be
    // cleared before each phase.
    const auto sequenceOf = [&](const char* call) {
        QStringList out;
        for (const QString& l : m_log)
            if (l.section(QLatin1Char(' '), 1) == QLatin1String(call)) out << l.section(QLatin1Char(' '), 0, 0);
        return onlyClasses(out, windows);
    };

    setPromptScript([](StandInWindow& p) { p.scriptResult(QStringLiteral("ExitType"), 1); });
    m_log.clear();
    ASSERT_TRUE(attachNode(2));
    // The two AnyWindow types stand between frmAccEnhMonitor, the last named window here, and the
    // second frmHVMonitor entry, which belongs to the rebuilt window.
    EXPECT_EQ(sequenceOf("AttachControl(node)"),
              (QStringList{"ScopeFormOwz", "frmSoftInputs", "frmHVMonitor", "frmAccEnhMonitor", "frmFirstAny",
                           "frmLastAny", "frmHVMonitor"}));
    EXPECT_EQ(open("frmFirstAny")->attachedNode(), node(2));
    EXPECT_EQ(open("frmLastAny")->attachedNode(), node(2));

    m_log.clear();
    hub()->setCablePulled(true);
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() == nullptr; }));
    QStringList released = sequenceOf("ReleaseControl");
    released.removeDuplicates();
    // The scope panel comes last, after both AnyWindow types, although it was the first to be
    // attached.
    EXPECT_EQ(released, (QStringList{"frmSoftInputs", "frmAccEnhMonitor", "frmHVMonitor", "frmFirstAny",
                                     "frmLastAny", "ScopeFormOwz"}));
    EXPECT_FALSE(open("frmFirstAny")->isAttached());
    EXPECT_FALSE(open("frmLastAny")->isAttached());
}

TEST_F(MainWindowFixture, ReleaseNeverMakesAWindow) {
    // Unload of a window that never attached a node: no hidden status legend appears.
    start();
    m_win->Form_Unload();
    // Both lookups are needed: kept finds a window that a member holds even when it is closed,
    // FindForm one that is loaded.
    EXPECT_EQ(m_win->toolWindows().kept(QStringLiteral("frmStatusLegend")), nullptr);
    EXPECT_EQ(m_win->toolWindows().FindForm(QStringLiteral("frmStatusLegend")), nullptr);
}

TEST_F(MainWindowFixture, UnloadClosesTheToolWindowsBeforeTheRelease) {
    // The release then reaches what the members and the two panels hold.
    startOnline();
    click("mnuFineTuning");
    ASSERT_NE(open("frmFineTuning"), nullptr);
    // Drops the calls made while connecting, so the releases read below belong to the unload.
    m_log.clear();
    m_win->Form_Unload();
    EXPECT_EQ(m_win->toolWindows().openWindows().size(), 1) << "only the hidden status legend stays loaded";
    const QStringList released = callsOf(QStringLiteral("ReleaseControl"));
    // The window was closed before the release began, so no release call reaches it; the legend
    // and the scope panel are still there to receive theirs.
    EXPECT_FALSE(released.contains(QStringLiteral("frmFineTuning")));
    EXPECT_TRUE(released.contains(QStringLiteral("frmStatusLegend")));
    EXPECT_TRUE(released.contains(QStringLiteral("ScopeFormOwz")));
}

TEST_F(MainWindowFixture, UnloadSaysWhatTuningHasNotPutBackBeforeTheMotorsAreLetGo) {
    // What a motor has not taken back yet is named on the close, before the windows let go of
    // the node and the ports close.
    startOnline();
    const QString waiting = QStringLiteral("Axis A: Kv, Kip");
    // Scripts the tuner's answer, so the close has one motor to report without a tuning run.
    tuner()->scriptResult(QStringLiteral("valuesnotback"), QStringList{waiting});
    m_dialogs.shown.clear();
    m_log.clear();
    // Neither starting value would pass the checks below, so a dialog that never appears cannot
    // look like a success.
    int releasesWhenAsked = -1;
    bool portsOpenWhenAsked = false;
    // Samples the state at the moment the dialog is up. After Form_Unload returns it would be too
    // late to tell whether the question came before the releases and the closing of the ports.
    m_dialogs.whileShown = [&] {
        releasesWhenAsked = int(callsOf(QStringLiteral("ReleaseControl")).size());
        portsOpenWhenAsked = m_net->PortsOpen();
    };
    m_win->Form_Unload();
    // The callback refers to locals of this test and must not outlive them.
    m_dialogs.whileShown = {};
    // Stops the test here if there is no dialog, since the next line reads the first entry.
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_TRUE(m_dialogs.shown[0].text.contains(waiting)) << m_dialogs.shown[0].text.toStdString();
    EXPECT_EQ(releasesWhenAsked, 0) << "asked after the windows let go of the node";
    EXPECT_TRUE(portsOpenWhenAsked);
}

// Each row gives the answers to the prompts and what must follow. With {0, 3} the first prompt
// returns 0, the second opens and returns 3, and the offline view is requested without a reattach;
// {5, -1} ends after one prompt with neither.
TEST_F(MainWindowFixture, OnConnectPromptsByExitType) {
    startOnline();
    struct Case {
        int first;
        int second; // -1: no second prompt expected
        bool reattach;
        bool offline;
    } cases[] = {
        // The load choice (0, 1) asks again after the load: tests/tuning/OnConnectFlowTest.cpp.
        {1, -1, true, false}, {2, -1, false, true}, {0, 0, true, false}, {0, 2, true, false},
        {0, 3, false, true},  {0, 7, true, false},  {5, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "/" << c.second);
        QStringList prompts;
        // Answers by the type of the prompt: frmOnConnect gets the row's first code, the prompt
        // after it the second.
        setPromptScript([&](StandInWindow& p) {
            prompts << p.typeName();
            const bool first = p.typeName() == QLatin1String("frmOnConnect");
            p.scriptResult(QStringLiteral("ExitType"), first ? c.first : c.second);
            // Time goes on while the prompt is open: no second prompt for this arming.
            if (first) m_clock.clock.advanceMs(200);
        });
        // Both counters run on across the rows, so each row compares with its own starting values.
        const int reattached = m_win->toolWindows().reattachCount();
        const int offline = m_win->panelHost().offlineViewRequests();
        // Naming a pending node starts the connect flow again without a change on the network.
        m_win->session().setPendingNode(1);
        // Both conditions matter: before the flow has started nothing need be armed yet, so
        // waiting for the disarming alone could end too early.
        ASSERT_TRUE(runUntil([&] { return !prompts.isEmpty() && !m_win->nodeAttach().onConnectArmed(); }));
        // Leaves time for an unwanted further prompt to appear before the list is compared.
        m_clock.clock.advanceMs(200);
        QStringList expected{"frmOnConnect"};
        if (c.second >= 0) expected << "frmOptOrLoad";
        EXPECT_EQ(prompts, expected);
        EXPECT_EQ(m_win->toolWindows().reattachCount() > reattached, c.reattach);
        EXPECT_EQ(m_win->panelHost().offlineViewRequests() > offline, c.offline);
    }

    // A failing prompt ends the flow and leaves nothing armed.
    int shown = 0;
    // Also replaces the script of the last row, which refers to locals of the finished loop.
    setPromptScript([&](StandInWindow&) {
        ++shown;
        throw netlib::OutsideError(5, QStringLiteral("frmOnConnect:Show"), QStringLiteral("failed"));
    });
    m_win->session().setPendingNode(1);
    ASSERT_TRUE(runUntil([&] { return shown > 0; }));
    // Time in which a flow that was still armed could prompt again; the count must stay at 1.
    m_clock.clock.advanceMs(500);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(m_win->nodeAttach().onConnectArmed());
}

TEST_F(MainWindowFixture, ScopePanelLegendRequests) {
    start();
    // A transient exception before any legend exists goes nowhere (and does not fail).
    scope()->raiseEvent(QStringLiteral("UpdateTransientException"), {QStringLiteral("Move Buffer Full")});
    EXPECT_EQ(open("frmStatusLegend"), nullptr);

    scope()->raiseEvent(QStringLiteral("ShowLegend"));
    StandInWindow* legend = open("frmTdvScopeLegend");
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(legend->isVisible());
    // The whole log is compared, so the scope legend gets exactly these two properties and no
    // attach call.
    EXPECT_EQ(legend->callLog(), (QStringList{"let ShowSteps=True", "let IsForVyq=True"}));
    EXPECT_FALSE(legend->isAttached());

    scope()->raiseEvent(QStringLiteral("ShowStatusLegend"));
    StandInWindow* status = open("frmStatusLegend");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    scope()->raiseEvent(QStringLiteral("UpdateTransientException"), {QStringLiteral("Move Buffer Full")});
    // The event's name is singular, while the method called on the legend is plural; the text is
    // passed on unchanged.
    EXPECT_EQ(status->callLog().last(), QStringLiteral("invoke UpdateTransientExceptions(Move Buffer Full)"));
    // The legend's clear request reaches the scope panel.
    status->raiseEvent(QStringLiteral("ClearAlerts"));
    EXPECT_EQ(scope()->callLog().last(), QStringLiteral("invoke ClearAlerts()"));
}
