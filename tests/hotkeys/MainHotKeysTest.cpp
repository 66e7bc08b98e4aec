// The main window's hot keys: registration, the developer access check, the
// tuning-support and developer toggles, and the menus the modes set.

#include "HotKeysTestSupport.h"
#include "support/PanelTestHost.h"
#include "support/ScriptedDialogs.h"

#include "halvane/foundation/HotKeyProcessorObj.h"
#include "halvane/foundation/WinHook.h"
#include "halvane/main/MainHotKeys.h"
#include "halvane/main/HotKeyActions.h"
#include "halvane/main/MainTrace.h"
#include "halvane/main/MainSession.h"
#include "netlib/api/AppEvents.h"
#include "uitools/HotKeyObj.h"

#include <QtGui/QAction>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>

using namespace halvane;

using testsupport::PanelTestHost;
using hotkeystest::TempSettings;
using platform::Msg::Cancel;
using platform::Msg::OK;
using namespace XmlRegShimware;

namespace {

// One word on both sides: the fixture stores it in the settings for the code under test, and
// keyFor puts it into the keys it makes. If the two differed, no key made here would be accepted.
const QString kWord = QStringLiteral("abcdefghijk");

/// The parts the keys reach, recording what they were asked.
class FakeParts : public HotKeyMotorCommands, public HotKeyToolWindows, public ConfigReportView, public MainTrace {
public:
    void ShowConfigReport() override { calls << QStringLiteral("report"); }
    void mnuEStopItem_Click() override { calls << QStringLiteral("estop"); }
    void driveZeroItem_Click() override { calls << QStringLiteral("zero"); }
    void ShowTuningSetupDlg() override { calls << QStringLiteral("tuningSetup"); }
    void CloseTechSupport() override { calls << QStringLiteral("closeTechSupport"); }
    void CloseTuningSetup() override { calls << QStringLiteral("closeTuningSetup"); }
    // The number that comes with the line is dropped, so the tests compare trace texts and nothing
    // else.
    void TraceLine(const QString& text, int) override { traces << text; }

    QStringList calls;
    QStringList traces;
    // All four interfaces lead to this one object, so calls from different parts land in one list
    // in the order they were made. Tests that compare the whole list therefore check the order as
    // well.
    const HotKeyActions actions{*this, *this, *this, *this};
};

/// The main window's menus that the modes set.
struct Menus {
    // MainHotKeys is given the window and no pointers to the entries, which it finds by object
    // name. The names set here must match the ones it looks up; the visible texts play no part in
    // that.
    Menus() {
        expert = window.menuBar()->addMenu(QStringLiteral("E&xpert"));
        expert->setObjectName(QStringLiteral("mnuExpert"));
        dev = window.menuBar()->addMenu(QStringLiteral("DalvorDevOnly"));
        dev->setObjectName(QStringLiteral("mnuDalDevOnly"));
        accEnh = dev->addAction(QStringLiteral("&Accuracy Enhancement..."));
        accEnh->setObjectName(QStringLiteral("mnuAccEnh"));
        techSupport = expert->addAction(QStringLiteral("Tech Support..."));
        techSupport->setObjectName(QStringLiteral("mnuTechSupport"));
    }
    // Owns the menu bar, the menus and their actions through Qt's parents, so the raw pointers
    // below last as long as it does. The window is never shown: tests read
    // menuAction()->isVisible(), the flag of the menu's entry, as QMenu::isVisible() tells whether
    // the menu is popped up.
    QMainWindow window;
    QMenu* expert;
    QMenu* dev;
    QAction* accEnh;
    QAction* techSupport;
};

// Puts a MainHotKeys on a real window and session, with recorded parts, scripted dialogs and a
// settable date. No network is set here; a test that needs the library's flag or registered keys
// calls setNetwork itself.
class MainKeys : public ::testing::Test {
protected:
    // The key word is written once keys already exists, so the tests rely on it being read later,
    // when a typed key is checked.
    MainKeys() : keys(&menus.window, session, &host.actions) {
        XmlSaveSetting(QString::fromLatin1(MainHotKeys::kDevKeyWordKey), kWord);
        // The source reads the member at each call, so a test moves the calendar by assigning
        // today and need not set the source again.
        keys.setDateSource([this] { return today; });
    }

