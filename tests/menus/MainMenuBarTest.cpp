// The menu bar as the user meets it: names, captions after localisation,
// shortcuts, stored visibility and enabling, and the rules for check marks and
// run-time array elements.

#include "MenusFixture.h"
#include "support/TestPaths.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

namespace {

struct Expected {
    const char* name; // object name ("mnuUnitsSel(1)" for array elements)
    const char* caption;
    const char* shortcut;
    bool visible;
    bool enabled;
};

// Every entry that carries a caption, as the user sees it after localisation.
const Expected kBar[] = {
    {"mnuFile", "&File", "", true, true},
    {"mnuFileOpen", "L&oad Configuration...", "Ctrl+O", true, true},
    {"mnuFileSave", "&Save Configuration...", "Ctrl+S", true, true},
    {"driveClearMotorFileItem", "Reset Config File to Factory Defaults...", "", true, true},
    {"mnuFileExportXMLitem", "Export XM&L File...", "Ctrl+L", true, true},
    {"filePreferences", "&Preferences...", "", true, true},
    {"FWupdateItem", "Firmware Update...", "", true, true},
    {"mnuFileMRU(1)", "mru", "", false, true},
    {"mnuFileMRU(8)", "mru", "", false, true},
    {"fileExitItem", "&Exit", "Ctrl+Q", true, true},
    {"mnuEdit", "&Edit", "", true, true},
    {"mnuEditCut", "Cu&t", "Ctrl+X", true, true},
    {"mnuEditCopy", "&Copy", "Ctrl+C", true, true},
    {"mnuEditPaste", "&Paste", "Ctrl+V", true, true},
    {"mnuEditMotorIDitem", "&Motor ID...", "", true, true},
    {"driveZeroItem", "Zero Position    Ctrl+0", "", true, true},
    {"driveResetPeakRMSitem", "Reset RMS Peak", "", true, true},
    {"mnuMode", "&Mode", "", false, true},
    {"mnuModeSel(0)", "N/A", "", true, true},
    {"mnuSetupNew", "&Setup", "", true, true},
    {"mnuInputDefinitions", "Input Actions...", "", true, true},
    {"mnuTrqLimit", "Torque Limiting...", "", true, true},
    {"mnuHomingSetup", "Homing Setup...", "", true, true},
    {"mnuSoftLimSetup", "Software Limit Setup...", "", true, true},
    {"mnuOptimizeItem", "&Auto-tune...", "", true, true},
    {"mnuFineTuning", "Fine Tuning...", "", true, true},
    {"mnuOpMode", "Operating Mode...", "", true, true},
    {"mnuBlowerSetup", "Blower Kit Setup...", "", true, true},
    {"setupACType", "AC Source Type", "", true, true},
    {"setupACTypeSel(1)", "Single Phase", "", true, true},
    {"setupACTypeSel(2)", "Three Phase", "", true, true},
    {"setupACitem", "Power Source", "", false, true},
    {"setupACitemSel(0)", "DC Powered", "", true, true},
    {"setupACitemSel(1)", "AC Powered", "", false, true},
    {"mnuUnits", "Units", "", true, true},
    {"mnuUnitsSel(1)", "Counts; counts/s; counts/s^2", "", true, true},
    {"mnuUnitsSel(2)", "Counts; RPM; RPM/s", "", true, true},
    {"mnuEstop", "A&ction", "", true, true},
    {"mnuHomingActions", "&Homing Actions...", "", true, true},
    {"mnuEStopItem", "&E-Stop All (Esc)", "F12", true, true},
    {"mnuClrEStopItem", "&Clear E-Stop", "Shift+F12", true, true},
    {"nodeResetAlertsItem", "Clear All Exceptions", "Ctrl+Shift+F12", true, true},
    {"mnuEnableAll", "Enable All", "Ctrl+E", true, true},
    {"mnuDisableAll", "Disable All", "Ctrl+D", true, true},
    {"actionBrake(0)", "Brake 0 (GPO 0)", "", true, true},
    {"actionBrake0Released", "Allow Motion (GPO on)", "", true, true},
    {"actionBrake0Engaged", "Prevent Motion (GPO off)", "", true, true},
    {"actionBrake0Auto", "Automatic Brake Control", "", true, true},
    {"actionBrake(1)", "Brake 1 (GPO 1)", "", true, true},
    {"actionBrake1Released", "Allow Motion (GPO on)", "", true, true},
    {"actionBrake1Engaged", "Prevent Motion (GPO off)", "", true, true},
    {"actionBrake1Auto", "Automatic Brake Control", "", true, true},
    {"resetNode", "Reset Node", "Ctrl+R", true, true},
    {"resetAllNodes", "Reset All Nodes", "Ctrl+A", true, true},
    {"mnuAdvanced", "&Details", "", true, true},
    {"mnuTrackErr", "Tracking Error Limit...", "", true, true},
    {"mnuSetupMvDnItem", "Move Status Indicators...", "", true, true},
    {"mnuFiltering", "Input A, B Filtering...", "", true, true},
    {"mnuEstopDecel", "E-stop Deceleration Rate...", "", true, true},
    {"mnuRegenSetup", "Pavequor (Pqx)...", "", true, true},
    {"mnuOnDisable", "Actions upon Disable...", "", true, true},
    {"mnuHVMonitor", "Power and Temperature...", "", true, true},
    {"mnuNetAccessLvl", "&Access []", "", true, true},
    {"netAccessLevelItem(0)", "N/A", "", true, true},
    {"netAccessLevelItem(3)", "item 3", "", false, true},
    {"mnuExpert", "E&xpert", "", true, true},
    {"driveClrShutdown", "Clear Exception History", "", true, true},
    {"mnuDrvConfigItem", "&Configuration Report...", "Ctrl+G", true, true},
    {"mnuTechSupport", "Tech Support...", "", true, true},
    {"winMessagesItem", "&Messages...", "Ctrl+M", true, true},
    {"mnuTuneSel", "Tuning Support...", "", true, true},
    {"mnuHelp", "A&bout", "", true, true},
    {"mnuSdkHelp", "&SDK Help...", "", true, true},
    {"helpSysManualItem", "S&ystem Manual...", "", true, true},
    {"mnuHelpAbout", "&About...", "", true, true},
    {"mnuDalDevOnly", "DalvorDevOnly", "", true, true},
    {"winScriptItem", "Script Tool...", "Ctrl+B", true, true},
    {"winMultiCommand", "Multi-Command Tool...", "", true, true},
    {"mnuAutoTuneDbg", "Auto-Tune (debug)", "", true, true},
    {"mnuShutdownItem", "Sh&utdown(s) Tool", "", false, false},
    {"mnuAccEnh", "&Accuracy Enhancement...", "", true, true},
    {"mnuSoftInputs", "Input Overrides...", "", true, true},
    {"mnuROSetup", "RO Setup", "", true, true},
};

QString shortcutOf(const QAction* a) {
    return a->shortcut().toString(QKeySequence::PortableText);
}

} // namespace

