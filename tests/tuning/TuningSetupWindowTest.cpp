// The tuning setup window: the program's registry makes it with the tuning-mode
// panel, which follows the node and is enabled only while the window is active;
// its five keys reach it through the main window's hot-key dispatcher; a click on the window while
// another is active reaches the panel.

#include "TuningFixture.h"

#include "controls/ParamEditor.h"
#include "halvane/ProductionRegistry.h"
#include "halvane/foundation/HotKeyProcessorObj.h"
#include "halvane/foundation/NodeCaptionSuffix.h"
#include "halvane/foundation/WinHook.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "halvane/tuning/windows/frmTuningSetup.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/motor/SimMotor.h"
#include "panels/tunemode/DalQrmTuneModeCtl.h"
#include "uitools/HotKeyObj.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>

#include <memory>

namespace {

using namespace halvane;
using testsupport::PanelTestHost;
using tuningtest::Log;
using tuningtest::TuningFixture;

constexpr int VK_ESC = 27, VK_F1 = 112, VK_F2 = 113, VK_F3 = 114, VK_F12 = 123, SHIFT = 1;

TEST(TuningSetupWindow, TheRegistryMakesItWithThePanelThatFollowsTheNodeWhileActive) {
    PanelTestHost host;
    host.node(1)->Adapter()->setAccessLevel(2);
    const ToolWindowRegistry registry = productionRegistry();
    ASSERT_TRUE(registry.has(QStringLiteral("frmTuningSetup")));
    std::unique_ptr<uitools::ToolWindow> w(registry.create(QStringLiteral("frmTuningSetup")));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->typeName(), QStringLiteral("frmTuningSetup"));
    auto* window = dynamic_cast<frmTuningSetup*>(w.get());
    ASSERT_NE(window, nullptr);
    auto* panel = w->findChild<panels::DalQrmTuneModeCtl*>(QStringLiteral("DalQrmTuneModeCtl1"));
    ASSERT_EQ(panel, window->panel());
    auto* kv = PanelTestHost::find<controls::ParamEditor>(panel, QStringLiteral("ParamItems_1"));
    ASSERT_NE(kv, nullptr);

    // Attach: the panel binds on the next BackgroundTick; it is enabled once the window is active.
    host.attach(w.get(), host.node(1));
    host.ticks(5);
    EXPECT_EQ(kv->ValueObjRef(), host.node(1)->Param(1));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tuning Setup") + PROJECT::NodeCaptionSuffix(host.node(1)));
    EXPECT_FALSE(window->panelEnabled());
    window->live().setActive(true);
    EXPECT_TRUE(window->panelEnabled());
    host.ticks(5);
    EXPECT_TRUE(kv->isEnabled());
    window->live().setActive(false);
    EXPECT_FALSE(window->panelEnabled());
    window->live().setActive(true);

    // The main window's re-attach moves it to another node.
    w->ReleaseControl();
    EXPECT_EQ(kv->ValueObjRef(), nullptr);
    EXPECT_FALSE(window->panelEnabled());
    host.attach(w.get(), host.node(2));
    host.ticks(5);
    EXPECT_EQ(kv->ValueObjRef(), host.node(2)->Param(1));
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("Axis B")));

    window->setPanelEnabled(true);
    window->ForceDisableStimButtons();
    for (const char* name : {"moveCmd_0", "moveCmd_1", "stopCmd_0"})
        EXPECT_FALSE(PanelTestHost::find<QPushButton>(panel, QString::fromLatin1(name))->isEnabled()) << name;
    host.release();
}

