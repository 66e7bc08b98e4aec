// The scope trace legend: the stacking of its frames, the items the scope
// panel's request shows, and the host that keeps one window.
#include "PanelTestHost.h"
#include "common/Twips.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/MainSession.h"
#include "netlib/api/XmlRegStore.h"
#include "halvane/ProductionRegistry.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/main/ToolWindows.h"
#include "StatusWindowsHost.h"
#include "halvane/main/ToolWindowsHost.h"
#include "halvane/status/StatusWindows.h"
#include "halvane/status/frmTdvScopeLegend.h"
#include "support/RecordingLog.h"
#include "support/StandInWindow.h"
#include "support/TestPaths.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include "netlib/sim/motor/AcqSampleRec.h"
#include "panels/scope/osc/ScopeColours.h"
#include "panels/scope/osc/StripChart.h"

#include <QtGui/QImage>
#include <gtest/gtest.h>

using namespace halvane;

namespace {

// Checks the legend's layout arithmetic with plain numbers, then opens the real window through the
// window host and measures what it shows. The fixture puts a settings store in a temporary folder
// behind the program's settings calls, so the placement saved on closing can be read back there.
// Expected colours come from the constants and functions of the scope's own drawing code, so a
// colour changed in just one of the two places makes a test fail. The window exists only after
// ShowLegend, which is why the tests call that before legend().
TEST(ScopeLegendStacking, FramesButtonAndWindowFollowEachOther) {
    struct Case {
        double driveTop, driveHeight, ioHeight, closeHeight;
        double ioTop, closeTop, formHeight;
    } cases[] = {
        {1890, 3075, 1380, 375, 5025, 6495, 7455},
        {0, 0, 0, 0, 60, 150, 735},
        {1890, 2370, 1380, 375, 4320, 5790, 6750},
    };
    // Each part starts below the one before it: 60 twips under the drive frame, 90 under the I/O
    // frame, and 585 from the button's lower edge to the window height. In the first case 1890 +
    // 3075 + 60 = 5025, then 5025 + 1380 + 90 = 6495, then 6495 + 375 + 585 = 7455. With zero
    // sizes only the gaps remain: 60, 150 and 735.
    for (const Case& c : cases) {
        const ScopeLegendStack s = stackScopeLegend(c.driveTop, c.driveHeight, c.ioHeight, c.closeHeight);
        EXPECT_DOUBLE_EQ(s.ioTop, c.ioTop);
        EXPECT_DOUBLE_EQ(s.closeTop, c.closeTop);
        EXPECT_DOUBLE_EQ(s.formHeight, c.formHeight);
    }
}

// Adds a settings store to the shared window host, so that a window can load and save its
// placement during a test.
class ScopeLegendHost : public ::testing::Test, protected statustest::StatusWindowsHost {
protected:
    ScopeLegendHost() {
        store.Open(QStringLiteral("Halvane"), settingsDir.path());
        halvane::XmlRegShimware::SetSettingsStore(&store);
    }
    // The store is registered through a static call and is a member here. It has to be
    // unregistered in the destructor body, because the members are destroyed right after it.
    ~ScopeLegendHost() override { halvane::XmlRegShimware::SetSettingsStore(nullptr); }
    frmTdvScopeLegend* legend() {
        // Looked up by name on each call, so a test sees the window the host has now; null if
        // there is none or it is of another type.
        return qobject_cast<frmTdvScopeLegend*>(windows.FindForm(QStringLiteral("frmTdvScopeLegend")));
    }
    /// Whether the caption and its sample are shown in the window.
    static bool shown(frmTdvScopeLegend* w, const char* text) {
        QLabel* c = w->caption(QString::fromLatin1(text));
        QLabel* s = w->sample(QString::fromLatin1(text));
        // An unknown caption counts as not shown. For a known one the caption and its sample must
        // agree, or the check below fails, and the caption's state is the answer.
        if (!c || !s) return false;
        EXPECT_EQ(c->isVisibleTo(w), s->isVisibleTo(w)) << text;
        return c->isVisibleTo(w);
    }

