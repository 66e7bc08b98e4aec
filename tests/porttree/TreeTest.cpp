/*
 * Works the tree control as a live widget and checks its rows, colours, images, in-place editor
 * and key reports through return values and signals. An edit runs from EditCell through
 * BeforeCellEdit, which may replace the start text or cancel, to a line edit inside the tree.
 * Return then leads to AfterCellEdit and Escape to CellEditCancelled. The editor closes through
 * queued calls, so the tests process events before they look at the result. A QApplication must
 * exist before a fixture is built.
 */
#include "controls/Tree.h"
#include "halvane/foundation/WinHook.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include <functional>

using namespace halvane;

using controls::Tree;

namespace {

class TreeFixture : public ::testing::Test {
protected:
    // The tests work in column 0, so one column has to exist before rows are added.
    void SetUp() override {
        tree.resize(300, 200);
        tree.AddColumn(QString());
    }
    /// The open in-place editor, or null.
    QLineEdit* editor() {
        // A closed editor can remain a child until its deferred deletion, so only a visible one
        // counts. Nothing is visible inside a hidden tree, which is why tests that open an editor
        // call show() first.
        for (auto* e : tree.findChildren<QLineEdit*>(QStringLiteral("treeCellEditor")))
            if (e->isVisible()) return e;
        return nullptr;
    }
    Tree tree;
};

// Row handles start above 0, and 0 is the answer for "no such row". RowAt takes a position
// instead: with two rows, position 2 is already past the end.
TEST_F(TreeFixture, RowsAreFoundByTheirDataAndHandlesSurviveOtherRows) {
    const int a = tree.AddRow(QStringLiteral("Net-1"), QStringLiteral("COM3"));
    const int b = tree.AddRow(QStringLiteral("Node-1"), QStringLiteral("00: Axis A"));
    EXPECT_GT(a, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(tree.FindRow(QStringLiteral("Node-1")), b);
    EXPECT_EQ(tree.FindRow(QStringLiteral("Node-9")), 0);
    EXPECT_EQ(tree.RowAt(0), a);
    EXPECT_EQ(tree.RowAt(2), 0);
    EXPECT_EQ(tree.RowData(b), QStringLiteral("Node-1"));
    EXPECT_EQ(tree.RowData(0), QString());
    // Removing the columns removes the rows as well. The column has to be added again before the
    // next row, and that row must not get the old handle back, or a stale handle would name a new
    // row.
    tree.RemoveAllColumns();
    EXPECT_EQ(tree.RowCount(), 0);
    EXPECT_EQ(tree.RowData(b), QString()); // handles of removed rows name nothing
    tree.AddColumn(QString());
    EXPECT_NE(tree.AddRow(QStringLiteral("Node-1"), QStringLiteral("x")), b);
}

// Red is in the lowest byte and blue in the third: 0x00FF8000 has blue FF, green 80 and red 00. A
// value with the top bit set gives an invalid QColor, which also replaces the red set before.
TEST_F(TreeFixture, ColoursAreBgrLongsAndSystemColoursMeanDefault) {
    const int r = tree.AddRow(QStringLiteral("Node-0"), QStringLiteral("No Port Selected"));
    tree.SetCellBackColor(r, 0, 0xFF);
    tree.SetCellForeColor(r, 0, 0xFFFFFF);
    EXPECT_EQ(tree.CellBackColor(r, 0), QColor(255, 0, 0));
    EXPECT_EQ(tree.CellForeColor(r, 0), QColor(255, 255, 255));
    tree.SetCellBackColor(r, 0, 0x80000005);
    EXPECT_FALSE(tree.CellBackColor(r, 0).isValid());
    EXPECT_EQ(Tree::colorFromLong(0x00FF8000), QColor(0, 0x80, 0xFF));
}

TEST_F(TreeFixture, ImageNumbersOutsideTheListShowNoImage) {
    QPixmap px(16, 16);
    px.fill(Qt::red);
    tree.AddImage(QIcon(px));
    const int r = tree.AddRow(QStringLiteral("Node-1"), QStringLiteral("a"));
    // Image numbers count from 1. The number 21 has no image, yet it is kept and read back while
    // the icon is empty.
    tree.SetCellImage(r, 0, 1);
    EXPECT_FALSE(tree.topLevelItem(0)->icon(0).isNull());
    tree.SetCellImage(r, 0, 21);
    EXPECT_EQ(tree.CellImage(r, 0), 21);
    EXPECT_TRUE(tree.topLevelItem(0)->icon(0).isNull());
}

TEST_F(TreeFixture, AnImageSetAgainChangesNothingUntilTheImageListChanges) {
    // The node rows' images are set again at every drive-state change: an unchanged one must not
    // reach the view (each change repaints the row and raises accessibility events).
    const auto icon = [](Qt::GlobalColor c) {
        QPixmap px(16, 16);
        px.fill(c);
        return QIcon(px);
    };
    tree.AddImage(icon(Qt::red));
    tree.AddImage(icon(Qt::green));
    const int r = tree.AddRow(QStringLiteral("Node-1"), QStringLiteral("a"));
    int changes = 0;
    QObject::connect(&tree, &QTreeWidget::itemChanged, [&] { ++changes; });
    // Reads the centre pixel of the icon that is shown, so a step is judged by the picture and not
    // by the stored number.
    const auto colour = [&] { return tree.topLevelItem(0)->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8); };
    const struct {
        const char* what;
        std::function<void()> act;
        bool changed;
        QColor shows;
    } steps[] = {
        {"the first image", [&] { tree.SetCellImage(r, 0, 1); }, true, Qt::red},
        {"the same image again", [&] { tree.SetCellImage(r, 0, 1); }, false, Qt::red},
        {"another image", [&] { tree.SetCellImage(r, 0, 2); }, true, Qt::green},
        {"the same number from a new list", [&] {
             tree.ClearImages();
             tree.AddImage(icon(Qt::blue));
             tree.AddImage(icon(Qt::yellow));
             tree.SetCellImage(r, 0, 2);
         }, true, Qt::yellow},
        {"that number again", [&] { tree.SetCellImage(r, 0, 2); }, false, Qt::yellow},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Clears what earlier steps counted. Only "some" or "none" is checked, as the number of
        // signals for one change is not fixed here.
        changes = 0;
        step.act();
        EXPECT_EQ(changes > 0, step.changed);
        EXPECT_EQ(colour(), step.shows);
    }
}

TEST_F(TreeFixture, EditStartsWithTheBeforeEditValueAndReportsTheConfirmedText) {
    tree.show();
    const int r = tree.AddRow(QStringLiteral("Node-1"), QStringLiteral("00: Axis A"));
    QList<QString> after;
    int cancelled = 0;
    // The handler changes value by reference, so the editor opens with "Axis A" and not with the
    // caption "00: Axis A".
    QObject::connect(&tree, &Tree::BeforeCellEdit,
                     [](int, int, QString& value, bool&) { value = QStringLiteral("Axis A"); });
    QObject::connect(&tree, &Tree::AfterCellEdit, [&](int row, int col, const QString& text) {
        EXPECT_EQ(row, r);
        EXPECT_EQ(col, 0);
        after.append(text);
    });
    QObject::connect(&tree, &Tree::CellEditCancelled, [&](int, int) { ++cancelled; });

    tree.EditCell(r, 0);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), QStringLiteral("Axis A"));
    editor()->setText(QStringLiteral("Lift"));
    QTest::keyClick(editor(), Qt::Key_Return);
    QCoreApplication::processEvents(); // the view closes its editor through a queued call
    EXPECT_EQ(after, QList<QString>{QStringLiteral("Lift")});
    EXPECT_EQ(tree.CellCaption(r, 0), QStringLiteral("00: Axis A")); // the handler decides the caption
    EXPECT_FALSE(tree.IsEditing());

    // The second edit ends with Escape: the confirmed texts stay at one. A cancel count of 1 after
    // both edits also shows that Return raised no cancel.
    tree.EditCell(r, 0);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClick(editor(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(after.size(), 1);
    EXPECT_EQ(cancelled, 1);
}

TEST_F(TreeFixture, EscCancelsTheEditAfterTheHotKeyHookHasTakenIt) {
    // The program watches Esc (E-stop of all motors) in every window; the
    // editor must still see it and throw its text away.
    tree.show();
    // The editor can only take the keyboard focus in an active window.
    QApplication::setActiveWindow(&tree);
    const int r = tree.AddRow(QStringLiteral("Node-1"), QStringLiteral("00: Axis A"));
    QList<QString> after;
    int cancelled = 0;
    QObject::connect(&tree, &Tree::AfterCellEdit, [&](int, int, const QString& text) { after.append(text); });
    QObject::connect(&tree, &Tree::CellEditCancelled, [&](int, int) { ++cancelled; });
    WinHook hook(&tree);
    hook.setMode(WinHook::KeyboardMode);
    hook.setAddCode(WinHook::hookCodeOf(27, 0));
    int presses = 0;
    bool editingWhenReported = false;
    QObject::connect(&hook, &WinHook::KeyboardEvent, [&](int& key, int& state, qint16, bool& consumed) {
        // A key click is a press and a release; the test on state counts the press alone. Whether
        // an edit is open is noted at that moment, to prove that the hook reports Esc before the
        // editor closes.
        if (key == 27 && state >= 0) {
            ++presses;
            editingWhenReported = tree.IsEditing();
        }
        // The handler claims the key, and the edit must be cancelled all the same.
        consumed = true;
    });

    tree.EditCell(r, 0);
    ASSERT_NE(editor(), nullptr);
    editor()->setFocus();
    editor()->setText(QStringLiteral("Lift"));
    QTest::keyClick(editor(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(editingWhenReported);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(after.isEmpty());
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_EQ(tree.CellCaption(r, 0), QStringLiteral("00: Axis A"));
}

TEST_F(TreeFixture, CancelledBeforeEditOpensNoEditorAndKeysAreReportedAsFormCodes) {
    tree.show();
    const int r = tree.AddRow(QStringLiteral("Node-0"), QStringLiteral("No Port Selected"));
    QObject::connect(&tree, &Tree::BeforeCellEdit, [](int, int, QString&, bool& cancel) { cancel = true; });
    tree.EditCell(r, 0);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_FALSE(tree.IsEditing());

    QList<std::pair<int, int>> keys;
    // The second value adds 1 for Shift and 2 for Ctrl. Shift goes down first and reports 1; Ctrl
    // follows with Shift still held and reports 3, as does the letter.
    QObject::connect(&tree, &Tree::KeyDown, [&](int code, int shift) { keys.append({code, shift}); });
    QTest::keyClick(&tree, Qt::Key_Return);
    QTest::keyClick(&tree, Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier);
    // Modifier keys arrive as keys of their own (16 Shift, 17 Ctrl) before the letter.
    const QList<std::pair<int, int>> expected{{13, 0}, {16, 1}, {17, 3}, {65, 3}};
    EXPECT_EQ(keys, expected);
}

} // namespace
