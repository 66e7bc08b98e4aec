#include "halvane/tuning/wizard/WizardJogSettings.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <functional>
#include <utility>

namespace halvane {

namespace {
constexpr int kJogVelocity = 213;
constexpr int kJogAccel = 214;

void trace(const QString& text) {
    DebuggingFlags::DebugTrace(QStringLiteral("WizardJogSettings: ") + text, -1);
}
} // namespace

void WizardJogSettings::enter(netlib::PhysDriveObj* node) {
    leave();
    if (!node || !m_journals) return;
    MotorJournal& journal = m_journals->of(*node);
    const QString owner = QString::fromLatin1(MotorJournal::kTunerOwner);
    // What an earlier end left waiting goes back first, now that the node may answer.
    if (journal.waiting()) journal.retry();
    QString refusal = journal.heldByOtherText(owner);
    if (refusal.isEmpty() && journal.waiting()) refusal = journal.notBackText();
    if (!refusal.isEmpty()) {
        trace(QStringLiteral("the jog settings stay as they are: ") + refusal);
        return;
    }
    journal.claim(owner, QString::fromLatin1(MotorJournal::kTunerEnding));
    const QString procedure = QString::fromLatin1(kProcedure);
    if (journal.procedureText() != procedure) m_procedureBefore = journal.procedureText();
    // Named before the first hold: the journals' file keeps it with each item.
    journal.setProcedure(procedure);
    m_node = node;
    const std::pair<int, std::function<double()>> settings[] = {
        {kJogVelocity, [&] { return 2 * node->Param(TuningParam::EncDens)->Value()->DblValue(); }},
        {kJogAccel, [&] { return node->Param(TuningParam::EStopDec)->Value()->DblValue(); }},
    };
    for (const auto& [number, value] : settings) {
        try {
            netlib::ValueObj& p = *node->Param(number);
            const double v = value();
            // On the journal's record before the write; Refused when the record cannot be written.
            m_keys << MotorJournal::keyOf(p);
            journal.holdAndWrite(p, v);
        } catch (const MotorJournal::Refused& e) {
            trace(e.text());
            break; // nothing more is written
        } catch (const std::exception& e) {
            // A setting that cannot be read is not written either.
            trace(QStringLiteral("P%1 not set: ").arg(number) + netlib::failureDescription(e));
        }
    }
    if (m_keys.isEmpty() && journal.procedureText() == procedure) journal.setProcedure(m_procedureBefore);
}

void WizardJogSettings::leave() {
    if (m_keys.isEmpty()) return;
    const QStringList keys = std::exchange(m_keys, {});
    MotorJournal* journal = m_journals && m_node ? m_journals->find(m_node) : nullptr;
    if (!journal) return; // what is held goes back by the journal
    journal->endItems(keys);
    // What still waits is the page's: the notice after a restart names the page.
    for (const QString& k : keys)
        if (journal->holds(k)) return;
    if (journal->procedureText() == QLatin1String(kProcedure)) journal->setProcedure(m_procedureBefore);
}

} // namespace halvane
