// The real scope panel in the main window: attached to the main window's node,
// its legend buttons open the legends, and the status legend's clear request
// reaches the node through the panel.

#include "MainWindowFixture.h"

#include "panels/scope/ScopeFormOwz.h"
#include "support/ClippedText.h"
#include "support/TestPaths.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

using Log = netlib::sim::SimNode::LogEntry;

class ScopeInMainWindow : public MainWindowFixture {
protected:
    // The scope factory has to be replaced before start takes the registry. The wait ends only
    // when a node is current and its on-connect step is no longer armed, so tests begin on a
    // settled attachment. A failed ASSERT leaves just this helper, not the calling test.
    void startWithRealScope() {
        ToolWindowRegistry registry = recordingRegistry();
        registry.setScopePanel(&panels::ScopeFormOwz::create);
        start(std::move(registry));
        ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));
    }
    panels::ScopeFormOwz* panel() const { return dynamic_cast<panels::ScopeFormOwz*>(m_win->scopePanel()); }
    // Needs a non-null panel(). The result is null when no child has both this name and type T;
    // the QWidget default suits checks that need no particular type.
    template <class T = QWidget> T* ctl(const char* name) const {
        return panel()->findChild<T*>(QLatin1String(name));
    }
};

TEST_F(ScopeInMainWindow, FollowsTheAttachedNodeAndPassesTheLegendRequests) {
    startWithRealScope();
    ASSERT_NE(panel(), nullptr);
    netlib::PhysDriveObj* node = m_win->session().currentNode();
    EXPECT_EQ(panel()->boundNode(), node);
    EXPECT_TRUE(panel()->Enabled());
    EXPECT_EQ(panel()->FrameText(), "");
    // The main window enables the panel while it is the active window.
    m_win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_win.get()));
    // The result is left unchecked here because the same condition is asserted before the first
    // click.
    runUntil([&] { return ctl<QPushButton>("LegendCmd")->isEnabled(); }, 2000);
    panel()->UpdateDriveStateEarly();
    EXPECT_EQ(ctl<QLabel>("OnlineLbl")->text(), node->OnlineStateText());

    ASSERT_TRUE(ctl<QPushButton>("LegendCmd")->isEnabled());
    ASSERT_TRUE(m_win->grab().save(testsupport::screenPath(QStringLiteral("frmHalvaneMain_scope"))));
    ctl<QPushButton>("LegendCmd")->click();
    ASSERT_NE(open("frmTdvScopeLegend"), nullptr);
    ctl<QPushButton>("StatusLegendCmd")->click();
    StandInWindow* status = open("frmStatusLegend");
    ASSERT_NE(status, nullptr);

    auto* sim = netlib::sim::SimControl::node(node);
    // The alert must be latched first, or its absence at the end would prove nothing.
    ASSERT_TRUE(sim->latchAlert(QStringLiteral("Bus Low")));
    // Emptying the log makes the expected count of 1 stand for the legend's request alone.
    sim->clearLog();
    status->raiseEvent(QStringLiteral("ClearAlerts"));
    EXPECT_EQ(sim->logCount(Log::Motion), 1) << "the clear-exceptions stop reached the node";
    EXPECT_FALSE(sim->api()->AlertPresent());
}

TEST_F(ScopeInMainWindow, CursorReadoutsShowWholeBesideTheirFields) {
    startWithRealScope();
    m_win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_win.get()));
    auto* box = ctl<QGroupBox>("CursorsFrame");
    ASSERT_NE(box, nullptr);
    const int panelWidth = panel()->width();
    // A short value, the longest a range of 1,000,000 counts or counts/sec shows (negative, marked as at
    // the range's end) with the difference of two such values, and the readout of a cursor beside no sample.
    const struct {
        const char* value;
        const char* difference;
    } cases[] = {{"12", "0"}, {"-1,000,000?", "-2,000,000"}, {"[n/a]", "[n/a]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        for (const char* name : {"X1ValLbl", "X2ValLbl"}) ctl<QLabel>(name)->setText(QLatin1String(c.value));
        ctl<QLabel>("CursorsYLbl")->setText(QLatin1String(c.difference));
        // Setting a label's text only posts a layout request. Delivering it now gives the checks
        // below the new geometry instead of the previous case's.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(testsupport::clippedTexts(box), QStringList());
        // No two of the box's widgets share a pixel.
        const auto named = [](const QWidget* w) {
            const auto* l = qobject_cast<const QLabel*>(w);
            return (w->objectName().isEmpty() && l ? l->text() : w->objectName()).toStdString();
        };
        QList<QWidget*> shown;
        // Deeper descendants lie inside their parents and would count as overlaps, so only direct
        // children are compared.
        for (QWidget* w : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(box)) shown << w;
        // Starting j after i tests each pair once: three widgets give 0-1, 0-2 and 1-2.
        for (qsizetype i = 0; i < shown.size(); ++i)
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << named(shown[i]) << " overlaps " << named(shown[j]);
        EXPECT_EQ(panel()->width(), panelWidth) << "the panel keeps its width";
        // The pointer difference is the case's index, so the pictures end in 0, 1 and 2.
        ASSERT_TRUE(box->grab().save(
            testsupport::screenPath(QStringLiteral("scope_cursor_readouts_%1").arg(&c - cases))));
    }
}

