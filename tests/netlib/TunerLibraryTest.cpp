// What the auto-tuner calls on the library, on the simulated node: the tuning
// document with its torque tables, the XML value writer, the node's state
// export, the stroke bounds, fine tuning in the servo, and the stimulus
// triggers and the reversing generator type.

#include "support/WrittenLogs.h"
#include "support/FaultyFileCalls.h"
#include "support/FolderFiles.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "ScopedEnv.h"
#include "NetFixture.h"

#include "netlib/api/DataAcq.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/TuneXmlElement.h"
#include "netlib/api/TuneXmlObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/api/XmlValueWriter.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"
#include "netlib/sim/motor/SimMotor.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <cmath>
#include <functional>
#include <future>

using netlib::AcqSampleRec;
using netlib::DataAcq;
using netlib::OutsideError;
using netlib::TuneXmlObj;

namespace {

/// A source with one motor and two tuned values.
class OneMotorSource : public netlib::TuneXmlSource {
public:
    QList<netlib::TrqTableEntry> shippedTables() const override {
        netlib::TrqTableEntry e;
        e.key = QStringLiteral("48V");
        e.baseKip = 1000;
        e.baseKii = 600;
        e.rows = {{1000, 600, 1}, {900, 540, 1}, {800, 480, 1}};
        return {e};
    }
    QStringList tuningAttributeNames() const override {
        return {QStringLiteral("Kv"), QStringLiteral("KpOut")};
    }
};

class TuneXmlFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    OneMotorSource source;
    QString path() const { return dir.filePath(QStringLiteral("tuning.xml")); }
    /// The damaged documents set aside beside the document, oldest name first.
    QStringList setAside() const {
        return QDir(dir.path()).entryList({QStringLiteral("tuning.xml.damaged-*")}, QDir::Files, QDir::Name);
    }
};

/// A name a damaged document is set aside under: "tuning.xml.damaged-<date>-<time>", "-2"... when taken.
const QRegularExpression kAsideName(QStringLiteral(R"(^tuning\.xml\.damaged-\d{8}-\d{6}(-\d+)?$)"));

} // namespace

TEST_F(TuneXmlFile, SelectsMotorsAndReadsTheirTableByRow) {
    TuneXmlObj x(&source, path());
    EXPECT_TRUE(x.TablesLoaded());
    EXPECT_EQ(x.TrqGainCount(), 0); // nothing selected yet
    bool found = true;
    x.SelectMotor(QStringLiteral("nope"), found);
    EXPECT_FALSE(found);
    x.SelectMotor(QStringLiteral("48V"), found);
    ASSERT_TRUE(found);
    EXPECT_EQ(x.TrqGainCount(), 3);
    EXPECT_EQ(x.TrqTableKip(1), 900);
    EXPECT_EQ(x.TrqTableKii(2), 480);
    // an unknown key keeps the selection
    x.SelectMotor(QStringLiteral("other"), found);
    EXPECT_EQ(x.selectedMotor(), QStringLiteral("48V"));
    // rows the table lacks raise, for reading and (outside a begun table) for writing
    for (int row : {-1, 3})
        EXPECT_THROW(x.TrqTableKip(row), OutsideError) << row;
    EXPECT_THROW(x.setTrqTableKr(3, 0.5), OutsideError);
}

