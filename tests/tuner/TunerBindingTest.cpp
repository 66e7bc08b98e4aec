// The tuner's binding on "Axis A" and on unusual nodes, its persisted settings and
// the torque-gain follower.
#include "TunerFixture.h"

#include "halvane/tuner/xmlKeyGen.h"
#include "netlib/api/TuneXmlObj.h"

using namespace halvane;
using namespace tunertest;

namespace {

// Checks what binding and releasing a node leave in the tuner: its parameter list, fields,
// settings and motor key, and later the torque table row that follows the node's gains. A test
// brings a simulated network online with start(), binds through NetRefs, then reads the tuner's
// context, its settings or the events the fixture recorded. Where a test loops over cases it calls
// TearDown and SetUp itself to get a new tuner and network. The recorded lists outlive that
// restart, so a case that depends on them clears them first.
QList<int> numbers(const std::vector<netlib::ValueObj*>& params) {
    QList<int> out;
    for (const netlib::ValueObj* v : params)
        out << v->Number();
    return out;
}

// Adds nothing to the fixture; it gives the tests of this group their own suite name.
class BoundTuner : public TunerFixture {};

TEST_F(BoundTuner, AFreshTunerIsIdleWithItsDefaults) {
    // The journals made in SetUp are enough to construct a tuner. start() is not called, so there
    // is no network here.
    toolAutoTune fresh(tuningPhases(), *journals);
    EXPECT_EQ(fresh.RunState(), 0);
    // The text is two parts joined by ": ", and both are empty before the first run. After a stop
    // the same call gives "IDLE: IDLE".
    EXPECT_EQ(fresh.TuneStateEnumStr(), QStringLiteral(": "));
    EXPECT_EQ(fresh.RunStateStr(), QString());
    EXPECT_EQ(fresh.TuneStateLastStr(), QString());
    EXPECT_TRUE(fresh.options().TuneKvKp);
    EXPECT_FALSE(fresh.options().RepeatTest);
    EXPECT_TRUE(fresh.options().StepDirPositive);
    // A setting is null until the first binding, so callers must not dereference it before that.
    EXPECT_EQ(fresh.setting(TunerSetting::ResonThreshDb), nullptr);
    fresh.StartTuning(); // unbound: nothing happens
    EXPECT_EQ(fresh.RunState(), 0);
    // No expectation follows: the call just has to return with none of the test's listeners
    // connected.
    fresh.FireWizardExit(3);
}

TEST_F(BoundTuner, AxisAGivesTheRegistryFieldsAndTableInOrder) {
    start();
    // The comparison covers order as well as content, 26 numbers in all, so a parameter moved
    // within the registry fails here too.
    const QList<int> order{1,  296, 298, 10, 4,   5,   6,   7,   8,   354, 295, 297, 68,
                           67, 41,  49,  71, 352, 168, 171, 170, 161, 159, 207, 23,  13};
    TunerBinding& b = tuner->context().node();
    EXPECT_EQ(numbers(b.tuningParams()), order);
    // The lookup by number must return the node's own object, not merely one with the same number.
    for (int n : order)
        EXPECT_EQ(b.param(n), param(n)) << n;
    // Walks the enumeration by value from 0, so a field placed after AlertPresent is not covered
    // until this bound moves with it.
    for (int f = 0; f <= static_cast<int>(TunerField::AlertPresent); ++f)
        EXPECT_NE(b.field(static_cast<TunerField>(f)), nullptr) << f;
    EXPECT_EQ(b.statusReg(), param(181));
    EXPECT_EQ(b.countsRatio(), 1.0);
    EXPECT_EQ(b.posnScale(), 1.0);
    EXPECT_EQ(b.motorKey(), QStringLiteral("48V"));
    EXPECT_EQ(net->TuneXml()->selectedMotor(), QStringLiteral("48V"));
    // start() connects the recorder before it binds, which is why the event of the first binding
    // is already in the list.
    EXPECT_EQ(events, QStringList{QStringLiteral("NodeChange")});
    // binding again holds each parameter once
    tuner->NetRefs(node(), net.get());
    EXPECT_EQ(numbers(b.tuningParams()), order);
    EXPECT_EQ(events.count(QStringLiteral("NodeChange")), 2);
    // the tick reaches the bound tuner
    tuneStates.clear();
    // The clock advances 2 x 50 ms = 100 ms in one call, and an idle but bound tuner still reports
    // its state once per 50 ms tick.
    ticks(2);
    EXPECT_EQ(tuneStates.size(), 2);
}

// Releasing the node is selective: some parameters, fields and settings become null while others
// keep what the last binding gave them.
TEST_F(BoundTuner, UnbindingDropsTheNodeAndTheTick) {
    start();
    TunerBinding& b = tuner->context().node();
    // Drops the NodeChange of the first binding, so the check below sees just what the release
    // emits.
    events.clear();
    tuner->NetRefs(nullptr, net.get());
    EXPECT_EQ(b.node(), nullptr);
    EXPECT_EQ(b.motion(), nullptr);
    EXPECT_TRUE(b.tuningParams().empty());
    for (int n : {1, 296, 298, 7, 13, 23, 67, 68, 71, 168, 171, 170})
        EXPECT_EQ(b.param(n), nullptr) << n;
    // A parameter that is not null therefore does not prove that a node is bound; node() is what
    // tells.
    for (int n : {49, 41, 352})
        EXPECT_NE(b.param(n), nullptr) << n << " stays until the next binding";
    EXPECT_EQ(b.field(TunerField::NotReady), nullptr);
    EXPECT_EQ(b.field(TunerField::OptimizerRunning), nullptr);
    EXPECT_NE(b.field(TunerField::QuellorMode), nullptr);
    // The two travel limits go with the node, while the resonance threshold setting stays
    // reachable.
    EXPECT_EQ(tuner->setting(TunerSetting::StrokeMin), nullptr);
    EXPECT_EQ(tuner->setting(TunerSetting::StrokeMax), nullptr);
    EXPECT_NE(tuner->setting(TunerSetting::ResonThreshDb), nullptr);
    EXPECT_TRUE(events.isEmpty()) << "no NodeChange";
    tuneStates.clear();
    ticks(3);
    EXPECT_TRUE(tuneStates.isEmpty());
}

TEST_F(BoundTuner, UnusualNodes) {
    // The hub sits on port 3 because start() opens that port and no other.
    const QByteArray morvek = R"({"format":"halvane-scenario","version":1,"hubs":[{"port":3,"nodes":[
        {"class":"nodeMorvekUlx","nodeType":96,"userId":"Morvek"}]}]})";
    struct Case {
        const char* what;
        netlib::sim::Scenario scenario;
        // Runs after the network is online and before the binding, to alter the node that the
        // binding will read.
        std::function<void(TunerFixture&)> before;
        bool nodeChange;
        QString key;
    };
    // A missing parameter 62 ends the binding without NodeChange. A model text with three parts
    // still binds, but with an empty motor key. For the third node the part of the file name
    // before the dash, QZ123, is looked up, and "Default" is taken when it is not found.
    const Case cases[] = {
        {"no \"Hardware Platform\"", netlib::sim::Scenario::builtIn(),
         [](TunerFixture& f) { f.sim()->removeParam(62); }, false, QString()},
        {"a three-part model text", netlib::sim::Scenario::builtIn(),
         [](TunerFixture& f) { f.sim()->setModelText(QStringLiteral("VYQ-B23M-48V")); }, true, QString()},
        {"a drive of the other family",
         netlib::sim::Scenario::fromJson(morvek, QStringLiteral("morvek.json")),
         [](TunerFixture& f) { f.node()->setConfigFileName(QStringLiteral("QZ123-motor")); }, true,
         QStringLiteral("Default")},
    };
    // The order matters: debug is cleared in each pass and net is replaced, so the checks after
    // the loop see the last case, the Morvek drive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        events.clear();
        debug.clear();
        // Passing false leaves the tuner unbound, which gives the case its chance to change the
        // node first.
        start(c.scenario, false);
        if (c.before) c.before(*this);
        tuner->NetRefs(node(), net.get());
        EXPECT_EQ(events.contains(QStringLiteral("NodeChange")), c.nodeChange);
        TunerBinding& b = tuner->context().node();
        EXPECT_EQ(b.motorKey(), c.key);
        EXPECT_NE(tuner->setting(TunerSetting::StrokeMax), nullptr) << "the settings come before the table";
        ticks(3); // nothing leaves the tick
    }
    EXPECT_TRUE(
        debug.contains(QStringLiteral("Morvek Drive - Using motor file name as XML key for torque table")));
    EXPECT_TRUE(debug.contains(QStringLiteral("Can't find motor in XML :QZ123; using 'Default' motor")));
    EXPECT_EQ(net->TuneXml()->selectedMotor(), QStringLiteral("Default"));
}

