// Printing a report on the recording surface: sheets, columns, keep-with-next,
// word wrap, clipping, footers and the preview's early stop.
// Fixed metrics: a character is size x 10 twips wide, a line size x 25 high.

#include "halvane/files/RecordingReportSurface.h"
#include "halvane/files/ReportPrinter.h"

#include "common/StringTable.h"

#include <QtCore/QMap>
#include <gtest/gtest.h>

using namespace halvane;

namespace {

// Each test fills a report, prints it on a surface that records the draw calls, and checks the
// recorded texts by sheet, position and font rather than by pixels. Content must be in the report
// before print(), because the printer works on a copy taken when it is constructed. Lost or
// repeated rows show up in counts(), misplaced ones through find(). Expected positions follow from
// the fixed metrics: 9 point body text is 90 twips a character and 225 a line. DrawLblTest leaves
// the report out and draws single labels from a table of cases.
class ReportPrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The footer checks look for texts such as "Page 1", so they depend on this resource
        // string. A fatal failure here skips the test body, which gives one clear message instead
        // of many missing footers.
        ASSERT_EQ(common::LoadResString(3055), QStringLiteral("Page "));
        report.setLeftJustifyLeft(true);
    }

    PrintResult print(int firstPage = 1) {
        int page = firstPage;
        ReportPrinter printer(report);
        return printer.PrintMe(surface, page, QStringLiteral("12/14/2026 10:00"));
    }
    /// How often each text was drawn (footers and title excluded by the caller).
    QMap<QString, int> counts() const {
        QMap<QString, int> c;
        // A new key starts at zero, and value() on a text that was never drawn gives 0 too, so the
        // tests can expect 0 for clipped text. A label of several lines counts once per line, not
        // as a whole.
        for (const RecordedText& t : surface.texts()) ++c[t.text];
        return c;
    }
    // Returns the first drawn text that matches exactly, or null. The pointer leads into the
    // surface's own list, so look a text up after printing, not before.
    const RecordedText* find(const QString& text) const {
        for (const RecordedText& t : surface.texts())
            if (t.text == text) return &t;
        return nullptr;
    }

    // Declared before report, which is given its address: the metrics are built first and
    // destroyed last.
    FixedReportMetrics metrics;
    ReportContent report{&metrics};
    RecordingReportSurface surface;
};

TEST_F(ReportPrinterTest, ShortReportIsOneSheetWithTitleAndFooter) {
    report.setReportTitle("Title");
    report.setFootingCenter("Axis A.mtr");
    report.AddMajorHeader("File Information:");
    report.AddItemLine("File Name:", "axis.mtr");
    const PrintResult r = print();
    EXPECT_EQ(r.sheets, 1);
    EXPECT_EQ(surface.sheets(), 1);
    EXPECT_TRUE(surface.finished());
    // The list is in drawing order: title, then the body with each left text before its right one,
    // then the three footer parts. The comparison also fails on any extra text.
    EXPECT_EQ(surface.textsOn(0), (QStringList{"Title", "File Information:", "File Name:", "axis.mtr",
                                               "12/14/2026 10:00", "Axis A.mtr", "Page 1"}));
    // The body starts 1.8 title heights down (15.75 pt: 393.75 twips a line).
    EXPECT_DOUBLE_EQ(find("File Information:")->y, 1.8 * 15.75 * 25);
    EXPECT_DOUBLE_EQ(find("File Information:")->x, 360);
}

TEST_F(ReportPrinterTest, EmptyReportPrintsOneSheetWithTitleAndFooter) {
    report.setReportTitle("Empty");
    print();
    EXPECT_EQ(surface.sheets(), 1);
    EXPECT_TRUE(surface.textsOn(0).contains("Empty"));
    EXPECT_TRUE(surface.textsOn(0).contains("Page 1"));
}

// Rows of one and four lines are mixed with 12 headings so that column breaks fall at uneven
// heights. A row must not be split: its left and right texts share a sheet and a y.
TEST_F(ReportPrinterTest, LongReportPrintsEveryLabelOnceWithRowsTogether) {
    for (int i = 0; i < 300; ++i) {
        if (i % 25 == 0) report.AddMajorHeader(QStringLiteral("Heading %1").arg(i));
        // Every seventh right text has four lines, so rows of different heights
        // meet the column bottoms.
        report.AddItemLine(QStringLiteral("L%1").arg(i),
                           i % 7 == 0 ? QStringLiteral("R%1\r\nb\r\nc\r\nd").arg(i) : QStringLiteral("R%1").arg(i));
    }
    // Numbering starts at 5, so the first sheet, index 0, must carry "Page 5".
    const PrintResult r = print(5);
    EXPECT_GT(r.sheets, 2);
    const QMap<QString, int> c = counts();
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(c.value(QStringLiteral("L%1").arg(i)), 1) << i;
        EXPECT_EQ(c.value(QStringLiteral("R%1").arg(i)), 1) << i;
        const RecordedText* l = find(QStringLiteral("L%1").arg(i));
        const RecordedText* rt = find(QStringLiteral("R%1").arg(i));
        ASSERT_TRUE(l && rt);
        EXPECT_EQ(l->sheet, rt->sheet) << i;
        EXPECT_DOUBLE_EQ(l->y, rt->y) << i;
    }
    for (int s = 0; s < r.sheets; ++s) EXPECT_TRUE(surface.textsOn(s).contains(QStringLiteral("Page %1").arg(5 + s)));
    // Nothing drawn into the footer reserve.
    for (const RecordedText& t : surface.texts())
        if (t.font.size == 9) EXPECT_LE(t.y + 225, surface.scaleHeight() - 2 * 250 + 0.001) << t.text.toStdString();
}