TEST_F(TuneXmlFile, BegunTableGrowsPastItsRowsAndSurvivesASaveAndReload) {
    {
        TuneXmlObj x(&source, path());
        bool found = false;
        x.SelectMotor(QStringLiteral("48V"), found);
        x.BeginTrqTable();
        EXPECT_EQ(x.TrqGainCount(), 0);
        // the TRQ phase writes row after row, past the three rows the table had
        for (int row = 0; row < 6; ++row) {
            x.setTrqTableKip(row, 1000 - 90 * row);
            x.setTrqTableKii(row, 500 - 45 * row);
            x.setTrqTableKr(row, row == 0 ? 1.0 : 0.85);
            if (row == 0) {
                x.setBaseKip(1000);
                x.setBaseKii(500);
            }
        }
        EXPECT_EQ(x.TrqGainCount(), 6);
        EXPECT_THROW(x.setTrqTableKip(7, 1), OutsideError); // no gaps
        x.TuningElement()->setAttribute(QStringLiteral("Kv"), 23456.12);
        x.SaveTuningXml();
    }
    TuneXmlObj again(&source, path());
    EXPECT_TRUE(again.loadNote().isEmpty()) << again.loadNote().toStdString();
    bool found = false;
    again.SelectMotor(QStringLiteral("48V"), found);
    ASSERT_EQ(again.TrqGainCount(), 6);
    EXPECT_EQ(again.TrqTableKip(5), 550);
    EXPECT_EQ(again.TrqTableKr(3), 0.85);
    EXPECT_EQ(again.baseKii(), 500);
    EXPECT_EQ(again.TuningElement()->getAttribute(QStringLiteral("Kv")), QStringLiteral("23456.12"));
    EXPECT_EQ(again.TuningElement()->attributeBaseName(1), QStringLiteral("KpOut"));
}

