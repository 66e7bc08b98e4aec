// The configuration report from the main window on the simulated network:
// Expert > Configuration Report with Axis A attached, one window kept, and the
// detail lines at access level 8.

#include "mainwindow/MainWindowFixture.h"

#include "halvane/files/ConfigReportCommands.h"
#include "halvane/files/frmReport.h"
#include "netlib/api/LockLevelObj.h"

using namespace halvane;

namespace {

class MainWindowReportTest : public MainWindowFixture {};

TEST_F(MainWindowReportTest, MenuShowsTheReportOfTheAttachedNodeInOneWindow) {
    startOnline();
    click("mnuDrvConfigItem");
    halvane::frmReport* report = m_win->configReport()->reportWindow();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->isVisible());
    const QString text = report->GenericContents();
    EXPECT_TRUE(text.contains("User ID:\tAxis A\r\n"));
    EXPECT_TRUE(text.contains("Software Version Information:"));
    EXPECT_FALSE(text.contains("____Key="));
    click("mnuDrvConfigItem");
    EXPECT_EQ(m_win->configReport()->reportWindow(), report);
}

TEST_F(MainWindowReportTest, AccessLevelEightAddsTheDetailLines) {
    startOnline();
    m_win->session().currentNode()->NodeLockLevel()->setLevel(8);
    click("mnuDrvConfigItem");
    ASSERT_TRUE(m_win->configReport()->reportWindow());
    EXPECT_TRUE(m_win->configReport()->reportWindow()->GenericContents().contains("____Key="));
}

} // namespace
