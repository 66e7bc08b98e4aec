/*
 * Counts holds by repetition in one process-wide list of weak pointers, which hold and release
 * purge before editing and held only searches.
 */
#include "panels/scope/osc/ScopeHolds.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <algorithm>
#include <vector>

namespace panels::osc {

namespace {

/// One entry per hold (UI thread only); an entry whose part was destroyed is null.
std::vector<QPointer<QObject>>& holds() {
    static std::vector<QPointer<QObject>> h;
    return h;
}

void dropDestroyed() {
    auto& h = holds();
    h.erase(std::remove_if(h.begin(), h.end(), [](const QPointer<QObject>& p) { return p.isNull(); }),
            h.end());
}

} // namespace

void ScopeHolds::hold(QObject* part) {
    dropDestroyed();
    if (part) holds().emplace_back(part);
}

void ScopeHolds::release(const QObject* part) {
    dropDestroyed();
    auto& h = holds();
    const auto it =
        std::find_if(h.begin(), h.end(), [part](const QPointer<QObject>& p) { return p.data() == part; });
    // Erases one entry, so a part held twice stays held; an unmatched release changes nothing.
    if (part && it != h.end()) h.erase(it);
}

bool ScopeHolds::held(const QObject* part) {
    const auto& h = holds();
    // Destroyed parts' entries linger as null until the next hold or release, so a null part must
    // be refused before the search or it would match them.
    return part &&
           std::any_of(h.begin(), h.end(), [part](const QPointer<QObject>& p) { return p.data() == part; });
}

} // namespace panels::osc