TEST(TuningSetupWindow, TheTitleFollowsTheNodesFileAndItsChanges) {
    PanelTestHost host;
    host.node(1)->Adapter()->setAccessLevel(2);
    QTemporaryDir dir;
    std::unique_ptr<uitools::ToolWindow> w(productionRegistry().create(QStringLiteral("frmTuningSetup")));
    ASSERT_NE(w, nullptr);
    netlib::PhysDriveObj* node = host.node(1);
    host.attach(w.get(), node);
    host.ticks(5);
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("<Axis A>"))) << w->windowTitle().toStdString();

    // The motor's configuration saved to (or loaded from) a file: the title names the file, as the
    // main window's does; a changed setting marks it modified.
    node->SaveConfigFile(dir.filePath(QStringLiteral("Gantry.mtr")), false);
    host.ticks(5);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tuning Setup") + PROJECT::NodeCaptionSuffix(node));
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("Gantry>"))) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->windowTitle().contains(QStringLiteral("[modified]")));
    node->Param(1)->Value()->setDblValue(node->Param(1)->Value()->DblValue() + 1);
    host.ticks(5);
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(" [modified]"))) << w->windowTitle().toStdString();
    host.release();
}

// Its keys on the two-hub network ("Axis A", "Axis B" on COM3, "Axis C" on COM5),
// through the main window's dispatcher.
class TuningSetupKeys : public TuningFixture {
protected:
    TuningSetupKeys()
        : TuningFixture(netlib::sim::Scenario::load(QStringLiteral("two-hubs")), QStringLiteral("3;5")) {
        hook = std::make_unique<WinHook>(&rig->mainWindow);
        dispatcher.Connect(host->net().AppEvents(), hook.get());
        dispatcher.setActiveWindowSource([this] { return active.data(); });
        QObject::connect(
            host->net().AppEvents(), &netlib::AppEvents::RegisterHotKey, &listener,
            [this](uitools::HotKeyObj* k) { registrations << QStringLiteral("+") + k->KeyText(); });
        QObject::connect(
            host->net().AppEvents(), &netlib::AppEvents::UnRegisterHotKey, &listener,
            [this](uitools::HotKeyObj* k) { registrations << QStringLiteral("-") + k->KeyText(); });
        rig->windows.ShowTuningSetupDlg();
        window = rig->open<frmTuningSetup>("frmTuningSetup");
        active = window;
    }

    /// Presses and releases a key, and lets the dispatcher fire what it queued.
    void press(int keyCode, int shift) {
        hook->reportKey(keyCode, WinHook::keyStateWord(false, false), shift);
        hook->reportKey(keyCode, WinHook::keyStateWord(true, false), shift);
        for (int i = 0; i < 3; ++i)
            dispatcher.HotKeyTick();
    }
    /// The node commands of node i's log ("NodeStop 16", "StartKvTune").
    QStringList commands(int i) const {
        QStringList out;
        for (const auto& e : sim(i)->log())
            if (e.kind == Log::Motion)
                out << (e.command == QLatin1String("NodeStop") ? QStringLiteral("NodeStop %1").arg(e.number)
                                                               : e.command);
        return out;
    }
    void clearLogs() {
        for (int i = 1; i <= 3; ++i)
            sim(i)->clearLog();
    }
    void enableAll() {
        for (int i = 1; i <= 3; ++i)
            node(i)->setEnableReq(true);
        ticks(4);
    }

    /// Holds the test's own subscriptions (they end with the test, before the windows go).
    QObject listener;
    std::unique_ptr<WinHook> hook;
    HotKeyProcessorObj dispatcher;
    QPointer<QWidget> active;
    frmTuningSetup* window = nullptr;
    QStringList registrations;
};

TEST_F(TuningSetupKeys, EscAndF12StopEveryMotorOfEveryNetwork) {
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(host->net().Nodes().Count(), 3);
    for (int key : {VK_ESC, VK_F12}) {
        SCOPED_TRACE(key);
        enableAll();
        clearLogs();
        press(key, 0);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(commands(i), QStringList{QStringLiteral("NodeStop 16")})
                << node(i)->UserID().toStdString();
        for (const char* name : {"moveCmd_0", "moveCmd_1", "stopCmd_0"})
            EXPECT_FALSE(
                PanelTestHost::find<QPushButton>(window->panel(), QString::fromLatin1(name))->isEnabled());
        for (int i = 1; i <= 3; ++i)
            node(i)->Motion()->NodeStop(248);
    }
}