// A parameter the node lacks is left out of the list instead of being entered as null: 26 - 1 = 25
// entries. numbers() dereferences each entry, so a null among them would crash the last check.
TEST_F(BoundTuner, ANodeWithoutParameter296IsBoundWithoutIt) {
    start(netlib::sim::Scenario::builtIn(), false);
    sim()->removeParam(296);
    tuner->NetRefs(node(), net.get());
    TunerBinding& b = tuner->context().node();
    EXPECT_EQ(b.param(296), nullptr);
    EXPECT_EQ(b.tuningParams().size(), 25u);
    EXPECT_FALSE(numbers(b.tuningParams()).contains(296));
}

TEST_F(BoundTuner, TheMotorKeyOfAPowerPlatformMotor) {
    start(netlib::sim::Scenario::load(QStringLiteral("ac-power")));
    // The expected key comes from the builder itself, fed with the dash-separated model text; the
    // prefix check ties it to a literal.
    const QString key = xmlKeyGen::BuildPwrOptKey(node()->ModelText().split(QLatin1Char('-')), true);
    EXPECT_TRUE(key.startsWith(QStringLiteral("PwrOpt_")));
    EXPECT_EQ(tuner->context().node().motorKey(), key);
    EXPECT_EQ(net->TuneXml()->selectedMotor(), key);
}

