/*
 * Starts motor moves, ends their waits and holds further steps back while the RMS level is high.
 * Callers poll moveDone after moveTo, and levelTooHigh before a move; these calls also start and
 * end the watchdog waits.
 */
#include "halvane/tuner/TunerMoves.h"

#include "halvane/analysis/SampleStats.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerTimers.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>

namespace halvane {

TunerMoves::TunerMoves(TunerBinding& binding, TunerWatchdog& watchdog, TunerTimers& timers)
    : m_binding(binding), m_watchdog(watchdog), m_timers(timers) {
}

void TunerMoves::moveTo(int target) {
    netlib::MotionObj* motion = &m_binding.heldMotion();
    netlib::ValueObj& posn = m_binding.held(TuningParam::PosnMeas);
    posn.Refresh();
    // Planned from the position just re-read, so the limit fits the real distance: 1.5 s planned
    // allows 2 * 1.5 + 2 = 5 s.
    const double planned =
        SampleStats::MoveTime(target - posn.Value()->DblValue(), motion->MoveSetting2(), motion->MoveAccel());
    motion->MovePosn(target, 0);
    waitForIdle = true;
    m_watchdog.expect(TunerWatchdog::Wait::Move, 2.0 * planned + TunerWatchdog::kMarginSec);
}

bool TunerMoves::moveDone() {
    if (!m_binding.heldMotion().MoveIsDone()) return false;
    waitForIdle = false;
    m_watchdog.satisfied(TunerWatchdog::Wait::Move);
    return true;
}

bool TunerMoves::LevelAboveLimit() {
    if (!m_binding.node()) return false;
    netlib::ValueObj& level = m_binding.held(TuningParam::RMSLvl);
    level.Refresh();
    // A rise of 5 per step lowers the limit to 90 - 10 = 80. A negative rise leaves it at 90, and
    // a level equal to the limit passes.
    return level.Value()->DblValue() > 90.0 - std::max(0.0, 2.0 * stepRmsLevel);
}

bool TunerMoves::levelTooHigh() {
    if (LevelAboveLimit()) {
        m_watchdog.expect(TunerWatchdog::Wait::RmsLevel, TunerWatchdog::kRmsLevelSec);
        return true;
    }
    m_watchdog.satisfied(TunerWatchdog::Wait::RmsLevel);
    return false;
}

} // namespace halvane
