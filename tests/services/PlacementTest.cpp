#include "common/Twips.h"
#include "halvane/foundation/FormFuncsXML.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/foundation/clsMonitors.h"
#include "netlib/api/XmlRegStore.h"
#include "platform/gui/Screens.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace halvane;

using platform::Screens::Area;
using platform::Screens::FakeScreens;
using platform::Screens::Monitor;
using platform::Screens::ScopedFakeScreens;

class frmPlacementProbe : public QWidget {
    Q_OBJECT
public:
    frmPlacementProbe() {
        move(50, 60);
        resize(400, 300);
    }
};

namespace {

Monitor monitor(qint32 handle, Area bounds, Area work) {
    return {handle, bounds, work};
}

const Area kPrimary{0, 0, 1920, 1080};
const Area kPrimaryWork{0, 0, 1920, 1040}; // task bar of 40 pixels at the bottom

FakeScreens single() {
    return {{monitor(1, kPrimary, kPrimaryWork)}};
}
FakeScreens sideBySide() {
    return {{monitor(1, kPrimary, kPrimaryWork), monitor(2, {1920, 0, 3840, 1080}, {1920, 0, 3840, 1080})}};
}
FakeScreens stacked() {
    return {{monitor(1, kPrimary, kPrimaryWork), monitor(2, {0, 1080, 1920, 2160}, {0, 1080, 1920, 2160})}};
}
FakeScreens leftOfPrimary() {
    return {{monitor(1, kPrimary, kPrimaryWork), monitor(2, {-1920, 0, 0, 1080}, {-1920, 0, 0, 1080})}};
}
FakeScreens taskBarOnTop() {
    return {{monitor(1, kPrimary, {0, 40, 1920, 1080})}};
}

class Placement : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_store.Open(QStringLiteral("Halvane"), m_dir.path());
        XmlRegShimware::SetSettingsStore(&m_store);
    }
    void TearDown() override { XmlRegShimware::SetSettingsStore(nullptr); }

    QTemporaryDir m_dir;
    netlib::XmlRegStore m_store;
};

TEST_F(Placement, RestoreAcceptsOnlyCornersOnAWorkAreaWithinTheDesktop) {
    enum Layout { Single, SideBySide, Stacked, LeftOfPrimary, TaskBarOnTop };
    struct Case {
        Layout layout;
        const char* stored;
        QRect expected; // pixels
    };
    const QRect centred(760, 370, 400, 300); // on the primary monitor, size kept
    const Case cases[] = {
        {Single, "1200 2400 6000 4500 0", {160, 80, 400, 300}},
        {Single, "1200 2400 9000 7500 0", {160, 80, 600, 500}},
        // Top at 90 % of the desktop: accepted, and moved up so that the whole window (with the
        // frame a window not yet shown is given room for, 34 pixels) lies on the work area.
        {Single, "14580 2400 6000 4500 0", {160, 706, 400, 300}},
        {Single, "14595 2400 6000 4500 0", centred},              // below it, though on the work area
        {Single, "15285 2400 6000 4500 0", centred},
        {SideBySide,
         "1200 28485 6000 4500 0",
         {1512, 80, 400, 300}}, // 21 pixels left of the work area's edge: wholly on that monitor
        {SideBySide, "1200 28500 6000 4500 0", centred}, // 20 pixels
        {Stacked, "15285 2400 6000 4500 0", {160, 706, 400, 300}}, // on the monitor of its corner
        {Stacked, "15300 2400 6000 4500 0", centred},
        {LeftOfPrimary, "1200 -15000 6000 4500 0", {-1000, 80, 400, 300}},
        {LeftOfPrimary, "-150 2400 6000 4500 0", centred},
        {Single, "1200 37500 6000 4500 0", centred}, // last on a monitor no longer attached
        {Single, "1200 2400", {160, 80, 400, 300}},
        {Single, "garbage", {0, 0, 400, 300}},
        {Single, "", {0, 0, 400, 300}},
        {TaskBarOnTop, "garbage", centred},
        {Single, "1200  2400 6000 4500 0", {0, 80, 160, 400}}, // two blanks: an empty piece
    };
    for (const Case& c : cases) {
        const FakeScreens layouts[] = {single(), sideBySide(), stacked(), leftOfPrimary(), taskBarOnTop()};
        ScopedFakeScreens screens(layouts[c.layout]);
        frmPlacementProbe window;
        m_store.SetValue(QStringLiteral("FormLoc\\frmPlacementProbe"), QString::fromLatin1(c.stored));
        XmlRegFormShimware::RestoreFormLoc(&window);
        EXPECT_EQ(window.frameGeometry(), c.expected) << c.layout << " \"" << c.stored << "\"";
    }
}

