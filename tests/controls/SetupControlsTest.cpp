// The control additions the setup dialogs use: the parameter editor's sign lock
// and active flag, the three-dimensional option button and check box, and the
// rich-text box's selection.

#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "controls/SSCheck.h"
#include "controls/SSOption.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "support/PanelTestHost.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using testsupport::PanelTestHost;

// A lock of 1 refuses negative entries, -1 refuses positive ones and 0 takes both; zero still
// passes under lock 1. A refused entry leaves the value at its starting 42 and raises Error once:
// "-5" under lock 1 ends at 42 with one Error, and under lock -1 it ends at -5 with none.
TEST(SetupControls, SignLockRefusesEntriesOfTheLockedSign) {
    const struct {
        int lock;
        const char* text;
        bool taken;
    } cases[] = {{0, "-5", true}, {0, "5", true}, {1, "-5", false}, {1, "5", true},
                 {1, "0", true},  {-1, "5", false}, {-1, "-5", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.lock).arg(QLatin1String(c.text)).toStdString());
        netlib::ValueObj value;
        // Both 5 and -5 lie well inside these limits, so a refusal here can only come from the
        // sign lock.
        value.setLimits(-100, 100);
        value.setInitialValue(42);
        controls::ParamEditor e;
        e.setSignLock(c.lock);
        e.setValueObjRef(&value);
        QSignalSpy errors(&e, &controls::ParamEditor::Error);
        PanelTestHost::typeAndEnter(e.editor(), QString::fromLatin1(c.text));
        EXPECT_EQ(value.Value()->DblValue(), c.taken ? QString::fromLatin1(c.text).toDouble() : 42);
        EXPECT_EQ(errors.count(), c.taken ? 0 : 1);
        e.setValueObjRef(nullptr);
    }
}

// The entry is typed while Active is still false and Change is nevertheless emitted, so the flag
// is kept by the editor but does not block typing.
TEST(SetupControls, ActiveFlagAndIndexAreKeptAndChangeCarriesTheIndex) {
    netlib::ValueObj value;
    value.setLimits(0, 100);
    controls::ParamEditor e;
    EXPECT_TRUE(e.Active());
    e.setActive(false);
    EXPECT_FALSE(e.Active());
    e.setIndex(2);
    e.setValueObjRef(&value);
    QSignalSpy change(&e, &controls::ParamEditor::Change);
    PanelTestHost::typeAndEnter(e.editor(), QStringLiteral("7"));
    ASSERT_EQ(change.count(), 1);
    // The first argument of Change is the editor's index, which lets one handler serve several
    // editors.
    EXPECT_EQ(change.at(0).at(0).toInt(), 2);
    e.setValueObjRef(nullptr);
}

TEST(SetupControls, OptionsAndChecksReportValueAndClick) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* a = new controls::SSOption(QStringLiteral("A"), 0, &host);
    auto* b = new controls::SSOption(QStringLiteral("B"), 1, &host);
    auto* check = new controls::SSCheck(QStringLiteral("C"), 4, &host);
    layout->addWidget(a);
    layout->addWidget(b);
    layout->addWidget(check);
    // The spy is on b alone, so setting a beforehand does not count towards the single click
    // expected below.
    QSignalSpy clicks(b, &controls::SSOption::Click);
    a->setValue(1);
    b->click();
    // The two options share a parent, so choosing b clears a without any call on a.
    EXPECT_EQ(a->Value(), 0);
    EXPECT_EQ(b->Value(), 1);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 1);
    EXPECT_EQ(clicks.at(0).at(1).toInt(), 1);
    QSignalSpy checks(check, &controls::SSCheck::Click);
    check->setValue(1);
    check->click();
    EXPECT_EQ(check->Value(), 0);
    // The check box emits Click for the value set in code as well as for the user's click, so the
    // second entry is the click that turned it from 1 back to 0. Its arguments are the index 4,
    // then the new value.
    ASSERT_EQ(checks.count(), 2);
    EXPECT_EQ(checks.at(1).at(0).toInt(), 4);
    EXPECT_EQ(checks.at(1).at(1).toInt(), 0);
}

