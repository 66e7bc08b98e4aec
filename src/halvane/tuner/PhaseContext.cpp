/*
 * Reaches the bound drive and its journal for the phases and fills one row of the tuning log. The
 * row is gathered from the run control, the clock, the node, the last capture results, the shared
 * working values, the parameters and the tuner settings. Sources that may be absent are tested
 * first, so a row can be filled without a run control or a bound node; their columns then keep
 * what the row came with or are set empty.
 */
#include "halvane/tuner/PhaseContext.h"

#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuner/PhaseHost.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerSettings.h"
#include "halvane/tuner/TunerTimers.h"
#include "halvane/tuninglog/TuningLogRow.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

netlib::PhysDriveObj* PhaseContext::drive() const {
    return m_p.binding.node();
}

// Looked up on each call, so after the binding changes the journal is that of the newly bound
// motor. The lookup also points the journal at the present node object.
MotorJournal& PhaseContext::journal() const {
    return m_p.journals.of(need(m_p.binding.node()));
}

void PhaseContext::fillLogRow(TuningLogRow& r) {
    const TunerBinding& b = m_p.binding;
    if (m_host) {
        r.iteration = m_host->iteration();
        r.majorState = m_host->majorState();
        r.minorState = m_host->minorState();
    }
    // The clock counts in seconds and the column in milliseconds: 1.5 becomes 1500.
    r.elapsedMs = m_p.timers.elapsed.TotalTime() * 1000.0;
    if (netlib::PhysDriveObj* node = b.node()) {
        // Each text is read on its own, so one that fails leaves just its own column as it was.
        netlib::skipFailure([&] { r.userId = node->UserID(); });
        netlib::skipFailure([&] { r.motorFileName = node->ConfigFileName(); });
        netlib::skipFailure([&] { r.fwVersion = node->VersionText(); });
        netlib::skipFailure([&] { r.modelString = node->ModelText(); });
    }
    // These are the results the capture holds at this moment; filling a row starts no new
    // measurement.
    const CaptureResults& c = m_p.capture.results();
    r.settlingTime = c.step.settlingTime;
    r.refPosn = c.step.refPosn;
    r.numOS = c.step.numOS;
    r.ringing = c.step.ringing;
    r.trqSatAtStart = c.step.trqSatAtStart;
    r.trqSatAtRef = c.step.trqSatAtRef;
    r.os1Ampl = c.step.os1Ampl;
    r.os2Ampl = c.step.os2Ampl;
    r.resonFreq = c.resonance.resonFreq;
    r.resonLvl = c.resonance.resonLvl;
    r.resonLowLvl = c.resonance.resonLowLvl;
    r.resonating = c.resonance.resonating;
    r.resonAmpl = c.resonance.resonAmpl;
    r.resonFIR = c.resonance.resonFIR;
    r.refCrossTime = c.step.refCrossTime;
    r.motion = c.motion;
    r.kvAtMax = m_p.work.kvAtMax;

    // The commanded position is re-read so that its column is current.
    if (netlib::ValueObj* posnCmd = b.param(TuningParam::PosnCmd))
        netlib::skipFailure([&] { posnCmd->Refresh(); });
    // Gives an empty column for a parameter the node lacks, which keeps it apart from a parameter
    // that is really 0.
    auto value = [&](int n) -> std::optional<double> {
        if (const netlib::ValueObj* v = b.param(n)) return v->Value()->DblValue();
        return std::nullopt;
    };
    // Reads the parameter's second view. Torque limit, torque bias and commanded position are
    // logged from it, so their numbers are not those that value() would give.
    auto second = [&](int n) -> std::optional<double> {
        if (const netlib::ValueObj* v = b.param(n)) return v->AltValue()->DblValue();
        return std::nullopt;
    };
    r.kv = value(TuningParam::Kv);
    r.kpOut = value(TuningParam::KpOut);
    r.kiOut = value(TuningParam::KiOut);
    r.kpZero = value(TuningParam::Kp0);
    r.kiZero = value(TuningParam::Ki0);
    r.knv = value(TuningParam::Knv);
    r.kfa = value(TuningParam::Kfa);
    r.kfv = value(TuningParam::Kfv);
    r.kfj = value(TuningParam::Kfj);
    r.kip = value(TuningParam::Kip);
    r.kii = value(TuningParam::Kii);
    r.kr = value(TuningParam::Kr);
    r.trqLim = second(TuningParam::TrqLim);
    r.trqBias = second(TuningParam::TrqBias);
    r.posnCmd = second(TuningParam::PosnCmd);
    r.rmsLvl = value(TuningParam::RMSLvl);

    // Asks for the setting's object first, so a missing setting leaves the column empty instead of
    // logging a number.
    auto setting = [&](TunerSetting s) -> std::optional<double> {
        if (m_p.settings.object(s)) return m_p.settings.value(s);
        return std::nullopt;
    };
    r.resonThreshDb = setting(TunerSetting::ResonThreshDb);
    r.resonMinAmplThresh = setting(TunerSetting::ResonMinAmplThresh);
    r.resonLowMinAmplThresh = setting(TunerSetting::ResonLowMinAmplThresh);
    r.stepResonStartRefCrossPct = setting(TunerSetting::StepResonStartRefCrossPct);
    r.resonLowThreshDb = setting(TunerSetting::ResonLowThreshDb);
    r.fftFiltLen = setting(TunerSetting::FFTFiltLen);
    r.resonHighFreqAmplAdj = setting(TunerSetting::ResonHighFreqAmplAdj);
    r.kvDetuneMargin = setting(TunerSetting::KvDetuneMargin);
    r.resTrackingThreshDb = setting(TunerSetting::ResTrackingThreshDb);
    r.resonMinTrackAmplThresh = setting(TunerSetting::ResonMinTrackAmplThresh);
}

} // namespace halvane
