// The panels' support module: the caption resolver, the type-name tests, the
// version text and the localiser with the panels' table.

#include "common/ControlUtils.h"
#include "common/ControlTypes.h"
#include "common/ResCaptions.h"
#include "common/StringTable.h"
#include "netlib/api/NumberFormat.h"
#include "controls/FieldEditors.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "controls/nTextBox.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <gtest/gtest.h>

namespace {

namespace CU = common::ControlUtils;

// Controls that report a type name of their choice.
class LowerTimer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "timer")
};
// Begins with a name that counts as non-visual but is not equal to it. The type test below expects
// false for both questions, so a match by prefix would fail here.
class Timer2 : public QObject {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "Timer2")
};
// A real widget that still counts as non-visual: the reported name decides, not the C++ base
// class.
class ShapeStub : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "Shape")
};
// ToolTipText is an alias for the widget's own tool tip, so a text written through the property is
// what toolTip() returns. The inherited label text gives the test a second string that must stay
// untouched.
class PictureBoxStub : public QLabel {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "PictureBox")
    Q_PROPERTY(QString ToolTipText READ toolTip WRITE setToolTip)
public:
    using QLabel::QLabel;
};
// Real tabs behind the reported name, so the line breaking of tab captions can be read back with
// tabText().
class SftTabsStub : public QTabWidget {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "SftTabs")
public:
    using QTabWidget::QTabWidget;
};
/// A parameter editor of another make: no UserUnit.
class EditorWithoutUnit : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "ParamEditor")
    Q_PROPERTY(QString UserDescription MEMBER description)
public:
    using QWidget::QWidget;
    // The property reads and writes this field directly. It is public so that a test can set the
    // stored caption and read the result without an accessor.
    QString description;
};

// Gives each test a caption table that the whole process sees through StringTable's instance
// pointer. Tests that resolve captions must use this fixture; the plain TEST cases run without a
// table.
class WithTable : public ::testing::Test {
protected:
    void SetUp() override {
        // One entry per line: the id, a tab, the text. The ids 19999 and 6120 must stay out of
        // this list, because the tests use them as unknown ids.
        table.load(QStringLiteral("6118\t+\n6119\tClick to show scope\n17012\tSoftware limits will be ignored "
                                  "until homing is performed.\n7237\tLegend\n1234\tShort id\n"));
        // The instance is the address of a fixture member, so it is valid only while this fixture
        // object lives.
        common::StringTable::setInstance(&table);
    }
    // Runs before the member table is destroyed. Without it the instance pointer would dangle into
    // the next test, since a new fixture object is made for each one.
    void TearDown() override { common::StringTable::setInstance(nullptr); }
    common::StringTable table;
};

// When the id is found, the table's text replaces the whole stored string and the words after the
// second colon are dropped: ":17012:SWLims ignored until" gives the full sentence. When it is not
// found, the stored string comes back unchanged, colons included. The shortest form that resolves
// is ":1234:", exactly six characters.
TEST_F(WithTable, ResolveResCaptionTakesFourAndFiveDigitIdsOnly) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {":6118:+", "+"},
        {":7237:Legend", "Legend"},
        {":17012:SWLims ignored until", "Software limits will be ignored until homing is performed."},
        {":1234:", "Short id"},
        {":19999:Kept as stored", ":19999:Kept as stored"}, // five digits the table lacks
        {":6120:missing", ":6120:missing"},
        {":123:x", ":123:x"},     // three digits
        {": 1234:x", ": 1234:x"}, // a blank before the digits
        {":12a4:x", ":12a4:x"},
        {":123", ":123"}, // shorter than six characters
        {"", ""},
        {"Plain text", "Plain text"},
        {"6118:", "6118:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CU::ResolveResCaption(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
}

// Each row asks both questions, since a control may be neither: the LEDs and labels answer false
// twice. The progress bar is a visible widget and yet counts as non-visual. A null control must
// answer false to both.
TEST(ControlTypeTests, InputAndNonVisualByExactTypeName) {
    QTimer timer;
    LowerTimer lower;
    Timer2 timer2;
    ShapeStub shape;
    controls::ARProgressBar bar;
    controls::ParamEditor editor;
    controls::nTextBox box;
    controls::DalFieldEditor fieldEditor;
    controls::FieldRadioGrpEditor radios;
    controls::SSCommand command;
    controls::LEDcontrol led;
    controls::DalFieldLED fieldLed;
    controls::THBRotatedLabel rotated;
    controls::RichTextBox rich;
    QLineEdit plain;
    QLabel label;
    const struct {
        const QObject* control;
        bool input;
        bool nonVisual;
    } cases[] = {
        {&timer, false, true},     {&lower, false, false},      {&timer2, false, false},
        {&shape, false, true},     {&bar, false, true},         {&editor, true, false},
        {&box, true, false},       {&fieldEditor, true, false}, {&radios, true, false},
        {&command, true, false},   {&led, false, false},        {&fieldLed, false, false},
        {&rotated, false, false},  {&rich, false, false},       {&plain, true, false},
        {&label, false, false},    {nullptr, false, false},
    };
    for (const auto& c : cases) {
        // The null row is there for the two predicates alone, so the type name is not asked of it;
        // a placeholder labels the row in a failure message.
        const QString type = c.control ? common::ControlTypes::TypeName(c.control) : QStringLiteral("(none)");
        EXPECT_EQ(CU::IsInputControl(c.control), c.input) << type.toStdString();
        EXPECT_EQ(CU::IsNonVisualControl(c.control), c.nonVisual) << type.toStdString();
    }
}