TEST_F(MenusFixture, EveryEntryHasItsLocalisedCaptionShortcutAndStoredState) {
    for (const Expected& e : kBar) {
        SCOPED_TRACE(e.name);
        QAction* a = window.findChild<QAction*>(QString::fromLatin1(e.name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a, act(e.name));
        EXPECT_EQ(a->text(), QString::fromUtf8(e.caption));
        EXPECT_EQ(shortcutOf(a), QString::fromLatin1(e.shortcut));
        EXPECT_EQ(a->isVisible(), e.visible);
        // A hidden QAction also reports itself disabled; its own Enabled shows once it is visible.
        EXPECT_EQ(a->isEnabled(), e.enabled && e.visible);
        if (!e.visible) {
            a->setVisible(true);
            EXPECT_EQ(a->isEnabled(), e.enabled);
            a->setVisible(false);
        }
        EXPECT_FALSE(a->isChecked());
    }
}

TEST_F(MenusFixture, TopLevelMenusInOrderAndSeparatorsByName) {
    QStringList top;
    for (QAction* a : menuBar->actions())
        top << a->objectName();
    EXPECT_EQ(top, (QStringList{"mnuFile", "mnuEdit", "mnuMode", "mnuSetupNew", "mnuEstop", "mnuAdvanced",
                                "mnuNetAccessLvl", "mnuExpert", "mnuHelp", "mnuDalDevOnly"}));
    for (const char* sep : {"fwSep", "fileNil2", "fileNil1", "editNil", "actionNil", "mnuNil2", "actionNil3",
                            "actionNil4", "expertNil", "expertNil2", "mnuHelpBar0"}) {
        SCOPED_TRACE(sep);
        ASSERT_NE(act(sep), nullptr);
        EXPECT_TRUE(act(sep)->isSeparator());
    }
    // The window finds a menu by name both as a menu and as its entry.
    EXPECT_EQ(window.findChild<QMenu*>("mnuExpert")->menuAction(), act("mnuExpert"));
    // Tags of the setting items are the codes they stand for.
    EXPECT_EQ(MainMenuBar::tagOf(menus->item("mnuUnitsSel", 1)), "1");
    EXPECT_EQ(MainMenuBar::tagOf(menus->item("mnuUnitsSel", 2)), "0");
    EXPECT_EQ(MainMenuBar::tagOf(menus->item("setupACTypeSel", 1)), "1");
    EXPECT_EQ(MainMenuBar::tagOf(menus->item("setupACTypeSel", 2)), "0");
}

TEST_F(MenusFixture, ClicksReportNameAndIndexWithoutTouchingCheckMarks) {
    QList<QPair<QString, int>> clicks;
    QObject::connect(menus.get(), &MainMenuBar::entryTriggered, [&](const QString& name, int index) {
        clicks.append({name, index});
    });
    session.setBusy(true); // the units choice itself does nothing now
    QAction* rpm = menus->item("mnuUnitsSel", 2);
    rpm->trigger();
    EXPECT_FALSE(rpm->isChecked());
    menus->item("mnuUnitsSel", 1)->setChecked(true);
    menus->item("mnuUnitsSel", 1)->trigger();
    EXPECT_TRUE(menus->item("mnuUnitsSel", 1)->isChecked());
    act("mnuEStopItem")->trigger();
    EXPECT_EQ(clicks,
              (QList<QPair<QString, int>>{{"mnuUnitsSel", 2}, {"mnuUnitsSel", 1}, {"mnuEStopItem", -1}}));
}

TEST_F(MenusFixture, RunTimeElementsLoadInIndexOrderAndOnlyThoseUnload) {
    EXPECT_EQ(menus->loadItem("mnuUnitsSel", 1), nullptr); // already there
    QAction* zero = menus->loadItem("mnuUnitsSel", 0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->objectName(), "mnuUnitsSel(0)");
    EXPECT_TRUE(zero->isCheckable());
    EXPECT_EQ(menus->menu("mnuUnits")->actions().first(), zero);
    EXPECT_EQ(menus->indices("mnuUnitsSel"), (QList<int>{0, 1, 2}));
    EXPECT_FALSE(menus->unloadItem("mnuUnitsSel", 1));
    EXPECT_TRUE(menus->unloadItem("mnuUnitsSel", 0));
    EXPECT_EQ(menus->item("mnuUnitsSel", 0), nullptr);
    EXPECT_EQ(menus->indices("mnuUnitsSel"), (QList<int>{1, 2}));
}

TEST_F(MenusFixture, PictureOfTheBarWithTheActionMenuOpen) {
    window.resize(640, 360);
    window.show();
    commands->UpdateBrakeInfoProc();
    QMenu* action = menus->menu("mnuEstop");
    const QRect title = menuBar->actionGeometry(action->menuAction());
    action->popup(window.mapToGlobal(QPoint(title.left(), menuBar->height())));
    QApplication::processEvents();
    QImage picture(
        window.size().expandedTo(QSize(window.width(), menuBar->height() + action->sizeHint().height() + 8)),
        QImage::Format_ARGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, window.grab());
        painter.drawPixmap(title.left(), menuBar->height(), action->grab());
    }
    action->hide();
    const QString path = testsupport::screenPath("MainMenuBar");
    EXPECT_TRUE(picture.save(path));
}
