// The rows of the torque table as TRQ builds them, against scripted torque
// responses: the real phase runs its captures on the simulated "Axis A", and each
// completed capture's half period is replaced by a scripted one before the phase
// judges it. Tables: the Kip/Kii sequence from Kip 1000, the response test's count
// of three equal results (and what restarts it), and where the overshoot search
// starts.

#include "TunerFixture.h"

#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/TuneXmlObj.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <vector>

using namespace halvane;

namespace {

/// One half period of the torque square wave as a capture holds it: the torque normalised to the
/// step (1 = the stimulus level). The first samples still carry the previous half period's level
/// (the current follows the command a few samples late), then the torque comes through zero to its
/// peak and settles at its final level.
struct Response {
    double previous = 1.0; ///< the previous half period's level, on the first samples
    double peak = 1.0;     ///< the highest torque after the zero crossing
    int peakAt = 20;       ///< its sample
    double final = 1.0;    ///< where the torque settles, 20 samples after the peak
    bool saturated = false;
    double settlingMs = 5; ///< the step analysis' settling time of the capture
};

constexpr int kSamples = 161; // 20 ms at 8 kHz

const Response clean{};
const Response overshoot{1.0, 1.3};

double torqueAt(const Response& r, int i) {
    constexpr int lag = 4;
    const int settled = r.peakAt + 20;
    if (i < lag) return -r.previous;
    if (i < r.peakAt) return -r.previous + (r.peak + r.previous) * (i - lag) / (r.peakAt - lag);
    if (i < settled) return r.peak + (r.final - r.peak) * (i - r.peakAt) / (settled - r.peakAt);
    return r.final;
}

class TorqueRows : public tunertest::TunerFixture {
protected:
    void SetUp() override {
        TunerFixture::SetUp();
        if (HasFatalFailure()) return;
        start();
        onlyInit();
        setStroke(-8000, 8000);
        // After the tuner's own handler (connected when it was bound): the phase judges the script.
        QObject::connect(tuner->context().node().dataAcq(), &netlib::DataAcq::BufferComplete,
                         [this] { scriptCapture(); });
    }

    /// Builds the table from Kip and Kii with TRQ alone; false when the run did not complete.
    bool buildTable(double kip, double kii) {
        param(7)->Value()->setDblValue(kip);
        param(8)->Value()->setDblValue(kii);
        tuner->TuneTrq();
        return runUntil([&] { return tuner->RunState() != 1; }, 600000) && tuner->RunState() == 2;
    }
    netlib::TuneXmlObj& table() { return *tuner->context().node().tuneXml(); }

    /// What the next TRQ capture shows: the rule when set, else the script's next entry (a capture
    /// beyond the script is clean and noted).
    std::function<Response()> rule;
    std::deque<Response> script;
    bool outOfScript = false;
    int captures = 0;
    std::vector<double> periods; ///< the stimulus period of each capture (ms)

private:
    void scriptCapture() {
        if (!tuner->TuneStateEnumStr().startsWith(QLatin1String("TRQ:"))) return;
        TunerCapture& cap = tuner->context().capture();
        // a failed capture is not taken in: the phase goes on waiting for the next
        if (cap.captureNumber() == m_lastCapture) return;
        m_lastCapture = cap.captureNumber();
        Response r = clean;
        if (rule) {
            r = rule();
        } else if (script.empty()) {
            outOfScript = true;
        } else {
            r = script.front();
            script.pop_front();
        }
        ++captures;
        periods.push_back(node()->StimGen()->Period()->Value()->DblValue());
        CaptureResults& results = cap.results();
        const double perUnit = tuner->context().work().stepSize / results.monitor.gain;
        results.samples.assign(kSamples, netlib::AcqSampleRec{});
        for (int i = 0; i < kSamples; ++i) {
            results.samples[i].channel0 = static_cast<float>(torqueAt(r, i) * perUnit);
            results.samples[i].driveState = r.saturated ? 2 : 0;
        }
        results.step.settlingTime = r.settlingMs;
    }
    unsigned long long m_lastCapture = 0;
};

TEST_F(TorqueRows, FromKip1000EachRowIsTenPerCentLowerInTensAndKiiFallsByFivePerCentUntilNoOvershoot) {
    // The loop overshoots while Kii is above half of Kip.
    rule = [this] { return value(8) > value(7) / 2 ? overshoot : clean; };
    ASSERT_TRUE(buildTable(1000, 600)) << tuner->TuneStateEnumStr().toStdString();
    const struct {
        double kip, kii;
    } rows[] = {{1000, 600}, {900, 450}, {810, 390}, {720, 350}, {640, 310}, {570, 270}, {510, 250},
                {450, 210},  {400, 190}, {360, 180}, {320, 160}, {280, 140}, {250, 120}, {220, 110},
                {190, 90},   {170, 80},  {150, 70},  {130, 60},  {110, 50},  {90, 40},   {80, 40},
                {70, 30},    {60, 30},   {50, 20},   {40, 20},   {30, 10},   {20, 10},   {10, 0}};
    const int count = static_cast<int>(table().TrqGainCount());
    ASSERT_EQ(count, static_cast<int>(std::size(rows)));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table().TrqTableKip(i), rows[i].kip);
        EXPECT_EQ(table().TrqTableKii(i), rows[i].kii);
        // Kr 1 down to Kip 500, then 2 Kip / 1000
        EXPECT_DOUBLE_EQ(table().TrqTableKr(i), rows[i].kip >= 500 ? 1.0 : rows[i].kip / 500);
    }
    // the node keeps the last row
    EXPECT_EQ(value(7), 10);
    EXPECT_EQ(value(8), 0);
}

