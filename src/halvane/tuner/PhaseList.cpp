/*
 * Owns the tuning phases in the order they were added and finds them by state number. Two parallel
 * vectors hold the phases and pointers to their infos, so each change must touch both at the same
 * index. add() refuses a phase that would break the numbering, which keeps every state unique for
 * phase().
 */
#include "halvane/tuner/PhaseList.h"

#include "halvane/tuner/PhaseSequencer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace halvane {

namespace {

std::invalid_argument refused(const PhaseInfo& info, const char* why) {
    return std::invalid_argument(std::string("phase ") + info.name + " (state " + std::to_string(info.state) +
                                 "): " + why);
}

} // namespace

PhaseList& PhaseList::add(std::unique_ptr<TunePhase> phase) {
    if (!phase) throw std::invalid_argument("no phase");
    // The pointer stored below stays valid because moving the unique_ptr does not move the phase
    // itself.
    const PhaseInfo& info = phase->info();
    if (info.state <= PhaseSequencer::Stop) throw refused(info, "a state the tuner keeps for itself");
    if (this->phase(info.state)) throw refused(info, "a second phase of the state");
    // Both must hold or neither: a start phase needs the Init state, and no other kind may take
    // it.
    if ((info.kind == PhaseInfo::Kind::Start) != (info.state == PhaseSequencer::Init))
        throw refused(info, "only the start phase runs in INIT's state");
    m_infos.push_back(&info);
    m_phases.push_back(std::move(phase));
    return *this;
}

bool PhaseList::replace(std::unique_ptr<TunePhase> phase) {
    if (!phase) return false;
    for (std::unique_ptr<TunePhase>& p : m_phases)
        if (p->info().state == phase->info().state) {
            // The element's distance from the start of the vector is its index, which m_infos
            // shares.
            const auto at = static_cast<std::size_t>(&p - m_phases.data());
            // Set before the old phase is destroyed and while the new one can still be reached
            // through phase.
            m_infos[at] = &phase->info();
            p = std::move(phase);
            return true;
        }
    return false;
}

bool PhaseList::remove(int state) {
    for (std::size_t i = 0; i < m_phases.size(); ++i)
        if (m_infos[i]->state == state) {
            m_phases.erase(m_phases.begin() + static_cast<std::ptrdiff_t>(i));
            m_infos.erase(m_infos.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

TunePhase* PhaseList::phase(int state) const {
    for (std::size_t i = 0; i < m_phases.size(); ++i)
        if (m_infos[i]->state == state) return m_phases[i].get();
    return nullptr;
}

} // namespace halvane
