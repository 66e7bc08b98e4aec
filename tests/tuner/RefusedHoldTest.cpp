// The procedures' own holds refused, each in its turn: the journal's record of changes fails at its
// k-th line (a full disk), for every k until the procedure gets through. The refused hold stops the
// procedure at once, with the refused setting named (no statement-by-statement skipping swallows it),
// nothing is written without its hold on the record, and the end leaves every writable parameter and
// the enable request as the user had them.

#include "TunerFixture.h"
#include "support/FaultyFileCalls.h"
#include "support/WritableParams.h"

#include "halvane/tuner/RunControl.h"
#include "halvane/tuner/TunerSignals.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <cerrno>

using namespace halvane;
using testsupport::FaultyFileCalls;
using testsupport::writableParams;

namespace {

class RefusedHold : public tunertest::TunerFixture {
public:
    void SetUp() override {
        TunerFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(start());
        setStroke(-8000, 8000);
        // A tuned motor with a polling interval of its own: the procedures' values differ from the user's.
        const std::pair<int, double> values[] = {{1, 15000}, {296, 6000}, {295, 4000}, {298, 3}, {297, 2},
                                                 {10, 500},  {4, 150},    {5, 2000},   {6, 9000}, {187, 300}};
        for (const auto& [n, v] : values)
            param(n)->Value()->setDblValue(v);
        ticks(2);
    }
    /// The lines appended to the journals' records of changes (one per change made).
    static QString records() {
        return QRegularExpression::escape(QFileInfo(MotorJournals::defaultPath()).fileName()) +
               QStringLiteral("\\.log\\.[0-9]+$");
    }
    /// Every writable parameter as before but the motor's own counters, and P187 either as before
    /// (the run stopped before it held it) or 2000 (every end of a run that held it leaves it so).
    void expectAsBefore(const std::map<int, QString>& before) {
        const std::map<int, QString> now = writableParams(*sim());
        ASSERT_EQ(before.size(), now.size());
        for (const auto& [n, v] : before) {
            if (testsupport::isMotorCounter(n)) continue;
            if (n == 187) {
                EXPECT_TRUE(now.at(n) == v || now.at(n) == QStringLiteral("2000")) << "P187 " << now.at(n).toStdString();
                continue;
            }
            EXPECT_EQ(now.at(n), v) << "P" << n;
        }
    }
    /// The disk's faults, in place as long as the journals' writer thread may use them (the fixture's
    /// TearDown ends it).
    FaultyFileCalls disk;
    /// The faults went (the disk has room again) and the motor answers: what waits lands.
    void settle() {
        ticks(10);
        node()->ClearNodeAlerts();
        node()->Motion()->NodeStop(248);
        ticks(10);
    }
};

TEST_F(RefusedHold, EachHoldOfARunsStartRefusedStopsTheRunNamingThatSettingAndLeavesTheMotorAsBefore) {
    int polling = 0;
    for (int k = 0; k < 400; ++k) {
        SCOPED_TRACE("the record's line " + std::to_string(k + 1) + " fails");
        TearDown();
        SetUp();
        const std::map<int, QString> before = writableParams(*sim());
        const bool enabledBefore = node()->EnableReq();
        bool refused = false;
        const int failuresBefore = disk.failures();
        QString startRefused;
        QObject::connect(tuner.get(), &TunerSignals::StartRefused, [&](const QString& text) { startRefused = text; });
        {
            disk.clear();
            disk.add({FaultyFileCalls::Call::Write, ENOSPC, k, records()});
            onlyInit();
            tuner->options().TuneKvKp = true;
            tuner->SaveTuning();
            tuner->StartTuning();
            ASSERT_TRUE(runUntil([&] { return ended() || tuner->TuneStateEnumStr().startsWith(QStringLiteral("KV_KP")); },
                                 60000));
            refused = disk.failures() > failuresBefore;
            if (refused) ASSERT_TRUE(runUntil([&] { return ended(); }, 20000));
            disk.clear();
        }
        if (!refused) {
            // The run got through its start: every hold of it was refused once.
            EXPECT_GT(k, 10) << "the start holds settings one by one";
            tuner->StopTuning();
            break;
        }
        // Refused in the save before the start (the start is refused, nothing written), or in the run.
        const QString why = startRefused.isEmpty() ? tuner->stopReason() : startRefused;
        if (startRefused.isEmpty())
            EXPECT_TRUE(why.contains(QStringLiteral("Stopped before changing "))) << why.toStdString();
        else
            EXPECT_FALSE(why.isEmpty());
        if (why.contains(QStringLiteral("(P187)"))) ++polling;
        settle();
        EXPECT_TRUE(journal().empty()) << journal().heldLabels().join(u',').toStdString();
        expectAsBefore(before);
        EXPECT_EQ(node()->EnableReq(), enabledBefore) << "the enable request as the user had it";
        ASSERT_NO_FATAL_FAILURE(powerCycle(1));
        SCOPED_TRACE("after a power cycle");
        expectAsBefore(before);
    }
    EXPECT_LE(polling, 1) << "the polling interval is named only where its own hold was refused";
}

TEST_F(RefusedHold, EachHoldOfTheWizardsStartGainsRefusedIsRaisedNamingItsSettingAndNothingIsWrittenAfterIt) {
    // The wizard's area page's start gains, held and written one by one before any run.
    for (int k = 0; k < 100; ++k) {
        SCOPED_TRACE("the record's line " + std::to_string(k + 1) + " fails");
        TearDown();
        SetUp();
        const std::map<int, QString> before = writableParams(*sim());
        QString refusedText;
        std::map<int, QString> atRefusal;
        const int failuresBefore = disk.failures();
        {
            disk.clear();
            disk.add({FaultyFileCalls::Call::Write, ENOSPC, k, records()});
            try {
                tuner->SetInitGains();
            } catch (const MotorJournal::Refused& e) {
                refusedText = e.text();
                atRefusal = writableParams(*sim());
            }
            disk.clear();
            if (refusedText.isEmpty()) {
                EXPECT_EQ(disk.failures(), failuresBefore) << "a refused hold is never swallowed";
                EXPECT_GT(k, 5);
                tuner->StopTuning();
                break;
            }
        }
        EXPECT_TRUE(refusedText.startsWith(QStringLiteral("Stopped before changing "))) << refusedText.toStdString();
        // Every setting that differs from the user's now is one the journal holds.
        for (const auto& [n, v] : atRefusal)
            if (v != before.at(n) && !testsupport::isMotorCounter(n)) {
                EXPECT_FALSE(journal().heldKeys().filter(QRegularExpression(QStringLiteral("^P%1( |$)").arg(n))).isEmpty())
                    << "P" << n << " written without its hold";
            }
        // Cancel: the wizard's exit stops the tuner.
        tuner->StopTuning();
        settle();
        EXPECT_TRUE(journal().empty()) << journal().heldLabels().join(u',').toStdString();
        testsupport::expectAllBackAsBefore(*sim(), before, writableParams(*sim()), testsupport::MayDiffer{{}, {}, false});
    }
}

} // namespace