// The objects are reached through QObject pointers, so the name has to come from the object at run
// time, not from the pointer's static type.
TEST(ControlTypeTests, EachControlReportsItsTypeName) {
    const struct {
        // Not const, because the loop deletes each object once it has been checked.
        QObject* control;
        const char* type;
    } cases[] = {
        {new controls::ParamEditor, "ParamEditor"},       {new controls::DalFieldEditor, "DalFieldEditor"},
        {new controls::FieldRadioGrpEditor, "FieldRadioGrpEditor"},
        {new controls::LEDcontrol, "LEDcontrol"},         {new controls::DalFieldLED, "DalFieldLED"},
        {new controls::nTextBox, "nTextBox"},             {new controls::ARProgressBar, "ARProgressBar"},
        {new controls::SSCommand, "SSCommand"},           {new controls::THBRotatedLabel, "THBRotatedLabel"},
        {new controls::RichTextBox, "RichTextBox"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(common::ControlTypes::TypeName(c.control), QString::fromLatin1(c.type));
        // The check above is an EXPECT, which does not leave the function on failure, so this
        // delete is reached for each row.
        delete c.control;
    }
}

// The expected text is the three numbers joined by dots, a CR LF pair, then folder, separator and
// library name. The folder is compared in native form, so the test holds with either kind of
// slash.
TEST(ControlVersion, NumbersWithoutFixedWidthAndTheSeparatorAlwaysAdded) {
    const QChar sep = QDir::separator();
    EXPECT_EQ(CU::VersionText(1, 4, 12, QStringLiteral("/opt/panels"), QStringLiteral("DalQrmCtl")),
              QStringLiteral("1.4.12\r\n") + QDir::toNativeSeparators(QStringLiteral("/opt/panels")) + sep +
                  QStringLiteral("DalQrmCtl"));
    // Zeros are kept as plain digits, and the next check has a three-digit last number: neither
    // padding nor cutting takes place.
    EXPECT_TRUE(CU::VersionText(1, 0, 0, QStringLiteral("/x"), QStringLiteral("L")).startsWith(QStringLiteral("1.0.0\r\n")));
    EXPECT_TRUE(CU::VersionText(2, 3, 123, QStringLiteral("/x"), QStringLiteral("L")).startsWith(QStringLiteral("2.3.123\r\n")));
    // The root folder already ends in a separator and still gets another one, so on Unix the path
    // reads "//DalQrmTemplate". Code that joins paths more cleverly would change this text.
    EXPECT_EQ(CU::VersionText(1, 0, 0, QStringLiteral("/"), QStringLiteral("DalQrmTemplate")),
              QStringLiteral("1.0.0\r\n") + QDir::toNativeSeparators(QStringLiteral("/")) + sep +
                  QStringLiteral("DalQrmTemplate"));
}

// Only its address matters: it lies inside the test executable, so looking up the file that holds
// it finds this program.
void anchorInThisProgram() {}

TEST(ControlVersion, FolderOfTheFileHoldingTheLibrary) {
    // The braces fill the version numbers, the library name and an address inside the module whose
    // folder is wanted. The name is only appended to the folder; no file called DalQrmTemplate has
    // to exist.
    const QString text = CU::ControlVersionStr(
        {1, 2, 0, QStringLiteral("DalQrmTemplate"), reinterpret_cast<const void*>(&anchorInThisProgram)});
    EXPECT_EQ(text, QStringLiteral("1.2.0\r\n") + QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) +
                        QDir::separator() + QStringLiteral("DalQrmTemplate"));
    QLabel any;
    // The answer is null for a live control as well as for a null one, so callers must be ready
    // for a null list.
    EXPECT_EQ(CU::NoControlVersionList(&any), nullptr);
    EXPECT_EQ(CU::NoControlVersionList(nullptr), nullptr);
}