TEST_F(BoundTuner, SettingsReadTheirStoreAndSaveOnlyWhatTheUserChanges) {
    // an empty store: the defaults, and nothing written
    start();
    const struct {
        TunerSetting which;
        double value;
    } defaults[] = {{TunerSetting::ResonThreshDb, 10},
                    {TunerSetting::FFTFiltLen, 230},
                    {TunerSetting::StepResonStartRefCrossPct, 75},
                    {TunerSetting::ResonHighFreqAmplAdj, -10},
                    {TunerSetting::StrokeMax, 8000},
                    {TunerSetting::StrokeMin, 0},
                    {TunerSetting::ResonMinAmplThresh, 0.006},
                    {TunerSetting::KvDetuneMargin, 1}};
    for (const auto& d : defaults)
        EXPECT_EQ(tuner->context().settings().value(d.which), d.value) << static_cast<int>(d.which);
    const QString fft = QStringLiteral("AutoTune\\FFT Filter Length Hz");
    // The fallback "none" comes back because the key is absent. A binding that wrote its defaults
    // would give "230" here.
    EXPECT_EQ(XmlRegShimware::XmlGetSetting(fft, QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(tuner->setting(TunerSetting::FFTFiltLen)->ParamName(), QStringLiteral("FFT Filter Length Hz"));
    EXPECT_EQ(tuner->setting(TunerSetting::FFTFiltLen)->Description(), QStringLiteral("FFT Filter Length"));

    // a change while bound is saved; the detuned amplitude follows its two settings
    tuner->setting(TunerSetting::FFTFiltLen)->Value()->setDblValue(300);
    EXPECT_EQ(XmlRegShimware::XmlGetSetting(fft, {}), QStringLiteral("300"));
    tuner->setting(TunerSetting::KvDetuneMargin)->Value()->setDblValue(6);
    // The margin acts as decibels of amplitude: 6 / 20 = 0.3, so 0.006 x 10^0.3 is about 0.012.
    EXPECT_NEAR(tuner->detunedMinAmpl(), 0.006 * std::pow(10.0, 0.3), 1e-12);
    tuner->setting(TunerSetting::StrokeMin)->Value()->setDblValue(-500);
    EXPECT_EQ(XmlRegShimware::XmlGetSetting(QStringLiteral("AutoTune\\StrokeMin"), {}),
              QStringLiteral("-500"));
    // the next binding reads them back
    tuner->NetRefs(node(), net.get());
    EXPECT_EQ(tuner->context().settings().value(TunerSetting::FFTFiltLen), 300);
    EXPECT_EQ(tuner->context().settings().value(TunerSetting::StrokeMin), -500);
    // unbound, a change is kept by the value only
    tuner->ClearRefs();
    // The setting object survives ClearRefs and takes the 400, but the store still holds the 300
    // saved while bound.
    tuner->setting(TunerSetting::FFTFiltLen)->Value()->setDblValue(400);
    EXPECT_EQ(XmlRegShimware::XmlGetSetting(fft, {}), QStringLiteral("300"));
}

TEST_F(BoundTuner, BadStoredSettingsGiveTheDefaultAndStayUntilChanged) {
    const QString key = QStringLiteral("AutoTune\\Resonance Threshhold");
    // Covers text that is no number, an empty entry, not-a-number, a value beyond the range of
    // double, and an infinity.
    for (const char* bad : {"abc", "", "nan", "1e999", "-inf"}) {
        SCOPED_TRACE(bad);
        TearDown();
        SetUp();
        // Must stand between SetUp, which installs the store, and start(), whose binding reads it.
        XmlRegShimware::XmlSaveSetting(key, QString::fromLatin1(bad));
        start();
        EXPECT_EQ(tuner->context().settings().value(TunerSetting::ResonThreshDb), 10);
        // The fallback "gone" tells an entry that was kept, even the empty one, from an entry that
        // was removed.
        EXPECT_EQ(XmlRegShimware::XmlGetSetting(key, QStringLiteral("gone")), QString::fromLatin1(bad));
        tuner->setting(TunerSetting::ResonThreshDb)->Value()->setDblValue(12);
        EXPECT_EQ(XmlRegShimware::XmlGetSetting(key, {}), QStringLiteral("12"));
    }
}

TEST_F(BoundTuner, TheKipFollowerFindsTheRowOfTheNodesKip) {
    start();
    netlib::TuneXmlObj* xml = net->TuneXml();
    xml->BeginTrqTable();
    const double kip[] = {40, 30, 20};
    for (int row = 0; row < 3; ++row) {
        xml->setTrqTableKip(row, kip[row]);
        xml->setTrqTableKii(row, kip[row] / 2);
        xml->setTrqTableKr(row, 1);
    }
    TorqueGains& t = tuner->torqueGains();
    // The expected row is the first whose Kip is not above the node's, else the last. A Kip of 25
    // is below 40 and 30 and gives row 2; 10 is below all three and also gives row 2. The earlier
    // selection has no influence, even 5, which lies outside the table.
    const struct {
        double nodeKip;
        double from, row;
    } cases[] = {{25, 0, 2}, {30, 0, 1}, {10, 0, 2}, {40, 5, 0}, {35, 2, 1}};
    for (const auto& c : cases) {
        t.setTrqSel(c.from);
        // The write itself moves the selection; no tick is needed in between.
        param(7)->Value()->setDblValue(c.nodeKip);
        EXPECT_EQ(t.trqSel(), c.row) << "Kip " << c.nodeKip;
    }
    // stepping the table writes a row's three gains and stays inside the table
    t.setTrqSel(0);
    // The node's Kip is 35 after the last case, so reading 40 shows that row 0 is written although
    // the selection does not move.
    tuner->AdjustTrqGains(-1);
    EXPECT_EQ(t.trqSel(), 0);
    EXPECT_EQ(value(7), 40);
    // 0 + 5 is past the end and is held at the last row, 2, whose gains are 20, 10 and 1.
    tuner->AdjustTrqGains(5);
    EXPECT_EQ(t.trqSel(), 2);
    EXPECT_EQ(value(7), 20);
    EXPECT_EQ(value(8), 10);
    EXPECT_EQ(value(354), 1);
    // an empty table leaves the selection
    xml->BeginTrqTable();
    t.setTrqSel(1);
    param(7)->Value()->setDblValue(33);
    EXPECT_EQ(t.trqSel(), 1);
}

TEST_F(BoundTuner, SteppingTheTorqueTableStaysInsideItAndItsLastRowEndsTheAdjusting) {
    start();
    netlib::TuneXmlObj* xml = net->TuneXml();
    TorqueGains& t = tuner->torqueGains();
    struct Row {
        double kip, kii, kr;
    };
    const std::vector<Row> table = {{1000, 600, 1}, {500, 300, 1}, {10, 6, 0.02}};
    // BeginTrqTable empties the table first, so loading no rows leaves an empty one.
    const auto load = [&](const std::vector<Row>& rows) {
        xml->BeginTrqTable();
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            xml->setTrqTableKip(r, rows[r].kip);
            xml->setTrqTableKii(r, rows[r].kii);
            xml->setTrqTableKr(r, rows[r].kr);
        }
    };
    const struct {
        bool empty;
        double from;
        int delta;
        double row; // the selection after it; -1: the node's gains are not written
        bool adjustable;
    } cases[] = {
        {true, 0, 1, -1, true},  // an empty table: nothing (no row -1 read)
        {true, 2, 0, -1, true},  // also not with a step of 0
        {false, 1, 0, 1, true},  // a step of 0: the row that is selected, again
        {false, 0, -1, 0, true}, // up from the first row: stays there
        {false, 1, 1, 2, false}, // down to the last row (Kip 10): no more adjusting
        {false, 2, 1, 2, false}, // down from the last row: stays there
        {false, 7, 0, 2, false}, // a selection from a longer table: back to the last row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "from " << c.from << " by " << c.delta << (c.empty ? " (empty)" : ""));
        load(c.empty ? std::vector<Row>{} : table);
        // These three values occur in no row, so gains that were left alone can be told from gains
        // that were written.
        for (const auto& [n, v] : {std::pair{7, 33.0}, std::pair{8, 22.0}, std::pair{354, 0.5}})
            param(n)->Value()->setDblValue(v);
        // Has to follow the write of parameter 7, because that write makes the follower choose a
        // row of its own.
        t.setTrqSel(c.from);
        t.setAdjustable(true);
        EXPECT_NO_THROW(tuner->AdjustTrqGains(c.delta));
        EXPECT_EQ(t.adjustable(), c.adjustable);
        // A row of -1 must not reach the table lookup below, so the untouched gains are checked
        // here and the case ends.
        if (c.row < 0) {
            EXPECT_EQ(t.trqSel(), c.from);
            EXPECT_EQ(value(7), 33);
            EXPECT_EQ(value(8), 22);
            EXPECT_EQ(value(354), 0.5);
            continue;
        }
        EXPECT_EQ(t.trqSel(), c.row);
        const Row& r = table[static_cast<size_t>(c.row)];
        EXPECT_EQ(value(7), r.kip);
        EXPECT_EQ(value(8), r.kii);
        EXPECT_EQ(value(354), r.kr);
    }
}

} // namespace
