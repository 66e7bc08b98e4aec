// The tuning document: the node's values saved into the tuning element, the
// torque-gain table as value numbers 301 to 336, and the last run's result, as the
// tuning wizard shows it, kept over a restart.
#include "TunerFixture.h"

#include "halvane/tuner/TuneResult.h"
#include "halvane/tuner/TuneVerdict.h"

#include "netlib/api/TuneXmlElement.h"
#include "netlib/api/TuneXmlObj.h"
#include "netlib/api/XmlValueWriter.h"
#include "netlib/sim/SimTuneXmlSource.h"

#include <QtCore/QFile>

using namespace halvane;
using namespace tunertest;

namespace {

TEST(TuningXmlRules, TwoDecimalsHalvesToEvenAndTheCellsOfTheValueNumbers) {
    const struct {
        double v, cents;
    } rounding[] = {{0.125, 0.12}, {0.375, 0.38}, {2.5, 2.5}, {-0.125, -0.12}, {1234.5678, 1234.57}};
    for (const auto& r : rounding)
        EXPECT_DOUBLE_EQ(TuningXml::roundCents(r.v), r.cents) << r.v;
    const struct {
        int number;
        bool mapped;
        TuningXml::Column column;
        int row;
    } cells[] = {{301, true, TuningXml::Column::Kii, 0},
                 {305, true, TuningXml::Column::Kii, 4},
                 {310, true, TuningXml::Column::Kii, 9},
                 {311, true, TuningXml::Column::Kip, 0},
                 {320, true, TuningXml::Column::Kip, 9},
                 {321, false, {}, 0},
                 {326, false, {}, 0},
                 {327, true, TuningXml::Column::Kr, 0},
                 {336, true, TuningXml::Column::Kr, 9},
                 {300, false, {}, 0},
                 {337, false, {}, 0}};
    for (const auto& c : cells) {
        TuningXml::Column column{};
        int row = -1;
        ASSERT_EQ(TuningXml::cellOf(c.number, column, row), c.mapped) << c.number;
        if (c.mapped) {
            EXPECT_EQ(column, c.column) << c.number;
            EXPECT_EQ(row, c.row) << c.number;
        }
    }
}

class TuningDocument : public TunerFixture {};

TEST_F(TuningDocument, TheNodesValuesAreSavedAndReadBack) {
    start();
    param(354)->Value()->setDblValue(0.125); // Kr
    param(1)->Value()->setDblValue(12345);   // Kv
    netlib::TuneXmlElement* element = net->TuneXml()->TuningElement();
    ASSERT_TRUE(element->hasAttribute(QStringLiteral("Kr")));
    element->setAttributeText(QStringLiteral("NoSuchGain"), QStringLiteral("7.5"));
    element->setAttributeText(QStringLiteral("HomingAccel"), QStringLiteral("0"));
    ASSERT_EQ(param(344)->ParamName(), QStringLiteral("Homing Accel"));
    tuner->SaveTuningToXMLFile();
    EXPECT_EQ(element->getAttribute(QStringLiteral("Kr")), QStringLiteral("0.12"));
    EXPECT_EQ(element->getAttribute(QStringLiteral("Kv")), QStringLiteral("12345"));
    EXPECT_EQ(element->getAttribute(QStringLiteral("NoSuchGain")), QStringLiteral("7.5"))
        << "an attribute no parameter matches keeps its text";
    // a parameter name with blanks matches the attribute without them
    EXPECT_EQ(element->getAttribute(QStringLiteral("HomingAccel")), QString::number(value(344)));

    netlib::sim::SimTuneXmlSource shipped(netlib::sim::Scenario::builtIn());
    netlib::TuneXmlObj again(&shipped, net->TuneXml()->path());
    EXPECT_TRUE(again.loadNote().isEmpty()) << again.loadNote().toStdString();
    EXPECT_EQ(again.TuningElement()->getAttribute(QStringLiteral("Kr")), QStringLiteral("0.12"));
    EXPECT_EQ(again.TuningElement()->getAttribute(QStringLiteral("Kv")), QStringLiteral("12345"));
}

TEST_F(TuningDocument, TheSavedTorqueBiasIsTheCurrentTheWindowsShow) {
    // The bias is the current the motor adds, in the peak current's units (amperes): what the
    // windows show for it, what the document keeps and what the motor applies are one number.
    start();
    const double peak = value(40);
    param(49)->Value()->setDblValue(0.39);
    tuner->SaveTuningToXMLFile();
    const QString saved = net->TuneXml()->TuningElement()->getAttribute(QStringLiteral("TrqBias"));
    EXPECT_EQ(saved, QStringLiteral("0.39"));
    EXPECT_DOUBLE_EQ(param(49)->AltValue()->DblValue(), saved.toDouble()) << "the windows show the saved amperes";
    EXPECT_EQ(param(49)->DisplayUnits(), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(param(49)->Value()->DblValue() / peak, 0.039) << "3.9 % of the 10 A peak";
}

TEST_F(TuningDocument, TheTableCellsAsValueNumbers) {
    start();
    netlib::TuneXmlObj* xml = net->TuneXml();
    netlib::XmlValueWriter& writer = tuner->tuningXml().valueWriter();
    ASSERT_GE(xml->TrqGainCount(), 10);
    // first values come from the table
    EXPECT_EQ(writer.Item(305)->Value()->DblValue(), xml->TrqTableKii(4));
    EXPECT_EQ(writer.Item(313)->Value()->DblValue(), xml->TrqTableKip(2));
    EXPECT_EQ(writer.Item(336)->Value()->DblValue(), xml->TrqTableKr(9));
    // a change writes its cell, and only that cell
    const double kip4 = xml->TrqTableKip(4);
    writer.Item(305)->Value()->setDblValue(123);
    EXPECT_EQ(xml->TrqTableKii(4), 123);
    EXPECT_EQ(xml->TrqTableKip(4), kip4);
    writer.Item(330)->Value()->setDblValue(0.5);
    EXPECT_EQ(xml->TrqTableKr(3), 0.5);
    writer.Item(321)->Value()->setDblValue(99);
    EXPECT_EQ(writer.lastErrorCode(), 0) << "an unmapped number changes nothing and is not refused";
    // a number outside the blocks keeps its first value
    EXPECT_EQ(writer.Item(400)->Value()->DblValue(), 0);
}

TEST_F(TuningDocument, TheLastRunsResultAsTheWizardShowsItIsKeptOverARestart) {
    start();
    // A run whose step with the earlier gains was not taken, whose step went down, and which
    // measured the current loop's reference gain again a little differently.
    TuneResult run;
    run.gains = {{1, QStringLiteral("Velocity Gain (Kv)"), 26000, 20736},
                 {49, QStringLiteral("Torque Bias"), 0, 0.388262},
                 {354, QStringLiteral("Current Reference Gain (Kr)"), 0.5, 0.5000004},
                 {7, QStringLiteral("Current Gain (Kip)"), 1000, 1000}};
    run.beforeFailure = QStringLiteral("the shaft swung 4127 counts past the step");
    run.after.taken = true;
    run.after.overshootPct = 21.7;
    run.after.settlingMs = 52.9;
    run.after.stepCounts = -667;
    ASSERT_TRUE(run.complete());
    tuner->tuningXml().SaveTuningToXMLFile(run);
    const QString path = net->TuneXml()->path();
    const auto expectTheRun = [&](const netlib::TuneXmlResult& kept) {
        EXPECT_EQ(kept.beforeFailure, run.beforeFailure);
        ASSERT_EQ(kept.gains.size(), 2) << "the gains whose shown value the run changed";
        EXPECT_EQ(kept.gains[1].name, QStringLiteral("Torque Bias"));
        EXPECT_EQ(kept.gains[1].after, 0.388262);
        EXPECT_EQ(kept.gains[1].beforeText, QStringLiteral("0 A"));
        EXPECT_EQ(kept.gains[1].afterText, QStringLiteral("0.388 A")) << "as the windows show it";
        EXPECT_EQ(kept.gains[0].afterText, QStringLiteral("20736"));
        ASSERT_EQ(kept.steps.size(), 1) << "the step after alone";
        EXPECT_EQ(kept.steps[0].which, QStringLiteral("after"));
        EXPECT_EQ(kept.steps[0].settlingMs, 52.9);
        EXPECT_EQ(kept.steps[0].counts, -667);
        EXPECT_EQ(kept.steps[0].direction, QStringLiteral("- (CW)"));
        // What the wizard's last page says of it.
        const TuneVerdict page(run, node());
        EXPECT_EQ(kept.verdict, QStringLiteral("noBefore"));
        EXPECT_EQ(kept.verdictText, page.verdictLine());
        EXPECT_TRUE(kept.verdictText.startsWith(QLatin1String("Better than before: the motor could not hold")))
            << kept.verdictText.toStdString();
        EXPECT_EQ(kept.advice, page.adviceLine());
        EXPECT_TRUE(kept.advice.contains(QLatin1String("Fine Tuning"))) << kept.advice.toStdString();
    };

    // The program starts again: the document it reads holds the run, and a save without a run of
    // its own keeps it.
    tuner.reset();
    net.reset();
    start();
    ASSERT_TRUE(net->TuneXml()->loadNote().isEmpty()) << net->TuneXml()->loadNote().toStdString();
    expectTheRun(net->TuneXml()->tuneResult());
    ASSERT_FALSE(tuner->lastResult().complete());
    tuner->SaveTuningToXMLFile();
    netlib::sim::SimTuneXmlSource shipped(netlib::sim::Scenario::builtIn());
    {
        SCOPED_TRACE("saved again without a run");
        netlib::TuneXmlObj again(&shipped, path);
        ASSERT_TRUE(again.loadNote().isEmpty()) << again.loadNote().toStdString();
        expectTheRun(again.tuneResult());
    }

    // A document of the same version written without the reason (every step taken) still reads.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<?xml version=\"1.0\"?><Tuning version=\"2\"><TuningValues Kv=\"123\"/><TuneResult>"
            "<Step which=\"before\" overshootPct=\"0\" settlingMs=\"187.2\" "
            "settled=\"1\"/></TuneResult></Tuning>");
    f.close();
    netlib::TuneXmlObj old(&shipped, path);
    ASSERT_TRUE(old.loadNote().isEmpty()) << old.loadNote().toStdString();
    EXPECT_TRUE(old.tuneResult().beforeFailure.isEmpty());
    EXPECT_TRUE(old.tuneResult().verdict.isEmpty());
    ASSERT_EQ(old.tuneResult().steps.size(), 1);
    EXPECT_EQ(old.tuneResult().steps[0].counts, 0) << "not kept then";
}

} // namespace
