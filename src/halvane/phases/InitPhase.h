#pragma once
// INIT, the first phase of every run: saves the node settings the run changes
// (run control puts them back at its end), takes the limit switches out of
// service, sets the tuning fields, the torque and tracking limits and the move
// profile, chooses the size and direction of the position steps, enables the
// motor and moves it to the start position of the tests; then logs "Init".
//
// Its waits: the motor's enable, each move, and the RMS level before each move,
// each under the watchdog.

#include "halvane/tuner/TunePhase.h"

#include <optional>

namespace halvane {

class InitPhase final : public TunePhase {
public:
    static const PhaseInfo kInfo;
    const PhaseInfo& info() const override { return kInfo; }

    /// What INIT decides from the node and the settings, before it moves.
    struct PlanInputs {
        double countsPerRev = 0; ///< CountsPerRev
        double strokeMin = 0, strokeMax = 0;
        double position = 0; ///< PosnMeas
        bool unidirectional = false;
        bool stepDirPositive = true; ///< the option as it stands (kept in a one-way run)
        bool oneShot = false;
        double busVolts = 0; ///< BusV
        double trqLim = 0;   ///< the torque limit's second view
    };
    struct Plan {
        int stepSize = 0; ///< signed, in counts
        bool stepDirPositive = true;
        bool centerMovePending = false;
        double centerPosn = 0;
        bool startMovePending = false;
        double startPosn = 0;
        /// The torque limit INIT lowers the node's to, when it is lower than the present one.
        std::optional<double> trqLimCap;
    };
    /// Thirty degrees or a third of the travel, whichever is smaller, pointing towards the
    /// middle of the travel; the centre and start moves; the torque-limit cap (P74 - 18) / 12 x 100.
    /// Raises an overflow error when the step does not fit 32 bits.
    static Plan plan(const PlanInputs& in);

    /// (busVolts - 18) / 12 x 100 when that is below trqLim.
    static std::optional<double> torqueLimitCap(double busVolts, double trqLim);

    void start(PhaseContext& ctx) override;
    void tick(PhaseContext& ctx) override;
    bool done() const override { return m_done; }

private:
    bool m_centerMovePending = false;
    bool m_startMovePending = false;
    double m_centerPosn = 0;
    bool m_entryTick = false;
    bool m_done = false;
};

} // namespace halvane