TEST_F(TuneXmlFile, DamagedDocumentIsKeptAsideAndTheShippedTablesAreUsed) {
    for (const char* text :
         {"<Tuning version=\"1\"><Motor key=\"A\"><TrqTable baseKip=\"x\" baseKii=\"1\"/></Motor>",
          "<Tuning version=\"7\"/>", "not xml at all",
          "<Tuning version=\"1\"><Motor key=\"A\"/><Motor key=\"A\"/></Tuning>",
          "<Tuning version=\"1\"><TuningValues xmlns:p=\"urn:x\" Kv=\"1\" p:Kv=\"2\"/></Tuning>",
          "<Tuning version=\"1\"><TuningValues q:Kv=\"1\"/></Tuning>"}) {
        {
            QFile f(path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        const QStringList before = setAside();
        TuneXmlObj x(&source, path());
        EXPECT_FALSE(x.loadNote().isEmpty()) << text;
        platform::FileWorker::shared().flush(); // the file worker sets it aside
        // Each under a name of its own: the ones set aside before are all still there.
        const QStringList after = setAside();
        ASSERT_EQ(after.size(), before.size() + 1) << text;
        for (const QString& earlier : before)
            EXPECT_TRUE(after.contains(earlier)) << earlier.toStdString();
        QString added;
        for (const QString& name : after)
            if (!before.contains(name)) added = name;
        EXPECT_TRUE(kAsideName.match(added).hasMatch()) << added.toStdString();
        EXPECT_TRUE(x.loadNote().endsWith(QStringLiteral("; kept as %1").arg(dir.filePath(added))))
            << x.loadNote().toStdString();
        EXPECT_EQ(testsupport::bytesOf(dir.filePath(added)), QByteArray(text));
        EXPECT_FALSE(QFile::exists(path())) << text;
        bool found = false;
        x.SelectMotor(QStringLiteral("48V"), found);
        EXPECT_TRUE(found) << text;
        EXPECT_EQ(x.TrqGainCount(), 3) << text;
    }
}

// The damaged document is set aside on the file worker (the document may be made inside a network
// tick): until that has run, the note says it is being kept; then it says what came of it, kept, or
// not kept because the rename was refused (the file then stays where it was, the shipped tables used).
TEST_F(TuneXmlFile, TheNoteOnADamagedDocumentIsTrueBeforeAndAfterItIsSetAside) {
    const QByteArray kDamaged = "<Tuning version=\"7\"/>";
    const struct {
        const char* name;
        bool refused;
    } outcomes[] = {
        {"set aside", false},
        {"the rename refused (a read-only folder)", true},
    };
    for (const auto& o : outcomes) {
        SCOPED_TRACE(o.name);
        for (const QString& name : setAside())
            QFile::remove(dir.filePath(name));
        {
            QFile f(path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(kDamaged);
        }
        testsupport::FaultyFileCalls faults;
        if (o.refused) faults.add({testsupport::FaultyFileCalls::Call::Rename, EROFS});
        // The worker is held while the document is made: the set-aside has not run when the note is read.
        std::promise<void> release;
        platform::FileWorker::shared().post([held = release.get_future().share()] { held.wait(); });
        TuneXmlObj x(&source, path());
        EXPECT_EQ(x.loadNote(), QStringLiteral("%1: not a tuning document of version 1 to 2; being kept aside")
                                    .arg(path()));
        EXPECT_EQ(testsupport::bytesOf(path()), kDamaged) << "nothing moved yet";
        release.set_value();
        platform::FileWorker::shared().flush();
        EXPECT_TRUE(x.loadNote().startsWith(path() + QStringLiteral(": not a tuning document")));
        const QStringList aside = setAside();
        ASSERT_EQ(aside.size(), o.refused ? 0 : 1);
        const QString note = o.refused ? QStringLiteral("; it could not be kept aside (%1)").arg(platform::errorText(EROFS))
                                       : QStringLiteral("; kept as %1").arg(dir.filePath(aside.first()));
        EXPECT_TRUE(x.loadNote().endsWith(note)) << x.loadNote().toStdString();
        EXPECT_EQ(testsupport::bytesOf(o.refused ? path() : dir.filePath(aside.first())), kDamaged);
        EXPECT_EQ(QFile::exists(path()), o.refused);
        bool found = false;
        x.SelectMotor(QStringLiteral("48V"), found);
        EXPECT_TRUE(found) << "the shipped tables are used";
        EXPECT_EQ(faults.failures(), o.refused ? 1 : 0);
    }
}

TEST_F(TuneXmlFile, AValueWithANamespacePrefixIsKeptByItsLocalNameAndSurvivesASave) {
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<Tuning version=\"1\"><Motor key=\"48V\"><TrqTable baseKip=\"1\" baseKii=\"2\">"
                "<Row kip=\"1\" kii=\"2\" kr=\"1\"/></TrqTable></Motor>"
                "<TuningValues xmlns:p=\"urn:x\" p:Kv=\"1\" KpOut=\"2\"/></Tuning>");
    }
    {
        TuneXmlObj x(&source, path());
        EXPECT_TRUE(x.loadNote().isEmpty()) << x.loadNote().toStdString();
        EXPECT_EQ(x.TuningElement()->attributeBaseName(0), QStringLiteral("Kv"));
        EXPECT_EQ(x.TuningElement()->getAttribute(QStringLiteral("Kv")), QStringLiteral("1"));
        x.TuningElement()->setAttribute(QStringLiteral("Kv"), 3);
        x.SaveTuningXml();
    }
    // The next start reads what the save wrote: nothing is set aside, the stored table is in use.
    TuneXmlObj again(&source, path());
    EXPECT_TRUE(again.loadNote().isEmpty()) << again.loadNote().toStdString();
    EXPECT_TRUE(setAside().isEmpty());
    EXPECT_EQ(again.TuningElement()->getAttribute(QStringLiteral("Kv")), QStringLiteral("3"));
    EXPECT_EQ(again.TuningElement()->getAttribute(QStringLiteral("KpOut")), QStringLiteral("2"));
    bool found = false;
    again.SelectMotor(QStringLiteral("48V"), found);
    ASSERT_TRUE(found);
    EXPECT_EQ(again.TrqGainCount(), 1) << "the stored table, not the shipped one";
}

TEST_F(TuneXmlFile, FailedSaveRaisesAndLeavesThePreviousDocument) {
    TuneXmlObj x(&source, path());
    x.SaveTuningXml();
    QFile before(path());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray saved = before.readAll();
    // a file where the folder should be: nothing can be written there
    TuneXmlObj blocked(&source, path() + QStringLiteral("/tuning.xml"));
    EXPECT_THROW(blocked.SaveTuningXml(), OutsideError);
    QFile after(path());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), saved);
}

