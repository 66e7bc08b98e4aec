#pragma once
// What the feed-forward phases KFA, KFV and KFJ share: the phase handler and the
// test moves whose tracking they capture.
//
// A phase runs its minor states one per tick: 1 a position step test with its
// return step captured (fresh settling and reference-crossing times for the move
// design), 2 the set-up (save what it changes, zero the gain under test, design the
// test move, aim the analog monitor at the tracking signal, variable 27), then the
// search states (KFA and KFV: 3 coarse, 4 fine; KFJ: 3 the scan), and last CLEANUP,
// which puts the drive modes back. On entry it turns fine tuning and the non-linear
// gains off.
//
// On every tick, before the state's work: an alert puts the saved gain back (once
// the set-up saved it) and runs CLEANUP in the same tick (the run control then
// sees the alert); a gain at its maximum ends the run in ERROR after CLEANUP. An
// error of the node library or the arithmetic (a counts ratio, sample period or
// sample rate of 0) puts the saved values back, runs CLEANUP's fields and ends the
// run in ERROR ("Error tuning Kfa: Division by zero"); a node that stopped
// answering goes straight to the run control ("Connection to the motor lost"),
// with nothing written.
//
// Each test move is captured from its start (trigger: move start, single sweep) on
// monitored variable 27; the move waits for the RMS level and the armed
// acquisition, both under the watchdog, and so does its capture.

#include "halvane/phases/FeedForwardRules.h"
#include "halvane/tuner/TestProgress.h"
#include "halvane/tuner/TunePhase.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>

namespace netlib {
class OutsideError;
}

namespace halvane {

class FeedForwardPhase : public TunePhase {
public:
    void start(PhaseContext& ctx) override;
    void tick(PhaseContext& ctx) override;
    bool done() const override { return m_done; }

    /// The minor state: 0 idle, 1 step test, 2 set-up, 3 (and 4) search, then CLEANUP.
    int state() const { return m_state; }
    /// KFA, KFV: the tracking value of the last coarse measurement above 0.
    double coarseTracking() const { return m_coarseTracking; }

protected:
    struct Traits {
        const char* gain; ///< "Kfa", "Kfv", "Kfj" (log and trace texts)
        int gainParam;    ///< node parameter of the gain under test
        int quellorMode;  ///< "Quellor Mode" while the phase runs
        bool fineSearch;  ///< a fine search follows the coarse one (KFA, KFV)
    };
    explicit FeedForwardPhase(Traits traits) : m_traits(traits) {}

    /// The phase does not run at all (nothing changed, done at once).
    virtual bool skipped(PhaseContext&) { return false; }
    /// State 2.
    virtual void setup(PhaseContext& ctx) = 0;
    /// One call of the search state (entry: its first call; fine: the fine search).
    virtual Progress search(PhaseContext& ctx, bool entry, bool fine) = 0;
    /// CLEANUP's fields (KFA, KFV: the drive modes and Ki-out).
    virtual void cleanupFields(PhaseContext& ctx);
    /// Fine tuning and the non-linear gains on again, "Expert Vmt" as the set-up found it.
    void restoreDriveModes(PhaseContext& ctx) const;

    double gainValue(PhaseContext& ctx) const;
    /// Writes the gain under test, rounded to the whole number the motor holds.
    void setGain(PhaseContext& ctx, double value) const;