TEST_F(TuningSetupKeys, ATestKeyPressedWithEscOrF12InOneTickNeverStartsItsTest) {
    // The window's own Esc and F12 stand in for the main window's while it has the keyboard: they
    // are stop keys too, served at the first tick before the test key that came with them, which
    // is dropped, whichever was pressed first.
    ASSERT_NE(window, nullptr);
    for (int stop : {VK_ESC, VK_F12}) {
        for (bool testKeyFirst : {true, false}) {
            SCOPED_TRACE(std::to_string(stop) + (testKeyFirst ? " after Shift+F1" : " before Shift+F1"));
            enableAll();
            clearLogs();
            const auto pressOnly = [&](int key, int shift) {
                hook->reportKey(key, WinHook::keyStateWord(false, false), shift);
            };
            if (testKeyFirst) pressOnly(VK_F1, SHIFT);
            pressOnly(stop, 0);
            if (!testKeyFirst) pressOnly(VK_F1, SHIFT);
            dispatcher.HotKeyTick(); // the first tick
            for (int i = 1; i <= 3; ++i)
                EXPECT_EQ(commands(i), QStringList{QStringLiteral("NodeStop 16")}) << node(i)->UserID().toStdString();
            hook->reportKey(VK_F1, WinHook::keyStateWord(true, false), SHIFT);
            hook->reportKey(stop, WinHook::keyStateWord(true, false), 0);
            for (int i = 0; i < 3; ++i)
                dispatcher.HotKeyTick();
            EXPECT_EQ(commands(1), QStringList{QStringLiteral("NodeStop 16")}) << "the test started after the stop";
            EXPECT_FALSE(sim(1)->motor()->stimGen().running());
            for (int i = 1; i <= 3; ++i)
                node(i)->Motion()->NodeStop(248);
        }
    }
}

TEST_F(TuningSetupKeys, ShiftF1ToF3StartTheMotorsOwnTestsAndARefusalBeepsIntoTheLog) {
    ASSERT_NE(window, nullptr);
    enableAll();
    const struct {
        int key;
        const char* test;
        const char* context;
    } keys[] = {{VK_F1, "StartKvTune", "Setup Kv Tune"},
                {VK_F2, "StartKpTune", "Setup Kp Tune"},
                {VK_F3, "StartStepResponse", "Setup Pos'n Response Tune"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.test);
        clearLogs();
        press(k.key, 0);
        EXPECT_TRUE(commands(1).isEmpty()) << "F1 to F3 without Shift do nothing here";
        press(k.key, SHIFT);
        EXPECT_EQ(commands(1), QStringList{QString::fromLatin1(k.test)});
        EXPECT_TRUE(commands(2).isEmpty()) << "only the attached motor";
        EXPECT_TRUE(sim(1)->motor()->stimGen().running()) << "the stimulus runs";
        ticks(10); // each test ends by itself
        EXPECT_FALSE(sim(1)->motor()->stimGen().running());
    }
    EXPECT_EQ(sound.beeps, 0);

    // Refused while the motor is disabled: a beep and a line in the library's log.
    node(1)->setEnableReq(false);
    ticks(4);
    for (const auto& k : keys) {
        SCOPED_TRACE(k.test);
        const int beeps = sound.beeps;
        press(k.key, SHIFT);
        EXPECT_EQ(sound.beeps, beeps + 1);
        ASSERT_FALSE(host->net().Logger()->recentLines().isEmpty());
        EXPECT_TRUE(host->net().Logger()->recentLines().last().contains(QString::fromLatin1(k.context)))
            << host->net().Logger()->recentLines().last().toStdString();
    }
    EXPECT_FALSE(sim(1)->motor()->stimGen().running());
    EXPECT_TRUE(dialogs.shown.empty()) << "no message box";
}