TEST_F(Placement, WithoutAStoredEntryTheOffsetMovesTheDefaultPosition) {
    ScopedFakeScreens screens(single());
    frmPlacementProbe first, second;
    first.move(100, 100);
    second.move(100, 100);
    XmlRegFormShimware::RestoreFormLoc(&first, 0);
    XmlRegFormShimware::RestoreFormLoc(&second, 400); // 400 twips, 26.7 pixels
    EXPECT_EQ(first.pos(), QPoint(100, 100));
    EXPECT_EQ(second.pos(), QPoint(127, 127));
}

TEST_F(Placement, AWindowOpenedForTheFirstTimeShowsItsTitleBarOnTheScreen) {
    // Nothing stored: the window comes up where it stands, with its frame (title bar and close
    // box) on the screen, not its client area there and the frame above the screen's top.
    ScopedFakeScreens screens(single());
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        frmPlacementProbe window;
        if (fixed) window.setFixedSize(400, 300);
        window.move(0, 0);
        XmlRegFormShimware::RestoreFormLoc(&window);
        // Some window managers put the client where the frame was asked for: the place is
        // applied again once the window has its frame.
        EXPECT_NE(window.findChild<QObject*>(QStringLiteral("placeOnceFramed")), nullptr);
        window.show();
        QApplication::processEvents();
        ASSERT_NE(window.frameGeometry(), window.geometry()) << "the test needs a window frame";
        EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(0, 0));
        EXPECT_EQ(window.size(), QSize(400, 300)) << "it keeps the size it chose";
    }
}

TEST_F(Placement, FixedSizeWindowsRestoreTheirPositionOnly) {
    ScopedFakeScreens screens(single());
    frmPlacementProbe dialog;
    dialog.setFixedSize(400, 300);
    m_store.SetValue(QStringLiteral("FormLoc\\frmPlacementProbe"), QStringLiteral("1200 2400 9000 7500 0"));
    XmlRegFormShimware::RestoreFormLoc(&dialog);
    EXPECT_EQ(dialog.frameGeometry(), QRect(160, 80, 400, 300));
}

TEST_F(Placement, SaveWritesTwipsOnlyInTheNormalState) {
    ScopedFakeScreens screens(single());
    frmPlacementProbe window;
    window.setGeometry(160, 80, 400, 300);
    XmlRegFormShimware::SaveFormLoc(&window);
    EXPECT_EQ(m_store.GetValue(QStringLiteral("FormLoc\\frmPlacementProbe"), {}),
              QStringLiteral("1200 2400 6000 4500 0"));

    window.move(300, 300);
    window.setWindowState(Qt::WindowMaximized);
    XmlRegFormShimware::SaveFormLoc(&window);
    window.setWindowState(Qt::WindowMinimized);
    XmlRegFormShimware::SaveFormLoc(&window);
    EXPECT_EQ(m_store.GetValue(QStringLiteral("FormLoc\\frmPlacementProbe"), {}),
              QStringLiteral("1200 2400 6000 4500 0"));

    // Back in the normal state the window has a native frame: the outer rectangle is kept.
    window.setWindowState(Qt::WindowNoState);
    const QRect outer = window.frameGeometry();
    FormFuncsXML::SaveWinLook(m_store, &window, 2);
    EXPECT_EQ(m_store.GetValue(QStringLiteral("FormLoc\\frmPlacementProbe\\2"), {}),
              QStringLiteral("%1 %2 %3 %4 0")
                  .arg(outer.y() * 15)
                  .arg(outer.x() * 15)
                  .arg(outer.width() * 15)
                  .arg(outer.height() * 15));
    frmPlacementProbe again;
    again.setWindowState(Qt::WindowNoState); // a native window with the same frame
    FormFuncsXML::RestoreWinLook(m_store, &again, 0, 2);
    EXPECT_EQ(again.frameGeometry(), outer);
}

