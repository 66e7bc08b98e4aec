/*
 * Decides which major state a run enters next and estimates its time limit and progress, all from
 * the phase descriptors. RunControl calls after() at the start of a run and when a phase is done,
 * and enters the state returned; INIT branches to a requested one-shot test or to the tuning
 * phases, which the loop in after() walks in list order. No run state is kept here: options,
 * requests and the resonance result come in with each call. The descriptor pointers are borrowed,
 * so the phases must outlive this object.
 */
#include "halvane/tuner/PhaseSequencer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace halvane {

namespace {

PhaseSequencer::Next go(int state, const char* name) {
    return PhaseSequencer::Next{state, QString::fromLatin1(name)};
}

} // namespace

PhaseSequencer::PhaseSequencer(std::vector<const PhaseInfo*> order) : m_order(std::move(order)) {
}

std::size_t PhaseSequencer::position(int state) const {
    for (std::size_t i = 0; i < m_order.size(); ++i)
        if (m_order[i]->state == state) return i;
    return kNone;
}

const PhaseInfo* PhaseSequencer::info(int state) const {
    const std::size_t at = position(state);
    return at == kNone ? nullptr : m_order[at];
}

std::size_t PhaseSequencer::nextTuning(std::size_t at) const {
    for (std::size_t i = at == kNone ? 0 : at + 1; i < m_order.size(); ++i)
        if (m_order[i]->kind == PhaseInfo::Kind::Tuning) return i;
    return kNone;
}

bool PhaseSequencer::selected(const PhaseInfo& phase, const TunerOptions& options) {
    // A phase without an option has a null member pointer and is always selected.
    return !phase.option || options.*(phase.option);
}

PhaseSequencer::Next PhaseSequencer::start() const {
    const PhaseInfo* init = info(Init);
    return go(Init, init ? init->name : "INIT");
}

PhaseSequencer::Next PhaseSequencer::end(const TunerOptions& options) const {
    if (!options.RepeatTest) return Next{Idle, {}, true};
    Next n = start();
    n.repeat = true;
    return n;
}

PhaseSequencer::Next PhaseSequencer::after(int current, const TunerOptions& o, OneShotRequests& oneShots,
                                           bool resonating) const {
    switch (current) {
    case Idle:
        return start();
    case RestoreAndStop:
    case Stop:
        return Next{current, {}};
    default:
        break;
    }
    std::size_t at = position(current);
    if (at == kNone || m_order[at]->kind == PhaseInfo::Kind::OneShot) return Next{Idle, {}, true};
    if (m_order[at]->kind == PhaseInfo::Kind::Start) {
        // The first request in list order wins and is the only one cleared; the others stay set.
        for (const PhaseInfo* p : m_order)
            if (p->kind == PhaseInfo::Kind::OneShot && p->request && oneShots.*(p->request)) {
                oneShots.*(p->request) = false;
                return go(p->state, p->name);
            }
        at = kNone; // the tuning phases from the first one on
    }
    // A phase its option leaves out is passed as if it had run: its rule for a resonance holds.
    for (;;) {
        // Say A is selected and B after it is switched off but sends back to A: when A finishes, B
        // is passed over, the loop comes round with at on B, and a resonance returns A under its
        // retune name.
        if (at != kNone && m_order[at]->againOnResonance && resonating) {
            const PhaseInfo& again = *m_order[at]->againOnResonance;
            return go(again.state, again.retuneName ? again.retuneName : again.name);
        }
        at = nextTuning(at);
        if (at == kNone) return end(o);
        if (selected(*m_order[at], o)) return go(m_order[at]->state, m_order[at]->name);
    }
}

QString PhaseSequencer::errorName(int state) const {
    const PhaseInfo* phase = info(state);
    return phase ? QString::fromLatin1(phase->errorName) : QString();
}

double PhaseSequencer::runTimeLimitSec(const TunerOptions& o) const {
    double sec = kRunAllowanceSec;
    // Estimates of 100 s and 50 s give 600 + 2 * 150 = 900 s.
    for (const PhaseInfo* p : m_order)
        if (p->kind == PhaseInfo::Kind::Tuning && selected(*p, o)) sec += 2 * p->estimateSec;
    return sec;
}

int PhaseSequencer::progress(int state, const TunerOptions& o, double secInPhase, int phaseStartPct) const {
    if (state == Init) return 0;
    const std::size_t at = position(state);
    if (at == kNone || m_order[at]->kind != PhaseInfo::Kind::Tuning) return -1;
    const double own = m_order[at]->estimateSec;
    double total = own;
    // Own estimate 60 s, 140 s selected after it, started at 20 %: 30 s in gives 20 + 15 = 35 %.
    // Beyond 60 s it stays at 50 %.
    for (std::size_t p = nextTuning(at); p != kNone; p = nextTuning(p))
        if (selected(*m_order[p], o)) total += m_order[p]->estimateSec;
    // A phase without an estimate moves the progress on only through those after it.
    const double share = total > 0 ? 100.0 * std::min(secInPhase, own) / total : 0.0;
    const double pct = std::min(phaseStartPct + share, 95.0);
    return static_cast<int>(std::nearbyint(pct));
}

} // namespace halvane