    // Declared before the store, so the folder is removed only after the store is gone.
    QTemporaryDir settingsDir;
    netlib::XmlRegStore store;
};

TEST_F(ScopeLegendHost, OpenedFromTheScopeItShowsTheLimitAndStepItemsWithoutTheTrigger) {
    EXPECT_TRUE(productionRegistry().has(QStringLiteral("frmTdvScopeLegend")));
    windows.ShowLegend();
    frmTdvScopeLegend* w = legend();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Legend - Scope Traces"));
    EXPECT_TRUE(shown(w, "Positive Limit"));
    EXPECT_TRUE(shown(w, "Negative Limit"));
    EXPECT_TRUE(shown(w, "Steps detected (input B only in S&D mode)"));
    // The one caption in this list that must be hidden when the legend is opened from the scope.
    EXPECT_FALSE(shown(w, "Trigger detected (enbl only in IncPosn and Burst modes)"));
    EXPECT_TRUE(shown(w, "Qualifying hard stop home"));
    EXPECT_TRUE(shown(w, "Shutdown, Move Lock, or Warning"));
    for (const char* item : {"Trigger Point", "'A' Cursor", "'B' Cursor", "Idle", "Positive", "Negative",
                             "Not In Range", "Qualifying Move Done", "Over-Speed", "Torque + Voltage Saturation",
                             "Torque Saturation", "Voltage Saturation", "Pqx Regen Active", "Enable/OK", "Disabled",
                             "Low Bus Power", "Asserted", "De-Asserted"})
        EXPECT_TRUE(shown(w, item)) << item;
    // The samples are drawn in the colours the scope draws with.
    const auto middle = [&](const char* item) {
        // The colour is taken from the centre pixel of the sample, so a sample must have its
        // colour there.
        const QImage image = w->sample(QString::fromLatin1(item))->pixmap().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    EXPECT_EQ(middle("'A' Cursor"), panels::osc::kX1CursorColour);
    EXPECT_EQ(middle("'B' Cursor"), panels::osc::kX2CursorColour);
    EXPECT_EQ(middle("Asserted"), panels::osc::kInputAssertedColour);
    EXPECT_EQ(middle("Steps detected (input B only in S&D mode)"), panels::osc::kStepsDetectedColour);
    // Each state's sample has the colour the strip chart gives the code the motor sends for it.
    using namespace netlib::sim;
    const struct {
        const char* caption;
        int code;
    } driveItems[] = {{"Over-Speed", DriveStateOverspeed},
                      {"Torque + Voltage Saturation", DriveStateTorqueAndVoltageSat},
                      {"Torque Saturation", DriveStateTorqueSat},
                      {"Voltage Saturation", DriveStateVoltageSat},
                      {"Enable/OK", DriveStateOk},
                      {"Positive Limit", DriveStatePositiveLimit},
                      {"Negative Limit", DriveStateNegativeLimit},
                      {"Qualifying hard stop home", DriveStateHardStopHome},
                      {"Shutdown, Move Lock, or Warning", DriveStateShutdown}};
    for (const auto& item : driveItems)
        EXPECT_EQ(middle(item.caption), panels::osc::exceptionToVolts(item.code, 0).colour) << item.caption;
    // The move samples' bands, above the level line.
    const auto band = [&](const char* item) {
        const QImage image = w->sample(QString::fromLatin1(item))->pixmap().toImage();
        // Taken a quarter of the way across and in the fourth row from the top, because the centre
        // pixel could fall on the level line instead of the band.
        return image.pixelColor(image.width() / 4, 3);
    };
    EXPECT_EQ(band("Qualifying Move Done"), panels::osc::moveStateToVolts(MoveStateDone).colour);
    // The code for a finished move outside its range is the sum of the two state values, and the
    // strip chart is asked for that sum.
    EXPECT_EQ(band("Not In Range"), panels::osc::moveStateToVolts(MoveStateDone + MoveStateNotInRange).colour);
    EXPECT_EQ(w->perfHeading->text(), QStringLiteral("Performance Status"));
    EXPECT_EQ(w->ioHeading->text(), QStringLiteral("Logical state for input A, input B and enable"));

    // Stacking: the drive frame is 3075 twips high, the I/O frame 60 below it, Close 90 below that.
    const double perPixel = common::Twips::perPixelY();
    EXPECT_NEAR(w->DriveFrame->height() * perPixel, 3075, perPixel);
    // QRect::bottom() is the last row inside the frame, hence the extra 1: a frame ending at row 9
    // and the next one starting at row 14 have 4 rows between them. Two edges are rounded to
    // pixels, so the tolerance is two pixels.
    EXPECT_NEAR((w->IOFrame->y() - w->DriveFrame->geometry().bottom() - 1) * perPixel, 60, 2 * perPixel);
    EXPECT_NEAR((w->ExitCmd->y() - w->IOFrame->geometry().bottom() - 1) * perPixel, 90, 2 * perPixel);
    EXPECT_GT(w->height(), w->ExitCmd->geometry().bottom());
    // Every caption fits beside its image inside the window.
    for (QLabel* c : w->findChildren<QLabel*>(QStringLiteral("caption"))) {
        if (c->isVisibleTo(w)) {
            // The right edge is mapped into the window's coordinates, because a caption's own
            // position is relative to its parent. Hidden captions are skipped.
            EXPECT_LE(c->mapTo(w, QPoint(c->width(), 0)).x(), w->width()) << c->text().toStdString();
        }
    }
    ASSERT_TRUE(w->grab().save(testsupport::screenPath(QStringLiteral("frmTdvScopeLegend"))));
}

TEST_F(ScopeLegendHost, ALoadedWindowKeepsItsLayoutAndCloseSavesItsPlacement) {
    windows.ShowLegend();
    frmTdvScopeLegend* w = legend();
    ASSERT_NE(w, nullptr);
    // A flag set while loaded changes nothing until the next load.
    w->setIsForVyq(false);
    // Showing a window that is already loaded must not lay it out again, so the trigger item stays
    // hidden.
    w->show();
    EXPECT_FALSE(w->caption(QStringLiteral("Trigger detected (enbl only in IncPosn and Burst modes)"))->isVisibleTo(w));
    // A second request while it is open brings up the same window.
    windows.ShowLegend();
    EXPECT_EQ(legend(), w);
    w->ExitCmd->click();
    // Hidden and unloaded are checked separately, since the next request rebuilds the layout only
    // for an unloaded window.
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isLoaded());
    EXPECT_FALSE(halvane::XmlRegShimware::XmlGetSetting(QStringLiteral("FormLoc\\frmTdvScopeLegend"), QString())
                     .isEmpty())
        << "Close saves the placement under the window's key";
    // Closed, it is unloaded: the next request loads it again with the scope's layout.
    windows.ShowLegend();
    // Not compared with the first pointer: the test leaves open whether the host reuses the object
    // or makes another.
    frmTdvScopeLegend* again = legend();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    // The flag set to false earlier must not carry over into this load, or the limit items would
    // be gone.
    EXPECT_TRUE(again->caption(QStringLiteral("Positive Limit"))->isVisibleTo(again));
}

} // namespace