TEST_F(TuneXmlFile, TablesAndSelectionCallsWithoutAMotorRaise) {
    TuneXmlObj empty(nullptr, path());
    EXPECT_FALSE(empty.TablesLoaded());
    EXPECT_EQ(empty.TrqGainCount(), 0);
    const std::vector<std::function<void()>> calls{
        [&] { empty.BeginTrqTable(); }, [&] { empty.setBaseKip(1); }, [&] { empty.TrqTableKii(0); },
        [&] { empty.setTrqTableKii(0, 1); }};
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_THROW(calls[i](), OutsideError) << i;
}

TEST(XmlValueWriter, InitialisesCellsFromItsOwnerAndReportsOnlyRealChanges) {
    TuneXmlObj* table = nullptr;
    QTemporaryDir dir;
    OneMotorSource source;
    TuneXmlObj x(&source, dir.filePath(QStringLiteral("tuning.xml")));
    bool found = false;
    x.SelectMotor(QStringLiteral("48V"), found);
    table = &x;

    netlib::XmlValueWriter writer;
    std::vector<int> changes;
    QObject::connect(&writer, &netlib::XmlValueWriter::InitializeValue,
                     [&](netlib::ValueObj* v, bool& processed, double& initial) {
                         if (v->Number() >= 311 && v->Number() <= 320)
                             initial = table->TrqTableKip(v->Number() - 311);
                         processed = table->TablesLoaded();
                     });
    QObject::connect(&writer, &netlib::XmlValueWriter::BaseValueChanged1,
                     [&](netlib::ValueObj* v, bool&, int&, QString&) {
                         changes.push_back(v->Number());
                         table->setTrqTableKip(v->Number() - 311, v->raw());
                     });
    netlib::ValueObj* kip1 = writer.Item(312);
    EXPECT_EQ(kip1, writer.Item(312));
    EXPECT_EQ(kip1->raw(), 900);
    kip1->Value()->setDblValue(900); // unchanged: no event
    EXPECT_TRUE(changes.empty());
    kip1->Value()->setDblValue(880);
    EXPECT_EQ(changes, std::vector<int>{312});
    EXPECT_EQ(x.TrqTableKip(1), 880);

    // A cell the table lacks: the owner's error puts the value back and is kept.
    netlib::ValueObj* kip9 = writer.Item(320);
    kip9->Value()->setDblValue(100);
    EXPECT_EQ(kip9->raw(), 0);
    EXPECT_EQ(writer.lastErrorCode(), netlib::NetErrors::InvalidArgument);
    EXPECT_EQ(changes, (std::vector<int>{312, 320}));
}

// ---------------------------------------------------------------- on the simulated node

class TunerNode : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        logDir.emplace(dir.path());
        openOnline(QStringLiteral("3"));
        n = node(1);
        acq = n->Scope()->LiveAcq();
    }
    void TearDown() override {
        NetFixture::TearDown();
        logDir.reset();
    }

    void write(int number, double value) { n->Param(number)->Value()->setDblValue(value); }

    void enable(double kv = 20000, double kp = 8000, double ki = 20) {
        for (const auto& [number, value] : std::vector<std::pair<int, double>>{
                 {1, kv}, {296, kp}, {295, kp}, {298, ki}, {297, ki}, {10, 0}, {4, 0}, {5, 0}})
            write(number, value);
        n->Param(168)->Field(QStringLiteral("Disable Non-Linear Gains"))->setFieldVal(1);
        n->setEnableReq(true);
        advance(200);
        ASSERT_EQ(n->NodeState(), 3);
    }

    std::vector<AcqSampleRec> capture(int variable, double gain, int source, double location,
                                      double timeBaseMs, const std::function<void()>& start) {
        return singleCapture(n, acq, variable, gain, source, location, timeBaseMs, start);
    }

    static double meanOver(const std::vector<AcqSampleRec>& recs, double gain, double fromMs, double toMs) {
        double sum = 0;
        int count = 0;
        for (const auto& r : recs) {
            if (r.timeMs < fromMs || r.timeMs > toMs) continue;
            sum += r.channel0 * gain;
            ++count;
        }
        return count ? sum / count : NAN;
    }

    double position() const {
        n->PositionParam()->Refresh();
        return n->PositionParam()->raw();
    }

    QTemporaryDir dir;
    std::optional<testsupport::LogFolder> logDir;
    netlib::PhysDriveObj* n = nullptr;
    DataAcq* acq = nullptr;
};

