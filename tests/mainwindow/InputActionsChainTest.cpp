// The input actions dialog and the dialogs its Setup... buttons open, run from the
// main window's menu on the built-in network with "Axis A" attached. Each dialog
// runs in its own modal event loop; the test plays the user of each as it comes
// up (a zero-time timer fires inside the innermost loop).

#include "MainWindowFixture.h"

#include "halvane/setup/InputActionWindows.h"
#include "halvane/setup/InputActionsLogic.h"
#include "halvane/setup/SetupWindows.h"
#include "halvane/setup/frmEstopDecelSetup.h"
#include "halvane/setup/frmInputSetup.h"
#include "halvane/setup/frmLimitSwitchSetup.h"
#include "halvane/setup/frmNodeStopSetup.h"
#include "halvane/setup/frmTrqLimitSetup.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <map>

namespace {

using Log = netlib::sim::SimNode::LogEntry;

/// Qt's warnings while a test runs: an exception that left a slot or an event loop shows here.
QStringList& qtWarnings() {
    static QStringList list;
    return list;
}

class InputActionsChain : public MainWindowFixture {
protected:
    void SetUp() override {
        qtWarnings().clear();
        m_previousHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg) qtWarnings() << text;
        });
        MainWindowFixture::SetUp();
        ToolWindowRegistry registry = recordingRegistry();
        registerSetupWindows(registry);
        registerInputActionWindows(registry);
        startOnline(std::move(registry));
    }

    /// Plays the user of the next modal show of a window of type: act runs inside that
    /// window's own event loop; a window act leaves open is closed as by its close box.
    template <class W>
    void whenShown(const char* type, std::function<void(W&)> act) {
        const QString name = QString::fromLatin1(type);
        auto poll = std::make_shared<std::function<void(int)>>();
        // The poll holds itself only weakly (a strong hold would never be freed);
        // the pending timer keeps it alive.
        const std::weak_ptr<std::function<void(int)>> self = poll;
        *poll = [this, name, act, self](int tries) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* w = dynamic_cast<uitools::ToolWindow*>(top);
                if (!w || !w->isVisible() || w->typeName() != name || w->windowModality() == Qt::NonModal ||
                    m_played.contains(w))
                    continue;
                m_played << w;
                m_order << name;
                QPointer<uitools::ToolWindow> alive(w);
                act(dynamic_cast<W&>(*w));
                if (alive && alive->isVisible()) alive->close();
                m_played.removeOne(w);
                return;
            }
            if (tries < 400)
                QTimer::singleShot(1, [next = self.lock(), tries] { (*next)(tries + 1); });
            else
                ADD_FAILURE() << name.toStdString() << " was never shown";
        };
        QTimer::singleShot(0, [poll] { (*poll)(0); });
    }

    netlib::PhysDriveObj* axis() const { return node(1); }
    netlib::sim::SimNode* axisSim() const { return sim(1); }
    std::int64_t field(int p, const char* name) const {
        return axis()->Param(p)->Field(QString::fromLatin1(name))->FieldVal();
    }
    double raw(int p) const { return axis()->Param(p)->Value()->DblValue(); }
    /// The registers the input actions touch, as the node holds them.
    std::map<int, double> actionRegisters() const {
        std::map<int, double> out;
        for (int p : {170, 171, 186, 390, 395, 396, 401, 402, 403, 404, 413})
            out[p] = raw(p);
        return out;
    }
    /// Runs the network for ms milliseconds of the manual clock.
    void run(double ms) {
        for (double t = 0; t < ms; t += 10)
            m_clock.clock.advanceMs(10);
    }

    void TearDown() override {
        MainWindowFixture::TearDown();
        qInstallMessageHandler(m_previousHandler);
        for (const QString& w : qtWarnings())
            EXPECT_FALSE(w.contains(QStringLiteral("exception"), Qt::CaseInsensitive)) << w.toStdString();
    }

    QtMessageHandler m_previousHandler = nullptr;
    QList<uitools::ToolWindow*> m_played;
    QStringList m_order;
};

/// The user's choice in the limit switch dialog: input A stops CCW (+) motion when it turns on.
void inputAPositiveOnTurningOn(frmLimitSwitchSetup& d) {
    d.optDirA(0)->setChecked(true);
    d.comboPolA()->setCurrentIndex(1);
    d.OKCmd_Click();
}

