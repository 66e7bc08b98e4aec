// The window registry the main window is given: entries of windows this
// version does not have, the notices in place of missing panels, and a real
// window taking the place of a recording one without any change in the main
// window.

#include "MainWindowFixture.h"

#include "halvane/setup/DialogArguments.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/SimHub.h"
#include "panels/scope/ScopePlaceholder.h"
#include "support/TestPaths.h"
#include "uitools/ToolWindow.h"

#include <QtGui/QAction>
#include <QtWidgets/QLabel>

namespace {

/// A window written against the contract alone, as a subsystem's real window is.
class SoftInputsWindow : public uitools::ToolWindow {
public:
    QString typeName() const override { return QStringLiteral("frmSoftInputs"); }
    void AttachControl(netlib::NetLib* net, netlib::PhysDriveObj* node, QWidget* app, const QString&,
                       const QString&) override {
        attachedNode = node;
        host = app;
        ++attaches;
    }
    void ReleaseControl() override {
        attachedNode = nullptr;
        ++releases;
    }
    netlib::PhysDriveObj* attachedNode = nullptr;
    QWidget* host = nullptr;
    int attaches = 0;
    int releases = 0;
};

QStringList labelsOf(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w) && !l->text().isEmpty()) out << l->text();
    return out;
}

} // namespace

TEST_F(MainWindowFixture, EntriesOfMissingWindowsAreDisabledWithATip) {
    // Only the soft inputs window exists; every other registered window is missing.
    ToolWindowRegistry only;
    const ToolWindowRegistry program = productionRegistry();
    for (WindowRegistration r : program.registrations()) {
        r.factory = nullptr;
        only.add(std::move(r));
    }
    only.add(QStringLiteral("frmSoftInputs"), [] { return new SoftInputsWindow; });
    m_net = std::make_unique<netlib::NetLib>(netlib::sim::Scenario::builtIn());
    netlib::setDriverNetLib(m_net.get());
    m_win = std::make_unique<frmHalvaneMain>(std::move(only), journals());
    m_win->session().setForcedPort(QStringLiteral("3"));
    m_win->setNetworkRef(m_net.get());
    m_win->setMainForm(true);
    m_win->show();
    ASSERT_TRUE(
        runUntil([&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));

    // The attach and the access-level refresh enable the node's menus; the missing ones stay off.
    const struct {
        const char* entry;
        bool available;
    } cases[] = {{"mnuInputDefinitions", false}, {"mnuTrqLimit", false},  {"mnuOnDisable", false},
                 {"mnuBlowerSetup", false},      {"mnuHVMonitor", false}, {"mnuEditMotorIDitem", false},
                 {"mnuOptimizeItem", false},     {"FWupdateItem", false}, {"mnuSoftInputs", true},
                 {"driveZeroItem", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        QAction* a = act(c.entry);
        ASSERT_NE(a, nullptr);
        if (c.available) {
            EXPECT_NE(a->toolTip(), QStringLiteral("Not available in this version"));
            continue;
        }
        EXPECT_FALSE(a->isEnabled());
        EXPECT_EQ(a->toolTip(), QStringLiteral("Not available in this version"));
        a->setEnabled(true); // as any later menu refresh would
        EXPECT_FALSE(a->isEnabled());
    }
    // A click that reaches a missing window anyway (a hot key, a procedure) shows nothing.
    click("mnuInputDefinitions");
    click("mnuEditMotorIDitem");
    EXPECT_TRUE(m_win->toolWindows().openWindows().isEmpty());
    EXPECT_TRUE(m_modalShown.isEmpty());

    // The panels of this version are notices in the user's words, never a class name.
    EXPECT_EQ(labelsOf(m_win->scopePanel()->panelWidget()),
              QStringList{"The scope is not available in this version."});
    EXPECT_EQ(labelsOf(m_win->motorPanel()->panelWidget()),
              QStringList{"The motor panel is not available in this version."});
    EXPECT_TRUE(m_win->motorPanel()->panelWidget()->isVisible()) << "hosted for the supported motor";
    const QString picture = testsupport::screenPath(QStringLiteral("frmHalvaneMain_placeholders"));
    ASSERT_TRUE(m_win->grab().save(picture));
}

TEST_F(MainWindowFixture, ARealWindowReplacesTheRecordingOne) {
    ToolWindowRegistry registry = recordingRegistry();
    QList<QPointer<SoftInputsWindow>> made;
    registry.add(QStringLiteral("frmSoftInputs"), [&made] {
        auto* w = new SoftInputsWindow;
        made << w;
        return w;
    });
    m_net = std::make_unique<netlib::NetLib>(netlib::sim::Scenario::builtIn());
    netlib::setDriverNetLib(m_net.get());
    m_win = std::make_unique<frmHalvaneMain>(std::move(registry), journals());
    m_win->session().setForcedPort(QStringLiteral("3"));
    m_win->setNetworkRef(m_net.get());
    m_win->setMainForm(true);
    m_win->show();
    ASSERT_TRUE(
        runUntil([&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));

    click("mnuSoftInputs");
    ASSERT_EQ(made.size(), 1);
    SoftInputsWindow* w = made[0];
    EXPECT_EQ(m_win->toolWindows().FindForm(QStringLiteral("frmSoftInputs")), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->attachedNode, m_win->session().currentNode());
    EXPECT_EQ(w->host, m_win.get());
    click("mnuSoftInputs");
    EXPECT_EQ(made.size(), 1) << "shown again, not made again";
    EXPECT_EQ(w->attaches, 2);

    // It follows the node like every other tool window.
    setPromptScript([](StandInWindow& p) { p.scriptResult(QStringLiteral("ExitType"), 1); });
    ASSERT_TRUE(attachNode(2));
    EXPECT_EQ(w->attachedNode, node(2));
    hub()->setCablePulled(true);
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() == nullptr; }));
    EXPECT_GE(w->releases, 1);
    EXPECT_EQ(w->attachedNode, nullptr);
    // A contract it does not have is the late-bound error, which the show procedures skip.
    EXPECT_THROW(windowAs<ShortFormDialog>(*w, "ShortForm").setShortForm(true), netlib::OutsideError);
}

namespace {

/// A tuning wizard written against the tool-window contract alone: it cannot be handed the tuner.
class WizardWithoutTheTuner : public uitools::ToolWindow {
public:
    QString typeName() const override { return QStringLiteral("frmAutotuneWizard"); }
    void AttachControl(netlib::NetLib*, netlib::PhysDriveObj*, QWidget*, const QString&,
                       const QString&) override {}
    void ReleaseControl() override {}
};

} // namespace

TEST_F(MainWindowFixture, TheWindowsThatTakeTheTunerAreHandedItThroughItsContract) {
    startOnline();
    m_win->toolWindows().openAutotuneWizard(true);
    StandInWindow* wizard = open("frmAutotuneWizard");
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->callLog().contains(QStringLiteral("let AutoTuneRef=toolAutoTune")))
        << wizard->callLog().join(' ').toStdString();
}

TEST_F(MainWindowFixture, AWindowWithoutTheTunerContractRaisesTheLateBoundError) {
    ToolWindowRegistry registry = recordingRegistry();
    registry.add(QStringLiteral("frmAutotuneWizard"), [] { return new WizardWithoutTheTuner; });
    startOnline(std::move(registry));
    try {
        m_win->toolWindows().openAutotuneWizard(true);
        ADD_FAILURE() << "the wizard was handed the tuner";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.number(), 438);
        EXPECT_EQ(e.source(), QStringLiteral("frmAutotuneWizard:AutoTuneRef"));
    }
}
