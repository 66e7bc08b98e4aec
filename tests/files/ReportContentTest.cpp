// The report's contents without a window: the plain-text export, numbering,
// geometry after ClearForm, and where the scroll keys take the view.

#include "halvane/files/RecordingReportSurface.h"
#include "halvane/files/ReportContent.h"
#include "halvane/files/ReportScroll.h"

#include <gtest/gtest.h>
#include <functional>

using namespace halvane;

namespace {

struct ExportCase {
    const char* name;
    std::function<void(ReportContent&)> fill;
    QString expected;
};

class GenericContentsTest : public ::testing::TestWithParam<ExportCase> {};

TEST_P(GenericContentsTest, ExportsItemLinesWithTheirHeadings) {
    FixedReportMetrics metrics;
    ReportContent report(&metrics);
    GetParam().fill(report);
    EXPECT_EQ(report.GenericContents(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenericContentsTest,
    ::testing::Values(
        ExportCase{"empty", [](ReportContent&) {}, QString()},
        ExportCase{"headingTwoLinesHeading",
                   [](ReportContent& r) {
                       r.AddMajorHeader("A:");
                       r.AddItemLine("l1", "r1");
                       r.AddItemLine("l2", "r2");
                       r.AddMajorHeader("B:");
                       r.AddItemLine("l3", "r3");
                   },
                   "A:\r\nl1\tr1\r\nl2\tr2\r\n\r\nB:\r\nl3\tr3\r\n"},
        ExportCase{"twoHeadingsInARow",
                   [](ReportContent& r) {
                       r.AddMajorHeader("A:");
                       r.AddMajorHeader("B:");
                       r.AddItemLine("x", "y");
                   },
                   "A:\r\n\r\nB:\r\nx\ty\r\n"},
        ExportCase{"trailingHeadingDropped",
                   [](ReportContent& r) {
                       r.AddMajorHeader("A:");
                       r.AddItemLine("x", "y");
                       r.AddMajorHeader("Never written:");
                   },
                   "A:\r\nx\ty\r\n"},
        ExportCase{"marginGivesTab",
                   [](ReportContent& r) {
                       r.AddItemLine("plain", "line");
                       r.AddItemLine("flag (n0, b1)", "On", "Arial", 8, false, false, false, 0, 350);
                       r.AddItemLine("next", "line");
                   },
                   "plain\tline\r\n\tflag (n0, b1)\tOn\r\nnext\tline\r\n"},
        ExportCase{"multiLineRightJoined",
                   [](ReportContent& r) { r.AddItemLine("a\r\nb", "one\r\ntwo\r\nthree"); },
                   "a; b\tone; two; three\r\n"},
        ExportCase{"singleItemKeepsLineBreaks",
                   [](ReportContent& r) {
                       r.AddSingleItem("first\r\nsecond");
                       r.AddItemLine("", "value only");
                   },
                   "first\r\nsecond\r\n\tvalue only\r\n"},
        ExportCase{"noHeadingItemsOnly",
                   [](ReportContent& r) {
                       r.AddItemLine("x", "");
                       r.AddItemLine("y", "z");
                   },
                   "x\r\ny\tz\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportContentTest, NumberingContinuesAcrossSwitchesAndRestartsAfterClearForm) {
    FixedReportMetrics metrics;
    ReportContent r(&metrics);
    r.setNumberedItems(true);
    r.AddItemLine("a", "1");
    r.setNumberedItems(false);
    r.AddSingleItem("detail");
    r.setNumberedItems(true);
    r.AddItemLine("b", "2");
    EXPECT_EQ(r.GenericContents(), "1. a\t1\r\ndetail\r\n2. b\t2\r\n");
    r.ClearForm();
    EXPECT_EQ(r.GenericContents(), QString());
    r.AddItemLine("c", "3");
    EXPECT_EQ(r.GenericContents(), "1. c\t3\r\n");
}

TEST(ReportContentTest, ClearFormSetsColumnsFromThePageWidthAndForgetsTheOldReport) {
    FixedReportMetrics metrics;
    ReportContent r(&metrics);
    EXPECT_DOUBLE_EQ(r.LeftColWidth(), 0.485 * 5625);
    EXPECT_DOUBLE_EQ(r.ColGap(), 0.03 * 5625);
    r.setReportTitle("Old");
    r.setFootingCenter("old.mtr");
    r.AddMajorHeader("H:");
    r.AddItemLine("l", "r");
    r.ClearForm(6000);
    EXPECT_DOUBLE_EQ(r.LeftColWidth(), 0.485 * 6000);
    EXPECT_DOUBLE_EQ(r.RightColWidth(), 0.485 * 6000);
    EXPECT_EQ(r.ReportTitle(), QString());
    EXPECT_EQ(r.FootingCenter(), " ");
    EXPECT_TRUE(r.bodyLabels().empty()); // nothing of the old report is printed again
    r.ClearForm(0);                      // no printer: the width stays
    EXPECT_DOUBLE_EQ(r.LeftColWidth(), 0.485 * 6000);
}

TEST(ReportContentTest, RowIsAsTallAsItsTallerLabel) {
    FixedReportMetrics metrics; // 9 pt: 225 twips a line, 90 twips a character
    ReportContent r(&metrics);
    r.AddItemLine("x", "one\r\ntwo\r\nthree");
    r.AddItemLine("next", "");
    const auto labels = r.bodyLabels();
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_DOUBLE_EQ(labels[1]->height, 3 * 225);
    EXPECT_DOUBLE_EQ(labels[2]->top, 3 * 225);
}

TEST(ReportContentTest, PictureSizeIsConvertedFromHundredthsOfAMillimetre) {
    FixedReportMetrics metrics;
    ReportContent r(&metrics);
    r.AddItemLine("a", "b"); // 225 twips
    r.AddPicture(2540, 2540); // one inch
    EXPECT_DOUBLE_EQ(r.range(), 225 + 1440 + 100);
    EXPECT_EQ(r.GenericContents(), "a\tb\r\n"); // pictures are not exported
}

struct ScrollCase {
    const char* name;
    ReportScrollKey key;
    double pos;
    double wheel;
    double expected;
};

class ScrollTest : public ::testing::TestWithParam<ScrollCase> {};

// View 3000 twips high on a report of range 10000, line 200.
TEST_P(ScrollTest, KeysClampToTheLastFullView) {
    const ScrollCase& c = GetParam();
    EXPECT_EQ(reportScrollTarget(c.key, c.pos, 3000, 10000, 200, c.wheel), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, ScrollTest,
                         ::testing::Values(ScrollCase{"home", ReportScrollKey::Home, 5000, 0, 0},
                                           ScrollCase{"endReachesTheBottom", ReportScrollKey::End, 0, 0, 7000},
                                           ScrollCase{"down", ReportScrollKey::Down, 100, 0, 300},
                                           ScrollCase{"downNearEndClamped", ReportScrollKey::Down, 6900, 0, 7000},
                                           ScrollCase{"pageDownNearEndClamped", ReportScrollKey::PageDown, 5000, 0, 7000},
                                           ScrollCase{"pageUp", ReportScrollKey::PageUp, 5000, 0, 2400},
                                           ScrollCase{"upAtTop", ReportScrollKey::Up, 100, 0, 0},
                                           ScrollCase{"wheelTowardsUserClamped", ReportScrollKey::Wheel, 6950, -120, 7000},
                                           ScrollCase{"wheelAway", ReportScrollKey::Wheel, 1000, 120, 880}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReportScrollTest, ShortReportStaysAtTheTop) {
    EXPECT_EQ(reportScrollTarget(ReportScrollKey::End, 0, 3000, 1000, 200), 0);
    EXPECT_EQ(reportScrollTarget(ReportScrollKey::PageDown, 0, 3000, 1000, 200), 0);
}

} // namespace