TEST_F(TunerNode, LibraryShipsTablesForItsMotorsKey) {
    TuneXmlObj* x = lib->TuneXml();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x, lib->TuneXml());
    EXPECT_TRUE(x->TablesLoaded());
    // the tuner's key is the third part of the model text; "Default" is always there
    const QString key = n->ModelText().split(QLatin1Char('-')).at(2);
    for (const QString& k : {key, QStringLiteral("Default")}) {
        bool found = false;
        x->SelectMotor(k, found);
        ASSERT_TRUE(found) << k.toStdString();
        ASSERT_EQ(x->TrqGainCount(), 10);
        for (int row = 1; row < 10; ++row)
            EXPECT_LT(x->TrqTableKip(row), x->TrqTableKip(row - 1));
        EXPECT_EQ(x->TrqTableKip(0), 1000);
        EXPECT_LE(x->TrqTableKr(9), 1.0);
    }
    // the tuning element names the tuned parameters without blanks, so the tuner finds them by name
    netlib::TuneXmlElement* e = x->TuningElement();
    ASSERT_GT(e->attributeCount(), 0);
    for (int i = 0; i < e->attributeCount(); ++i) {
        bool named = false;
        for (int k = 1; k <= n->ParamsByName().Count(); ++k)
            named |=
                n->ParamsByName().Item(k)->ParamName().remove(QLatin1Char(' ')) == e->attributeBaseName(i);
        EXPECT_TRUE(named) << e->attributeBaseName(i).toStdString();
    }
    x->SaveTuningXml();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("tuning.xml"))));
}

TEST_F(TunerNode, StateExportWritesEveryParameterWithItsFields) {
    const QString path = dir.filePath(QStringLiteral("state.xml"));
    write(1, 12345);
    n->ExportStateXML(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<DriveState"))) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("number=\"1\" name=\"Kv\" value=\"12345\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("<Field name=\"Disable Non-Linear Gains\"")));
    f.close();
}

TEST_F(TunerNode, TuningCallsOnANodeThatLeftTheNetworkRaiseTheLibrarysError) {
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(n);
    sim->clearLog();
    n->TuneSync();
    n->TuningDone();
    // the node's log holds the calls it answered, in order
    QStringList answered;
    for (const auto& e : sim->log())
        if (e.kind == netlib::sim::SimNode::LogEntry::Tuning) answered << e.command;
    EXPECT_EQ(answered, (QStringList{QStringLiteral("TuneSync"), QStringLiteral("TuningDone")}));
    netlib::sim::SimControl::hub(*lib, 3)->setCablePulled(true);
    advance(300);
    ASSERT_FALSE(n->IsOnline());
    const QString exported = dir.filePath(QStringLiteral("offline.xml"));
    const struct {
        const char* call;
        std::function<void()> run;
    } calls[] = {{"TuneSync", [&] { n->TuneSync(); }},
                 {"TuningDone", [&] { n->TuningDone(); }},
                 {"ExportStateXML", [&] { n->ExportStateXML(exported); }}};
    for (const auto& c : calls) {
        try {
            c.run();
            ADD_FAILURE() << c.call << " went through on an offline node";
        } catch (const OutsideError& e) {
            EXPECT_EQ(e.number(), netlib::NetErrors::NodeNotResponding) << c.call;
        }
    }
    EXPECT_FALSE(QFile::exists(exported));
    EXPECT_EQ(sim->logCount(netlib::sim::SimNode::LogEntry::Tuning), 2) << "unanswered calls are not logged";
}

