// The About box and the help menu's procedures.

#include "HotKeysTestSupport.h"
#include "support/PanelTestHost.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include "halvane/foundation/AboutForm.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/WinHook.h"
#include "halvane/foundation/HelpViewer.h"
#include "halvane/foundation/ProgramFiles.h"
#include "halvane/main/HelpMenu.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/DebugOutput.h"
#include "platform/Folders.h"

#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <functional>
#include <gtest/gtest.h>

using namespace halvane;

using testsupport::PanelTestHost;

namespace {

TEST(AboutText, FirmwareCodeIsTheLastFourHexDigitsOfTheRoundedValue) {
    struct Row {
        double value;
        const char* code; // null: does not fit
    };
    // Only the low 16 bits are kept, so 0x1ABCD loses its leading 1 and -1 becomes FFFF. Halves go
    // to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The last two values lie outside the
    // 32-bit range and give no code at all.
    const Row rows[] = {{258, "0102"}, {0x1ABCD, "ABCD"}, {0, "0000"},     {2.5, "0002"},  {3.5, "0004"},
                        {-1, "FFFF"},  {65535.4, "FFFF"}, {1e12, nullptr}, {-3e9, nullptr}};
    for (const Row& r : rows) {
        const auto code = halvane::HelpMenu::firmwareCode(r.value);
        if (r.code) {
            ASSERT_TRUE(code.has_value()) << r.value;
            EXPECT_EQ(*code, QString::fromLatin1(r.code)) << r.value;
        } else {
            EXPECT_FALSE(code.has_value()) << r.value;
        }
    }
}

TEST(AboutText, OneLineWithoutNodeFiveWithOne) {
    // Without a node the text is the installer line alone, with no line break after it.
    EXPECT_EQ(halvane::HelpMenu::AboutText(nullptr, QStringLiteral("N/A")), QStringLiteral("Installer Version: N/A"));

    netlib::sim::Scenario scenario = hotkeystest::twoMotors();
    // 258 is 0x0102, the code expected at the end of the firmware line below.
    scenario.hubs[0].nodes[0].params[21] = 258;
    PanelTestHost network(scenario);
    ASSERT_NE(network.node(2), nullptr);
    netlib::PhysDriveObj* node = network.node(1);
    const auto text = halvane::HelpMenu::AboutText(node, QStringLiteral("Halvane 1.0"));
    ASSERT_TRUE(text.has_value());
    const QStringList lines = text->split(QStringLiteral("\r\n"));
    // The count is asserted because the checks below index up to lines[4].
    ASSERT_EQ(lines.size(), 5) << text->toStdString();
    EXPECT_FALSE(text->endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(lines[0], QStringLiteral("Installer Version: Halvane 1.0"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Model: "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" ") + node->ModelText()));
    EXPECT_EQ(lines[2], QStringLiteral("Firmware Version: ") + node->FirmwareVersionText() +
                            QStringLiteral(" ") + node->FirmwareDetailText() + QStringLiteral("  0x0102"));
    // The expected line is built from the parameter's own label and text, so it keeps matching if
    // the simulated value changes.
    EXPECT_EQ(lines[4], node->Param(59)->Value()->LabelText() + QStringLiteral(": ") +
                            node->Param(59)->Value()->Text());
}

TEST(AboutBox, ShowsVersionsAndTheFreeText) {
    AboutForm about;
    // The controls are looked up by object name, so renaming one in the form breaks this test.
    auto* title = about.findChild<QLabel*>(QStringLiteral("TitleLabel"));
    auto* system = about.findChild<QLabel*>(QStringLiteral("SystemInfoLbl"));
    auto* close = about.findChild<QPushButton*>(QStringLiteral("OkButton"));
    ASSERT_TRUE(title && system && close);
    EXPECT_TRUE(title->text().contains(QStringLiteral(" V"))) << title->text().toStdString();
    EXPECT_TRUE(about.windowTitle().isEmpty());
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("CopyrightLbl"))->text(), AboutForm::kLegalCopyright);
    EXPECT_EQ(system->text(), AboutForm::osVersionText());
    EXPECT_FALSE(system->text().isEmpty());
    // The system text must come without padding at either end and, as checked next, without
    // embedded NUL characters.
    EXPECT_EQ(system->text(), system->text().trimmed());
    EXPECT_FALSE(system->text().contains(QChar(0)));

    about.setProgressTxt(QStringLiteral("first"));
    // The second text replaces the first; nothing is appended.
    about.setProgressTxt(QStringLiteral("Installer Version: N/A"));
    EXPECT_EQ(about.ProgressTxt(), QStringLiteral("Installer Version: N/A"));

    about.setShowCloseUI(false);
    EXPECT_FALSE(about.ShowCloseUI());
    about.setShowCloseUI(true);
    EXPECT_TRUE(about.ShowCloseUI());

    // Moved into the corner first, so that the centre position found after show() must come from
    // the form itself. The tolerance of 2 pixels leaves room for rounding of odd sizes.
    about.move(0, 0);
    about.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_NEAR(about.frameGeometry().center().x(), screen.center().x(), 2);
    EXPECT_NEAR(about.frameGeometry().center().y(), screen.center().y(), 2);
    about.grab().save(testsupport::screenPath(QStringLiteral("AboutForm")));

    PanelTestHost network(hotkeystest::twoMotors());
    about.setNetworkRef(&network.net());
    // Closing through the button also drops the network reference, so the box does not hold on to
    // a network that may go away before it.
    close->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.networkRef(), nullptr);
}

// Records what the help menu opens and shows.
class RecordingViewer : public HelpViewer {
public:
    // The URL is recorded before the answer is given, so a viewer that refuses still leaves an
    // entry in opened.
    bool openUrl(const QUrl& url) override {
        opened << url;
        return viewerWorks;
    }
    // Runs no event loop. onShow plays the user's part and has to finish with the box, whose
    // result is returned straight afterwards.
    int showModal(QDialog& box) override {
        boxes << &box;
        if (onShow) onShow(box);
        return box.result();
    }
    QList<QUrl> opened;
    QList<QDialog*> boxes;
    bool viewerWorks = true;
    std::function<void(QDialog&)> onShow;
};

TEST(HelpMenu, AboutCommandShowsTheBoxWithTheTextCentredOnItsOwner) {
    QWidget mainWindow;
    mainWindow.setGeometry(40, 30, 620, 400); // inside the offscreen screen
    mainWindow.show();
    RecordingViewer viewer;
    QString shown;
    QRect box, owner;
    // Everything needed from the box is read here, while showModal is still running; afterwards
    // the test only counts the recorded pointers and does not follow them.
    viewer.onShow = [&](QDialog& b) {
        shown = static_cast<AboutForm&>(b).ProgressTxt();
        // The box has to be visible before its frame is measured, as its final position is only
        // settled by showing it.
        b.show();
        box = b.frameGeometry();
        owner = mainWindow.frameGeometry();
        b.grab().save(testsupport::screenPath(QStringLiteral("AboutBox")));
        b.accept();
    };
    halvane::HelpMenu::mnuHelpAbout_Click(viewer, nullptr, QStringLiteral("N/A"), &mainWindow);
    ASSERT_EQ(viewer.boxes.size(), 1);
    EXPECT_EQ(shown, QStringLiteral("Installer Version: N/A"));
    EXPECT_NEAR(box.center().x(), owner.center().x(), 1);
    EXPECT_NEAR(box.center().y(), owner.center().y(), 1);
}

// One Esc press has two jobs: the hook must report it as a stop, and the box must still close
// although the handler marks the key as consumed.
TEST(HelpMenu, EscClosesTheAboutBoxWhileTheHotKeyHookTakesItForTheEStop) {
    QWidget mainWindow;
    mainWindow.show();
    WinHook hook(&mainWindow);
    hook.setMode(WinHook::KeyboardMode);
    // 27 is the key code of Esc, here without modifiers. It is the code the handler below looks
    // for.
    hook.setAddCode(WinHook::hookCodeOf(27, 0));
    int estops = 0;
    QObject::connect(&hook, &WinHook::KeyboardEvent, [&](int& key, int& state, qint16, bool& consumed) {
        // Only a non-negative state counts as a stop, while consumed is set for whatever the hook
        // reports.
        if (key == 27 && state >= 0) ++estops;
        consumed = true;
    });
    RecordingViewer viewer;
    bool closed = false;
    viewer.onShow = [&](QDialog& b) {
        b.show();
        QApplication::setActiveWindow(&b);
        QApplication::processEvents();
        // The key goes where a real one would, to the focused widget, or to the box itself if
        // nothing has the focus.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &b;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focus, &esc);
        closed = !b.isVisible();
        // Closes the box if Esc did not, so that a failure here does not leave it on the screen.
        if (!closed) b.accept();
    };
    halvane::HelpMenu::mnuHelpAbout_Click(viewer, nullptr, QStringLiteral("N/A"), &mainWindow);
    // Exactly one: the press must not be counted again as it travels on to close the box.
    EXPECT_EQ(estops, 1);
    EXPECT_TRUE(closed);
    ASSERT_EQ(viewer.boxes.size(), 1);
}

TEST(HelpMenu, VersionListHasOneTextPerPanelType) {
    using P = halvane::HelpMenu::PanelVersion;
    const QString motor = QStringLiteral("1.0.0\r\nlib\\DalQrmCtl");
    const QString scope = QStringLiteral("1.0.0\r\nlib\\DalQrmScopeCtl");
    const QString same = QStringLiteral("1.0.0\r\nlib\\DalQrm");
    // expected holds the texts that are listed, and traces the number of debug lines. They differ
    // because a type with an empty version is traced but not listed: two such types give an empty
    // list and 2 traces. A repeated type adds to neither.
    struct Case {
        QList<P> panels;
        QStringList expected;
        int traces;
    };
    const Case cases[] = {
        {{{"DalQrmCtl", motor}, {"DalQrmScopeCtl", scope}}, {motor, scope}, 2},
        // Two types that report the same text: both are listed.
        {{{"DalQrmCtl", same}, {"DalQrmScopeCtl", same}}, {same, same}, 2},
        // The same type twice: the first one only, whatever the second reports.
        {{{"DalQrmCtl", motor}, {"DalQrmCtl", scope}}, {motor}, 1},
        {{{"DalQrmCtl", {}}, {"DalQrmScopeCtl", {}}}, {}, 2},
        {{{"DalQrmCtl", {}}, {"DalQrmScopeCtl", scope}}, {scope}, 2},
    };
    // The report writes its traces to the debug output, so the flag is switched on for the whole
    // table and off again at the end.
    halvane::DebuggingFlags::SetDebugFlags(1);
    for (const Case& c : cases) {
        QStringList lines;
        // Set again for each case, because the sink writes into that case's own list.
        platform::DebugOutput::setSink([&](const QString& line) { lines << line; });
        EXPECT_EQ(halvane::HelpMenu::ControlVersionReport(c.panels, QStringLiteral("frmHalvaneMain")), c.expected);
        // Must hold before lines[0] is read below.
        ASSERT_EQ(lines.size(), c.traces);
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\tfrmHalvaneMain Vers: ") + c.panels[0].typeName +
                                      QStringLiteral("=>") + c.panels[0].versionStr))
            << lines[0].toStdString();
    }
    // The sink still refers to a list that ended with the loop, so it is removed before anything
    // else can write a trace.
    platform::DebugOutput::setSink({});
    halvane::DebuggingFlags::SetDebugFlags(0);
}

