/*
 * Checks the nested hourglass pointer, the version text and the centring of a window.
 * PushHourglass saves the current screen pointer and sets a new one; PopHourglass puts the saved
 * one back, so the calls must come in pairs. Pointer and stack outlive a single test, so the
 * fixture resets them.
 */
#include "halvane/foundation/XmlRegFormShimware.h"
#include "netlib/api/OutsideError.h"
#include "platform/gui/Screens.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

using namespace halvane;

using namespace XmlRegFormShimware;

namespace {

constexpr qint16 kHourglass = 11;

class Hourglass : public ::testing::Test {
protected:
    void SetUp() override { setScreenPointer(0); }
    void TearDown() override {
        // Popping comes first because each pop writes a saved pointer back, which would undo the
        // reset to 0.
        while (hourglassDepth() > 0)
            PopHourglass();
        setScreenPointer(0);
    }
};

TEST_F(Hourglass, NestedPushesAndPopsRestoreThePointerOfTheCaller) {
    setScreenPointer(3);
    PushHourglass(kHourglass);
    EXPECT_EQ(screenPointer(), 11);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    PushHourglass(kHourglass);
    PopHourglass();
    EXPECT_EQ(screenPointer(), 11); // still inside the outer operation
    PopHourglass();
    EXPECT_EQ(screenPointer(), 3);
    PopHourglass(); // empty stack: nothing changes
    EXPECT_EQ(screenPointer(), 3);
    EXPECT_EQ(hourglassDepth(), 0);

    setScreenPointer(0);
    PushHourglass(kHourglass);
    setScreenPointer(1); // code sets the arrow in between
    PopHourglass();
    // The pop restores the 0 saved by the push, whatever was set in between, and at 0 no override
    // cursor remains.
    EXPECT_EQ(screenPointer(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Hourglass, TheStackOverflowsAfter32767Entries) {
    for (int i = 0; i < 32767; ++i)
        PushHourglass(kHourglass);
    try {
        PushHourglass(kHourglass);
        ADD_FAILURE() << "no overflow";
    } catch (const netlib::OutsideError& e) {
        // 32767 is the largest signed 16-bit value. The push beyond it raises error 6 and leaves
        // the depth as it was.
        EXPECT_EQ(e.number(), 6);
    }
    EXPECT_EQ(hourglassDepth(), 32767);
    while (hourglassDepth() > 0)
        PopHourglass();
    EXPECT_EQ(screenPointer(), 0);
}

TEST(FormUtilities, VersionText) {
    EXPECT_EQ(versionText(1, 2, 103), QStringLiteral("V1.2.103"));
    EXPECT_EQ(versionText(1, 0, 0), QStringLiteral("V1.0.0"));
    EXPECT_EQ(AppVersionText(),
              versionText(HALVANE_VERSION_MAJOR, HALVANE_VERSION_MINOR, HALVANE_VERSION_PATCH));
}

TEST(FormUtilities, CenterFormUsesThePrimaryScreenOnly) {
    using namespace platform::Screens;
    ScopedFakeScreens screens(FakeScreens{
        {{1, {0, 0, 1920, 1080}, {0, 40, 1920, 1080}}, {2, {1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}}}});
    QWidget window;
    window.setGeometry(3000, 900, 400, 300);
    CenterForm(&window);
    // Centred on the full first screen: (1920 - 400) / 2 = 760 and (1080 - 300) / 2 = 390. The
    // work area starting at 40 would give 410 instead. The window starts on the second screen, so
    // it has to move across.
    EXPECT_EQ(window.frameGeometry(), QRect(760, 390, 400, 300));
}

} // namespace
