// The configuration report built from simulated nodes: whole reports against
// stored texts, failures becoming error lines, and the small formatters.

#include "ReportFixture.h"

#include "halvane/files/RecordingReportSurface.h"
#include "halvane/files/ReportContent.h"
#include "halvane/files/qbnConfigReportUtils.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/SetupTextObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimHub.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <functional>

using namespace halvane;
namespace cru = halvane::qbnConfigReportUtils;

namespace {

// Builds configuration reports from simulated nodes and checks the resulting text, then tests the
// small formatting helpers by themselves. A node test starts the simulated network first, adjusts
// the node or its connection, and calls build, which fills the fixture's one report object and
// returns its contents as a string. That string is compared with a stored text or searched for
// particular lines, while title and footing are read from the report object, which holds those of
// the latest build. The mask tests reuse this path with a table of cases; the formatter tests need
// no network and make their own values.
class ConfigReportBuilderTest : public ReportNetFixture {
protected:
    QString build(netlib::PhysDriveObj* n, bool showAll, const QString& title = {}) {
        // The report object is shared by successive builds in a test, so it is emptied first;
        // otherwise a second build would be added to the first one's lines.
        report.ClearForm();
        report.setLeftJustifyLeft(true);
        // One list entry holds a version and a path joined by CRLF, the same pair layout that
        // FormatVersionText is tested with below.
        const QStringList controls{QStringLiteral("2.1.0\r\n") +
                                   QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/DalZorbCtl")};
        cru::BuildConfigReport(n, report, lib, &controls, title, showAll);
        return report.GenericContents();
    }
    /// Compares with tests/files/golden/<name>.txt (HALVANE_UPDATE_GOLDEN=1 rewrites it).
    void expectGolden(const QString& text, const QString& name) {
        const QString path = QStringLiteral(HALVANE_GOLDEN_DIR "/%1.txt").arg(name);
        // A rewriting run returns before any comparison, so a pass in this mode says nothing about
        // whether the text is right.
        if (qEnvironmentVariableIsSet("HALVANE_UPDATE_GOLDEN")) {
            QDir().mkpath(QStringLiteral(HALVANE_GOLDEN_DIR));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text.toUtf8());
            return;
        }
        QFile f(path);
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller's
        // later checks still run.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString expected = QString::fromUtf8(f.readAll());
        // Comparing line by line up to the shorter length names the first line that differs; the
        // size check afterwards catches lines missing or added at the end.
        const QStringList want = expected.split("\r\n"), got = text.split("\r\n");
        for (int i = 0; i < std::min(want.size(), got.size()); ++i)
            ASSERT_EQ(got[i].toStdString(), want[i].toStdString()) << name.toStdString() << " line " << i + 1;
        EXPECT_EQ(got.size(), want.size());
    }