TEST_F(TunerNode, APowerStageHeldOffKeepsTheMotorDisabledWithoutAnAlert) {
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(n);
    sim->setPowerStageOff(true);
    n->setEnableReq(true);
    advance(1000);
    EXPECT_FALSE(n->IsEnabled());
    EXPECT_TRUE(n->EnableReq());
    EXPECT_FALSE(n->AlertPresent());
    sim->setPowerStageOff(false);
    advance(100);
    EXPECT_TRUE(n->IsEnabled()) << "the waiting request enables once the power stage is on";
}

TEST_F(TunerNode, ANodeCanReportAModelNumberOfThreeParts) {
    netlib::sim::SimControl::node(n)->setModelText(QStringLiteral("VYQ-B23M-48V"));
    EXPECT_EQ(n->ModelText(), QStringLiteral("VYQ-B23M-48V"));
}

TEST_F(TunerNode, StrokeBoundsSpanBothDirectionsOfAnUnlimitedRotationMotor) {
    // the wizard takes the bounds of parameter 31 as the travel; the step tests point to its middle
    const double lo = n->Param(31)->Value()->MinValue(), hi = n->Param(31)->Value()->MaxValue();
    EXPECT_LT(lo, -1e9);
    EXPECT_GT(hi, 1e9);
    EXPECT_NEAR((lo + hi) / 2, 0, 1);
}

TEST_F(TunerNode, TheMotorsOwnTestsAreShortStimuliTheScopeShowsAndRefusedLikeAMove) {
    const struct {
        const char* name;
        std::function<void()> start;
    } tests[] = {{"StartKvTune", [&] { n->StartKvTune(); }},
                 {"StartKpTune", [&] { n->StartKpTune(); }},
                 {"StartStepResponse", [&] { n->StartStepResponse(); }}};
    netlib::sim::SimNode* sim = simNode(1);
    const int userType = n->StimGen()->StimMode();
    // A disabled motor, and an E-stopped one, refuse each test as they refuse a move.
    for (const auto& t : tests) {
        try {
            t.start();
            ADD_FAILURE() << t.name << " ran on a disabled motor";
        } catch (const OutsideError& e) {
            EXPECT_EQ(e.number(), netlib::NetErrors::MoveWhenNotEnabled) << t.name;
        }
    }
    enable();
    n->Motion()->NodeStop(16);
    advance(50);
    for (const auto& t : tests) {
        try {
            t.start();
            ADD_FAILURE() << t.name << " ran on an E-stopped motor";
        } catch (const OutsideError& e) {
            EXPECT_EQ(e.number(), netlib::NetErrors::MoveWhenEStopped) << t.name;
        }
    }
    EXPECT_EQ(sim->logCount(netlib::sim::SimNode::LogEntry::Motion), 1) << "only the stop";
    n->Motion()->NodeStop(248);
    n->setEnableReq(true);
    advance(200);
    ASSERT_EQ(n->NodeState(), 3);

    // Kv tune: a velocity square wave of +-2000 counts/s, 100 ms period, three periods.
    auto recs = capture(4, 10000, 2, 0.2, 50, [&] { n->StartKvTune(); });
    EXPECT_NEAR(meanOver(recs, 10000, -90, -5), 0, 50);
    EXPECT_NEAR(meanOver(recs, 10000, 10, 45), 2000, 50);
    EXPECT_NEAR(meanOver(recs, 10000, 60, 95), -2000, 50);
    EXPECT_NEAR(meanOver(recs, 10000, 330, 390), 0, 50) << "it ends by itself";
    advance(300);

    // Kp tune: a position sine of +-100 counts at 20 Hz for 200 ms around where the motor stands.
    recs = capture(1, 1000, 2, 0.2, 50, [&] { n->StartKpTune(); });
    const double standing = meanOver(recs, 1000, -90, -5);
    double lo = 1e9, hi = -1e9;
    for (const auto& r : recs)
        if (r.timeMs > 0 && r.timeMs < 200) {
            lo = std::min(lo, r.channel0 * 1000 - standing);
            hi = std::max(hi, r.channel0 * 1000 - standing);
        }
    EXPECT_NEAR(hi, 100, 5);
    EXPECT_NEAR(lo, -100, 5);
    EXPECT_NEAR(meanOver(recs, 1000, 250, 390), standing, 2);
    advance(300);

    // Step response: one step of 400 counts that stays.
    recs = capture(1, 1000, 2, 0.2, 50, [&] { n->StartStepResponse(); });
    const double before = meanOver(recs, 1000, -90, -5);
    EXPECT_NEAR(meanOver(recs, 1000, 5, 390) - before, 400, 2);
    advance(300);
    EXPECT_FALSE(sim->motor()->stimGen().running());

    // The generator's own settings stay as the user left them.
    EXPECT_EQ(n->StimGen()->StimMode(), userType);
}

