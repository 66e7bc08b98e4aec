#pragma once
// A recording tuner: the tuner's typed contract (halvane::AutoTuner) with its events,
// for the windows that drive the tuner. Every member call is recorded in order with
// the options and the run state as they stood at the call, so a test sees what a
// window wrote before it started a run. Run control behaves as the tuner's does in
// outline: StartTuning starts from idle (1 RUNNING), pauses a running tuner (3) and
// resumes a paused one; PauseTuning pauses a running one; StopTuning goes to idle;
// each raises UpdateRunState. NetRefs makes the twelve settings anew (the tuner's
// own settings class, nothing saved) and raises NodeChange; ClearRefs drops them.
// Compile RecordingTuner.cpp into the test program and link halvane_app.

#include "halvane/tuner/AutoTuner.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerSettings.h"
#include "halvane/tuner/TuneResult.h"
#include "halvane/tuner/TunerSignals.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace testsupport {

class RecordingTuner : public halvane::TunerSignals, public halvane::AutoTuner {
    Q_OBJECT
public:
    struct Call {
        QString name;
        QVariantList args;
        halvane::TunerOptions options; ///< as they stood at the call
        int runState = 0;              ///< as it stood at the call
    };

    explicit RecordingTuner(QObject* parent = nullptr);

    // -- AutoTuner ----------------------------------------------------------------
    halvane::TunerSignals* tunerSignals() override { return this; }
    void NetRefs(netlib::PhysDriveObj* node, netlib::NetLib* net) override;
    void ClearRefs() override;
    void setEvents(halvane::AutoTunerEvents*) override {}
    void SaveTuning() override { record(QStringLiteral("SaveTuning")); }
    void StartTuning() override;
    void PauseTuning() override;
    void StopTuning() override;
    void CancelTuning() override;
    bool ClearAlert() override;
    /// A recording tuner holds nothing in a motor's journal.
    QStringList valuesNotBack() const override { return {}; }
    void TuneTrq() override { record(QStringLiteral("TuneTrq")); }
    void FindSpecMove() override { record(QStringLiteral("FindSpecMove")); }
    void CapturePosnStimTracking() override { record(QStringLiteral("CapturePosnStimTracking")); }
    void CaptureProfiledTracking() override { record(QStringLiteral("CaptureProfiledTracking")); }
    int RunState() const override { return m_runState; }
    QString RunStateStr() const override { return {}; }
    QString TuneStateLastStr() const override { return {}; }
    QString stopReason() const override { return m_stopReason; }
    const halvane::TuneResult& lastResult() const override { return m_result; }
    /// What lastResult() answers.
    halvane::TuneResult& result() { return m_result; }
    QString TuneStateEnumStr() const override { return m_enumStr; }
    halvane::TunerOptions& options() override { return m_options; }
    netlib::ValueObj* setting(halvane::TunerSetting which) const override { return m_settings.object(which); }
    void SetInitGains() override { record(QStringLiteral("SetInitGains")); }
    void AdjustTrqGains(int delta) override { record(QStringLiteral("AdjustTrqGains"), {delta}); }
    void DebugPrint(const QString& dbgMsg) override;
    void RollLogFiles() override { record(QStringLiteral("RollLogFiles")); }
    void PrintWaitConditions() override { record(QStringLiteral("PrintWaitConditions")); }
    void SaveTuningToXMLFile() override { record(QStringLiteral("SaveTuningToXMLFile")); }
    void FireWizardExit(int exitCode) override;
    void PerformResonMove() override { record(QStringLiteral("PerformResonMove")); }
    void TestFFT() override { record(QStringLiteral("TestFFT")); }

    // -- the record ----------------------------------------------------------------
    const QList<Call>& calls() const { return m_calls; }
    /// The names of the calls, in order.
    QStringList names() const;
    int count(const QString& name) const;
    /// The last call of that name, or null.
    const Call* last(const QString& name) const;
    void clearCalls() { m_calls.clear(); }

    /// Sets the run state (raising UpdateRunState) and the state text without recording.
    void setRunState(int state);
    void setTuneStateEnumStr(const QString& text) { m_enumStr = text; }
    /// What stopReason() answers.
    void setStopReason(const QString& text) { m_stopReason = text; }
    netlib::PhysDriveObj* boundNode() const { return m_node; }

private:
    void record(const QString& name, const QVariantList& args = {});

    QList<Call> m_calls;
    halvane::TunerOptions m_options;
    halvane::TunerSettings m_settings;
    netlib::PhysDriveObj* m_node = nullptr;
    int m_runState = 0;
    QString m_enumStr = QStringLiteral(": ");
    QString m_stopReason;
    halvane::TuneResult m_result;
};

} // namespace testsupport