    /// The access key a user would be given for node on day.
    static QString keyFor(const QDate& day, double serial) {
        // The day, serial number and word are joined to one text, its Latin-1 bytes are summed,
        // and the sum is written in hexadecimal. QString::number adds no leading zeros, so the key
        // can be shorter than four digits; tests that need a fixed width pad it themselves.
        const int crc = MainHotKeys::DevKeyCrc(MainHotKeys::devKeyChallenge(day, serial, kWord).toLatin1());
        return QString::number(crc, 16).toUpper();
    }

    // Declared first so that the store is in place before the constructor writes the key word, and
    // is taken away again after the other members are gone.
    TempSettings settings;
    testsupport::ScriptedDialogs dialogs;
    Menus menus;
    MainSession session;
    FakeParts host;
    // Declared after the window, the session and the host it is given, so it is destroyed before
    // them.
    MainHotKeys keys;
    QDate today{2024, 3, 5};
};

// Fixes the sum and the text it is taken over, since a change in either makes different keys.
// "123456789" is the customary check input for such checksums; empty input leaves the initial
// value as the result.
TEST_F(MainKeys, ChecksumIsTheCcittVariantWithInitial1D0F) {
    EXPECT_EQ(MainHotKeys::DevKeyCrc(QByteArray("123456789")), 0xE5CC);
    EXPECT_EQ(MainHotKeys::DevKeyCrc(QByteArray()), 0x1D0F);
    // The text is day, month, year in hexadecimal, serial number, word. 5 March 2024 gives 5, 3
    // and 7E8 (2024), then 1234: "537E81234". 25 December 2023 with serial 0 gives 25, 12, 7E7 and
    // 0. Day and month are not padded.
    EXPECT_EQ(MainHotKeys::devKeyChallenge(QDate(2024, 3, 5), 1234, kWord),
              QStringLiteral("537E81234") + kWord);
    EXPECT_EQ(MainHotKeys::devKeyChallenge(QDate(2023, 12, 25), 0, kWord),
              QStringLiteral("25127E70") + kWord);
}

TEST_F(MainKeys, DeveloperKeyDependsOnDayNodeAndItsParameter59) {
    PanelTestHost network(hotkeystest::twoMotors());
    ASSERT_NE(network.node(2), nullptr);
    // Worked out once, for 5 March 2024 and serial 1234. The rows then vary the typing, the day or
    // the node against this one key.
    const QString key = keyFor(today, 1234);

    struct Case {
        const char* what;
        int node; // 0 none
        QString typed;
        QDate day;
        bool valid;
    };
    // Typed keys are compared as numbers, so case and leading zeros do not matter, but the full
    // width does. With a key of four digits, "FFFF" in front sets the upper 16 bits, and "10000"
    // in front makes nine digits whose lower 32 bits equal the key: cutting the number to 32 bits
    // would accept it.
    const Case cases[] = {
        {"the key of the day for node A", 1, key, today, true},
        {"lower case and leading zeros", 1, QStringLiteral("000") + key.toLower(), today, true},
        {"next day", 1, key, today.addDays(1), false},
        {"another node", 2, key, today, false},
        {"no node", 0, key, today, false},
        {"a leading F makes another 32-bit number", 1, QStringLiteral("FFFF") + key.rightJustified(4, '0'),
         today, false},
        {"more than 32 bits", 1, QStringLiteral("1000") + key.rightJustified(5, '0'), today, false},
        {"not hexadecimal", 1, QStringLiteral("xyz"), today, false},
        {"empty (Cancel)", 1, QString(), today, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Node 0 stands for no node. The key is then refused although the day and the typing are
        // right, because there is no serial number to check it against.
        session.setCurrentNode(c.node ? network.node(c.node) : nullptr);
        today = c.day;
        dialogs.answerInput(c.typed);
        // Enter developer mode from tuning-support mode through the prompt.
        keys.m_zuqAppEvts_TechSupportChanged(true);
        keys.m_hkSwDev_Hit();
        EXPECT_EQ(keys.devMode(), c.valid);
        EXPECT_EQ(keys.DevKeyValid(), c.valid);
        if (keys.devMode()) keys.m_hkSwDev_Hit(); // back off, no question asked
        EXPECT_FALSE(keys.devMode());
        today = QDate(2024, 3, 5);
    }
    // One prompt for each row: it comes up even with no node attached, and switching the mode back
    // off brings up none.
    EXPECT_EQ(dialogs.prompts.size(), static_cast<qsizetype>(std::size(cases)));
}

// The key belongs to serial 1234 and the second motor has 5678, so working the mode out again with
// that node current must end it. No one presses a key for that.
TEST_F(MainKeys, AKeyForOneNodeEndsWhenAnotherIsAttached) {
    PanelTestHost network(hotkeystest::twoMotors());
    ASSERT_NE(network.node(2), nullptr);
    session.setCurrentNode(network.node(1));
    keys.m_zuqAppEvts_TechSupportChanged(true);
    dialogs.answerInput(keyFor(today, 1234));
    keys.m_hkSwDev_Hit();
    ASSERT_TRUE(keys.devMode());
    keys.RecomputeDevMode();
    EXPECT_TRUE(keys.devMode()) << "same node, same day";
    session.setCurrentNode(network.node(2));
    keys.RecomputeDevMode();
    EXPECT_FALSE(keys.devMode());
}

TEST_F(MainKeys, DeveloperModeIsWorkedOutAgainOnTheSessionsStateAndAttachSignals) {
    PanelTestHost network(hotkeystest::twoMotors());
    session.setCurrentNode(network.node(1));
    keys.m_zuqAppEvts_TechSupportChanged(true);
    dialogs.answerInput(keyFor(today, 1234));
    keys.m_hkSwDev_Hit();
    ASSERT_TRUE(keys.devMode());
    // The key was for node 1: another node ends developer mode once the session says so.
    session.setCurrentNode(network.node(2));
    // Changing the current node has no effect by itself. The mode is stale until one of the
    // session's two signals arrives, so code that changes the node has to be followed by one.
    EXPECT_TRUE(keys.devMode()) << "nothing is worked out before a signal";
    Q_EMIT session.nodeAttached();
    EXPECT_FALSE(keys.devMode()) << "a node attached";
    session.setCurrentNode(network.node(1));
    // No second answer is scripted: the typed key is kept when the mode ends and checked again on
    // the signal, so returning to node 1 restores the mode without a prompt.
    Q_EMIT session.networkStateChanged();
    EXPECT_TRUE(keys.devMode()) << "a network's state taken in; the key fits node 1 again";
}

TEST_F(MainKeys, SettingSwDevSkipsTheKeyAndAsksOnlyOkOrCancel) {
    XmlSaveSetting(QStringLiteral("VadezOro\\SWdev"), QStringLiteral("True"));
    // With this setting on, loading switches on both modes, and the key counts as valid with no
    // node attached and nothing typed.
    keys.LoadModes();
    EXPECT_TRUE(keys.devMode());
    EXPECT_TRUE(keys.techSupport());
    EXPECT_TRUE(keys.DevKeyValid()) << "no node needed";

    keys.m_hkSwDev_Hit(); // off: no question
    EXPECT_FALSE(keys.devMode());
    EXPECT_TRUE(dialogs.shown.empty());

    dialogs.answer(Cancel);
    keys.m_hkSwDev_Hit();
    EXPECT_FALSE(keys.devMode());
    dialogs.answer(OK);
    keys.m_hkSwDev_Hit();
    EXPECT_TRUE(keys.devMode());
    // Two boxes for three hits: switching off asked nothing, then came the cancelled question and
    // the confirmed one.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("You Have Entered a Bad Neighborhood...leave now"));
    EXPECT_EQ(dialogs.shown[0].style, 1 | 16 | 256);
    EXPECT_TRUE(dialogs.prompts.isEmpty());
}

TEST_F(MainKeys, DeveloperToggleIsIgnoredOutsideTuningSupportAndRejectsAWrongKey) {
    keys.m_hkSwDev_Hit();
    EXPECT_FALSE(keys.devMode());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.prompts.isEmpty());
    // The hit is traced before anything else is decided, so even an ignored one leaves its line.
    EXPECT_EQ(host.traces, QStringList{QStringLiteral(".SW Development Toggle")});

    keys.m_zuqAppEvts_TechSupportChanged(true);
    dialogs.answerInput(QStringLiteral("1234"));
    keys.m_hkSwDev_Hit();
    EXPECT_FALSE(keys.devMode());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Invalid Key"));
    // Masked to the icon bits, so the test leaves the choice of buttons open.
    EXPECT_EQ(dialogs.shown[0].style & platform::Msg::IconMask, platform::Msg::Critical);
    // A refused key is still remembered as typed; devKey() returning text does not mean that the
    // key fits.
    EXPECT_EQ(keys.devKey(), QStringLiteral("1234"));
}

// A question runs while the rest of the program can still refresh its menus. The mode must
// therefore be set after the answer; setting it first and taking it back on Cancel would show the
// menu for as long as the question is open.
TEST_F(MainKeys, DeveloperMenuStaysHiddenWhileTheQuestionIsOpen) {
    PanelTestHost network(hotkeystest::twoMotors());
    session.setCurrentNode(network.node(1));
    struct Case {
        const char* what;
        bool swDevSetting;
        std::optional<QString> typed; // the access key's answer
        int answer;                   // the OK/Cancel question's answer
        bool on;
    };
    // A row uses just one of its two answers: typed when the setting is off and the key is asked
    // for, answer when it is on and the warning is shown.
    const Case cases[] = {
        {"a wrong key", false, QStringLiteral("1234"), OK, false},
        {"Cancel on the key", false, std::nullopt, OK, false},
        {"the right key", false, keyFor(today, 1234), OK, true},
        {"Cancel on the warning", true, std::nullopt, Cancel, false},
        {"OK on the warning", true, std::nullopt, OK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmlSaveSetting(QStringLiteral("VadezOro\\SWdev"), c.swDevSetting ? QStringLiteral("True") : QString());
        // Each row starts with tuning support on and developer mode off. Without this, a row after
        // a successful one would switch the mode off and ask nothing.
        keys.setModes(false, true);
        int asked = 0;
        dialogs.whileShown = [&] {
            ++asked;
            keys.UpdateDevMenus(); // a refresh while the question is open
            EXPECT_FALSE(keys.devMode());
            EXPECT_FALSE(menus.dev->menuAction()->isVisible());
        };
        if (c.swDevSetting)
            dialogs.answer(c.answer);
        else
            dialogs.answerInput(c.typed);
        keys.m_hkSwDev_Hit();
        // The callback refers to asked, which ends with this pass of the loop, so it is removed
        // here.
        dialogs.whileShown = nullptr;
        // At least one and not exactly one, because a wrong key is followed by the Invalid Key
        // box.
        EXPECT_GE(asked, 1);
        EXPECT_EQ(keys.devMode(), c.on);
        EXPECT_EQ(menus.dev->menuAction()->isVisible(), c.on);
    }
}

TEST_F(MainKeys, TuningSupportToggleWithItsDamageWarning) {
    netlib::NetLib net;
    keys.setNetwork(&net);

    // Off -> on, the user confirms.
    dialogs.answer(OK);
    keys.m_hkTechSupport_Hit();
    EXPECT_TRUE(keys.techSupport());
    // The library keeps a flag of its own, and the key has to change it together with the window's
    // mode.
    EXPECT_TRUE(net.TechSupport());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Damage Warning"));
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("CAUTION: This page can change parameters")));
    EXPECT_EQ(dialogs.shown[0].style, 1 | 48 | 256);
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("tuningSetup")});
    EXPECT_TRUE(menus.expert->menuAction()->isVisible());

    // On -> off: the tool windows close, no question.
    host.calls.clear();
    keys.m_hkTechSupport_Hit();
    EXPECT_FALSE(keys.techSupport());
    EXPECT_FALSE(net.TechSupport());
    EXPECT_EQ(dialogs.shown.size(), 1u);
    // The whole list is compared, so Tech Support must be closed before Tuning Setup.
    EXPECT_EQ(host.calls,
              (QStringList{QStringLiteral("closeTechSupport"), QStringLiteral("closeTuningSetup")}));
    EXPECT_FALSE(menus.expert->menuAction()->isVisible());

    // Off -> on, the user cancels: both modes stay off, also in the library.
    host.calls.clear();
    dialogs.answer(Cancel);
    keys.m_hkTechSupport_Hit();
    EXPECT_FALSE(keys.techSupport());
    EXPECT_FALSE(net.TechSupport());
    EXPECT_FALSE(menus.expert->menuAction()->isVisible());
    // Cancel goes through the same closing calls as switching off, though the mode was not on.
    EXPECT_EQ(host.calls,
              (QStringList{QStringLiteral("closeTechSupport"), QStringLiteral("closeTuningSetup")}));
}

