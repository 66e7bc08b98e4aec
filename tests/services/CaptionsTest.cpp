/*
 * Checks how captions of the form ":id:text" are replaced from a string table, first for single
 * strings and then across a whole dialog, and how controls map to type names and to the
 * input-control test. The Captions fixture loads a small table and installs it as the shared
 * instance, which ResolveResCaption and LocalizeForm then consult until TearDown removes it. Tests
 * outside that fixture run without an installed table. The small widget classes declare properties
 * and class infos, so the code under test can handle them without knowing their C++ types.
 */
#include "common/ControlTypes.h"
#include "common/ResCaptions.h"
#include "common/StringTable.h"
#include "platform/DebugOutput.h"
#include "support/TestPaths.h"

#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace common::ResCaptions;

// Stand-ins of the kind the control libraries provide, declared the way they declare their type names.
namespace captionstest {
// Has no TypeName class info, so its type name comes from the class name, expected as
// "ParamEditor" without the namespace. The MEMBER properties make both strings reachable by name.
class ParamEditor : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString UserDescription MEMBER m_description)
    Q_PROPERTY(QString UserUnit MEMBER m_unit)
public:
    using QWidget::QWidget;
    QString m_description, m_unit;
};

// Caption is the group box title under another property name, so a replaced Caption shows up in
// title(). BitCaptions is a list whose entries are resolved one by one; an entry without a code
// stays as it is.
class ParamRadioGrpEditor : public QGroupBox {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "ParamRadioGrpEditor")
    Q_PROPERTY(QString Caption READ title WRITE setTitle)
    Q_PROPERTY(QStringList BitCaptions MEMBER m_bits)
public:
    using QGroupBox::QGroupBox;
    QStringList m_bits;
};

// The class info sets it apart from a plain QLineEdit, which reports "TextBox". The difference
// matters to LocalizeForm: the text of an nTextBox is replaced, while that of a plain line edit is
// left alone.
class nTextBox : public QLineEdit {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "nTextBox")
public:
    using QLineEdit::QLineEdit;
};

// Reports its own type name instead of the "SSTab" of a plain QTabWidget, and its tab captions get
// line breaks in place of blanks.
class SftTabs : public QTabWidget {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "SftTabs")
public:
    using QTabWidget::QTabWidget;
};

// A QObject but not a widget, so a walk over child widgets alone would miss it.
class CommonDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Filter MEMBER m_filter)
    Q_PROPERTY(QString DialogTitle MEMBER m_title)
public:
    using QObject::QObject;
    QString m_filter, m_title;
};

// Its type name differs from "TextBox" only in case. The test expects it not to count as an input
// control, so the comparison of type names must stay case-sensitive.
class WrongCaseBox : public QLineEdit {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "textbox")
public:
    using QLineEdit::QLineEdit;
};

class frmCaptionProbe : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
};
} // namespace captionstest

using namespace captionstest;

