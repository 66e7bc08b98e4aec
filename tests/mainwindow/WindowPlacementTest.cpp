// Where the program's windows open the first time, with a fresh settings store, on the screens
// users have: every window wholly on the work area and clear of the main window's menu bar,
// the main window itself included (it never runs past the bottom edge).

#include "MainWindowFixture.h"

#include "support/OnConnectAnswer.h"
#include "support/TestPaths.h"

#include "common/ResCaptions.h"
#include "halvane/foundation/FormFuncsXML.h"
#include "panels/scope/ScopeFormOwz.h"
#include "platform/gui/Screens.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>

#include <map>

namespace {

using platform::Screens::FakeScreens;
using platform::Screens::ScopedFakeScreens;

QString text(const QRect& r) {
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

struct ScreenSize {
    const char* name;
    QRect work;
};

class WindowPlacement : public MainWindowFixture, public ::testing::WithParamInterface<ScreenSize> {
protected:
    void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    /// The program's windows; a modal one's outer rectangle is taken while it is shown.
    ToolWindowRegistry registry() {
        ToolWindowRegistry r = m_answer.registry();
        r.setModalHandler([this](uitools::ToolWindow& w) {
            settle();
            m_seen[w.typeName()] = w.frameGeometry();
            m_answer.answer(w);
        });
        return r;
    }
    void TearDown() override {
        // The windows the main window let go are deleted while their network and clock still stand.
        m_win.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindowFixture::TearDown();
    }
    testsupport::OnConnectAnswer m_answer;
    std::map<QString, QRect> m_seen;
};

TEST_P(WindowPlacement, EveryWindowOpensOnTheScreenAndClearOfTheMenuBar) {
    // Menu entry, window type.
    const struct {
        const char* menu;
        const char* type;
    } windows[] = {
        {"mnuInputDefinitions", "frmInputSetup"},     {"mnuTrqLimit", "frmTrqLimitSetup"},
        {"mnuHomingSetup", "frmHomingSetup"},         {"mnuSoftLimSetup", "frmSoftLimSetup"},
        {"mnuOpMode", "frmOpMode"},                   {"mnuBlowerSetup", "frmBlowerSetup"},
        {"mnuTrackErr", "frmTrackingLimitSetup"},     {"mnuSetupMvDnItem", "frmMoveDoneSetup"},
        {"mnuFiltering", "frmFiltering"},             {"mnuRegenSetup", "frmRegenSetup"},
        {"mnuOnDisable", "frmOnDisableSetup"},        {"mnuEstopDecel", "frmEstopDecelSetup"},
        {"mnuShutdownItem", "frmShutdowns"},
        {"mnuHVMonitor", "frmHVMonitor"},             {"mnuSoftInputs", "frmSoftInputs"},
        {"winScriptItem", "frmScriptTool"},           {"winMultiCommand", "frmFancyCommand"},
    };
    const ScreenSize& s = GetParam();
    const auto area = platform::Screens::Area::fromRect(s.work);
    ScopedFakeScreens fake(FakeScreens{{{1, area, area}}});
    startOnline(registry());
    settle();
    runUntil([] { return false; }, 500); // the scope panel reports its height
    settle();

    const QRect main = m_win->frameGeometry();
    EXPECT_TRUE(s.work.contains(main)) << "main window " << text(main).toStdString();
    const QRect menu(m_win->menuBar()->mapToGlobal(QPoint(0, 0)), m_win->menuBar()->size());
    // The on-connect prompt, centred over the main window when it came.
    ASSERT_EQ(m_seen.count(QStringLiteral("frmOnConnect")), 1u);
    EXPECT_FALSE(m_seen[QStringLiteral("frmOnConnect")].intersects(menu))
        << "prompt " << text(m_seen[QStringLiteral("frmOnConnect")]).toStdString();
    for (const auto& w : windows) {
        SCOPED_TRACE(w.type);
        click(w.menu);
        settle();
        const QString type = QString::fromLatin1(w.type);
        if (QWidget* open = m_win->toolWindows().FindForm(type); open && open->isVisible())
            m_seen[type] = open->frameGeometry();
        ASSERT_EQ(m_seen.count(type), 1u) << "the window opened";
        const QRect r = m_seen[type];
        EXPECT_TRUE(s.work.contains(r)) << text(r).toStdString();
        EXPECT_FALSE(r.intersects(menu)) << text(r).toStdString() << " over the menu bar " << text(menu).toStdString();
    }
    // The windows still open (the modeless ones) cascade: none lies exactly on another.
    std::map<std::pair<int, int>, QString> corners;
    for (const auto& w : windows) {
        QWidget* open = m_win->toolWindows().FindForm(QString::fromLatin1(w.type));
        if (!open || !open->isVisible()) continue;
        const QPoint corner = open->frameGeometry().topLeft();
        const auto [at, fresh] = corners.insert({{corner.x(), corner.y()}, QString::fromLatin1(w.type)});
        EXPECT_TRUE(fresh) << w.type << " lies exactly on " << at->second.toStdString();
    }
    EXPECT_GE(corners.size(), 2u) << "modeless windows stayed open";
    m_win->grab().save(testsupport::screenPath(QStringLiteral("mainwindow_%1").arg(QString::fromLatin1(s.name))));
}

/// The small screens users have: 1280 x 800 and 1024 x 768.
class SmallScreenPlacement : public WindowPlacement {};

TEST_P(SmallScreenPlacement, TheAutoTuneMonitorOpensUnderTheMenuBarWhollyOnTheScreen) {
    // A window taller than the room under the menu bar and the motor panel: it keeps the menu bar in
    // sight (covering the motor panel) and lies wholly on the work area, shrunk to fit.
    const ScreenSize& s = GetParam();
    const auto area = platform::Screens::Area::fromRect(s.work);
    ScopedFakeScreens fake(FakeScreens{{{1, area, area}}});
    XmlRegShimware::XmlSaveSetting(QStringLiteral("VadezOro\\SWdev"), QStringLiteral("1")); // the developer menu
    startOnline(registry());
    settle();
    runUntil([] { return false; }, 500); // the scope panel reports its height
    settle();
    click("mnuAutoTuneDbg");
    settle();
    QWidget* monitor = m_win->toolWindows().FindForm(QStringLiteral("frmAutoTuneMonitor"));
    ASSERT_TRUE(monitor && monitor->isVisible());
    // Its outer rectangle with the frame a window manager puts round it.
    const QRect outer(monitor->frameGeometry().topLeft(), monitor->size() + FormFuncsXML::frameExtra(monitor));
    const QRect menu(m_win->menuBar()->mapToGlobal(QPoint(0, 0)), m_win->menuBar()->size());
    EXPECT_TRUE(s.work.contains(outer)) << text(outer).toStdString();
    EXPECT_FALSE(outer.intersects(menu)) << text(outer).toStdString() << " over the menu bar " << text(menu).toStdString();
    EXPECT_GE(monitor->height(), monitor->minimumSizeHint().height());
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreenPlacement,
                         ::testing::Values(ScreenSize{"1280x800", {0, 0, 1280, 800}},
                                           ScreenSize{"1024x768", {0, 0, 1024, 768}}),
                         [](const auto& info) { return std::string("s") + info.param.name; });

class MainWindowSessions : public MainWindowFixture {
protected:
    testsupport::OnConnectAnswer m_answer;
};

TEST_F(MainWindowSessions, TheMainWindowsPlacementIsTheSameAfterEverySession) {
    // Open, close, open again: the placement the main window keeps neither grows nor shrinks by its
    // frame, on small screens (where the window is as tall as the work area) as on large ones.
    const ScreenSize screens[] = {
        {"1024x768", {0, 0, 1024, 768}}, {"1280x800", {0, 0, 1280, 800}}, {"1920x1040", {0, 0, 1920, 1040}}};
    const QString key = QStringLiteral("FormLoc\\frmHalvaneMain");
    for (const ScreenSize& s : screens) {
        SCOPED_TRACE(s.name);
        const auto area = platform::Screens::Area::fromRect(s.work);
        ScopedFakeScreens fake(FakeScreens{{{1, area, area}}});
        m_store.RemoveKey(key);
        QStringList stored;
        for (int session = 0; session < 4; ++session) {
            startOnline(m_answer.registry());
            runUntil([] { return false; }, 500); // the scope panel reports its height
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            EXPECT_TRUE(s.work.contains(m_win->frameGeometry())) << session;
            m_win->close();
            stored << m_store.GetValue(key, QString());
            m_win.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            netlib::setDriverNetLib(nullptr);
            m_net.reset();
        }
        ASSERT_FALSE(stored.first().isEmpty());
        EXPECT_EQ(stored, QStringList(stored.size(), stored.first()));
    }
}

TEST_F(MainWindowSessions, OnTheSmallestScreenEveryControlOfTheScopePanelIsInTheWindow) {
    // At 1024 x 768 the window is as tall as the work area, shorter than the scope panel asks for:
    // the panel fits its sections into the room, so that every control of it (the legend button
    // and both section buttons included) lies inside the window and on the screen, with the
    // advanced section shown, folded away with its button, and shown again.
    const QRect work(0, 0, 1024, 768);
    const auto area = platform::Screens::Area::fromRect(work);
    ScopedFakeScreens fake(FakeScreens{{{1, area, area}}});
    startOnline(m_answer.registry());
    const auto settle = [&] {
        m_win->WinHook1_Message(6, 1); // the window is active: the panels are enabled
        runUntil([] { return false; }, 300); // the scope panel reports its height on a tick
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    settle();
    auto* scope = dynamic_cast<panels::ScopeFormOwz*>(m_win->scopePanel());
    ASSERT_NE(scope, nullptr);
    ASSERT_TRUE(scope->isAttached());
    const auto outside = [&] {
        const QRect inner(m_win->centralWidget()->mapToGlobal(QPoint(0, 0)), m_win->centralWidget()->size());
        QStringList out;
        for (QWidget* w : scope->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(m_win.get()) || !common::ResCaptions::IsInputControl(w)) continue;
            const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
            if (!inner.contains(r) || !work.contains(r)) out << w->objectName() + QLatin1Char(' ') + text(r);
        }
        return out;
    };
    const auto button = [&](const char* name) { return scope->findChild<QPushButton*>(QLatin1String(name)); };
    ASSERT_EQ(scope->ScopeState(), panels::ScopeFormOwz::SCOPE_PLUS_STRIP_CHART);
    ASSERT_TRUE(button("LegendCmd")->isVisibleTo(m_win.get()));
    EXPECT_TRUE(work.contains(m_win->frameGeometry())) << text(m_win->frameGeometry()).toStdString();
    EXPECT_EQ(outside(), QStringList()) << "with the advanced section";
    m_win->grab().save(testsupport::screenPath(QStringLiteral("mainwindow_1024x768")));

    button("ShowAdvScopeCmd")->click();
    settle();
    ASSERT_EQ(scope->ScopeState(), panels::ScopeFormOwz::SCOPE_SHOW);
    EXPECT_EQ(outside(), QStringList()) << "the advanced section folded away";
    m_win->grab().save(testsupport::screenPath(QStringLiteral("mainwindow_1024x768_folded")));

    button("ShowAdvScopeCmd")->click();
    settle();
    ASSERT_EQ(scope->ScopeState(), panels::ScopeFormOwz::SCOPE_PLUS_STRIP_CHART);
    EXPECT_EQ(outside(), QStringList()) << "the advanced section shown again";
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPlacement,
                         ::testing::Values(ScreenSize{"1600x1000", {0, 0, 1600, 1000}},
                                           ScreenSize{"1280x800", {0, 0, 1280, 800}}),
                         [](const auto& info) { return std::string("s") + info.param.name; });

} // namespace
