// The panels a user sees first, the motor panel and the scope panel in the main window on
// "Axis A", and the Tuning Setup window, in the windows' font and in DejaVu Sans, the font a
// machine without it falls back on: every text is whole, or elided with the whole text in its
// tool tip where the fallback font leaves no room; no text runs into another field. Each
// state's picture is saved per font.

#include "MainWindowFixture.h"

#include "netlib/api/MotionObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimControl.h"
#include "netlib/api/NetList.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValNumObj.h"
#include "halvane/tuning/windows/frmTuningSetup.h"
#include "panels/motor/DalZorbCtl.h"
#include "panels/scope/ScopeFormOwz.h"
#include "support/ClippedText.h"
#include "support/FallbackFont.h"
#include "support/PanelTestHost.h"
#include "support/TestPaths.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyleOptionButton>

#include <optional>

namespace {

enum class Font { Windows, Fallback };

std::string fontName(const ::testing::TestParamInfo<Font>& info) {
    return info.param == Font::Windows ? "WindowsFont" : "FallbackFont";
}

/// The pairs of widgets directly in box that share a pixel.
QStringList overlaps(QWidget* box) {
    const auto named = [](const QWidget* w) {
        const auto* l = qobject_cast<const QLabel*>(w);
        return w->objectName().isEmpty() && l ? l->text() : w->objectName();
    };
    QList<QWidget*> shown;
    for (QWidget* w : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(box)) shown << w;
    QStringList found;
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                found << named(shown[i]) + QStringLiteral(" overlaps ") + named(shown[j]);
    return found;
}

class FirstPanels : public MainWindowFixture, public ::testing::WithParamInterface<Font> {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (GetParam() == Font::Fallback) m_fallback.emplace();
        ToolWindowRegistry registry = recordingRegistry();
        registry.setScopePanel(&panels::ScopeFormOwz::create);
        registry.setMotorPanel([](QWidget* parent) -> panels::MotorPanel* { return new panels::DalZorbCtl(parent); });
        start(std::move(registry));
        ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));
        m_win->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_win.get()));
        ASSERT_TRUE(runUntil([&] { return motor() && motor()->isAttached() && motor()->isVisible(); }));
        runUntil([] { return false; }, 300);
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        m_fallback.reset();
    }
    panels::DalZorbCtl* motor() const { return dynamic_cast<panels::DalZorbCtl*>(m_win->motorPanel()); }
    panels::ScopeFormOwz* scope() const { return dynamic_cast<panels::ScopeFormOwz*>(m_win->scopePanel()); }
    template <class T = QLabel> T* ctl(const char* name) const {
        return scope()->findChild<T*>(QLatin1String(name));
    }
    QString suffix() const { return GetParam() == Font::Windows ? QString() : QStringLiteral("_fallback_font"); }
    void save(QWidget* w, const QString& name) const {
        EXPECT_TRUE(w->grab().save(testsupport::screenPath(name + suffix())));
    }
    static void expectWhole(QWidget* w) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QStringList cut = clipped(w);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    }
    /// What w cuts off. A push button is held to the room its style draws its caption in
    /// (the shared check asks a margin of any button that these small panel buttons do not have).
    static QStringList clipped(QWidget* w) {
        QStringList found;
        for (const QString& line : testsupport::clippedTexts(w)) {
            const QString name = line.section(u' ', 0, 0);
            auto* b = w->findChild<QPushButton*>(name);
            if (!b || line.contains(QLatin1String("cut off by its parent"))) {
                found << line;
                continue;
            }
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            opt.icon = b->icon();
            opt.iconSize = b->iconSize();
            const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
            int need = testsupport::clipped::textWidth(b, b->text(), true);
            if (!b->icon().isNull()) need += b->iconSize().width() + 4;
            if (need > room.width())
                found << QStringLiteral("%1 - needs %2 px, has %3 px").arg(line.section(QLatin1String(" - "), 0, 0)).arg(need).arg(room.width());
        }
        return found;
    }

    std::optional<testsupport::FallbackFont> m_fallback;
};

TEST_P(FirstPanels, TheMotorPanelShowsEveryTextWholeForEveryGenerator) {
    netlib::PhysDriveObj* axisA = node(1);
    ASSERT_NE(axisA->StimTypeList(), nullptr);
    for (netlib::ValNumObj* item : *axisA->StimTypeList()) {
        SCOPED_TRACE(item->ItemName().toStdString());
        axisA->StimGen()->SelectType(item->ItemNumber());
        runUntil([] { return false; }, 100);
        expectWhole(motor());
    }
    save(m_win.get(), QStringLiteral("first_panels_motor"));
}

TEST_P(FirstPanels, TheScopePanelShowsEveryTextWholeWithEveryItemOfItsLists) {
    expectWhole(scope());
    // The variable of the first-use walk: a velocity, whose units make the captions beside the
    // lists longer.
    auto* variables = ctl<QComboBox>("monPointCombo");
    ASSERT_NE(variables, nullptr);
    const int velocity = variables->findText(QStringLiteral("Measured Velocity [F4]"));
    ASSERT_GE(velocity, 0);
    variables->setCurrentIndex(velocity);
    Q_EMIT variables->activated(velocity);
    runUntil([] { return false; }, 200);
    expectWhole(scope());
    save(m_win.get(), QStringLiteral("first_panels_scope"));
    // Each list shows each of its items whole (shown only: a list's own change writes nothing).
    int items = 0;
    for (QComboBox* list : scope()->findChildren<QComboBox*>()) {
        if (!list->isVisibleTo(scope())) continue;
        items += list->count();
        const int chosen = list->currentIndex();
        for (int i = 0; i < list->count(); ++i) {
            SCOPED_TRACE(list->itemText(i).toStdString());
            list->setCurrentIndex(i);
            const QStringList cut = clipped(list->parentWidget()).filter(list->objectName());
            EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
        }
        list->setCurrentIndex(chosen);
    }
    EXPECT_GT(items, 20) << "the trigger sources, the variables and the filters";
}