TEST_F(TunerNode, FineTuningScalesTheServoStiffnessOnlyWhileItIsOn) {
    // Following error at constant velocity without the integrator (the friction's share: the
    // commanded velocity reaches the velocity loop by itself) is inversely proportional to the loop
    // stiffness Kv Kp: fine tuning's factor 2^((value - 19) / 32) on both gains shows squared.
    enable(20000, 2000, 0);
    netlib::FieldObj* on = n->Param(168)->Field(QStringLiteral("Enable Fine Tuning"));
    ASSERT_NE(on, nullptr);
    const auto lag = [&](bool fine, double value) {
        on->setFieldVal(fine ? 1 : 0);
        write(352, value);
        const auto recs = capture(27, 1000, 2, 0.0, 30, [&] { n->Motion()->MoveDistance(20000, 0, 0); });
        n->Motion()->NodeStop(65);
        advance(300);
        return meanOver(recs, 1000, 150, 300);
    };
    const double base = lag(false, 19);
    ASSERT_GT(base, 20);
    const struct {
        bool on;
        double value;
        double ratio; // lag / base
    } cases[] = {{false, 31, 1.0},
                 {false, 0, 1.0},
                 {true, 19, 1.0},
                 {true, 31, std::exp2(-24.0 / 32)},
                 {true, 0, std::exp2(38.0 / 32)}};
    for (const auto& c : cases)
        EXPECT_NEAR(lag(c.on, c.value) / base, c.ratio, 0.05 * c.ratio) << c.on << " " << c.value;
}

TEST_F(TunerNode, TriggersOnTheSquareWavesFallingEdgeAndOnStimulusStart) {
    enable();
    // Source 1: the capture's trigger is the wave's first falling edge (after one positive half period).
    auto recs = capture(7, 100, 1, 0.5, 2, [&] { n->StimGen()->StartStimulus(2, 20, 40); });
    n->StimGen()->Stop();
    advance(300);
    EXPECT_GT(meanOver(recs, 100, -8, -1), 10);
    EXPECT_LT(meanOver(recs, 100, 1, 8), -10);

    // Source 2: the trigger is the start itself: no torque wave before it, the positive half after.
    recs = capture(7, 100, 2, 0.5, 2, [&] { n->StimGen()->StartStimulus(2, 20, 40); });
    n->StimGen()->Stop();
    advance(300);
    EXPECT_LT(std::abs(meanOver(recs, 100, -8, -1)), 10);
    EXPECT_GT(meanOver(recs, 100, 1, 8), 10);

    // Source 2 on a position step: before it the command stands, after it the step is under way.
    recs = capture(1, 100000, 2, 0.5, 2, [&] { n->StimGen()->StartStimulus(3, 500, 9000); });
    advance(300);
    const double standing = meanOver(recs, 100000, -8, -1);
    EXPECT_NEAR(meanOver(recs, 100000, 2, 8) - standing, 500, 5);
}