TEST(SetupControls, RichTextSelectionAndParagraphFormats) {
    controls::RichTextBox box;
    box.setTextRTF(QStringLiteral("{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;}\\pard\\li300\\sa60 first\\par "
                                  "{\\cf1 second}\\par}"));
    EXPECT_EQ(box.toPlainText(), QStringLiteral("first\nsecond"));
    // "first" takes positions 0 to 4 and the paragraph break takes 5, so "second" starts at 6.
    box.setSelStart(6);
    box.setSelLength(6);
    EXPECT_EQ(box.SelText(), QStringLiteral("second"));
    // Moving the start drops the old selection, so a caller has to set the start first and the
    // length after it.
    box.setSelStart(0);
    EXPECT_EQ(box.SelLength(), 0);
    const QString html = controls::RichTextBox::rtfToHtml(box.TextRTF());
    // RTF measures in twips, 20 to a point: \li300 is 15 points, which is 20 pixels at 96 dpi, and
    // \sa60 is 3 points, or 4 pixels.
    EXPECT_TRUE(html.contains(QStringLiteral("margin-bottom:4px;margin-left:20px")));
    EXPECT_TRUE(html.contains(QStringLiteral("color:#ff0000\">second")));
}

TEST(SetupControls, RichTextWithTheFocusShowsNoTextCursor) {
    // The box only shows text: holding the focus it looks as it does without it, no
    // blinking bar suggests the text could be typed into. The mouse still selects.
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* box = new controls::RichTextBox(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(other);
    layout->addWidget(box);
    box->setTextRTF(QStringLiteral("{\\rtf1 Homing Target: A Input turns on\\par}"));
    window.resize(300, 120);
    window.show();
    window.activateWindow();
    // A widget gets the focus only in an active window, so the test stops here if the window never
    // becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus goes to the line edit first, so that the reference picture shows the box without
    // it.
    other->setFocus();
    QCoreApplication::processEvents();
    const QImage unfocused = box->grab().toImage();
    box->setFocus();
    QCoreApplication::processEvents();
    // Without this check the pictures would also match if the box had never received the focus.
    ASSERT_TRUE(box->hasFocus());
    EXPECT_EQ(box->grab().toImage(), unfocused);
    EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(SetupControls, RichTextBulletTakesItsParagraphsFormat) {
    // The bullet text comes before the paragraph sets its size; it is drawn in
    // the paragraph's format, not the previous paragraph's.
    const QString html = controls::RichTextBox::rtfToHtml(QStringLiteral(
        "{\\rtf1\\pard\\b\\fs24 Heading\\par\r\n"
        "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'B7}}\\b\\fs20 Item\\par\r\n"
        "\\pard\\i\\b0\\fs16 note\\par\r\n"
        "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'B7}}\\b\\i0\\fs20 Next\\par}"));
    // \fs counts half points, so the items' \fs20 is 10pt, while the heading's \fs24 would give
    // 12pt and the note's \fs16 8pt. The bullet, an em space and the item's text must follow each
    // other in one span.
    const QString bullet = QStringLiteral("font-size:10pt\">\u2022\u2003");
    EXPECT_TRUE(html.contains(bullet + QStringLiteral("Item"))) << html.toStdString();
    EXPECT_TRUE(html.contains(bullet + QStringLiteral("Next"))) << html.toStdString();
    controls::RichTextBox box;
    box.setTextRTF(QStringLiteral("{\\rtf1{\\pntext\\'B7\\tab}Item\\par}"));
    EXPECT_TRUE(box.toPlainText().startsWith(QChar(0x2022))) << "the symbol font's bullet";
    EXPECT_TRUE(box.toPlainText().endsWith(QStringLiteral("Item")));
}

// Centring belongs to the paragraph and bold to the text, so the first is written on the
// paragraph's tag and the second on a span inside it.
TEST(SetupControls, RichTextCentresAParagraphUntilPard) {
    const QString html = controls::RichTextBox::rtfToHtml(
        QStringLiteral("{\\rtf1\\pard\\qc\\b Title\\par\\pard Body\\par}"));
    EXPECT_TRUE(html.contains(QStringLiteral("text-align:center\"><span style=\"font-weight:bold")))
        << html.toStdString();
    EXPECT_EQ(html.count(QStringLiteral("text-align:center")), 1) << "\\pard ends the centring";
}

} // namespace