    /// One measurement of a search: its moves, captures and the tracking value they add up to.
    struct Measurement {
        bool moving = false;    ///< the move of the current direction has been commanded
        bool forward = true;    ///< the next or current move goes the step direction
        bool saturated = false; ///< a capture held saturated records
        double peak = 0;        ///< largest raw sample of the captures
        bool measured = false;  ///< every move of the measurement is analysed
        double tracking = 0;
        bool retry = false; ///< measure again (slower, or with a wider monitor range)
        int level = 1;      ///< reduction level: velocity / level, acceleration / level^2
        int window = 0;     ///< margin in records: SculptTime / the sample period
    };
    /// The entry of a measurement; the level starts at 1 unless keepLevel (then at least 1).
    void beginMeasurement(PhaseContext& ctx, Measurement& m, bool keepLevel);
    /// The margin in records, SculptTime / the sample period (raises for a period of 0).
    static std::int32_t marginRecords(PhaseContext& ctx);
    /// Saturation and peak of the completed capture into m.
    static void takeCapture(PhaseContext& ctx, Measurement& m);
    /// KFA, KFV: the next move of m (once ready() allows it) with Ki-out 0 until its capture has
    /// come; true when it has (Ki-out is back, saturation and peak are taken).
    bool captureWithoutIntegrator(PhaseContext& ctx, Measurement& m, const std::function<bool()>& ready);
    /// After the move of a there-and-back measurement (KFA, a KFJ point): the move back
    /// follows unless the run is one-way or this was it; true when the measurement is complete.
    static bool forwardAndBackDone(PhaseContext& ctx, Measurement& m);
    /// The judgement of a complete KFA or KFV measurement (see KfaPhase.h); Finished when the
    /// search has its gain. correction gives the coarse step of the gain for a tracking value
    /// at a level.
    Progress judgeGain(PhaseContext& ctx, Measurement& m, bool fine, bool mayRetrySaturated,
                       const std::function<double(double tracking, int level)>& correction);

    /// The loop gains, sample rate and scales the coarse corrections read.
    static FeedForwardRules::Loop loopOf(PhaseContext& ctx);

    /// KFA and KFV: the gain and Ki-out as the set-up found them, put back at the end of
    /// each capture (Ki-out), at CLEANUP (Ki-out), on an alert (the gain) and on an error.
    void saveGainAndKiOut(PhaseContext& ctx);
    void putBackKiOut(PhaseContext& ctx) const;

    // The test moves and their captures.
    /// Arms the capture of the next move (once per move, sweepMs long) and says whether
    /// the move may start: the RMS level low enough and the acquisition armed.
    bool readyToMove(PhaseContext& ctx, double sweepMs);
    /// Commands the relative test move of dist counts forward or back and awaits its capture.
    void commandMove(PhaseContext& ctx, bool forward, double dist);
    /// Aims the analog monitor at the tracking signal with the range 256 / counts ratio x factor.
    static void monitorTracking(PhaseContext& ctx, double rangeFactor);
    /// Doubles the range factor, aims the monitor again and logs "ScopeRange".
    static void widenRange(PhaseContext& ctx, double& rangeFactor);
    /// Logs "Saturated" or "Negative" with the new reduction level.
    static void logLevel(PhaseContext& ctx, int level, const QString& msgType);
    /// Logs "Tracking" with comment prefix and the value as "#,##0.##".
    static void logTracking(PhaseContext& ctx, const QString& prefix, double value);

    /// The set-up's common part once the move is designed: the monitor range factor 1,
    /// a tracking limit of at least one revolution and the move (whole counts), "Expert Vmt" saved and
    /// set to 1, Sculpt := sculpt and the monitor on the tracking signal.
    void prepareTestMoves(PhaseContext& ctx, double sculpt);

    bool m_captureSetupNeeded = true;
    /// Factor on the monitor range of the tracking signal (doubled when a capture clips).
    double m_rangeFactor = 1.0;

private:
    /// True on the first call of the minor state (and taken).
    bool entry();
    void cleanup(PhaseContext& ctx);
    void putBackGain(PhaseContext& ctx) const;
    void failed(PhaseContext& ctx, const netlib::OutsideError& e);
    int cleanupState() const { return m_traits.fineSearch ? 5 : 4; }

    Traits m_traits;
    int m_state = 0;
    bool m_stateEntry = false;
    bool m_done = false;
    double m_savedGain = 0;
    double m_savedKiOut = 0;
    bool m_gainSaved = false;
    /// The tracking value of the last coarse measurement above 0 (the fine step's reference).
    double m_coarseTracking = 0;
    int m_savedExpertVmt = 0;
    bool m_expertVmtSaved = false;
};

} // namespace halvane
