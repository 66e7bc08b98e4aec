// The node tree from the keyboard, in the program's main window with its real panels on the
// built-in network: Tab reaches the tree from wherever the keyboard is, an arrow key picks
// another motor, which is attached (its on-connect question answered "Yes", the main window
// inactive meanwhile), the keyboard is back on the tree after the question, and Enter on its line
// renames it.

#include "MainWindowFixture.h"

#include "controls/Tree.h"
#include "support/OnConnectAnswer.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

namespace {

class NodeTreeKeyboard : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ToolWindowRegistry r = productionRegistry();
        r.setModalHandler([this](uitools::ToolWindow& w) {
            // The question comes in front: the main window is no longer the active one.
            if (m_win) m_win->WinHook1_Message(6, 0);
            m_answer.answer(w);
        });
        ASSERT_NO_FATAL_FAILURE(startOnline(std::move(r)));
        activate();
    }
    /// The main window active, with the controls its activation enables.
    void activate() {
        m_win->activateWindow();
        QApplication::processEvents();
        m_win->WinHook1_Message(6, 1);
        ASSERT_TRUE(runUntil([&] { return !m_win->session().requests().focus; }));
        QApplication::processEvents();
    }
    /// The widget the keyboard is on.
    static QWidget* keyboard() { return QApplication::focusWidget(); }
    /// Types key where the keyboard is, and lets the program's ticks run.
    void press(Qt::Key key) {
        QWidget* at = keyboard();
        ASSERT_NE(at, nullptr) << "nothing has the keyboard";
        QTest::keyClick(at, key);
        QApplication::processEvents();
        runUntil([] { return false; }, 100);
    }

    testsupport::OnConnectAnswer m_answer;
};

TEST_F(NodeTreeKeyboard, RightAfterTheStartTheKeyboardIsOnTheTreeAndTabGoesRoundToItFromTheLastStop) {
    // The first Tab stop: the keyboard starts there once the window's controls work, and the last
    // stop's Tab comes round to it.
    controls::Tree* tree = m_win->nodeTree();
    EXPECT_EQ(keyboard(), tree) << "the keyboard starts on "
                                << (keyboard() ? keyboard()->objectName().toStdString() : std::string("nothing"));
    QWidget* before = tree->previousInFocusChain();
    while (before != tree && !(before->isVisible() && before->isEnabled() && (before->focusPolicy() & Qt::TabFocus) &&
                               before->window() == m_win.get()))
        before = before->previousInFocusChain();
    before->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(keyboard(), tree) << "Tab from the last stop goes to "
                                << (keyboard() ? keyboard()->objectName().toStdString() : std::string("nothing"));
}

TEST_F(NodeTreeKeyboard, TabReachesTheTreeArrowsAttachAnotherMotorAndEnterRenamesIt) {
    controls::Tree* tree = m_win->nodeTree();
    ASSERT_TRUE(tree->isEnabled());
    ASSERT_EQ(m_win->session().currentNode(), node(1));

    // The keyboard is in the motor panel, on the control after the tree.
    QWidget* start = tree->nextInFocusChain();
    while (start != tree &&
           !(start->isVisible() && start->isEnabled() && (start->focusPolicy() & Qt::TabFocus)))
        start = start->nextInFocusChain();
    ASSERT_NE(start, tree);
    start->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(keyboard(), start);
    int tabs = 0;
    for (; tabs < 200 && keyboard() != tree; ++tabs)
        press(Qt::Key_Tab);
    ASSERT_EQ(keyboard(), tree) << "Tab never reached the tree (" << tabs << " presses)";

    // Down picks "01: Axis B": it is attached, as a click on its line would.
    const int prompts = m_answer.prompts;
    press(Qt::Key_Down);
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() == node(2); }))
        << "the motor the arrow key picked was not attached";
    EXPECT_EQ(m_answer.prompts, prompts + 1) << "its question, as at every attach";
    EXPECT_TRUE(tree->CellCaption(tree->FocusedRow(), 0).endsWith(node(2)->UserID()));

    // Enter on its line renames it: the main window active again once the question has gone, the
    // keyboard is back on the tree.
    ASSERT_TRUE(runUntil([&] { return !m_win->session().requests().focus; }));
    ASSERT_FALSE(tree->isEnabled()) << "the main window's controls work behind the question";
    activate();
    ASSERT_EQ(keyboard(), tree) << "the keyboard did not come back to the tree";
    press(Qt::Key_Return);
    ASSERT_TRUE(tree->IsEditing()) << "Enter started no rename";
    auto* edit = qobject_cast<QLineEdit*>(keyboard());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Axis Q"));
    press(Qt::Key_Return);
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(node(2)->UserID(), QStringLiteral("Axis Q"));
    EXPECT_EQ(m_win->session().currentNode(), node(2)) << "the rename attached nothing else";
    // Space then Return: the blank that replaced the name in the field is no name; the motor keeps
    // its own, and a name typed after the Space is the one written, without the blank.
    for (const QString& typed : {QString(), QStringLiteral("Axis R")}) {
        SCOPED_TRACE(typed.isEmpty() ? "Space alone" : "Space and a name");
        press(Qt::Key_Return);
        ASSERT_TRUE(tree->IsEditing()) << "Enter started no rename";
        press(Qt::Key_Space);
        if (!typed.isEmpty()) QTest::keyClicks(keyboard(), typed);
        press(Qt::Key_Return);
        EXPECT_FALSE(tree->IsEditing());
        EXPECT_EQ(node(2)->UserID(), typed.isEmpty() ? QStringLiteral("Axis Q") : typed);
        EXPECT_TRUE(tree->CellCaption(tree->FocusedRow(), 0).endsWith(node(2)->UserID()));
    }

    // Up picks "00: Axis A" again; the network's own row picks no motor.
    press(Qt::Key_Up);
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() == node(1); }));
    ASSERT_TRUE(runUntil([&] { return !m_win->session().requests().focus; }));
    activate();
    ASSERT_EQ(keyboard(), tree);
    press(Qt::Key_Up);
    runUntil([] { return false; }, 200);
    EXPECT_EQ(m_win->session().currentNode(), node(1)) << "the network's row attached another motor";
}

} // namespace