TEST_F(MainKeys, TurningTuningSupportOffEndsDeveloperMode) {
    // "1" switches the setting on just as "True" does in the other tests.
    XmlSaveSetting(QStringLiteral("VadezOro\\SWdev"), QStringLiteral("1"));
    keys.LoadModes();
    netlib::NetLib net;
    keys.setNetwork(&net);
    ASSERT_TRUE(keys.devMode());
    keys.m_hkTechSupport_Hit();
    EXPECT_FALSE(keys.techSupport());
    EXPECT_FALSE(keys.devMode());
    EXPECT_FALSE(menus.dev->menuAction()->isVisible());
    // Developer mode on again needs tuning support first: the warning is skipped only in developer mode.
    dialogs.answer(OK);
    keys.m_hkTechSupport_Hit();
    // The only box of the test: switching off asked nothing, and switching on again showed the
    // damage warning because developer mode had ended with tuning support.
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

// With no network there are no parameters to warn about and no tool windows to open, so the hit
// goes through without a question.
TEST_F(MainKeys, WithoutNetworkTheToggleChangesOnlyFlagsAndMenus) {
    keys.m_hkTechSupport_Hit();
    EXPECT_TRUE(keys.techSupport());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_TRUE(menus.expert->menuAction()->isVisible());
}

TEST_F(MainKeys, TheModesChangeByTheKeysAndTheSettingsDialogNeverByAToolWindowsClose) {
    netlib::NetLib net;
    keys.setNetwork(&net);
    XmlSaveSetting(QString::fromLatin1(MainHotKeys::kSwDevKey), QStringLiteral("True"));
    keys.LoadModes(); // both modes on
    // Brings the library's flag in line with the loaded modes, so that clearing it below is a real
    // change and not a repeat of the same value.
    MainHotKeys::setLibraryTechSupport(&net, true);
    int changes = 0;
    QObject::connect(&keys, &MainHotKeys::modesChanged, [&](bool, bool) { ++changes; });
    const auto menusShow = [&](bool expert, bool dev) {
        EXPECT_EQ(menus.expert->menuAction()->isVisible(), expert);
        EXPECT_EQ(menus.dev->menuAction()->isVisible(), dev);
        EXPECT_EQ(menus.techSupport->isEnabled(), expert);
    };

    // Tech Support clears the library's flag as it closes: the window's modes stay.
    net.setTechSupport(false);
    EXPECT_TRUE(keys.techSupport());
    EXPECT_TRUE(keys.devMode());
    menusShow(true, true);
    EXPECT_EQ(changes, 0);

    // The keys still switch them: Ctrl+Shift+P off (developer mode with it), on again.
    keys.m_hkTechSupport_Hit();
    EXPECT_FALSE(keys.techSupport());
    EXPECT_FALSE(keys.devMode());
    menusShow(false, false);
    dialogs.answer(OK);
    keys.m_hkTechSupport_Hit();
    EXPECT_TRUE(keys.techSupport());
    EXPECT_TRUE(net.TechSupport());
    // Developer mode does not come back with tuning support, even though the setting that loaded
    // it is still on.
    menusShow(true, false);

    // The settings dialog switches tuning-support mode while it is open, and only then.
    {
        QObject settingsDialog;
        // The link lasts as long as the object passed in. Its end at the closing brace stops the
        // following, and the clearing of the flag after that leaves the window's mode on, so flag
        // and mode may differ.
        keys.followTechSupportWhile(&settingsDialog);
        const int before = changes;
        net.setTechSupport(false);
        EXPECT_FALSE(keys.techSupport());
        menusShow(false, false);
        net.setTechSupport(true);
        EXPECT_TRUE(keys.techSupport());
        menusShow(true, false);
        // One change for off and one for on: each switch of the library's flag is announced once.
        EXPECT_EQ(changes, before + 2);
    }
    net.setTechSupport(false);
    EXPECT_TRUE(keys.techSupport()) << "the settings dialog is closed";
}

TEST_F(MainKeys, DevMenusFollowTheModes) {
    struct Row {
        bool dev, tech, accEnh;
        bool expertVisible, devVisible, accEnhVisible, techSupportEnabled;
    };
    // The Accuracy Enhancement entry needs both developer mode and its availability. The third row
    // has the mode alone and the last has the availability alone, and both hide it. No row has
    // developer mode without tuning support.
    const Row rows[] = {
        {false, false, false, false, false, false, false}, {false, true, false, true, false, false, true},
        {true, true, false, true, true, false, true},      {true, true, true, true, true, true, true},
        {false, true, true, true, false, false, true},
    };
    netlib::NetLib net;
    keys.setNetwork(&net);
    for (const Row& r : rows) {
        session.setAccEnhAvail(r.accEnh);
        XmlSaveSetting(QStringLiteral("VadezOro\\SWdev"),
                       r.dev ? QStringLiteral("True") : QStringLiteral("False"));
        keys.LoadModes();                        // both modes from the setting
        // Loading switches both modes together, so tuning support alone has to be set by hand.
        if (!r.dev) keys.setModes(false, r.tech); // tuning support alone
        keys.UpdateDevMenus();
        EXPECT_EQ(menus.expert->menuAction()->isVisible(), r.expertVisible);
        EXPECT_EQ(menus.dev->menuAction()->isVisible(), r.devVisible);
        EXPECT_EQ(menus.accEnh->isVisible(), r.accEnhVisible);
        EXPECT_EQ(menus.techSupport->isEnabled(), r.techSupportEnabled);
    }
}

TEST_F(MainKeys, DevMenusFollowAnEntryMadeAgain) {
    // The entries are found once; one deleted and made again under its name is the one set.
    session.setAccEnhAvail(true);
    keys.setModes(true, true);
    keys.UpdateDevMenus();
    // Makes sure the first entry has been found and set before it is replaced; otherwise the test
    // would not exercise a remembered entry.
    ASSERT_TRUE(menus.accEnh->isVisible());
    delete menus.accEnh;
    menus.accEnh = menus.dev->addAction(QStringLiteral("&Accuracy Enhancement..."));
    menus.accEnh->setObjectName(QStringLiteral("mnuAccEnh"));
    keys.setModes(false, true);
    keys.UpdateDevMenus();
    // A new QAction starts out visible, so a hidden one shows that the update reached the new
    // entry.
    EXPECT_FALSE(menus.accEnh->isVisible());
}

TEST_F(MainKeys, RegistersItsKeysAndEachHitCallsItsProcedure) {
    netlib::NetLib net;
    HotKeyProcessorObj proc;
    WinHook hook(&menus.window);
    // Must come before any registration: keys are announced through the library's events, and the
    // dispatcher has to be listening by then.
    proc.Connect(net.AppEvents(), &hook);

    MainHotKeys noNet(&menus.window, session, &host.actions);
    noNet.RegisterHotKeys();
    // Five keys and the E-stop keys under the other modifiers.
    const int count = 5 + static_cast<int>(MainHotKeys::eStopChords().size());
    // The key objects are made without a network, but with no events to announce them on the
    // dispatcher does not learn of them.
    EXPECT_EQ(noNet.hotKeys().size(), count);
    EXPECT_EQ(proc.keyCount(), 0) << "nothing registered without the network object";

    // Setting the network is enough to register the keys; RegisterHotKeys is not called for this
    // object.
    keys.setNetwork(&net);
    EXPECT_EQ(proc.keyCount(), count);
    for (uitools::HotKeyObj* chord : keys.m_hkEstopChords) {
        EXPECT_EQ(chord->OwnerForm(), nullptr) << chord->KeyText().toStdString();
        EXPECT_TRUE(hook.isWatched(chord->HookCode()));
        host.calls.clear();
        chord->FireHit();
        EXPECT_EQ(host.calls, QStringList{QStringLiteral("estop")}) << chord->KeyText().toStdString();
    }
    struct Row {
        uitools::HotKeyObj* key;
        int code, shift;
        bool mainOnly;
        const char* call;
    };
    // Code and modifier mask go together: 80 with 3 is Ctrl+Shift+P, 48 with 2 is Ctrl+0. The rows
    // without a call are the two mode toggles, which act inside MainHotKeys and are tested above.
    const Row rows[] = {
        {keys.m_hkTechSupport, 80, 3, false, nullptr},   {keys.m_hkZeroPosn, 48, 2, true, "zero"},
        {keys.m_hkSwDev, 19, 5, true, nullptr},          {keys.m_hkEstop, 27, 0, false, "estop"},
        {keys.m_hkConfigReport, 71, 2, false, "report"},
    };
    for (const Row& r : rows) {
        ASSERT_NE(r.key, nullptr);
        EXPECT_EQ(r.key->KeyCode(), r.code);
        EXPECT_EQ(r.key->ShiftState(), r.shift);
        // A null owner makes a key work from every window; the main window as owner limits it to
        // that one.
        EXPECT_EQ(r.key->OwnerForm(), r.mainOnly ? &menus.window : nullptr);
        EXPECT_TRUE(hook.isWatched(r.key->HookCode()));
        if (r.call) {
            host.calls.clear();
            r.key->FireHit();
            EXPECT_EQ(host.calls, QStringList{QString::fromLatin1(r.call)});
        }
    }

    // Esc from another window reaches E-Stop All through the dispatcher.
    QWidget other;
    proc.setActiveWindowSource([&] { return &other; });
    host.calls.clear();
    EXPECT_TRUE(hook.reportKey(27, WinHook::keyStateWord(false, false), 0));
    EXPECT_FALSE(hook.reportKey(48, WinHook::keyStateWord(false, false), 2)) << "Ctrl+0 is the main window's";
    // Reporting a key only queues it; the procedure runs on the dispatcher's next tick.
    proc.HotKeyTick();
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("estop")});

    keys.UnregisterHotKeys();
    EXPECT_EQ(proc.keyCount(), 0);
    // Unregistering keeps the key objects, so the pointer is still good to read, but clears their
    // owner.
    EXPECT_EQ(keys.m_hkZeroPosn->OwnerForm(), nullptr);
}

} // namespace