TEST_F(TorqueRows, AResponseTestEndsOnThreeEqualResultsInARow) {
    const Response sat{1.0, 1.0, 20, 1.0, true};
    const Response slow{1.0, 1.0, 20, 1.0, false, 45};
    const struct {
        const char* what;
        std::vector<Response> script;
        double rowKii;    ///< Kii of the one row after Kip 20 (100 when the first test saw no overshoot)
        double lastPeriod; ///< the stimulus period of the last capture (ms)
    } cases[] = {
        {"three without overshoot", {clean, clean, clean}, 100, 40},
        {"three with overshoot lower Kii; three without end the row",
         {overshoot, overshoot, overshoot, clean, clean, clean}, 90, 40},
        {"two with overshoot and one without restart the count",
         {overshoot, overshoot, clean, clean, clean}, 100, 40},
        {"every change of result restarts it",
         {clean, overshoot, clean, overshoot, overshoot, overshoot, clean, clean, clean}, 90, 40},
        {"a saturated capture shortens the period by 10 and restarts the count",
         {clean, clean, sat, clean, clean}, 100, 30},
        {"a settling time beyond the half period lengthens it by 10 and restarts the count",
         {clean, clean, slow, clean, clean}, 100, 50},
        {"lengthened up to 80", {slow, slow, slow, slow, slow, slow}, 100, 80},
        {"not lengthened after a shortening in the same test", {sat, slow, clean}, 100, 30},
        {"shortened down to 10", {sat, sat, sat, sat, clean, clean}, 100, 10},
        // Kii 100, 90, ..., 10, 0: eleven tests; at 0 Kii can go no lower and the row ends
        {"a loop that overshoots down to Kii 0 keeps Kii 0", std::vector<Response>(33, overshoot), 0, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        script.assign(c.script.begin(), c.script.end());
        outOfScript = false;
        captures = 0;
        periods.clear();
        // Kip 20 makes one row of Kip 10: one response test per Kii
        ASSERT_TRUE(buildTable(20, 100)) << tuner->TuneStateEnumStr().toStdString();
        EXPECT_EQ(captures, static_cast<int>(c.script.size()));
        EXPECT_FALSE(outOfScript) << "the test wanted more captures than the script holds";
        ASSERT_EQ(table().TrqGainCount(), 2);
        EXPECT_EQ(table().TrqTableKip(1), 10);
        EXPECT_EQ(table().TrqTableKii(1), c.rowKii);
        ASSERT_FALSE(periods.empty());
        EXPECT_EQ(periods.front(), 40);
        EXPECT_EQ(periods.back(), c.lastPeriod);
    }
}

TEST_F(TorqueRows, TheOvershootSearchStartsWhereTheTorqueCameThroughZeroAndEndsAtTheHalf) {
    const struct {
        const char* what;
        Response response;
        bool overshoots;
    } cases[] = {
        {"a clean rise", clean, false},
        {"a peak above the final level after the zero crossing", overshoot, true},
        {"a peak 2 % above it", {1.0, 1.02}, true},
        // a load makes the two halves unequal: the first samples' level is no overshoot
        {"the previous half period's higher level on the first samples", {1.3, 1.0}, false},
        {"a peak in the second half", {1.0, 1.2, 100}, false},
        // the final level counts as at most 1.01 of the step
        {"a response that settles 10 % above the step", {1.0, 1.05, 20, 1.1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // three equal results end the test; after an overshoot the next Kii sees clean captures
        script.assign(3, c.response);
        captures = 0;
        ASSERT_TRUE(buildTable(20, 100)) << tuner->TuneStateEnumStr().toStdString();
        EXPECT_EQ(table().TrqTableKii(1), c.overshoots ? 90 : 100);
        EXPECT_EQ(captures, c.overshoots ? 6 : 3);
    }
}

} // namespace
