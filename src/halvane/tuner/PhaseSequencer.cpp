#include "halvane/tuner/PhaseSequencer.h"

#include <algorithm>
#include <cmath>

namespace halvane {

namespace {

/// The tuning phases in sequence order.
constexpr int kOrder[] = {PhaseSequencer::TrqBias, PhaseSequencer::KvKp, PhaseSequencer::Reson,
                          PhaseSequencer::KiKnv,   PhaseSequencer::Kfa,  PhaseSequencer::Kfv,
                          PhaseSequencer::Kfj};

bool selected(int state, const TunerOptions& o) {
    switch (state) {
    case PhaseSequencer::TrqBias:
        return o.TuneTrqBias;
    case PhaseSequencer::KvKp:
        return o.TuneKvKp;
    case PhaseSequencer::Reson:
        return o.TuneResonanceStroke;
    case PhaseSequencer::KiKnv:
        return o.TuneKiKnv;
    case PhaseSequencer::Kfa:
        return o.TuneKfa;
    case PhaseSequencer::Kfv:
        return o.TuneKfv;
    case PhaseSequencer::Kfj:
        return o.TuneKfj;
    default:
        return false;
    }
}

} // namespace

PhaseSequencer::Next PhaseSequencer::after(int current, const TunerOptions& o, OneShotRequests& oneShots,
                                           bool resonating) {
    auto go = [](int state, const char* name) { return Next{state, QString::fromLatin1(name)}; };
    switch (current) {
    case Idle:
        return go(Init, "INIT");
    case RestoreAndStop:
    case Stop:
        return Next{current, {}};
    case Init:
        if (oneShots.trq) {
            oneShots.trq = false;
            return go(Trq, "TRQ");
        }
        if (oneShots.specMove) {
            oneShots.specMove = false;
            return go(SpecMove, "SPEC_MOVE");
        }
        if (oneShots.posnStim) {
            oneShots.posnStim = false;
            return go(PosnStim, "POSN_STIM");
        }
        if (oneShots.profMove) {
            oneShots.profMove = false;
            return go(ProfMove, "PROF_MOVE");
        }
        return o.TuneTrqBias ? go(TrqBias, "TRQ_BIAS") : after(TrqBias, o, oneShots, resonating);
    case TrqBias:
        return o.TuneKvKp ? go(KvKp, "KV_KP") : after(KvKp, o, oneShots, resonating);
    case KvKp:
        return o.TuneResonanceStroke ? go(Reson, "RESON") : after(Reson, o, oneShots, resonating);
    case Reson:
        if (resonating) return go(KvKp, "KV_KP_RETUNE");
        return o.TuneKiKnv ? go(KiKnv, "KI_KNV") : after(KiKnv, o, oneShots, resonating);
    case KiKnv:
        return o.TuneKfa ? go(Kfa, "KFA") : after(Kfa, o, oneShots, resonating);
    case Kfa:
        return o.TuneKfv ? go(Kfv, "KFV") : after(Kfv, o, oneShots, resonating);
    case Kfv:
        return o.TuneKfj ? go(Kfj, "KFJ") : after(Kfj, o, oneShots, resonating);
    case Kfj:
        if (o.RepeatTest) {
            Next n = go(Init, "INIT");
            n.repeat = true;
            return n;
        }
        return Next{Idle, {}, true};
    default: // a one-shot test
        return Next{Idle, {}, true};
    }
}

double PhaseSequencer::estimateSec(int state) {
    switch (state) {
    case TrqBias:
        return 10;
    case KvKp:
        return 600;
    case KiKnv:
        return 180;
    case Kfa:
        return 10;
    case Reson:
        return 600;
    case Kfv:
        return 18;
    case Kfj:
        return 60;
    default:
        return 0;
    }
}

QString PhaseSequencer::errorName(int state) {
    switch (state) {
    case Init:
        return QStringLiteral("Init");
    case TrqBias:
        return QStringLiteral("TrqBias");
    case KvKp:
        return QStringLiteral("KvKp");
    case KiKnv:
        return QStringLiteral("KiKnv");
    case Kfa:
        return QStringLiteral("Kfa");
    case Reson:
        return QStringLiteral("Resonance");
    case Kfv:
        return QStringLiteral("Kfv");
    case Kfj:
        return QStringLiteral("Kfj");
    case Trq:
        return QStringLiteral("Kip/Kii");
    case SpecMove:
        return QStringLiteral("SpecMove");
    case PosnStim:
        return QStringLiteral("PosnStim");
    case ProfMove:
        return QStringLiteral("ProfMove");
    default:
        return {};
    }
}

double PhaseSequencer::runTimeLimitSec(const TunerOptions& o) {
    double sec = kRunAllowanceSec;
    for (int state : kOrder)
        if (selected(state, o)) sec += 2 * estimateSec(state);
    return sec;
}

int PhaseSequencer::progress(int state, const TunerOptions& o, double secInPhase, int phaseStartPct) {
    if (state == Init) return 0;
    if (state < TrqBias || state > Kfj) return -1;
    const double own = estimateSec(state);
    double total = own;
    const int* at = std::find(std::begin(kOrder), std::end(kOrder), state);
    for (const int* p = at + 1; p != std::end(kOrder); ++p)
        if (selected(*p, o)) total += estimateSec(*p);
    const double pct = std::min(phaseStartPct + 100.0 * std::min(secInPhase, own) / total, 95.0);
    return static_cast<int>(std::nearbyint(pct));
}

} // namespace halvane