TEST_F(TunerNode, TheTorqueSquareWaveIsItsAmplitudeAloneAndKeepsTheShaftWhereItBegan) {
    enable();
    write(7, 1000); // the current loop of the torque table's first row
    write(8, 600);
    netlib::StimGenObj* gen = n->StimGen();
    const double from = position();
    gen->StartStimulus(2, 20, 40);
    EXPECT_EQ(gen->ModeValue()->raw(), 2);
    advance(2000);
    // the load torque pulls the shaft one way: the wave's first level lasts longer than the second
    // instead of a hold added to the levels, so the shaft swings about where the wave began
    EXPECT_NEAR(position(), from, 400);
    // the measured torque of the second level (a capture from the falling edge, half a period
    // long) settles at the amplitude, a little under it while the back-EMF of the turning shaft ramps
    auto recs = capture(35, 40, 1, 0.0, 2, [] {});
    EXPECT_NEAR(meanOver(recs, 40, 15, 20), -20, 1.0);
    // a new start while it runs takes the new period: the second level now lasts 40 ms
    gen->StartStimulus(2, 20, 80);
    advance(500);
    recs = capture(35, 40, 1, 0.0, 4, [] {});
    EXPECT_NEAR(meanOver(recs, 40, 30, 39), -20, 1.0);
    EXPECT_NEAR(position(), from, 800);
    gen->Stop();
}

TEST_F(TunerNode, TheGeneratorsModeValueIsItsSelectedType) {
    enable();
    netlib::StimGenObj* gen = n->StimGen();
    gen->SelectType(10);
    EXPECT_EQ(gen->ModeValue()->raw(), 10);
    // the tuner's position step: 3 marks the captures of a step-resonance test
    gen->StartStimulus(3, 500, 9000);
    EXPECT_EQ(gen->ModeValue()->raw(), 3);
    advance(300);
    gen->setStimMode(9);
    EXPECT_EQ(gen->ModeValue()->raw(), 9);
    // writing the value selects that type
    gen->ModeValue()->Value()->setDblValue(2);
    EXPECT_EQ(gen->StimMode(), 2);
    EXPECT_EQ(gen->ModeValue()->raw(), 2);
}

TEST_F(TunerNode, ReversingGeneratorTypesMoveOncePerStartTheWayTheAmplitudePoints) {
    enable();
    netlib::StimGenObj* gen = n->StimGen();
    QObject::connect(gen, &netlib::StimGenObj::TrackingLimSetup, [&](bool& handled) {
        gen->TrackingLimit()->Value()->setDblValue(5000);
        handled = true;
    });
    for (int type : {5, 9}) {
        gen->SelectType(type);
        const double home = position();
        // The caller turns the direction (the motor panel's "<>", the tuner's profiled move); the
        // generator keeps the amplitude as it was given.
        for (const double amplitude : {1500.0, -1500.0, -1500.0, 1500.0}) {
            const double from = position();
            gen->Amplitude()->Value()->setDblValue(amplitude);
            gen->Start();
            advance(500);
            EXPECT_FALSE(gen->Running());
            EXPECT_EQ(gen->Amplitude()->raw(), amplitude) << type;
            EXPECT_NEAR(position() - from, amplitude, 20) << type << " amplitude " << amplitude;
        }
        EXPECT_NEAR(position(), home, 20) << type;
    }
}