// The panel is filled with captions first, localised in one call and then read back. Each kind of
// control has its own set of properties that are resolved; anything outside that set must come
// back exactly as stored.
TEST_F(WithTable, LocalizeFormResolvesEachKindOfPanelControl) {
    QWidget panel;
    auto* command = new controls::SSCommand(&panel);
    command->setText(QStringLiteral(":6118:+"));
    command->setToolTip(QStringLiteral(":6119:Click to show"));
    auto* led = new controls::LEDcontrol(&panel);
    led->setCaption(QStringLiteral(":7237:Legend"));
    // An id the table lacks, so the tool tip must survive as stored while the caption of the same
    // control is replaced.
    led->setToolTipText(QStringLiteral(":19999:unknown id"));
    auto* bar = new controls::ARProgressBar(&panel);
    bar->setCaption(QStringLiteral(":7237:"));
    auto* box = new controls::nTextBox(&panel);
    box->setText(QStringLiteral(":6118:x"));
    // Nothing follows the second colon here: the fallback text may be empty, and the id alone is
    // enough to resolve.
    box->setToolTipText(QStringLiteral(":6119:"));
    auto* editor = new controls::ParamEditor(&panel);
    editor->setUserDescription(QStringLiteral(":7237:desc"));
    editor->setUserUnit(QStringLiteral(":6118:u"));
    editor->setToolTipText(QStringLiteral(":6119:tip"));
    // Lacks one of the properties that are localised for its type name. The missing one must not
    // stop the others, so both the description and the tool tip are still expected to change.
    auto* bare = new EditorWithoutUnit(&panel);
    bare->description = QStringLiteral(":7237:");
    bare->setToolTip(QStringLiteral(":6119:"));
    auto* picture = new PictureBoxStub(&panel);
    picture->setToolTip(QStringLiteral(":6119:"));
    picture->setText(QStringLiteral(":6118:"));
    // Kinds the table leaves alone.
    auto* rich = new controls::RichTextBox(&panel);
    rich->setPlainText(QStringLiteral(":6118:rich"));
    auto* rotated = new controls::THBRotatedLabel(&panel);
    rotated->setCaption(QStringLiteral(":6118:rotated"));
    // A field editor's tool tip stays as stored, unlike that of the parameter editor above,
    // although its id is in the table.
    auto* field = new controls::DalFieldEditor(&panel);
    field->setToolTip(QStringLiteral(":6119:field"));
    auto* tabs = new SftTabsStub(&panel);
    // Tab captions get a second treatment after the id lookup: blanks at the ends are cut and each
    // inner blank becomes a line break. The two blanks in "a  b" therefore give two breaks; they
    // are not merged into one.
    for (const char* t : {":7237:", "Scope Settings", " lead", "a  b", "single"})
        tabs->addTab(new QWidget, QString::fromUtf8(t));

    CU::LocalizeForm(&panel);

    EXPECT_EQ(command->text(), QStringLiteral("+"));
    EXPECT_EQ(command->toolTip(), QStringLiteral("Click to show scope"));
    EXPECT_EQ(led->Caption(), QStringLiteral("Legend"));
    EXPECT_EQ(led->ToolTipText(), QStringLiteral(":19999:unknown id"));
    EXPECT_EQ(bar->Caption(), QStringLiteral("Legend"));
    EXPECT_EQ(box->text(), QStringLiteral("+"));
    EXPECT_EQ(box->ToolTipText(), QStringLiteral("Click to show scope"));
    EXPECT_EQ(editor->UserDescription(), QStringLiteral("Legend"));
    EXPECT_EQ(editor->UserUnit(), QStringLiteral("+"));
    EXPECT_EQ(editor->ToolTipText(), QStringLiteral("Click to show scope"));
    // Besides the stored property, the text the editor displays must have changed too.
    EXPECT_EQ(editor->descriptionText(), QStringLiteral("Legend"));
    EXPECT_EQ(bare->description, QStringLiteral("Legend")) << "a missing UserUnit is skipped";
    EXPECT_EQ(bare->toolTip(), QStringLiteral("Click to show scope"));
    EXPECT_EQ(picture->toolTip(), QStringLiteral("Click to show scope"));
    EXPECT_EQ(picture->text(), QStringLiteral(":6118:")) << "a picture box has only its tool tip localised";
    EXPECT_EQ(rich->toPlainText(), QStringLiteral(":6118:rich"));
    EXPECT_EQ(rotated->Caption(), QStringLiteral(":6118:rotated"));
    EXPECT_EQ(field->toolTip(), QStringLiteral(":6119:field"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Legend"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Scope\nSettings"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("lead"));
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("a\n\nb"));
    EXPECT_EQ(tabs->tabText(4), QStringLiteral("single"));
}