TEST_F(InputActionsChain, LimitOnInputAThenTorqueUntilSetThenCancelLeavesTheNodeAsItWas) {
    // Tick "Limit" for input A, Setup..., CCW (+) and "Turns on", OK, then OK.
    whenShown<frmInputSetup>("frmInputSetup", [this](frmInputSetup& d) {
        d.chkActionA(inputactions::RowLimit)->setChecked(true);
        whenShown<frmLimitSwitchSetup>("frmLimitSwitchSetup", inputAPositiveOnTurningOn);
        d.limitSwitchSetup()->click();
        run(100); // the network keeps ticking under the nested dialogs
        d.OKCmd_Click();
        EXPECT_FALSE(d.isVisible()) << "OK closed the dialog";
    });
    click("mnuInputDefinitions");
    EXPECT_EQ(m_order, (QStringList{QStringLiteral("frmInputSetup"), QStringLiteral("frmLimitSwitchSetup")}));
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_EQ(field(403, "Input A"), 1);
    EXPECT_EQ(field(390, "In Positive Limit"), 1);
    EXPECT_EQ(field(171, "Limit Switch Mode") & 1, 1);

    // With input A on, a positive move stops; a negative one runs.
    axis()->setEnableReq(true);
    run(200);
    axisSim()->setInputs(true, false);
    run(20);
    axis()->Motion()->MoveVelocity(20000);
    run(200);
    EXPECT_TRUE(axisSim()->moveDone()) << "the limit switch stopped the positive move";
    axis()->Motion()->MoveVelocity(-20000);
    run(200);
    EXPECT_FALSE(axisSim()->moveDone()) << "moving away from the limit is allowed";
    axis()->Motion()->NodeStop(65);
    axisSim()->setInputs(false, false);
    run(200);

    // Ticking "Torque" then OK sends the user to the torque dialog until a condition
    // for that input is set.
    m_order.clear();
    int torqueShows = 0;
    whenShown<frmInputSetup>("frmInputSetup", [&](frmInputSetup& d) {
        d.chkActionA(inputactions::RowTorque)->setChecked(true);
        whenShown<frmTrqLimitSetup>("frmTrqLimitSetup", [&](frmTrqLimitSetup& t) {
            ++torqueShows;
            EXPECT_TRUE(t.frameChkBox(0)->isHidden()) << "the short form";
            t.CancelCmd_Click(); // no condition set
        });
        d.OKCmd_Click();
        EXPECT_TRUE(d.isVisible()) << "the dialog stays until the torque limit is set up";
        whenShown<frmTrqLimitSetup>("frmTrqLimitSetup", [&](frmTrqLimitSetup& t) {
            ++torqueShows;
            t.trqComboBox(4)->setCurrentIndex(int(inputactions::DirCcw));
            t.cmbInA()->setCurrentIndex(0);
            t.OKCmd_Click();
            EXPECT_FALSE(t.isVisible()) << "the torque limiting OK passed";
        });
        d.OKCmd_Click();
        ASSERT_TRUE(d.isVisible()) << "the user comes back to the input actions";
        d.OKCmd_Click(); // now the torque limit of input A is set up
        EXPECT_FALSE(d.isVisible());
    });
    click("mnuInputDefinitions");
    EXPECT_EQ(torqueShows, 2);
    ASSERT_EQ(m_dialogs.shown.size(), 2u);
    for (const auto& m : m_dialogs.shown)
        EXPECT_EQ(m.title, QStringLiteral("Choose Torque Limiting Settings"));
    EXPECT_EQ(field(413, "Input A as Torque Limiter"), 1);
    EXPECT_EQ(field(401, "Input A"), 1);
    EXPECT_EQ(field(390, "+ Foldback"), 1);

    // Cancel after ticks leaves the node as it was.
    const auto before = actionRegisters();
    whenShown<frmInputSetup>("frmInputSetup", [](frmInputSetup& d) {
        d.chkActionB(inputactions::RowNodeStop)->setChecked(true);
        d.chkActionB(inputactions::RowTrigger)->setChecked(true);
        d.chkActionA(inputactions::RowLimit)->setChecked(false);
        d.chkActionB(inputactions::RowLimit)->setChecked(true);
        d.CancelCmd_Click();
    });
    click("mnuInputDefinitions");
    EXPECT_EQ(actionRegisters(), before);
    EXPECT_EQ(m_dialogs.shown.size(), 2u) << "nothing to report";
}

TEST_F(InputActionsChain, NodeStopThenTheEStopRateWithCallerOneThenCancel) {
    const auto before = actionRegisters();
    std::int32_t caller = -1;
    whenShown<frmInputSetup>("frmInputSetup", [&](frmInputSetup& d) {
        d.chkActionB(inputactions::RowNodeStop)->setChecked(true);
        whenShown<frmNodeStopSetup>("frmNodeStopSetup", [&](frmNodeStopSetup& n) {
            n.rampStopLbl_Click();
            whenShown<frmEstopDecelSetup>("frmEstopDecelSetup", [&](frmEstopDecelSetup& e) {
                caller = e.Caller();
                e.CancelCmd_Click();
            });
            n.rampStopChange()->click();
            n.CancelCmd_Click();
        });
        d.stopTypeSetup()->click();
        d.CancelCmd_Click();
    });
    click("mnuInputDefinitions");
    EXPECT_EQ(m_order, (QStringList{QStringLiteral("frmInputSetup"), QStringLiteral("frmNodeStopSetup"),
                                    QStringLiteral("frmEstopDecelSetup")}));
    EXPECT_EQ(caller, 1);
    EXPECT_EQ(actionRegisters(), before) << "Cancel put the tick back, the node stop set-up is unchanged";
    EXPECT_EQ(m_win->toolWindows().kept(QStringLiteral("frmNodeStopSetup"))->typeName(), QStringLiteral("frmNodeStopSetup"));
}

