// The main window with the program's own windows and panels on the built-in
// network, as a user starts it: the on-connect question answered, the motor panel
// enables the attached motor, the scope panel captures its move and shows where it
// stopped. Its picture is the one the user manual shows of the main window.

#include "MainWindowFixture.h"

#include "netlib/api/DataAcq.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/ValueObj.h"
#include "panels/motor/DalZorbCtl.h"
#include "panels/scope/ScopeFormOwz.h"
#include "support/NoisyBus.h"
#include "support/OnConnectAnswer.h"
#include "support/TestPaths.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtTest/QTest>

#include <cmath>
#include <ostream>

inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << 'x' << s.height();
}

namespace {

class MainWindowAsShipped : public MainWindowFixture {
protected:
    template <class T> T* scopeCtl(const char* name) const {
        return m_win->findChild<panels::ScopeFormOwz*>()->findChild<T*>(QLatin1String(name));
    }
    /// Picks text in the scope panel's combo box as a user does.
    void choose(const char* combo, const QString& text) {
        auto* box = scopeCtl<QComboBox>(combo);
        ASSERT_NE(box, nullptr) << combo;
        const int i = box->findText(text, Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }
    testsupport::OnConnectAnswer m_answer;
};

TEST_F(MainWindowAsShipped, TheMotorPanelEnablesTheMotorAndTheScopeCapturesItsMove) {
    startOnline(m_answer.registry());
    EXPECT_EQ(m_answer.prompts, 1) << "the motor asked whether its tuning still fits";
    auto* motor = dynamic_cast<panels::DalZorbCtl*>(m_win->motorPanel());
    auto* scope = dynamic_cast<panels::ScopeFormOwz*>(m_win->scopePanel());
    ASSERT_TRUE(motor && scope);
    netlib::PhysDriveObj* axis = node(1);
    ASSERT_EQ(m_win->session().currentNode(), axis);

    m_win->WinHook1_Message(6, 1); // the window becomes active: the panels are enabled
    ASSERT_TRUE(runUntil([&] { return motor->Enabled() && motor->enableCmd->isEnabled(); }));
    motor->enableCmd->click();
    ASSERT_TRUE(runUntil([&] { return axis->NodeState() == 3; })) << "the motor panel enabled the motor";

    // One sweep of the measured velocity, started by the move.
    choose("monPointCombo", QStringLiteral("Measured Velocity"));
    choose("TriggerSrcCombo", QStringLiteral("Move Start"));
    QRadioButton* single = nullptr;
    for (auto* b : scope->findChildren<QRadioButton*>())
        if (b->text() == QLatin1String("Single")) single = b;
    ASSERT_NE(single, nullptr);
    single->click();
    netlib::DataAcq* live = axis->Scope()->LiveAcq();
    ASSERT_TRUE(runUntil([&] { return live->Armed(); }));
    runUntil([] { return false; }, 100); // the part of the sweep before the trigger

    axis->Motion()->MovePosn(20000, 1);
    ASSERT_TRUE(runUntil([&] { return live->HasSamples(1) && !live->AcqRunning(); }))
        << "the move started the sweep and it was captured";
    ASSERT_TRUE(runUntil([&] { return axis->Motion()->MoveIsSettled(); }));
    runUntil([] { return false; }, 300); // the readouts follow on the next ticks

    axis->PositionParam()->Refresh();
    const double position = axis->PositionParam()->Value()->DblValue();
    EXPECT_NEAR(position, 20000, 20);
    auto* readout = scopeCtl<QLabel>("PosnMeasLbl");
    ASSERT_NE(readout, nullptr);
    // the hanging load creeps its last counts in under the factory gains' slow integrator: the
    // readout may be a count behind the position read after it
    EXPECT_NEAR(readout->text().remove(QLatin1Char(',')).toDouble(), std::round(position), 1)
        << "the position readout";
    QCoreApplication::processEvents(); // the coalesced repaints of the plots
    EXPECT_TRUE(m_win->grab().save(testsupport::screenPath(QStringLiteral("frmHalvaneMain_panels"))));
}

TEST_F(MainWindowAsShipped, TheWindowKeepsItsSizeWhileTheQuestionIsOpen) {
    // While the question is open the motor is not handed over yet and the scope panel is
    // released: it shows the motor status only, and the window must not follow it down.
    QList<QSize> asked; // the window's size while each question was open
    ToolWindowRegistry registry = m_answer.registry();
    registry.setModalHandler([&](uitools::ToolWindow& w) {
        if (w.typeName() == QLatin1String("frmOnConnect")) asked << m_win->size();
        m_answer.answer(w);
    });
    start(std::move(registry));
    auto* scope = dynamic_cast<panels::ScopeFormOwz*>(m_win->scopePanel());
    ASSERT_NE(scope, nullptr);
    const auto answered = [&] {
        const bool done = runUntil([&] { return !asked.isEmpty() && !m_win->nodeAttach().onConnectArmed(); });
        runUntil([] { return false; }, 500); // the attached panel reports its height on its ticks
        return done && scope->isAttached();
    };

    ASSERT_TRUE(answered()) << "the question at start";
    const QSize full = m_win->size();
    EXPECT_EQ(asked, QList<QSize>{full}) << "the question at start came over the window at its full size";

    // A reset motor asks again (so does one the wizard left from its area page).
    asked.clear();
    node(1)->ResetNode();
    ASSERT_TRUE(answered()) << "the question after a reset";
    EXPECT_EQ(asked, QList<QSize>{full}) << "while the question was open";
    EXPECT_EQ(m_win->size(), full) << "after it";

    // The user's own choice of sections sizes the window, also under the question.
    m_win->WinHook1_Message(6, 1); // the window becomes active: the panels are enabled
    auto* hide = scope->findChild<QPushButton*>(QStringLiteral("ShowScopeCmd"));
    ASSERT_TRUE(runUntil([&] { return hide->isEnabled(); }));
    hide->click();
    runUntil([] { return false; }, 500);
    ASSERT_EQ(scope->ScopeState(), panels::ScopeFormOwz::SCOPE_NONE);
    const QSize folded = m_win->size();
    EXPECT_LT(folded.height(), full.height()) << "hiding the scope folds the window";
    asked.clear();
    node(1)->ResetNode();
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked, QList<QSize>{folded});
    EXPECT_EQ(m_win->size(), folded);
}

} // namespace