TEST_F(ReportPrinterTest, SecondColumnStartsNearHalfTheSheet) {
    // 120 rows of 225 twips need 27000, while the first column holds 13911.25, or 61 whole rows.
    // The rest must run over, and the search below looks for them on the first sheet.
    for (int i = 0; i < 120; ++i) report.AddItemLine(QStringLiteral("L%1").arg(i), QStringLiteral("R%1").arg(i));
    print();
    bool second = false;
    for (const RecordedText& t : surface.texts())
        if (t.sheet == 0 && t.text.startsWith('L') && t.x == surface.width() / 2 - 140) second = true;
    EXPECT_TRUE(second);
}

TEST_F(ReportPrinterTest, HeadingMovesToNextColumnWithTheLineBelowIt) {
    // Column 1 of sheet 1 holds 13911.25 twips; fill it to within 1000 of the end.
    for (int i = 0; i < 57; ++i) report.AddItemLine(QStringLiteral("L%1").arg(i), "v"); // 57 x 225 = 12825
    // The heading alone would end at 12825 + 514 = 13339, inside the column, so a move to the next
    // column can only come from the rule that keeps it with the line below.
    report.AddMajorHeader("Kept:");                                                         // 100 + 414 more
    report.AddItemLine("after", "v");
    print();
    const RecordedText* heading = find("Kept:");
    const RecordedText* after = find("after");
    ASSERT_TRUE(heading && after);
    EXPECT_NE(heading->x, 360); // not left at the bottom of column 1
    EXPECT_EQ(heading->x, after->x);
}

TEST_F(ReportPrinterTest, HeadingBeforeAVeryTallLineStillEnds) {
    // The line below the heading is taller than a column less 720: the heading
    // cannot be kept with it, but the printout goes on and ends.
    report.AddItemLine("first", "v");
    report.AddMajorHeader("Before tall:");
    QString tall;
    // 63 rows and the closing "end" make 64 lines, 14400 twips in all, more than the 13911.25 of
    // the first column.
    for (int i = 0; i < 63; ++i) tall += QStringLiteral("row%1\r\n").arg(i);
    report.AddSingleItem(tall + "end");
    report.AddItemLine("last", "v");
    const PrintResult r = print();
    // A bound on the sheets catches a printer that keeps moving the heading on and leaves sheets
    // behind. The counts below show that giving up on the rule neither drops nor repeats a text.
    EXPECT_LT(r.sheets, 10);
    const QMap<QString, int> c = counts();
    EXPECT_EQ(c.value("Before tall:"), 1);
    EXPECT_EQ(c.value("row0"), 1);
    EXPECT_EQ(c.value("last"), 1);
}

TEST_F(ReportPrinterTest, LabelTallerThanAColumnIsDrawnClippedAndThePrintoutGoesOn) {
    QString huge;
    // 200 lines need at least 45000 twips, about three times a column. The excess is cut off, not
    // continued in the next column.
    for (int i = 0; i < 200; ++i) huge += QStringLiteral("line%1\r\n").arg(i);
    report.AddSingleItem(huge);
    report.AddItemLine("after", "v");
    print();
    const QMap<QString, int> c = counts();
    EXPECT_EQ(c.value("line0"), 1);
    EXPECT_EQ(c.value("line199"), 0); // clipped at the column bottom
    EXPECT_EQ(c.value("after"), 1);
    for (const RecordedText& t : surface.texts())
        if (t.text.startsWith("line")) EXPECT_LE(t.y + 225, surface.scaleHeight() - 500 + 0.001);
}

TEST_F(ReportPrinterTest, FooterFaceIsArialOnlyWhenThePrinterHasIt) {
    report.AddItemLine("x", "y");
    // With Arial missing from the list, the footer falls back to Helvetica. The second surface
    // keeps its default fonts.
    surface.setFonts({"Courier New"});
    print();
    EXPECT_EQ(find("Page 1")->font.face, "Helvetica");
    RecordingReportSurface withArial;
    int page = 1;
    ReportPrinter(report).PrintMe(withArial, page, "now");
    for (const RecordedText& t : withArial.texts())
        if (t.text == "Page 1") EXPECT_EQ(t.font.face, "Arial");
}