// The same table is installed and holds both ids, so an unchanged text here means that the
// program's localiser skips that kind of control, not that the lookup failed. Merging the two
// localisers would break either this test or the one before it.
TEST_F(WithTable, ThePanelsTableDiffersFromTheProgramsWhereThePanelsNeedIt) {
    // The program's windows leave a 3-D button, a picture box's tool tip and a
    // parameter editor's tool tip alone; the panels localise them.
    QWidget window;
    auto* command = new controls::SSCommand(&window);
    command->setText(QStringLiteral(":6118:+"));
    auto* picture = new PictureBoxStub(&window);
    picture->setToolTip(QStringLiteral(":6119:"));
    auto* editor = new controls::ParamEditor(&window);
    editor->setToolTipText(QStringLiteral(":6119:"));
    common::ResCaptions::LocalizeForm(&window);
    EXPECT_EQ(command->text(), QStringLiteral(":6118:+"));
    EXPECT_EQ(picture->toolTip(), QStringLiteral(":6119:"));
    EXPECT_EQ(editor->ToolTipText(), QStringLiteral(":6119:"));
}

// An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and 0.125 gives 0.12 while
// 0.375 gives 0.38. These values are exact in binary, so they are true ties; 2.675 is not and
// simply rounds down.
TEST(NumberFormats, TheLibrarysFormatsWithHalvesToEven) {
    const struct {
        double value;
        // Up to three sections split by semicolons: positive, negative and zero. With
        // "#,##0;-#,##0;OFF", 42 takes the first, -1500 the second and 0 shows the word OFF.
        const char* format;
        const char* text;
    } cases[] = {
        {1234567.891, "#,##0.###", "1,234,567.891"},
        {2.5, "0", "2"},
        {3.5, "0", "4"},
        {-2.5, "0", "-2"},
        {0.125, "0.##", "0.12"},
        {0.375, "0.##", "0.38"},
        {2.675, "0.00", "2.67"}, // stored a little below the half
        {1999.5, "#,##0", "2,000"},
        {0.4, "0", "0"},
        {-0.4, "0", "0"}, // no "-0"
        {0, "#,##0;-#,##0;OFF", "OFF"},
        {-1500, "#,##0;-#,##0;OFF", "-1,500"},
        {42, "#,##0;-#,##0;OFF", "42"},
        {12.3, "0", "12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(netlib::NumberFormat::FormatNumber(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.text))
            << c.value << " " << c.format;
}

// Font and colour tables and the starred generator group must leave no trace in the text, and a
// closing \\par adds no empty line. Text that is not RTF at all is shown as it stands.
TEST(RichTextBox, ShowsTheTextOfAWholeRtfText) {
    const struct {
        const char* rtf;
        const char* shown;
    } cases[] = {
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\b Bold\\b0  text\\par}",
         "Bold text"},
        {"{\\rtf1 caf\\'e9}", "caf\u00e9"},
        {"{\\rtf1 a\\{b\\}c\\\\}", "a{b}c\\"},
        {"{\\rtf1{\\*\\generator Writer;}Hi}", "Hi"},
        {"{\\rtf1 line1\\line line2\\par}", "line1\nline2"},
        {"{\\rtf1 {\\b Position}\\par counts}", "Position\ncounts"},
        {"plain words", "plain words"},
        {"", ""},
    };
    // One box serves all the rows, so each new text must replace the last completely; the empty
    // final row checks that the words before it are cleared.
    controls::RichTextBox box;
    for (const auto& c : cases) {
        box.setTextRTF(QString::fromUtf8(c.rtf));
        EXPECT_EQ(box.toPlainText(), QString::fromUtf8(c.shown)) << c.rtf;
        // The source text is handed back character for character, not rebuilt from what is
        // displayed.
        EXPECT_EQ(box.TextRTF(), QString::fromUtf8(c.rtf));
    }
    // Bold ends with its group: the closing brace restores the earlier style, so "counts" must be
    // normal although no \\b0 is written.
    const QString html = controls::RichTextBox::rtfToHtml(QStringLiteral("{\\rtf1 {\\b Position}\\par counts}"));
    // Compares the style text literally, so the order of the three properties and the lack of
    // blanks between them are part of what is checked.
    EXPECT_TRUE(html.contains(QStringLiteral("font-weight:bold;font-style:normal;text-decoration:none\">Position")));
    EXPECT_TRUE(html.contains(QStringLiteral("font-weight:normal;font-style:normal;text-decoration:none\">counts")));
}

} // namespace

#include "ControlUtilsTest.moc"