namespace {

// Each entry is an id, a tab and the text; the "#" line is skipped without being reported. A
// doubled backslash here puts a single one in the table, so the loader itself has to turn \n and
// \t into control characters. The two blanks in 7106 and the leading blank in 7107 are needed by
// the tab caption checks.
const char* kTable = "# test table\n"
                     "18003\tOK\n"
                     "17720\tFive digits\n"
                     "123\tThree digits\n"
                     "7100\tMulti-Command Console\n"
                     "7101\t&File\n"
                     "7102\tSave &All\n"
                     "7103\tAxis setup\n"
                     "7104\tHelp text\n"
                     "7105\tCounts\n"
                     "7106\tTwo  words\n"
                     "7107\t Leading blank\n"
                     "7108\tLine one\\nline two\n"
                     "7109\tTab\\there, back\\\\slash\n"
                     "7110\tMotor files|*.mtr\n";

class Captions : public ::testing::Test {
protected:
    void SetUp() override {
        // load returns the list of problems, so an empty list means the whole table was accepted.
        EXPECT_TRUE(m_table.load(QString::fromLatin1(kTable)).isEmpty());
        common::StringTable::setInstance(&m_table);
    }
    // The instance is a bare pointer to m_table, which dies with the fixture. Without this reset
    // later tests would look up ids in a destroyed table.
    void TearDown() override { common::StringTable::setInstance(nullptr); }
    common::StringTable m_table;
};

TEST_F(Captions, ResolveReplacesOnlyWellFormedCodesOfKnownIds) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A code is four or five digits between colons at the very start of the string. Whatever
    // follows the closing colon is dropped, so ":18003:&OK" becomes "OK" without the ampersand. Id
    // 123 is reachable only when padded to four digits, as ":0123:".
    const Case cases[] = {
        {":18003:&OK", "OK"},
        {":17720:further letters", "Five digits"},
        {":0123:", "Three digits"},
        {":123:Three", ":123:Three"},         // three digits: no code
        {"18003", "18003"},                   // no colons
        {":18003", ":18003"},                 // no closing colon
        {":1800x:", ":1800x:"},               // not all digits
        {":99999:Missing", ":99999:Missing"}, // id not in the table: unchanged, code and all
        {":4321:", ":4321:"},
        {" :18003:", " :18003:"},
        {"", ""},
        {":7108:", "Line one\nline two"},
        {":7109:", "Tab\there, back\\slash"},
        {":177200:", ":177200:"}, // six digits
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveResCaption(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(Captions, TableLoaderReportsBadLinesAndKeepsTheFirstOfARepeatedId) {
    common::StringTable t;
    // The four problems are the line without a tab, "11 eleven" with a blank instead of a tab, the
    // second 10, and the id "x". The empty line is not reported, and the \r of the first line does
    // not end up in its text.
    const QStringList problems =
        t.load(QStringLiteral("10\tten\r\nnot a line\n\n11 eleven\n10\tagain\nx\ty\n12\t\n"));
    EXPECT_EQ(problems.size(), 4) << problems.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(t.find(10), QStringLiteral("ten"));
    // An id with empty text is still an entry: find(12) holds an empty string, while find(11)
    // below holds no value at all. That makes two entries, 10 and 12.
    EXPECT_EQ(t.find(12), QString());
    EXPECT_EQ(t.size(), 2);
    EXPECT_FALSE(t.find(11).has_value());
}

// TEST and not TEST_F, so that no test table is installed and the lookups reach the program's own
// strings.
TEST(StringTableResource, ProgramTableComesFromTheResource) {
    EXPECT_EQ(common::LoadResString(4043),
              QStringLiteral("Halvane is already running.\n\nA second copy can not run at the same time."));
    EXPECT_EQ(ResolveResCaption(QStringLiteral(":18003:&OK")), QStringLiteral("OK"));
    QStringList debug;
    // The sink writes to a local list by reference, so it must be taken out again before the test
    // returns. An unknown id gives an empty string and exactly one debug line.
    platform::DebugOutput::setSink([&](const QString& l) { debug << l; });
    EXPECT_EQ(common::LoadResString(1), QString());
    platform::DebugOutput::setSink({});
    EXPECT_EQ(debug.size(), 1);
}

TEST_F(Captions, LocalizeFormReplacesTheCaptionsOfEveryListedControlKind) {
    frmCaptionProbe window;
    window.setWindowTitle(QStringLiteral(":7100:Console"));
    auto* layout = new QVBoxLayout(&window);

    auto* bar = new QMenuBar(&window);
    layout->setMenuBar(bar);
    QMenu* file = bar->addMenu(QStringLiteral(":7101:&File"));
    QAction* saveAll = file->addAction(QStringLiteral(":7102:Save &All"));
    saveAll->setToolTip(QStringLiteral(":7104:tip")); // menus: caption only

    auto* toolbar = new QToolBar(&window);
    layout->addWidget(toolbar);
    // Toolbar actions get both text and tooltip replaced, unlike the menu action above, whose
    // tooltip keeps its code.
    QAction* tool = toolbar->addAction(QStringLiteral(":18003:OK"));
    tool->setToolTip(QStringLiteral(":7104:tip"));

    auto* label = new QLabel(QStringLiteral(":7103:Axis"), &window);
    label->setToolTip(QStringLiteral(":7104:tip"));
    auto* frame = new QGroupBox(QStringLiteral(":7103:Frame"), &window);
    auto* inner = new QVBoxLayout(frame);
    // The buttons are children of the group box and not of the window, so they are only reached if
    // the walk goes down more than one level.
    auto* button = new QPushButton(QStringLiteral(":18003:&OK"), frame);
    auto* check = new QCheckBox(QStringLiteral(":7103:check"), frame);
    auto* option = new QRadioButton(QStringLiteral(":7103:option"), frame);
    inner->addWidget(button);
    inner->addWidget(check);
    inner->addWidget(option);
    layout->addWidget(label);
    layout->addWidget(frame);

    auto* tabs = new QTabWidget(&window);
    tabs->addTab(new QWidget, QStringLiteral(":7103:first"));
    tabs->addTab(new QWidget, QStringLiteral(":7106:two words"));
    auto* sft = new SftTabs(&window);
    sft->addTab(new QWidget, QStringLiteral(":7106:"));
    sft->addTab(new QWidget, QStringLiteral(":7107:"));
    // Has no code, yet its blank must still become a line break: in SftTabs the breaking applies
    // to the final text, whether it was looked up or not.
    sft->addTab(new QWidget, QStringLiteral("Plain tab"));
    layout->addWidget(tabs);
    layout->addWidget(sft);

    auto* combo = new QComboBox(&window);
    combo->addItem(QStringLiteral(":7103:item"));
    combo->setToolTip(QStringLiteral(":7104:tip"));
    auto* text = new QLineEdit(QStringLiteral(":7103:typed"), &window);
    auto* number = new nTextBox(QStringLiteral(":7105:"), &window);
    number->setToolTip(QStringLiteral(":7104:tip"));
    auto* editor = new ParamEditor(&window);
    editor->m_description = QStringLiteral(":7103:desc");
    editor->m_unit = QStringLiteral(":7105:unit");
    auto* group = new ParamRadioGrpEditor(QStringLiteral(":7103:grp"), &window);
    group->m_bits = {QStringLiteral(":7105:a"), QStringLiteral("b")};
    auto* dialog = new CommonDialog(&window);
    dialog->m_filter = QStringLiteral(":7110:");
    dialog->m_title = QStringLiteral(":7101:");
    for (QWidget* w : std::initializer_list<QWidget*>{combo, text, number, editor, group})
        layout->addWidget(w);

    auto* toolWindow = new QDialog(&window); // another window: localises itself
    auto* toolLabel = new QLabel(QStringLiteral(":7103:x"), toolWindow);

    LocalizeForm(&window);

    // toolWindow is a child of window, so the walk meets it and has to stop there, leaving its
    // label's code in place.
    EXPECT_EQ(toolLabel->text(), QStringLiteral(":7103:x"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Multi-Command Console"));
    EXPECT_EQ(file->title(), QStringLiteral("&File"));
    EXPECT_EQ(saveAll->text(), QStringLiteral("Save &All"));
    EXPECT_EQ(saveAll->toolTip(), QStringLiteral(":7104:tip"));
    EXPECT_EQ(tool->text(), QStringLiteral("OK"));
    EXPECT_EQ(tool->toolTip(), QStringLiteral("Help text"));
    EXPECT_EQ(label->text(), QStringLiteral("Axis setup"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("Help text"));
    EXPECT_EQ(frame->title(), QStringLiteral("Axis setup"));
    EXPECT_EQ(button->text(), QStringLiteral("OK"));
    EXPECT_EQ(check->text(), QStringLiteral("Axis setup"));
    EXPECT_EQ(option->text(), QStringLiteral("Axis setup"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Axis setup"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Two  words"));
    // Each blank becomes one line break, so the two blanks of "Two  words" give two. The plain
    // QTabWidget above keeps them as blanks.
    EXPECT_EQ(sft->tabText(0), QStringLiteral("Two\n\nwords"));
    // The leading blank is removed before the others are replaced; otherwise the caption would
    // begin with a line break.
    EXPECT_EQ(sft->tabText(1), QStringLiteral("Leading\nblank"));
    EXPECT_EQ(sft->tabText(2), QStringLiteral("Plain\ntab"));
    EXPECT_EQ(combo->itemText(0), QStringLiteral(":7103:item")); // combo boxes are left alone
    EXPECT_EQ(combo->toolTip(), QStringLiteral(":7104:tip"));
    EXPECT_EQ(text->text(), QStringLiteral(":7103:typed"));
    EXPECT_EQ(number->text(), QStringLiteral("Counts"));
    EXPECT_EQ(number->toolTip(), QStringLiteral("Help text"));
    EXPECT_EQ(editor->m_description, QStringLiteral("Axis setup"));
    EXPECT_EQ(editor->m_unit, QStringLiteral("Counts"));
    EXPECT_EQ(group->title(), QStringLiteral("Axis setup"));
    EXPECT_EQ(group->m_bits, (QStringList{QStringLiteral("Counts"), QStringLiteral("b")}));
    EXPECT_EQ(dialog->m_filter, QStringLiteral("Motor files|*.mtr"));
    EXPECT_EQ(dialog->m_title, QStringLiteral("&File"));

    // A second pass changes nothing.
    LocalizeForm(&window);
    // The tab text now starts with no code and contains only line breaks, which the second pass
    // must neither double nor remove.
    EXPECT_EQ(sft->tabText(0), QStringLiteral("Two\n\nwords"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Multi-Command Console"));

    window.resize(420, 640);
    // grab renders the dialog without showing it. The saved picture is for looking at; no
    // expectation depends on it.
    window.grab().save(testsupport::screenPath(QStringLiteral("LocalizeForm")));
}

TEST(ControlTypes, TypeNamesAndInputControls) {
    QWidget parent;
    frmCaptionProbe form;
    EXPECT_EQ(common::ControlTypes::TypeName(&form), QStringLiteral("frmCaptionProbe"));
    struct Case {
        QObject* control;
        const char* type;
        bool input;
    };
    // The controls are children of parent, which deletes them when the test ends. The expected
    // names are the type names that the code under test works with, not Qt class names: a
    // QPushButton is a "CommandButton" and a QGroupBox a "Frame".
    const Case cases[] = {
        {new QPushButton(&parent), "CommandButton", true},
        {new QLabel(&parent), "Label", false},
        {new QLineEdit(&parent), "TextBox", true},
        {new QComboBox(&parent), "ComboBox", true},
        {new QCheckBox(&parent), "CheckBox", true},
        {new QRadioButton(&parent), "OptionButton", true},
        {new nTextBox(&parent), "nTextBox", true},
        {new ParamEditor(&parent), "ParamEditor", true},
        {new QGroupBox(&parent), "Frame", false},
        {new WrongCaseBox(&parent), "textbox", false},
        {new QAction(&parent), "Menu", false},
        {new QTabWidget(&parent), "SSTab", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::ControlTypes::TypeName(c.control), QString::fromLatin1(c.type));
        EXPECT_EQ(IsInputControl(c.control), c.input) << c.type;
    }
    // A null control is allowed and simply counts as no input control.
    EXPECT_FALSE(IsInputControl(nullptr));
}

} // namespace

#include "CaptionsTest.moc"