// Tests that need files in the program folder create them through this fixture, which removes them
// again even after a failed check, so the next test finds the folder as it was.
class Help : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString& f : created)
            QFile::remove(f);
    }
    // Only the file's existence matters to these tests, so one byte is enough. The path is noted
    // for removal once the file has been opened.
    void createProgramFile(const QString& name) {
        const QString path = halvane::ProgramFiles::programFile(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        created << path;
    }
    testsupport::ScriptedDialogs dialogs;
    RecordingViewer viewer;
    // Refers to the viewer's own list, so it shows each URL as soon as it is opened.
    QList<QUrl>& opened = viewer.opened;
    QStringList created;
};

TEST_F(Help, ManualFollowsTheHardwarePlatform) {
    // The manual has to exist, or the missing-file message would appear and the check for no
    // dialogs would fail.
    createProgramFile(halvane::ProgramFiles::kUserManualFile);
    netlib::sim::Scenario scenario = hotkeystest::twoMotors();
    // Platform 1 opens the manual at the AC section. Platform 2, like no node at all, opens it at
    // the start.
    scenario.hubs[0].nodes[0].hardwarePlatform = 1;
    scenario.hubs[0].nodes[1].hardwarePlatform = 2;
    PanelTestHost network(scenario);
    ASSERT_NE(network.node(2), nullptr);

    halvane::HelpMenu::helpSysManualItem_Click(viewer, nullptr);
    halvane::HelpMenu::helpSysManualItem_Click(viewer, network.node(1));
    halvane::HelpMenu::helpSysManualItem_Click(viewer, network.node(2));
    ASSERT_EQ(opened.size(), 3);
    const QUrl manual = QUrl::fromLocalFile(halvane::ProgramFiles::programFile(halvane::ProgramFiles::kUserManualFile));
    QUrl acSection = manual;
    // Set separately because fromLocalFile would treat a # in its argument as part of the file
    // name.
    acSection.setFragment(halvane::HelpMenu::kAcManualSection);
    EXPECT_EQ(opened[0], manual);
    EXPECT_EQ(opened[1], acSection);
    EXPECT_EQ(opened[2], manual);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Help, MissingFileOrViewerIsReported) {
    // The test starts from a missing file, so a copy left in the program folder would make it
    // meaningless.
    ASSERT_FALSE(QFile::exists(halvane::ProgramFiles::programFile(halvane::HelpMenu::kKitHelpFile)));
    halvane::HelpMenu::mnuSdkHelp_Click(viewer);
    // With the file missing the viewer is not asked at all; the message with the full path is the
    // only result.
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(halvane::ProgramFiles::programFile(halvane::HelpMenu::kKitHelpFile)));

    createProgramFile(halvane::HelpMenu::kKitHelpFile);
    // Now the file exists but the viewer refuses it: the URL is tried once, and a second message
    // follows.
    viewer.viewerWorks = false;
    halvane::HelpMenu::mnuSdkHelp_Click(viewer);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(dialogs.shown.size(), 2u);
}

} // namespace