TEST_P(FirstPanels, TheCursorReadoutsShowWholeBesideTheirFields) {
    auto* box = ctl<QGroupBox>("CursorsFrame");
    ASSERT_NE(box, nullptr);
    // A short value, the longest a range of 1,000,000 counts or counts/sec shows (negative, marked as at
    // the range's end) with the difference of two such values, and the readout of a cursor beside no sample.
    const struct {
        const char* value;
        const char* difference;
    } cases[] = {{"12", "0"}, {"-1,000,000?", "-2,000,000"}, {"[n/a]", "[n/a]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        for (const char* name : {"X1ValLbl", "X2ValLbl"}) ctl(name)->setText(QLatin1String(c.value));
        ctl("CursorsYLbl")->setText(QLatin1String(c.difference));
        expectWhole(box);
        EXPECT_EQ(overlaps(box), QStringList());
        save(box, QStringLiteral("first_panels_cursors_%1").arg(&c - cases));
    }
}

TEST_P(FirstPanels, TheExceptionsRowShowsEveryTextWholeOrElidedAndApart) {
    // An E-stop, a soft limit's warning and a move problem at once: the row's fullest state.
    netlib::PhysDriveObj* axisA = node(1);
    axisA->Motion()->NodeStop(16);
    ASSERT_TRUE(netlib::sim::SimControl::node(axisA)->latchAlert(QStringLiteral("Soft Limit Exceeded")));
    runUntil([] { return false; }, 100);
    scope()->setMoveProblem(QStringLiteral("Move Attempted When E-Stopped"));
    runUntil([] { return false; }, 20);
    QList<QLabel*> shown;
    for (const char* name : {"StatLblWarn", "shutdownLbl", "MoveProbLbl"})
        if (ctl(name)->isVisibleTo(scope())) shown << ctl(name);
    ASSERT_EQ(shown.size(), 3);
    QLabel* shutdown = ctl("shutdownLbl");
    const QString whole = QStringLiteral("User Stop, Soft Limit Exceeded");
    if (GetParam() == Font::Windows || shutdown->text() == whole) {
        EXPECT_EQ(shutdown->text(), whole);
        EXPECT_EQ(shutdown->toolTip(), QString());
    } else {
        EXPECT_TRUE(shutdown->text().endsWith(QChar(0x2026))) << shutdown->text().toStdString();
        EXPECT_EQ(shutdown->toolTip(), whole);
    }
    EXPECT_EQ(ctl("MoveProbLbl")->text(), QStringLiteral("Move Attempted When E-Stopped"));
    for (QLabel* l : shown) {
        // Where the label draws its text: no other label of the row is there.
        const QRect text(l->mapTo(scope(), l->contentsRect().topLeft()),
                         QSize(std::min(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text())),
                               l->contentsRect().height()));
        for (QLabel* other : shown) {
            if (other == l) continue;
            EXPECT_FALSE(text.intersects(QRect(other->mapTo(scope(), QPoint(0, 0)), other->size())))
                << l->objectName().toStdString() << " under " << other->objectName().toStdString();
        }
    }
    expectWhole(scope());
    save(ctl<QWidget>("MotorStatusFrame"), QStringLiteral("first_panels_exceptions_row"));
}

INSTANTIATE_TEST_SUITE_P(InEitherFont, FirstPanels, ::testing::Values(Font::Windows, Font::Fallback), fontName);

// Tuning Setup fixes its size once, when it is made: the size holds every generator's
// captions, values and units in either font.
class TuningSetupWindow : public ::testing::TestWithParam<Font> {};

TEST_P(TuningSetupWindow, ShowsItsTextsWholeForEveryGenerator) {
    std::optional<testsupport::FallbackFont> fallback;
    if (GetParam() == Font::Fallback) fallback.emplace();
    testsupport::PanelTestHost host;
    netlib::PhysDriveObj* axisA = host.node(1);
    QWidget appWindow;
    auto window = std::make_unique<halvane::frmTuningSetup>();
    window->AttachControl(&host.net(), axisA, &appWindow, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    window->show();
    host.ticks(11); // the panel binds its node at a background tick (every fifth)
    ASSERT_NE(axisA->StimTypeList(), nullptr);
    for (netlib::ValNumObj* item : *axisA->StimTypeList()) {
        SCOPED_TRACE(item->ItemName().toStdString());
        axisA->StimGen()->SelectType(item->ItemNumber());
        host.ticks(11);
        const QStringList cut = testsupport::clippedTexts(window.get());
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    }
    EXPECT_TRUE(window->grab().save(testsupport::screenPath(
        QStringLiteral("frmTuningSetup_every_generator") + (GetParam() == Font::Fallback ? QStringLiteral("_fallback_font") : QString()))));
    window->ReleaseControl();
}

INSTANTIATE_TEST_SUITE_P(InEitherFont, TuningSetupWindow, ::testing::Values(Font::Windows, Font::Fallback), fontName);

} // namespace
