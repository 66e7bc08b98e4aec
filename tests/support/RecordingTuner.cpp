/*
 * Stands in for the tuner and keeps a log of the calls made on it, with a small run state machine
 * behind the run controls. The recorded members log first and act afterwards, so an entry shows
 * the options and run state from before the call took effect. State changes go through
 * setRunState(), which tells listeners by signal.
 */
#include "support/RecordingTuner.h"

#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

namespace testsupport {

RecordingTuner::RecordingTuner(QObject* parent) : halvane::TunerSignals(parent) {
    setObjectName(QStringLiteral("toolAutoTune"));
}

void RecordingTuner::record(const QString& name, const QVariantList& args) {
    // Options are copied into the entry, so later changes to m_options leave earlier entries as
    // they were.
    m_calls.append({name, args, m_options, m_runState});
}

QStringList RecordingTuner::names() const {
    QStringList out;
    for (const Call& c : m_calls)
        out << c.name;
    return out;
}

int RecordingTuner::count(const QString& name) const {
    int n = 0;
    for (const Call& c : m_calls)
        n += c.name == name ? 1 : 0;
    return n;
}

const RecordingTuner::Call* RecordingTuner::last(const QString& name) const {
    // Searches from the newest entry back. The pointer refers into m_calls, so use it before the
    // next recorded call or clearCalls().
    for (auto it = m_calls.crbegin(); it != m_calls.crend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

void RecordingTuner::setRunState(int state) {
    m_runState = state;
    Q_EMIT UpdateRunState(state, QString());
}

void RecordingTuner::NetRefs(netlib::PhysDriveObj* node, netlib::NetLib* net) {
    record(QStringLiteral("NetRefs"),
           {QVariant::fromValue(static_cast<void*>(node)), QVariant::fromValue(static_cast<void*>(net))});
    // Both references are needed: if either is null the tuner ends up unbound, and no NodeChange
    // is raised.
    if (!node || !net) {
        m_node = nullptr;
        m_settings.dropStroke();
        return;
    }
    m_node = node;
    // This value stands when reading the parameter throws, so the settings are created either way.
    double countsPerRev = 8000;
    try {
        countsPerRev = node->Param(267)->Value()->DblValue();
    } catch (...) {
    }
    m_settings.create(countsPerRev);
    // Raised last, so a listener already finds the new node and settings in place.
    Q_EMIT NodeChange(node);
}

void RecordingTuner::ClearRefs() {
    record(QStringLiteral("ClearRefs"));
    m_node = nullptr;
    m_settings.dropStroke();
}

void RecordingTuner::StartTuning() {
    record(QStringLiteral("StartTuning"));
    // Three calls from idle record the states 0, 1 and 3, and leave the tuner in 1, 3 and 1.
    if (m_runState == 1)
        setRunState(3);
    else
        setRunState(1);
}

void RecordingTuner::PauseTuning() {
    record(QStringLiteral("PauseTuning"));
    if (m_runState == 1) setRunState(3);
}

void RecordingTuner::StopTuning() {
    record(QStringLiteral("StopTuning"));
    // In states 0 and 5 the call is recorded but the state stays and no UpdateRunState is raised.
    if (m_runState != 0 && m_runState != 5) setRunState(0);
}

void RecordingTuner::CancelTuning() {
    record(QStringLiteral("CancelTuning"));
    if (m_runState != 0 && m_runState != 5) setRunState(0);
}

bool RecordingTuner::ClearAlert() {
    record(QStringLiteral("ClearAlert"));
    return true;
}

void RecordingTuner::DebugPrint(const QString& dbgMsg) {
    record(QStringLiteral("DebugPrint"), {dbgMsg});
    Q_EMIT DebugMessage(dbgMsg);
}

void RecordingTuner::FireWizardExit(int exitCode) {
    record(QStringLiteral("FireWizardExit"), {exitCode});
    Q_EMIT WizardExit(exitCode);
}

} // namespace testsupport