TEST_F(TuningSetupKeys, TheKeysAreDeadWhileAnotherWindowIsActive) {
    ASSERT_NE(window, nullptr);
    enableAll();
    QWidget other;
    active = &other;
    clearLogs();
    press(VK_F12, 0);
    press(VK_F1, SHIFT);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(commands(i).isEmpty());
    active = window;
    press(VK_F1, SHIFT);
    EXPECT_EQ(commands(1), QStringList{QStringLiteral("StartKvTune")});
}

TEST_F(TuningSetupKeys, WithoutANodeTheTestKeysDoNothingAndEscStillStops) {
    ASSERT_NE(window, nullptr);
    enableAll();
    window->AttachControl(&host->net(), nullptr, nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    clearLogs();
    press(VK_F2, SHIFT);
    EXPECT_EQ(sound.beeps, 0);
    press(VK_ESC, 0);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(commands(i), QStringList{QStringLiteral("NodeStop 16")});
}

TEST_F(TuningSetupKeys, ReleaseThenAttachUnregistersTheOldKeysFirst) {
    ASSERT_NE(window, nullptr);
    const QStringList five{QStringLiteral("Shift+F1"), QStringLiteral("Shift+F2"), QStringLiteral("Shift+F3"),
                           QStringLiteral("Esc"), QStringLiteral("F12")};
    QList<QPointer<uitools::HotKeyObj>> old;
    for (uitools::HotKeyObj* k : window->hotKeys())
        old << k;
    ASSERT_EQ(old.size(), 5);
    registrations.clear();
    rig->windows.ReleaseToolWindows();
    rig->onNode(host->net(), node(2));
    rig->windows.ReattachToolWindows();
    QStringList expected;
    for (const QString& k : five)
        expected << QStringLiteral("-") + k;
    for (const QString& k : five)
        expected << QStringLiteral("+") + k;
    EXPECT_EQ(registrations, expected);
    ASSERT_EQ(window->hotKeys().size(), 5);
    for (const auto& k : old)
        EXPECT_FALSE(window->hotKeys().contains(k.data()));

    // The new keys act on the new node.
    enableAll();
    clearLogs();
    press(VK_F3, SHIFT);
    EXPECT_TRUE(commands(1).isEmpty());
    EXPECT_EQ(commands(2), QStringList{QStringLiteral("StartStepResponse")});
    window->show();
    window->live().setActive(true);
    ticks(6);
    EXPECT_TRUE(window->panelEnabled());
    PanelTestHost::save(window, QStringLiteral("frmTuningSetup"));
}

} // namespace

TEST_F(TuningSetupKeys, OneClickOnTheWindowWhileAnotherIsActiveReachesThePanel) {
    // After a tuning run the wizard or the monitor is the active window: the tuning setup
    // window's panel is disabled until this window is activated. The click that activates it
    // must reach the control it lands on, as any click does.
    ASSERT_NE(window, nullptr);
    node(1)->Adapter()->setAccessLevel(2);
    window->live().setActive(true);
    ticks(5);
    auto* box = window->panel()->findChild<QCheckBox*>(QStringLiteral("disableNonLinearChk"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isEnabled());
    window->live().setActive(false);
    ASSERT_FALSE(box->isEnabled());
    ASSERT_NE(window->windowHandle(), nullptr);
    const auto field = [&] { return (static_cast<long long>(node(1)->Param(168)->Value()->DblValue()) >> 5) & 1; };
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked);
        window->live().setActive(false);
        // The press comes before the window manager's activation.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, box->mapTo(window, box->rect().center()));
        ticks(2);
        EXPECT_EQ(box->isChecked(), ticked);
        EXPECT_EQ(field(), ticked ? 1 : 0);
    }
}
