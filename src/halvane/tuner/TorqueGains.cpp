/*
 * Ties a selected row of the motor's torque-gain table to the gains in the node, in both
 * directions. The follower goes from the node's Kip to a row, and the adjuster goes from a row to
 * the node's Kip, Kii and Kr. Both work on m_trqSel, a double that is rounded to the nearest index
 * for a table look-up. The table and the parameters are asked from the binding on each call.
 */
#include "halvane/tuner/TorqueGains.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/TuneXmlObj.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>
#include <cmath>

namespace halvane {

TorqueGains::TorqueGains(TunerBinding& binding) : m_binding(binding) {
}

void TorqueGains::followKip() {
    try {
        netlib::TuneXmlObj* xml = m_binding.tuneXml();
        netlib::ValueObj* kip = m_binding.param(TuningParam::Kip);
        if (!xml || !kip) return;
        double n = xml->TrqGainCount();
        if (n < 1) return;
        if (m_trqSel >= n) m_trqSel = 0;
        auto nodeKip = [&] { return kip->Value()->DblValue(); };
        auto rowKip = [&] { return xml->TrqTableKip(static_cast<int>(std::nearbyint(m_trqSel))); };
        // Only the table's side is rounded: a row Kip of 239.7 matches a node Kip of 240, and the
        // selection then stays put.
        if (std::nearbyint(rowKip()) == nodeKip()) return;
        m_trqSel = 0;
        // With row Kips 300, 240, 180 and a node Kip of 200 the search passes 300 and 240 and
        // stops at row 2. The bound on the count keeps it on the last row when even that Kip is
        // above the node's.
        while (rowKip() > nodeKip() && m_trqSel + 1 < (n = xml->TrqGainCount()))
            m_trqSel += 1;
    } catch (...) {
        // the follower ends without a message
        DebuggingFlags::DebugTrace(QStringLiteral("TorqueGains.followKip err=") +
                                       netlib::currentFailureDescription(),
                                   -1);
    }
}

void TorqueGains::AdjustTrqGains(int delta) {
    netlib::TuneXmlObj* xml = m_binding.tuneXml();
    if (!xml || !xml->TablesLoaded()) return;
    const double count = xml->TrqGainCount();
    if (count < 1) return; // an empty table has no row to select
    // With 5 rows, row 4 and delta 1 stay at row 4, whose gains are then written again.
    m_trqSel = std::min(std::max(m_trqSel + delta, 0.0), count - 1);
    if (count - 1 >= m_trqSel) {
        const int row = static_cast<int>(std::nearbyint(m_trqSel));
        m_binding.held(TuningParam::Kip).Value()->setDblValue(xml->TrqTableKip(row));
        m_binding.held(TuningParam::Kii).Value()->setDblValue(xml->TrqTableKii(row));
        m_binding.held(TuningParam::Kr).Value()->setDblValue(xml->TrqTableKr(row));
    }
    // This only clears the flag; stepping back to a row with a larger Kip does not set it,
    // setAdjustable does.
    if (m_binding.held(TuningParam::Kip).Value()->DblValue() <= 10) m_adjustable = false;
}

} // namespace halvane