TEST_F(Placement, SavingRightAfterRestoringWritesTheSameText) {
    // Restarting the program restores a window before it is shown and saves it
    // when it closes; the window must not creep from one start to the next.
    ScopedFakeScreens screens(single());
    const QString key = QStringLiteral("FormLoc\\frmPlacementProbe");
    const QString stored = QStringLiteral("3000 4500 15030 6000 0");
    m_store.SetValue(key, stored);
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        frmPlacementProbe window;
        XmlRegFormShimware::RestoreFormLoc(&window);
        window.show();
        QApplication::processEvents();
        const QRect frame = window.frameGeometry(), client = window.geometry();
        ASSERT_NE(frame, client) << "the test needs a window frame";
        EXPECT_GT(client.top(), frame.top());
        EXPECT_GT(frame.width(), client.width());
        XmlRegFormShimware::SaveFormLoc(&window);
        EXPECT_EQ(m_store.GetValue(key, {}), stored);
    }
    // A window that sizes itself after the restore keeps its own size when it shows.
    {
        frmPlacementProbe window;
        XmlRegFormShimware::RestoreFormLoc(&window);
        window.resize(300, 200);
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(window.size(), QSize(300, 200));
    }
    // A window that is already shown is placed with its frame at once.
    frmPlacementProbe shown;
    shown.show();
    QApplication::processEvents();
    XmlRegFormShimware::RestoreFormLoc(&shown);
    XmlRegFormShimware::SaveFormLoc(&shown);
    EXPECT_EQ(m_store.GetValue(key, {}), stored);
    EXPECT_EQ(shown.frameGeometry(), QRect(300, 200, 1002, 400));
}

TEST_F(Placement, AWindowClosedBeforeItsFrameIsKnownKeepsThePlaceItWasAskedFor) {
    // A prompt answered at once closes before the window manager has told where its frame is,
    // its client area a title bar below the corner it was asked for: the place kept is the one
    // asked for, so the prompt opens at the same place every time, not a title bar off each time.
    ScopedFakeScreens screens(single());
    const QString key = QStringLiteral("FormLoc\\frmPlacementProbe");
    const QString stored = QStringLiteral("3000 4500 6000 4500 0");
    m_store.SetValue(key, stored);
    for (int open = 1; open <= 3; ++open) {
        SCOPED_TRACE(open);
        frmPlacementProbe window;
        window.setAttribute(Qt::WA_DontShowOnScreen); // no frame comes
        XmlRegFormShimware::RestoreFormLoc(&window);
        window.show();
        QApplication::processEvents();
        ASSERT_FALSE(FormFuncsXML::frameKnown(&window));
        // Where the window manager puts the client area: under the title bar of the frame asked for.
        window.move(window.pos() + QPoint(1, 20));
        XmlRegFormShimware::SaveFormLoc(&window);
        EXPECT_EQ(m_store.GetValue(key, {}).toStdString(), stored.toStdString());
    }
}

TEST(WindowFrame, AFrameIsOneRoundTheClientArea) {
    // While a window manager frames a window it may report, for a moment, a stub of 1 x 1 at the
    // client's corner: the frame is not known until one encloses the client area.
    const QRect client(206, 234, 452, 314);
    const struct {
        QRect frame;
        bool known;
    } cases[] = {
        {client, false},                        // no frame at all
        {QRect(206, 234, 1, 1), false},         // the stub while framing
        {QRect(205, 214, 454, 335), true},      // title bar and border
        {QRect(205, 214, 454, 200), false},     // not round the whole client area
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame.height());
        EXPECT_EQ(FormFuncsXML::isFrameAround(c.frame, client), c.known);
    }
}

