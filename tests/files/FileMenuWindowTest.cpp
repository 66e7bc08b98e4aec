// The File menu of the main window with its real commands on the simulated
// network: save, change a gain, load back, and reopen from the recent list.

#include "mainwindow/MainWindowFixture.h"

#include "halvane/foundation/NodeCaptionSuffix.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QFileInfo>
#include <functional>

using namespace halvane;

class FileMenuInWindow : public MainWindowFixture {
protected:
    /// The window with every stand-in except the File commands, attached to Axis A.
    void startWithFileCommands() {
        ToolWindowRegistry registry = recordingRegistry();
        registry.setMotorFiles({});
        startOnline(std::move(registry));
    }
};

TEST_F(FileMenuInWindow, SaveChangeLoadAndReopenThroughTheMenu) {
    startWithFileCommands();
    netlib::PhysDriveObj* axisA = m_win->session().currentNode();
    ASSERT_EQ(axisA->UserID(), QStringLiteral("Axis A"));
    axisA->NodeLockLevel()->setLevel(2);
    axisA->Param(1)->writeRaw(12345);
    const QString file = m_dir.filePath(QStringLiteral("axis-a.mtr"));

    m_dialogs.answerFile(file);
    click("mnuFileSave");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(PROJECT::NodeCaptionSuffix(axisA).contains(QStringLiteral("<") + m_dir.filePath(QStringLiteral("axis-a>"))));
    QAction* recent = m_win->menus()->item(QStringLiteral("mnuFileMRU"), 1);
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->isVisible());
    EXPECT_EQ(recent->text(), file);

    axisA->Param(1)->writeRaw(500);
    EXPECT_TRUE(PROJECT::NodeCaptionSuffix(axisA).endsWith(QStringLiteral(" [modified]")));
    m_dialogs.answerFile(file);
    click("mnuFileOpen");
    EXPECT_EQ(axisA->Param(1)->raw(), 12345);
    EXPECT_FALSE(m_win->motorFileProcs()->loadCancelled());
    EXPECT_FALSE(PROJECT::NodeCaptionSuffix(axisA).endsWith(QStringLiteral(" [modified]")));

    axisA->Param(1)->writeRaw(600);
    click("mnuFileMRU", 1);
    EXPECT_EQ(axisA->Param(1)->raw(), 12345);

    // The list is in the settings: a new window shows it again when it loads.
    m_win.reset();
    ToolWindowRegistry registry = recordingRegistry();
    registry.setMotorFiles({});
    m_win = std::make_unique<frmHalvaneMain>(std::move(registry), journals());
    m_win->setMainForm(true); // loads the window
    QAction* again = m_win->menus()->item(QStringLiteral("mnuFileMRU"), 1);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(again->text(), file);
}

TEST_F(FileMenuInWindow, TheTitleIsModifiedOnlyWhileASettingDiffersFromTheFile) {
    startWithFileCommands();
    netlib::PhysDriveObj* axisA = m_win->session().currentNode();
    axisA->NodeLockLevel()->setLevel(2);
    const auto modified = [&] { return m_win->windowTitle().endsWith(QStringLiteral(" [modified]")); };
    axisA->Param(1)->writeRaw(12345);
    ASSERT_TRUE(runUntil(modified)) << m_win->windowTitle().toStdString();

    // Saved: the title names the file and is no longer modified, without waiting for another event.
    m_dialogs.answerFile(m_dir.filePath(QStringLiteral("axis-a.mtr")));
    click("mnuFileSave");
    EXPECT_TRUE(runUntil([&] { return !modified(); }, 500)) << m_win->windowTitle().toStdString();
    EXPECT_TRUE(m_win->windowTitle().contains(QStringLiteral("axis-a>"))) << m_win->windowTitle().toStdString();

    // Neither enabling the motor nor writing a setting its own value changes the configuration.
    const struct {
        const char* what;
        std::function<void()> act;
    } unchanged[] = {
        {"enable", [&] { axisA->Param(407)->Field(QStringLiteral("Enable Req"))->setFieldVal(1); }},
        {"disable", [&] { axisA->Param(407)->Field(QStringLiteral("Enable Req"))->setFieldVal(0); }},
        {"same gain", [&] { axisA->Param(1)->writeRaw(12345); }},
    };
    for (const auto& c : unchanged) {
        SCOPED_TRACE(c.what);
        c.act();
        runUntil([] { return false; }, 300);
        EXPECT_FALSE(modified()) << m_win->windowTitle().toStdString();
    }
    axisA->Param(1)->writeRaw(500);
    EXPECT_TRUE(runUntil(modified)) << "a real change is still marked";
}