TEST_F(ScopeInMainWindow, HidingAndShowingTheScopeResizesTheWindow) {
    startWithRealScope();
    ASSERT_NE(panel(), nullptr);
    m_win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_win.get()));
    auto* scopeCmd = ctl<QPushButton>("ShowScopeCmd");
    ASSERT_NE(scopeCmd, nullptr);
    ASSERT_TRUE(runUntil([&] { return scopeCmd->isEnabled(); }, 2000));
    // A condition that is never true runs the full 300, letting late height changes settle before
    // the starting height is read.
    runUntil([] { return false; }, 300);
    const int shown = m_win->height();
    const auto state = panel()->ScopeState();
    ASSERT_NE(state, panels::ScopeFormOwz::SCOPE_NONE);

    scopeCmd->click();
    ASSERT_TRUE(runUntil([&] { return m_win->height() < shown; }, 2000));
    const int hidden = m_win->height();
    // A hidden height of 400 passes only if the window was at least 651 high before.
    EXPECT_LT(hidden + 250, shown) << "the scope section's height goes";
    // The whole panel still fits in the window.
    QWidget* frame = panel()->findChild<QWidget*>(QStringLiteral("ScopeFrame"));
    // The point just under the frame's bottom edge, in window coordinates, may not lie below the
    // window's height.
    EXPECT_LE(frame->mapTo(m_win.get(), QPoint(0, frame->height())).y(), m_win->height());

    scopeCmd->click();
    ASSERT_TRUE(runUntil([&] { return m_win->height() > hidden; }, 2000));
    EXPECT_EQ(panel()->ScopeState(), panels::ScopeFormOwz::SCOPE_SHOW);
    EXPECT_LE(frame->mapTo(m_win.get(), QPoint(0, frame->height())).y(), m_win->height());
}

TEST_F(ScopeInMainWindow, ThePanelIsUsableAfterASwitchToAMotorThatAsksAboutItsTuning) {
    startWithRealScope();
    m_win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_win.get()));
    const char* inputs[] = {"TriggerForcedCmd", "TriggerSrcCombo", "monPointCombo", "Ref0StoCmd",
                            "ShowCursorsCmd",   "X1txt",           "ShowScopeCmd",  "StatusLegendCmd"};
    ASSERT_TRUE(runUntil([&] { return ctl("TriggerForcedCmd")->isEnabled(); }, 2000));
    // The prompt takes the main window's activation while it is open, as a modal window does;
    // the answers: "Yes", and "No" followed by keeping the tuning as it is.
    const struct {
        int node;
        std::vector<int> answers;
    } cases[] = {{2, {1}}, {1, {0, 0}}, {2, {0, 0}}, {1, {1}}};
    // The nodes alternate, so each step is a real switch, and both nodes go through both ways of
    // answering.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "node " << c.node << ", answers " << c.answers.size());
        std::size_t asked = 0;
        setPromptScript([&](StandInWindow& p) {
            m_win->WinHook1_Message(6, 0);
            m_clock.clock.advanceMs(200);
            // Answers are used in order; at() throws if more prompts come than the case lists.
            p.scriptResult(QStringLiteral("ExitType"), c.answers.at(asked++));
        });
        ASSERT_TRUE(attachNode(c.node));
        // Activation returns only after the attach has finished, with its prompts answered.
        m_win->WinHook1_Message(6, 1);
        runUntil([&] { return panel()->isEnabled(); }, 2000);
        // Catches a prompt that never came: two answers with one prompt leave asked at 1.
        EXPECT_EQ(asked, c.answers.size());
        EXPECT_EQ(panel()->boundNode(), node(c.node));
        EXPECT_TRUE(panel()->Enabled() && panel()->isEnabled());
        // Focus policy is checked as well, since an enabled control could still refuse the
        // keyboard.
        for (const char* name : inputs)
            EXPECT_TRUE(ctl(name)->isEnabled() && ctl(name)->focusPolicy() != Qt::NoFocus) << name;
    }
}

} // namespace