TEST_F(InputActionsChain, TorqueSetupOpensTheShortFormOverTheInputActions) {
    bool shortForm = false;
    whenShown<frmInputSetup>("frmInputSetup", [&](frmInputSetup& d) {
        d.chkActionA(inputactions::RowTorque)->setChecked(true);
        whenShown<frmTrqLimitSetup>("frmTrqLimitSetup", [&](frmTrqLimitSetup& t) {
            shortForm = t.frameChkBox(0)->isHidden() && !t.frameChkBox(4)->isHidden();
            t.CancelCmd_Click();
        });
        d.trqLimSetup()->click();
        d.CancelCmd_Click();
    });
    click("mnuInputDefinitions");
    EXPECT_EQ(m_order, (QStringList{QStringLiteral("frmInputSetup"), QStringLiteral("frmTrqLimitSetup")}));
    EXPECT_TRUE(shortForm);

    // From the menu it is the full form.
    bool fullForm = false;
    whenShown<frmTrqLimitSetup>("frmTrqLimitSetup", [&](frmTrqLimitSetup& t) {
        fullForm = !t.frameChkBox(0)->isHidden();
        t.CancelCmd_Click();
    });
    click("mnuTrqLimit");
    EXPECT_TRUE(fullForm);
}

TEST_F(InputActionsChain, CablePulledWithTheChainOpenWritesNothingAndCancelSaysWhatItCouldNotPutBack) {
    netlib::sim::SimNode* const simAxis = axisSim(); // the node list is empty while the cable is out
    int writesAfterRelease = -1;
    whenShown<frmInputSetup>("frmInputSetup", [&](frmInputSetup& d) {
        d.chkActionA(inputactions::RowNodeStop)->setChecked(true); // reaches the node at once
        ASSERT_EQ(field(413, "Input A as Node Stop"), 1);
        d.chkActionA(inputactions::RowLimit)->setChecked(true);
        whenShown<frmLimitSwitchSetup>("frmLimitSwitchSetup", [&](frmLimitSwitchSetup& l) {
            l.optDirA(0)->setChecked(true);
            l.comboPolA()->setCurrentIndex(1);
            hub()->setCablePulled(true);
            EXPECT_TRUE(runUntil([&] { return m_win->session().currentNode() == nullptr; }))
                << "the host released the windows";
            writesAfterRelease = simAxis->logCount(Log::Write);
            l.OKCmd_Click();
        });
        d.limitSwitchSetup()->click();
        EXPECT_TRUE(d.isVisible());
        d.CancelCmd_Click();
    });
    click("mnuInputDefinitions");
    EXPECT_EQ(simAxis->logCount(Log::Write), writesAfterRelease) << "nothing was written after the release";
    QStringList texts;
    for (const auto& m : m_dialogs.shown)
        texts << m.text;
    ASSERT_EQ(texts.size(), 2) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(texts[0], QStringLiteral("Nothing was written: the motor is no longer attached.")) << "the limit switch OK";
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("These settings could not be put back"))) << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral("Input A as Node Stop"))) << "it names what stayed";

    // The cable back in: the node still holds the tick the dialog could not take back.
    hub()->setCablePulled(false);
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr; }, 10000));
    EXPECT_EQ(field(413, "Input A as Node Stop"), 1);

    // OK of the input actions with the cable out writes nothing either and says so.
    m_dialogs.shown.clear();
    netlib::sim::SimNode* const again = axisSim();
    whenShown<frmInputSetup>("frmInputSetup", [&](frmInputSetup& d) {
        d.chkActionB(inputactions::RowLimit)->setChecked(true);
        hub()->setCablePulled(true);
        ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() == nullptr; }));
        writesAfterRelease = again->logCount(Log::Write);
        d.OKCmd_Click();
        EXPECT_FALSE(d.isVisible());
    });
    click("mnuInputDefinitions");
    EXPECT_EQ(again->logCount(Log::Write), writesAfterRelease);
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].text, QStringLiteral("Nothing was written: the motor is no longer attached."));
}

} // namespace