    // The metrics must be declared before the report, which takes their address when it is
    // constructed and is destroyed before them.
    FixedReportMetrics metrics;
    ReportContent report{&metrics};
};

TEST_F(ConfigReportBuilderTest, SupportedMotorWithoutSetupTexts) {
    start(QString());
    netlib::PhysDriveObj* axis = node(1);
    // The stored texts hold only for this kind of node, so a change in the simulated network stops
    // the test here instead of showing up as a text difference.
    ASSERT_EQ(axis->NodeType(), 96);
    ASSERT_EQ(axis->SetupText(), nullptr);
    axis->setConfigFileName(QStringLiteral("/motors/axis1"));
    expectGolden(build(axis, false), "type96");
    EXPECT_EQ(report.ReportTitle(), QStringLiteral("Configuration Report - Node %1").arg(axis->NodeNumber()));
    // The footing takes its name from the node's user ID, not from the configuration file name set
    // above.
    EXPECT_EQ(report.FootingCenter(), axis->UserID() + ".mtr");
    expectGolden(build(axis, true), "type96-showall");
}

TEST_F(ConfigReportBuilderTest, BrixelNodeWithSetupTextsLineSetupAndHistory) {
    start(QStringLiteral("other-edition"));
    netlib::PhysDriveObj* brixel = node(1);
    ASSERT_EQ(brixel->NodeType(), 95);
    ASSERT_NE(brixel->SetupText(), nullptr);
    const QString text = build(brixel, false);
    expectGolden(text, "type95");
    // Both kinds of history entry, newest and oldest marked.
    EXPECT_TRUE(text.contains("Exception History:\r\nException History\r\n(Newest)  0\t0x0043"));
    EXPECT_TRUE(text.contains("(Oldest)  3\t0x0007 Over-temperature"));
    EXPECT_TRUE(text.contains("Power Cycled - logic supply - since the last clear\tPower Cycled"));
    expectGolden(build(brixel, true), "type95-showall");
}

TEST_F(ConfigReportBuilderTest, ShowAllAddsDetailLinesAndTheHiddenGroups) {
    start(QString());
    const QString plain = build(node(1), false);
    const QString all = build(node(1), true);
    EXPECT_FALSE(plain.contains("____Key="));
    EXPECT_FALSE(plain.contains("Marked for Non-Display:"));
    EXPECT_TRUE(all.contains("Marked for Non-Display:"));
    // Detail lines are not numbered, and numbering goes on after them.
    const QStringList lines = all.split("\r\n");
    // The bounds leave room for a neighbour on both sides. A line without a leading number
    // converts to 0 and is skipped, so only a detail line between two numbered lines is checked:
    // after "4. ..." and its detail line, the next must begin with 5.
    for (int i = 1; i + 1 < lines.size(); ++i)
        if (lines[i].startsWith("____Key=") && lines[i + 1].contains(". ")) {
            const int before = lines[i - 1].section('.', 0, 0).toInt();
            const int after = lines[i + 1].section('.', 0, 0).toInt();
            if (before > 0 && after > 0) EXPECT_EQ(after, before + 1) << lines[i + 1].toStdString();
        }
    // Parameters 180 and 185 never show under Status.
    EXPECT_FALSE(all.contains("P#=180 "));
    EXPECT_FALSE(all.contains("P#=185 "));
}

TEST_F(ConfigReportBuilderTest, FailedReadBecomesOneErrorLineAndTheBuildGoesOn) {
    start(QString());
    netlib::PhysDriveObj* axis = node(1);
    const QString clean = build(axis, false);
    // Precondition: the parameter has already been read by the clean build, and the test relies on
    // it being volatile for the injected failure to show in the second build.
    ASSERT_TRUE(axis->Param(149)->IsVolatile());
    simNode(1)->failRead(149, netlib::NetErrors::NodeNotResponding);
    const QString failed = build(axis, false);
    const QString errorText = axis->Param(149)->ParamName() + ": " + netlib::NetErrors::ErrorText(netlib::NetErrors::NodeNotResponding);
    EXPECT_EQ(failed.count(errorText), 1);
    // An equal line count shows that the error takes the place of the value's line, neither adding
    // a line nor cutting the report short.
    EXPECT_EQ(failed.split("\r\n").size(), clean.split("\r\n").size());
    EXPECT_TRUE(failed.contains("Software Version Information:"));
}

TEST_F(ConfigReportBuilderTest, CablePulledDuringBuildGivesErrorLinesNotACrash) {
    start(QStringLiteral("other-edition"));
    netlib::PhysDriveObj* brixel = node(1);
    netlib::sim::SimControl::hub(*lib, 3)->setCablePulled(true);
    advance(50);
    const QString text = build(brixel, false);
    EXPECT_TRUE(text.contains("\t" + netlib::NetErrors::ErrorText(netlib::NetErrors::NodeNotResponding)) ||
                text.contains("not responding", Qt::CaseInsensitive))
        << text.left(400).toStdString();
    // This heading belongs to the version part, so finding it shows that the build went on past
    // the failed reads.
    EXPECT_TRUE(text.contains("Software Version Information:"));
}

TEST_F(ConfigReportBuilderTest, WithoutANodeOnlyTheVersions) {
    start(QString());
    const QString text = build(nullptr, false);
    EXPECT_EQ(report.ReportTitle(), "Configuration Report");
    EXPECT_EQ(report.FootingCenter(), QString());
    EXPECT_TRUE(text.startsWith("File Information:\r\n\r\nSoftware Version Information:\r\n1. Installer Version: N/A\r\n"));
    EXPECT_TRUE(text.contains("Control Versions:\r\n"));
}

TEST_F(ConfigReportBuilderTest, TitleReplacesTheDefaultAndAddsTheComLine) {
    start(QString());
    const QString text = build(node(1), false, "Machine 7");
    EXPECT_EQ(report.ReportTitle(), "Machine 7");
    EXPECT_TRUE(text.contains(QStringLiteral(". COM\t%1\r\n").arg(node(1)->NodeNumber())));
}

TEST_F(ConfigReportBuilderTest, ModifiedFileAndFirmwareRegisterInFourHexDigits) {
    start(QString());
    netlib::PhysDriveObj* axis = node(1);
    EXPECT_TRUE(build(axis, false).contains("File Name:\t*Unsaved Motor File*\r\n"));
    axis->setConfigFileName("/m/axis1");
    // The value has five hex digits and only the low 16 bits are printed: 0xABCDE becomes 0xBCDE.
    // The later value 26 is 0x1A and is padded to 0x001A.
    axis->Param(21)->setInitialValue(0xABCDE);
    const QString text = build(axis, false);
    EXPECT_TRUE(text.contains(QStringLiteral("File Name:\t/m/axis1.mtr")));
    EXPECT_TRUE(text.contains("  0xBCDE\r\n")) << text.left(600).toStdString();
    axis->Param(21)->setInitialValue(26);
    EXPECT_TRUE(build(axis, false).contains("  0x001A\r\n"));
}

// One feature mask with the lines it must and must not produce. When specialHeadings is 1, the
// first entry of present has to be the line expected directly under the heading, because the test
// checks that position.
struct MaskCase {
    const char* name;
    std::int32_t mask;
    int specialHeadings;
    QStringList present;
    QStringList absent;
};

class FeatureMaskTest : public ConfigReportBuilderTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(FeatureMaskTest, SelectsTheSetupLines) {
    start(QStringLiteral("other-edition"));
    node(1)->SetupText()->setFeatureMask(GetParam().mask);
    const QString text = build(node(1), false);
    EXPECT_EQ(text.count("Special Functions:"), GetParam().specialHeadings);
    for (const QString& p : GetParam().present) EXPECT_TRUE(text.contains(p)) << p.toStdString();
    // The heading stands directly above the first foldback line.
    if (GetParam().specialHeadings == 1) {
        // The first section call keeps what follows the heading, the second cuts that at the next
        // line end, leaving exactly one line.
        const QString below = text.section("Special Functions:\r\n", 1).section("\r\n", 0, 0);
        EXPECT_TRUE(below.contains(GetParam().present[0])) << below.toStdString();
    }
    for (const QString& a : GetParam().absent) EXPECT_FALSE(text.contains(a)) << a.toStdString();
}

// 0xF0000 sets bits 16 to 19, and bit 16 alone gives just the Move Done line. In the last case the
// mask is 0xA0000000, whose top hex digit is A (binary 1010); the expected 2 is that digit without
// its highest bit. The cast is needed because the mask field is signed. The lambda supplies the
// case names, which must be unique and suitable for a test name.
INSTANTIATE_TEST_SUITE_P(
    Masks, FeatureMaskTest,
    ::testing::Values(
        MaskCase{"none", 0, 0, {}, {"Command Input Mode:", "Hard Stop Foldback:", "Max. Step Input"}},
        MaskCase{"allFoldbacks", 0xF0000, 1, {"Hard Stop Foldback:", "Move Done Foldback:", "Mode Line Foldback:"}, {"High Level Feedback:"}},
        MaskCase{"moveDoneOnly", 0x10000, 1, {"Move Done Foldback:"}, {"Hard Stop Foldback:", "Mode Line Foldback:"}},
        MaskCase{"filtersAndFeedback", 0x70 | 0x80 | 0x4000 | 0x8000, 0, {"High Level Feedback:", "Analog Input Filter:", "Step-Input Filter:", "Encoder Filter:", "Max. Step Input/Encoder Limit:\t500 kHz"}, {"Velocity Estimator:"}},
        MaskCase{"bit31Cleared", std::int32_t(0x80000000u | 0x20000000u), 0, {"Velocity Estimator:\t2", "Command Input Mode:"}, {"Special Functions:"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigReportFormatTest, ParamDetailText) {
    netlib::ValueObj v;
    v.setParamName("Alpha");
    v.setDriveParamNum(40);
    v.setNumber(12);
    v.LockLevel()->setLevel(2);
    EXPECT_EQ(cru::ParamDetailText(&v), "Key=Alpha Drv#=40 P#=12 R/W=RW Lck=2");
    v.setReadOnly(true);
    EXPECT_EQ(cru::ParamDetailText(&v), "Key=Alpha Drv#=40 P#=12 R/W=RO Lck=2");
    // A null value gives an empty text, so a caller need not test for it first.
    EXPECT_EQ(cru::ParamDetailText(nullptr), QString());
}

TEST(ConfigReportFormatTest, FieldLinesNameOffsetsAndWidths) {
    netlib::ValueObj v;
    v.setByteWidth(4);
    v.addField("Enable", 9, 1);
    v.addField("Mode", 4, 3);
    v.addField("Wide", 0, 16)->setHighlight(true);
    v.addField("Unset", 20, 1);
    // The value is 0x250: bit 9 sets Enable, and 5 in bits 4 to 6 sets Mode. Bit 20 stays 0, so
    // Unset gets no line and three remain.
    v.setInitialValue((1 << 9) | (5 << 4));
    FixedReportMetrics metrics;
    ReportContent r(&metrics);
    // Numbering is switched off beforehand to show that AddFieldLines leaves it on whatever it
    // was, so lines added afterwards are numbered.
    r.setNumberedItems(false);
    cru::AddFieldLines(r, &v, false);
    EXPECT_TRUE(r.NumberedItems());
    const QStringList lines = r.GenericContents().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.GenericContents().toStdString();
    // The bit offset is split into a four-bit group and a bit within it: 9 gives n2, b1 and 4
    // gives n1, b0. The width is written only when it is more than one bit.
    EXPECT_TRUE(lines[0].startsWith("\tEnable (n2, b1)\t"));
    EXPECT_TRUE(lines[1].startsWith("\tMode (n1, b0, w3)\t"));
    EXPECT_TRUE(lines[2].startsWith("\tWide (n0, b0, w16)\t"));
    // Highlighted only: the set fields drop out, the highlighted one stays.
    ReportContent h(&metrics);
    cru::AddFieldLines(h, &v, true);
    EXPECT_EQ(h.GenericContents().count("\r\n"), 1);
    EXPECT_TRUE(h.GenericContents().startsWith("\tWide (n0, b0, w16)"));
}

TEST(ConfigReportFormatTest, FormatVersionText) {
    const QString eight(8, ' ');
    // The input alternates version and path. A single pair comes back unchanged; with more, each
    // pair gets its own line, indented by eight spaces, with the version padded to eight columns.
    // "1.0" gets five spaces, while the ten characters of "2.0.123456" are kept whole and the path
    // follows without a gap. A last version without a path is still listed.
    const struct {
        QString in, out;
    } cases[] = {
        {"1.0.0", "1.0.0"},
        {"1.0.0\r\nC:\\x\\lib", "1.0.0\r\nC:\\x\\lib"},
        {"1.0\r\nA\r\n2.0", "\r\n" + eight + "1.0     A\r\n" + eight + "2.0     "},
        {"1.0\r\nA\r\n2.0.123456\r\nB", "\r\n" + eight + "1.0     A\r\n" + eight + "2.0.123456B"},
    };
    for (const auto& c : cases) EXPECT_EQ(cru::FormatVersionText(c.in, false), c.out) << c.in.toStdString();
}

TEST(ConfigReportFormatTest, StripAppParent) {
    // The part removed is the parent of the application folder, here D:\Apps\Vendor\, so the
    // application's own folder name stays in the text.
    EXPECT_EQ(cru::StripAppParent("D:\\Apps\\Vendor\\Halvane\\DalQrmCtl", "D:\\Apps\\Vendor\\Halvane"),
              "Halvane\\DalQrmCtl");
    EXPECT_EQ(cru::StripAppParent("D:\\Halvane\\a D:\\b", "D:\\Halvane"), "Halvane\\a b");
    EXPECT_EQ(cru::StripAppParent("/opt/vendor/halvane/lib", "/opt/vendor/halvane"), "halvane/lib");
    EXPECT_EQ(cru::StripAppParent("d:\\apps\\x", "D:\\Apps\\Halvane"), "d:\\apps\\x"); // case-sensitive
    // A folder without a separator has no parent to remove, so the text is returned as it was.
    EXPECT_EQ(cru::StripAppParent("text", "nofolder"), "text");
    EXPECT_EQ(cru::OnOffText(true), "ON");
    EXPECT_EQ(cru::OnOffText(false), "OFF");
}

} // namespace