TEST(ToolWindowPlace, AFirstPlaceCoversNeitherTheMenuBarNorTheMotorPanel) {
    const QRect screen(0, 0, 1920, 1040);
    // A main window with its menu bar and, under it on the right, the motor panel.
    const QRect owner(100, 50, 1000, 700), menu(104, 80, 992, 22), panel(400, 102, 690, 300);
    // The same window at the right edge of the screen.
    const QRect ownerRight(1300, 50, 600, 700), menuRight(1304, 80, 592, 22), panelRight(1500, 102, 390, 300);
    // A main window that fills a small screen.
    const QRect small(0, 0, 800, 600), ownerSmall(0, 0, 800, 600), menuSmall(0, 30, 800, 22),
        panelSmall(300, 52, 500, 300);
    const struct {
        const char* name;
        QSize frame;
        QRect owner, screen;
        QList<QRect> parts;
        QPoint expected;
    } cases[] = {
        {"under them", {400, 300}, owner, screen, {menu, panel}, {100, 410}},
        {"too tall for under them: right of the window", {400, 700}, owner, screen, {menu, panel}, {1108, 50}},
        {"no room on the right: left of the window",
         {400, 700},
         ownerRight,
         screen,
         {menuRight, panelRight},
         {892, 50}},
        {"no clear place: under them, the title bar on the screen",
         {400, 500},
         ownerSmall,
         small,
         {menuSmall, panelSmall},
         {0, 360}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint p = FormFuncsXML::clearTopLeft(c.frame, c.owner, c.parts, c.screen);
        EXPECT_EQ(p, c.expected);
        for (const QRect& part : c.parts)
            EXPECT_FALSE(QRect(p, c.frame).intersects(part));
    }
}

TEST_F(Placement, AWindowWithoutAStoredPlaceOpensClearOfItsOwnersParts) {
    ScopedFakeScreens screens(single());
    QWidget owner;
    owner.setGeometry(10, 10, 500, 260);
    owner.show();
    QApplication::processEvents();
    const QPoint origin = owner.mapToGlobal(QPoint(0, 0));
    const QList<QRect> parts{QRect(origin, QSize(500, 22)), QRect(origin + QPoint(150, 22), QSize(350, 150))};
    frmPlacementProbe window;
    window.resize(300, 200);
    XmlRegFormShimware::RestoreFormLoc(&window); // nothing stored: where it stands
    FormFuncsXML::PlaceClearOf(m_store, &window, &owner, parts, 0);
    window.show();
    QApplication::processEvents();
    QApplication::processEvents();
    for (const QRect& part : parts)
        EXPECT_FALSE(window.frameGeometry().intersects(part))
            << window.frameGeometry().x() << "," << window.frameGeometry().y();

    // A stored place is the user's and stays.
    m_store.SetValue(QStringLiteral("FormLoc\\frmPlacementProbe"), QStringLiteral("1200 2400 6000 4500 0"));
    frmPlacementProbe stored;
    XmlRegFormShimware::RestoreFormLoc(&stored);
    FormFuncsXML::PlaceClearOf(m_store, &stored, &owner, parts, 0);
    EXPECT_EQ(stored.frameGeometry().topLeft(), QPoint(160, 80));
}

TEST(ScreenFit, AWindowIsCutDownToTheAreaWhereItIsLargerThenMovedOntoIt) {
    const QRect area(0, 0, 1600, 1000);
    const struct {
        const char* name;
        QRect frame;
        QSize minimum;
        QRect expected;
    } cases[] = {
        {"on the area: unchanged", {100, 100, 400, 300}, {200, 100}, {100, 100, 400, 300}},
        {"below the bottom: moved up", {2, 302, 1048, 761}, {600, 400}, {2, 239, 1048, 761}},
        {"right of the edge and above the top: moved in", {1500, -50, 400, 300}, {0, 0}, {1200, 0, 400, 300}},
        {"taller than the area: cut down to it", {10, 300, 800, 1200}, {600, 400}, {10, 0, 800, 1000}},
        {"larger than the area both ways", {-100, -100, 2000, 1300}, {600, 400}, {0, 0, 1600, 1000}},
        {"its minimum larger than the area: its corner on the area", {200, 200, 1800, 900}, {1700, 400},
         {0, 100, 1700, 900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormFuncsXML::fitInto(c.frame, c.minimum, area), c.expected);
    }
}

TEST_F(Placement, APlacementFromALargerScreenComesBackWhollyOnTheSmallerOne) {
    // 1600 x 1000 with a 40-pixel task bar; the windows were last closed on a 1920 x 1200 screen.
    ScopedFakeScreens screens(FakeScreens{{monitor(1, {0, 0, 1600, 1000}, {0, 0, 1600, 960})}});
    const QRect work(0, 0, 1600, 960);
    const struct {
        const char* name;
        const char* stored;
        bool fixed;
        QSize minimum;
    } cases[] = {
        {"low on the old screen", "4530 15000 15600 10905 0", false, {}},    // 1040 x 727 at (1000, 302)
        {"larger than the new screen", "300 300 28800 17400 0", false, {}}, // 1920 x 1160
        {"larger, with a minimum size", "300 300 28800 17400 0", false, {900, 700}},
        {"a fixed-size dialog low on it", "13500 1500 6000 4500 0", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_store.SetValue(QStringLiteral("FormLoc\\frmPlacementProbe"), QString::fromLatin1(c.stored));
        frmPlacementProbe window;
        if (c.fixed) window.setFixedSize(400, 300);
        if (c.minimum.isValid()) window.setMinimumSize(c.minimum);
        XmlRegFormShimware::RestoreFormLoc(&window);
        window.show();
        QApplication::processEvents();
        QApplication::processEvents();
        ASSERT_NE(window.frameGeometry(), window.geometry()) << "the test needs a window frame";
        const QRect outer = window.frameGeometry();
        EXPECT_TRUE(work.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x"
                                          << outer.height();
        if (c.minimum.isValid()) {
            EXPECT_GE(window.width(), c.minimum.width());
            EXPECT_GE(window.height(), c.minimum.height());
        }
        if (c.fixed) {
            EXPECT_EQ(window.size(), QSize(400, 300)) << "a fixed-size dialog keeps its size";
        }
    }
}

TEST_F(Placement, AWindowTooTallForTheRoomUnderItsOwnersPartsStaysWhollyOnTheScreen) {
    // The auto-tune monitor (1040 x 727) opened under the main window's motor panel on a
    // 1600 x 1000 screen ran past the bottom edge.
    ScopedFakeScreens screens(FakeScreens{{monitor(1, {0, 0, 1600, 1000}, {0, 0, 1600, 1000})}});
    QWidget owner;
    owner.setGeometry(2, 30, 1590, 960);
    owner.show();
    QApplication::processEvents();
    const QPoint origin = owner.mapToGlobal(QPoint(0, 0));
    const QList<QRect> parts{QRect(origin, QSize(1590, 22)), QRect(origin + QPoint(600, 22), QSize(990, 240))};
    for (const int minimumHeight : {0, 600, 900}) {
        SCOPED_TRACE(minimumHeight);
        frmPlacementProbe window;
        window.resize(1040, 727);
        window.setMinimumHeight(minimumHeight);
        XmlRegFormShimware::RestoreFormLoc(&window); // nothing stored: where it stands
        FormFuncsXML::PlaceClearOf(m_store, &window, &owner, parts, 0);
        window.show();
        QApplication::processEvents();
        QApplication::processEvents();
        const QRect outer = window.frameGeometry();
        EXPECT_TRUE(QRect(0, 0, 1600, 1000).contains(outer))
            << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
        if (minimumHeight <= 600) {
            // Shrunk to the room under the parts, which stay in sight.
            for (const QRect& part : parts)
                EXPECT_FALSE(outer.intersects(part));
            EXPECT_LT(window.height(), 727);
        } else {
            EXPECT_GE(window.height(), minimumHeight) << "not below its minimum: over the parts instead";
        }
    }
}

TEST(CentreOnOwner, ADialogCentredOnTheMainWindowLeavesItsMenuBarInSightAndStaysOnTheScreen) {
    // A main window with a menu bar (at the top of a 1280 x 800 screen, still short while its
    // panels load, or low on the screen) and dialogs of several heights centred on it.
    ScopedFakeScreens screens(FakeScreens{{monitor(1, {0, 0, 1280, 800}, {0, 0, 1280, 800})}});
    QMainWindow main;
    main.setMenuBar(new QMenuBar(&main));
    main.menuBar()->addMenu(QStringLiteral("&File"));
    main.setCentralWidget(new QWidget(&main));
    const struct {
        const char* name;
        QRect mainPlace;
        int dialogHeight;
    } cases[] = {
        {"short main window, tall dialog", {0, 0, 863, 342}, 314},
        {"short main window, taller dialog", {0, 0, 863, 342}, 600},
        {"main window low on the screen", {0, 500, 863, 400}, 300},
        {"dialog as tall as the screen", {0, 0, 863, 342}, 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main.setGeometry(c.mainPlace);
        main.show();
        QApplication::processEvents();
        frmPlacementProbe dialog;
        dialog.resize(450, c.dialogHeight);
        XmlRegFormShimware::CenterFormOn(&dialog, &main);
        const QRect placed(dialog.pos(), dialog.frameGeometry().size());
        const QRect bar(main.menuBar()->mapToGlobal(QPoint(0, 0)), main.menuBar()->size());
        EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(placed) || placed.top() == 0)
            << placed.y() << " " << placed.height();
        if (c.dialogHeight + bar.bottom() < 800) {
            EXPECT_FALSE(placed.intersects(bar)) << placed.y();
        }
        EXPECT_NEAR(placed.center().x(), main.frameGeometry().center().x(), 1);
    }
}

TEST_F(Placement, TwipsFollowTheLogicalDotsPerInch) {
    FakeScreens layout = single();
    layout.logicalDpiX = layout.logicalDpiY = 120; // 12 twips per pixel
    ScopedFakeScreens screens(layout);
    frmPlacementProbe window;
    window.setGeometry(100, 50, 400, 300);
    XmlRegFormShimware::SaveFormLoc(&window);
    EXPECT_EQ(m_store.GetValue(QStringLiteral("FormLoc\\frmPlacementProbe"), {}),
              QStringLiteral("600 1200 4800 3600 0"));
    window.setGeometry(0, 0, 10, 10);
    XmlRegFormShimware::RestoreFormLoc(&window);
    EXPECT_EQ(window.frameGeometry(), QRect(100, 50, 400, 300));
}

TEST(Monitors, NoMonitorSupportGivesOneEntryForThePrimaryScreen) {
    FakeScreens layout = single();
    layout.reportsMonitors = false;
    ScopedFakeScreens screens(layout);
    const clsMonitors monitors;
    ASSERT_EQ(monitors.Monitors().size(), 1u);
    const clsMonitor& m = monitors.Monitors()[0].second;
    EXPECT_EQ(monitors.Monitors()[0].first, QStringLiteral("0"));
    EXPECT_EQ(m.Handle(), 0);
    EXPECT_EQ(QRect(m.Left(), m.Top(), m.Right(), m.Bottom()), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(QRect(m.WorkLeft(), m.WorkTop(), m.WorkRight(), m.WorkBottom()), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(m.Width(), 1920);
    EXPECT_EQ(m.Height(), 1080);
    EXPECT_EQ(monitors.DesktopWidth(), 1920);
    EXPECT_EQ(monitors.DesktopHeight(), 1080);
}

TEST(Monitors, GridProbesFindMonitorsLargeEnoughToHoldAProbePoint) {
    {
        ScopedFakeScreens screens(sideBySide());
        const clsMonitors monitors;
        EXPECT_EQ(monitors.DesktopWidth(), 3840);
        ASSERT_EQ(monitors.Monitors().size(), 2u);
        EXPECT_EQ(monitors.Monitors()[1].first, QStringLiteral("2"));
        EXPECT_EQ(monitors.Monitors()[1].second.Left(), 1920);
        EXPECT_EQ(monitors.Monitors()[1].second.Width(), 1920);
        EXPECT_EQ(monitors.Monitors()[0].second.WorkBottom(), 1040);
        EXPECT_EQ(monitors.GetMonitorFromXYPoint(4160, 240, 0), 0);
        EXPECT_EQ(monitors.GetMonitorFromXYPoint(4160, 240, 1), 1);
        EXPECT_EQ(monitors.GetMonitorFromXYPoint(4160, 240, 2), 2);
    }
    {
        FakeScreens layout = single();
        layout.monitors.push_back(monitor(7, {1920, 0, 2220, 200}, {1920, 0, 2220, 200})); // 300 x 200
        ScopedFakeScreens screens(layout);
        const clsMonitors monitors;
        EXPECT_EQ(monitors.Monitors().size(), 1u);
        EXPECT_EQ(monitors.Monitor(QStringLiteral("7")), nullptr);
    }
}

TEST(Monitors, CentringUsesTheWorkAreaSizeFromTheMonitorOrigin) {
    ScopedFakeScreens screens(taskBarOnTop());
    const clsMonitors monitors;
    frmPlacementProbe window;
    EXPECT_FALSE(monitors.CenterFormOnMonitor(&window));
    // The work area's centre would put the top at 410; measured from the monitor's origin it is 370.
    EXPECT_EQ(window.frameGeometry(), QRect(760, 370, 400, 300));

    ScopedFakeScreens two(sideBySide());
    frmPlacementProbe reference, centred;
    reference.move(2500, 100);
    clsMonitors().CenterFormOnMonitor(&centred, &reference);
    EXPECT_EQ(centred.frameGeometry(), QRect(1920 + 760, 390, 400, 300));
}

TEST(Monitors, RealScreensAreFound) {
    const clsMonitors monitors;
    EXPECT_GE(monitors.Monitors().size(), 1u);
    EXPECT_GT(monitors.DesktopWidth(), 0);
    EXPECT_GT(common::Twips::perPixelX(), 0);
}

} // namespace

#include "PlacementTest.moc"