namespace {
/// Counts the paints each widget of the application receives.
struct PaintsByWidget : QObject {
    PaintsByWidget() { qApp->installEventFilter(this); }
    ~PaintsByWidget() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints[o->objectName().isEmpty() ? o->metaObject()->className() : o->objectName()];
        return false;
    }
    QMap<QString, int> paints;
};
} // namespace

class MainWindowIdle : public MainWindowAsShipped {
protected:
    /// Counts the paints of an idle second with the main window active and behind another window:
    /// the bus voltage's readout is painted only when busMoves, and nothing else ever.
    void expectAnIdleSecondPaints(bool busMoves) {
        start(m_answer.registry(),
              busMoves ? testsupport::builtInWithNoisyBus() : netlib::sim::Scenario::builtIn());
        ASSERT_TRUE(runUntil(
            [&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));
        auto* scope = dynamic_cast<panels::ScopeFormOwz*>(m_win->scopePanel());
        ASSERT_TRUE(scope);
        m_win->show();
        QWidget other; // the window the user went to
        other.setGeometry(0, 0, 50, 50);
        for (bool active : {true, false}) {
            SCOPED_TRACE(active);
            QWidget* front = active ? static_cast<QWidget*>(m_win.get()) : &other;
            front->show();
            front->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(front));
            ASSERT_TRUE(runUntil([&] { return scope->isEnabled() == active; }));
            runUntil([] { return false; }, 1000);
            QCoreApplication::processEvents();
            PaintsByWidget seen;
            for (int i = 0; i < 20; ++i) {
                m_clock.clock.advanceMs(50);
                QCoreApplication::processEvents();
            }
            const int readout = seen.paints.take(QStringLiteral("BusMeasLbl"));
            if (busMoves)
                EXPECT_GT(readout, 3) << "the bus voltage moves with the ticks";
            else
                EXPECT_EQ(readout, 0) << "the bus reading stood still";
            QStringList others;
            for (auto it = seen.paints.cbegin(); it != seen.paints.cend(); ++it)
                others << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
            EXPECT_EQ(others, QStringList()) << "painted beside or beneath the readout";
        }
    }
};

// On the built-in network the drive's bus reading stands still: an idle second paints nothing.
TEST_F(MainWindowIdle, AnIdleSecondRepaintsNothingWhetherTheWindowIsActiveOrNot) {
    expectAnIdleSecondPaints(false);
}

TEST_F(MainWindowIdle, ABusVoltageThatMovesRepaintsItsReadoutAloneWhetherTheWindowIsActiveOrNot) {
    expectAnIdleSecondPaints(true);
}
