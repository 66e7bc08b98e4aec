#pragma once
// RESON: with the gains KV_KP found, the phase traverses the travel for tuning in
// equal segments and watches for a resonance that shows only at some positions.
// Before each segment move a step test with resonance check is made; each segment
// move is captured (the torque command, variable 7 at gain 100, from the move's
// start; forced after 1 s when the move's trigger did not come) and checked. The
// first resonance ends the traverse and the phase ("Reson Retune"): the sequencer
// runs KV_KP_RETUNE, then RESON again, which goes on from the next segment. A
// traverse without resonance goes out and back ("Full stroke complete") and back
// to where it began, then the zero-overshoot Kp search runs when it was deferred
// to RESON ("Reson No OS"). Minor states:
//
//   1 "SETUP", 2 "FULL STROKE", 5 "TUNE KPZERO", 6 "CLEANUP", 0 "IDLE"
//
// The traverse plan (made by the first RESON of a run; a RESON after a retune
// keeps it): at most 25 revolutions, within StrokeMin..StrokeMax less a margin of
// 20 degrees or 5 % of the travel at each end (one-way runs: 25 revolutions in the
// step direction whatever the travel), a move to the start point first when the
// traverse does not fit from where the motor is, and one segment per second of the
// whole traverse's move time (at least one, halves to even).
//
// The KV_KP <-> RESON loop is bounded: a resonance still showing after 10 retunes
// ends the run in ERROR ("Resonance not removed after 10 retunes"). An alert ends
// the phase through CLEANUP; an error in the phase ends the run in ERROR after
// the phase's "Error tuning Resonance" lines. A failing node call inside the
// traverse itself is skipped (a refused write does not stop it); each wait is
// under the watchdog.

#include "halvane/phases/GainSearches.h"
#include "halvane/tuner/TunePhase.h"

#include <QtCore/QString>
#include <memory>

namespace halvane {

class SearchSteps;

class ResonPhase final : public TunePhase {
public:
    static const PhaseInfo kInfo;
    const PhaseInfo& info() const override { return kInfo; }

    /// KV_KP_RETUNE passes a run may take before a resonance that still shows stops it.
    static constexpr int kMaxRetunes = 10;

    /// What the traverse plan is made from (move limits as read back from the node).
    struct StrokeInputs {
        double countsPerRev = 0;
        double posnScale = 1;
        double strokeMin = 0;
        double strokeMax = 0;
        double position = 0; ///< the commanded position now
        bool unidirectional = false;
        bool stepDirPositive = true;
        double velocity = 0; ///< velocity limit of the moves
        double accel = 0;    ///< their acceleration
    };
    /// The traverse plan.
    struct StrokePlan {
        double lo = 0, hi = 0;      ///< the ends of the travel less the margins
        double traverse = 0;        ///< signed length of the whole traverse (counts)
        bool premoveNeeded = false; ///< the motor goes to premoveTarget first
        double premoveTarget = 0;
        double moveTimeSec = 0; ///< the whole traverse as one move
        int segments = 1;
        double segmentDist = 0; ///< signed length of one segment
    };

    /// Measures on the node.
    ResonPhase();
    /// Measures the Kp-zero search through steps (tests give scripted results).
    explicit ResonPhase(SearchSteps& steps);
    ~ResonPhase() override;

    void start(PhaseContext& ctx) override;
    void tick(PhaseContext& ctx) override;
    bool done() const override { return m_done; }

    /// The velocity limit of the traverse: 50 rpm, at most three quarters of VelMax.
    static double moveVelocity(double countsPerRev, double posnScale, double velMax);
    /// The traverse plan (see the header comment).
    static StrokePlan planStroke(const StrokeInputs& in);
    /// Segments for a traverse of t seconds: t rounded (halves to even), at least 1.
    static int segmentCount(double moveTimeSec);

    /// The minor state (0 once the phase is complete).
    int state() const { return m_resonState; }
    /// The segment boundary reached (0 at the start point) and the number of segments.
    int segment() const { return m_strokeSegment; }
    int segments() const { return m_strokeSegments; }
    /// KV_KP_RETUNE passes since the traverse was planned.
    int retunes() const { return m_retunes; }

private:
    /// The minor state becomes state; its first call follows.
    void go(PhaseContext& ctx, int state, const char* name);
    /// True on the first call of the minor state (and taken).
    bool entry();
    void dispatch(PhaseContext& ctx);
    Progress strokeSetup(PhaseContext& ctx, bool entry);
    Progress fullStroke(PhaseContext& ctx, bool entry);
    void setMoveLimits(PhaseContext& ctx);
    void prepareSegmentCapture(PhaseContext& ctx);
    void startSegmentMove(PhaseContext& ctx);
    void motionWait(PhaseContext& ctx, double& deadlineMs);
    void cleanup(PhaseContext& ctx);

    std::unique_ptr<SearchSteps> m_own;
    SearchSteps& m_steps;
    GainSearches m_search;
    int m_resonState = 0;
    bool m_stateEntry = false;
    bool m_done = false;
    bool m_alert = false;

    // the traverse plan, kept over a retune
    int m_strokeSegments = 1;
    int m_strokeSegment = 0;
    int m_strokeDir = 1;
    double m_segmentDist = 0;
    int m_retunes = 0;

    // the set-up's and the traverse's own values between calls
    bool m_premoveNeeded = false;
    double m_premoveTarget = 0;
    double m_setupDeadlineMs = 0;
    bool m_stepTurn = true;
    bool m_homeSent = false;
    double m_deadlineMs = 0;
    bool m_captureSetupNeeded = true;
    double m_forceTriggerTime = 0;
};

} // namespace halvane