TEST_F(ReportPrinterTest, ClosedPreviewStopsAfterTheFirstSheet) {
    for (int i = 0; i < 300; ++i) report.AddItemLine(QStringLiteral("L%1").arg(i), "v");
    surface.setPrinter(false);
    // Returning false from the sheet callback tells the printer that the preview was closed. The
    // 300 rows need 67500 twips, far more than one sheet, so a count of 1 comes from the stop, and
    // the surface must still be finished properly.
    surface.onSheet = [](int) { return false; };
    const PrintResult r = print();
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.sheets, 1);
    EXPECT_TRUE(surface.finished());
    for (const RecordedText& t : surface.texts()) EXPECT_EQ(t.sheet, 0);
}

TEST_F(ReportPrinterTest, PrintsACopySoTheReportMayChangeDuringAPreview) {
    report.AddItemLine("before", "v");
    ReportPrinter printer(report);
    // The report is cleared and refilled between constructing the printer and printing. Only the
    // copy from construction may reach the surface.
    report.ClearForm();
    report.AddItemLine("after", "v");
    int page = 1;
    printer.PrintMe(surface, page, "now");
    EXPECT_TRUE(find("before"));
    EXPECT_FALSE(find("after"));
}

// One label and its expected lines. An empty xs leaves the horizontal positions unchecked.
struct WrapCase {
    const char* name;
    QString text;
    double width;
    double height;
    LabelAlign align;
    QStringList lines;
    QList<double> xs;
};

class DrawLblTest : public ::testing::TestWithParam<WrapCase> {};

// 9 pt: 90 twips a character, 225 a line.
TEST_P(DrawLblTest, WrapsCutsAndClips) {
    const WrapCase& c = GetParam();
    ReportLabel label;
    label.text = c.text;
    label.visible = true;
    label.left = 1000;
    label.top = 500;
    label.width = c.width;
    label.height = c.height;
    label.align = c.align;
    RecordingReportSurface surface;
    // The last two arguments shift the label: a left of 1000 draws at x 1010, and a top of 500
    // puts the first line at 520.
    ReportPrinter::DrawLbl(surface, label, 10, 20);
    QStringList lines;
    QList<double> xs;
    for (const RecordedText& t : surface.texts()) {
        lines << t.text;
        xs << t.x;
    }
    EXPECT_EQ(lines, c.lines);
    if (!c.xs.isEmpty()) EXPECT_EQ(xs, c.xs);
    for (int i = 0; i < int(surface.texts().size()); ++i) EXPECT_DOUBLE_EQ(surface.texts()[i].y, 520 + 225 * i);
}

// At 90 twips a character, a width of 300 holds three characters (270); a long word is cut after
// the fourth, giving "ABCD". A width of 700 takes "aaa bbb" (630) but not the third word (990 in
// all). "/machines/" fills 900 exactly, and the 11 characters of "spindle.mtr" still stay whole
// because the cut falls one past the ten that fit. Right alignment puts "abc" at 1000 + 1000 - 270
// + 10 = 1740, and centring puts "ab" at 1420.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawLblTest,
    ::testing::Values(
        WrapCase{"fits", "short", 1000, 225, LabelAlign::Left, {"short"}, {1010}},
        WrapCase{"wrapsAtBlank", "aaa bbb ccc", 700, 675, LabelAlign::Left, {"aaa bbb", "ccc"}, {}},
        WrapCase{"longWordCutOneCharacterPast", "ABCDEFGHIJ", 300, 675, LabelAlign::Left, {"ABCD", "EFGH", "IJ"}, {}},
        WrapCase{"longWordOnSecondLine", "ab ABCDEFGH", 300, 900, LabelAlign::Left, {"ab", "ABCD", "EFGH"}, {}},
        WrapCase{"pathCutAfterItsLastSlash", "/machines/spindle.mtr", 900, 675, LabelAlign::Left,
                 {"/machines/", "spindle.mtr"}, {}},
        WrapCase{"windowsPathCutAfterItsLastBackslash", "C:\\Motors\\axis-b.mtr", 900, 675, LabelAlign::Left,
                 {"C:\\Motors\\", "axis-b.mtr"}, {}},
        WrapCase{"crLfOneBreak", "one\r\ntwo", 1000, 450, LabelAlign::Left, {"one", "two"}, {}},
        WrapCase{"clippedByHeight", "a\r\nb\r\nc", 1000, 225, LabelAlign::Left, {"a"}, {}},
        WrapCase{"rightAligned", "abc", 1000, 225, LabelAlign::Right, {"abc"}, {1000 + 1000 - 270 + 10}},
        WrapCase{"centred", "ab", 1000, 225, LabelAlign::Centre, {"ab"}, {1000 + (1000 - 180) / 2 + 10}},
        WrapCase{"empty", "", 1000, 225, LabelAlign::Left, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
