#include "halvane/tuner/toolAutoTune.h"

#include <utility>

#include "halvane/analysis/AnalysisPlots.h"
#include "halvane/tuner/AutoTunerEvents.h"
#include "halvane/tuner/InitGains.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetList.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"
#include "platform/TickParts.h"

namespace halvane {

toolAutoTune::toolAutoTune(PhaseList phases, MotorJournals& journals, QObject* parent)
    : TunerSignals(parent), m_journals(journals), m_log(*this, m_ctx), m_binding(m_log, m_settings), m_torque(m_binding),
      m_capture(m_binding, m_watchdog, m_timers), m_moves(m_binding, m_watchdog, m_timers),
      m_status(m_binding), m_xml(m_binding),
      m_ctx(PhaseContext::Parts{m_binding, m_settings, m_options, m_oneShots, m_capture, m_moves, m_log,
                                m_timers, m_torque, m_saved, m_journals, m_work, m_watchdog, m_stepTest,
                                m_testMoves}),
      m_run(m_ctx, m_status, *this, std::move(phases)) {
    setObjectName(typeName());
    m_capture.setOwner(&m_ctx, this);
    // The main window hears the wizard's end and the export requests of the motion tests.
    connect(this, &TunerSignals::WizardExit, this, [this](int code) {
        if (m_events) m_events->WizardExit(code);
    });
    connect(this, &TunerSignals::ExportXML, this, [this] {
        if (m_events) m_events->ExportXML();
    });
}

toolAutoTune::~toolAutoTune() {
    ClearRefs();
}

void toolAutoTune::NetRefs(netlib::PhysDriveObj* node, netlib::NetLib* net) {
    const auto writes = MotorJournal::tunersWrites();
    if (!node || !net) {
        ClearRefs();
        return;
    }
    // Another node during a run: the run ends before the binding moves on.
    if (m_binding.node() && m_binding.node() != node) m_run.endRunForUnbind();
    // Every motor of the network whose journal a program before this one left gets its values back.
    std::vector<netlib::PhysDriveObj*> nodes;
    netlib::skipFailure([&] {
        const netlib::NetList<netlib::PhysDriveObj>& all = net->Nodes();
        for (int i = 1; i <= all.Count(); ++i)
            nodes.push_back(all.Item(i));
    });
    m_journals.meet(nodes);
    m_run.nodeBound(node);
    m_timers.elapsed.ResetTimer();
    m_timers.elapsed.StartTimer(false);
    m_run.resetIteration();
    disconnect(m_tick);
    disconnect(m_kip);
    disconnect(m_network);
    const bool complete = m_binding.bind(node, net, m_saved.trqLim);
    m_settings.setNodeBound(true);
    if (netlib::AppEvents* events = m_binding.appEvents())
        m_tick = connect(events, &netlib::AppEvents::TimerTick, this, &toolAutoTune::m_zuqAppEvts_TimerTick);
    if (netlib::NetSupervisor* supervisor = net->NetSupervisor())
        m_network = connect(supervisor, &netlib::NetSupervisor::NetworkChanged, this,
                            &toolAutoTune::m_netSuper_NetworkChanged);
    if (netlib::ValueObj* kip = m_binding.param(TuningParam::Kip))
        m_kip = connect(kip, &netlib::ValueObj::ValueChanged, this, [this] { m_torque.followKip(); });
    m_capture.bindAcquisition();
    // A node bound again gets back what its last run could not put back while it was away.
    m_run.retryPutBacks();
    if (complete) Q_EMIT NodeChange(node);
}

void toolAutoTune::ClearRefs() {
    const auto writes = MotorJournal::tunersWrites();
    m_run.endRunForUnbind();
    disconnect(m_tick);
    disconnect(m_kip);
    disconnect(m_network);
    m_binding.clear();
    // The journals stay: what waits goes back when its node is bound again.
    m_settings.setNodeBound(false);
}

void toolAutoTune::SaveTuning() {
    const auto writes = MotorJournal::tunersWrites();
    m_run.SaveTuning();
}

void toolAutoTune::StartTuning() {
    const auto writes = MotorJournal::tunersWrites();
    m_run.StartTuning();
}

void toolAutoTune::PauseTuning() {
    const auto writes = MotorJournal::tunersWrites();
    m_run.PauseTuning();
}

bool toolAutoTune::ClearAlert() {
    const auto writes = MotorJournal::tunersWrites();
    return m_run.ClearAlert();
}

void toolAutoTune::startOneShot(RunControl::OneShot which) {
    const auto writes = MotorJournal::tunersWrites();
    m_run.startOneShot(which);
}

void toolAutoTune::AdjustTrqGains(int delta) {
    const auto writes = MotorJournal::tunersWrites();
    m_torque.AdjustTrqGains(delta);
}

void toolAutoTune::SetInitGains() {
    const auto writes = MotorJournal::tunersWrites();
    // The area page's start gains are the run's: not written while a calibration holds the motor.
    if (!m_run.claimBoundMotor()) return;
    netlib::skipFailure([&] { m_ctx.journal().setProcedure(QStringLiteral("the tuning wizard's pages before a run")); });
    InitGains::SetInitGains(m_ctx);
}

void toolAutoTune::PerformResonMove() {
    const auto writes = MotorJournal::tunersWrites();
    if (!m_run.isPaused()) m_run.PauseTuning();
    m_resonMoveStarted = true;
    m_stepTest.PerformResonMove(m_ctx);
}

void toolAutoTune::StopTuning() {
    const auto writes = MotorJournal::tunersWrites();
    m_run.stopByUser();
    endResonMove();
}

void toolAutoTune::CancelTuning() {
    const auto writes = MotorJournal::tunersWrites();
    m_run.cancelByUser();
    endResonMove();
}

void toolAutoTune::endResonMove() {
    // The resonance move repeats until stopped, also when no run is going: a stop ends it, and
    // its captures are no longer the tuner's to analyse.
    if (!std::exchange(m_resonMoveStarted, false)) return;
    netlib::skipFailure([&] { m_binding.heldMotion().NodeStop(64); });
    netlib::skipFailure([&] { PositionStepTest::setScopeSampling(m_ctx, 0); });
    m_capture.acquisitionPutBack();
}

void toolAutoTune::TestFFT() {
    netlib::DataAcq* acq = m_binding.dataAcq();
    const double period = acq ? acq->SamplePeriodMs() : 0.125;
    TestFftData data = AnalysisPlots::TestFFT(period);
    CaptureResults& r = m_capture.results();
    r.samples = std::move(data.samples);
    r.sampleUB = data.sampleUB;
    r.monitor = data.monitor;
    r.traces.fftMag = std::move(data.fftMag);
    const VariableScopePlot p = AnalysisPlots::variableScope(r.monitor, r.samples, r.step, period);
    Q_EMIT UpdateVariableScope(p.varName, p.unitText, p.gain, r.samples, p.sampleUB, p.settlingTime,
                               p.crossTime1, p.crossTime2, p.crossTime3, p.samplePeriodMs);
    const ScopeFftPlot fft = AnalysisPlots::scopeFft(r.traces, period, r.resonance);
    Q_EMIT UpdateScopeFFT(r.traces.fftMag, fft.sampleRateHz, fft.markerHz);
}

void toolAutoTune::PrintWaitConditions() {
    auto flag = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
    bool tooHigh = false;
    // the level cannot be read: reported as not too high
    netlib::skipFailure([&] { tooHigh = m_moves.LevelAboveLimit(); });
    m_log.DebugPrint(QStringLiteral("WaitForScope = ") + flag(m_capture.waitForScope));
    m_log.DebugPrint(QStringLiteral("WaitForIdle = ") + flag(m_moves.waitForIdle));
    m_log.DebugPrint(QStringLiteral("WaitForSettled = ") + flag(m_moves.waitForSettled));
    m_log.DebugPrint(QStringLiteral("RMSlvlTooHigh = ") + flag(tooHigh));
    m_log.DebugPrint(QStringLiteral("StepRespComplete = ") + flag(m_stepTest.idle()));
    m_log.DebugPrint(QStringLiteral("ResonMoveComplete = ") + flag(m_stepTest.resonMoveIdle()));
}

void toolAutoTune::m_zuqAppEvts_TimerTick() {
    platform::TickPart part("tuner");
    {
        const auto writes = MotorJournal::tunersWrites();
        m_run.tick();
    }
    // What the journals tell the user (values put back after the program ended, a journal not used).
    if (m_events)
        for (const QString& text : m_journals.takeNotices())
            m_events->JournalNotice(text);
    // The error box waits until the tick has returned, so it never holds up a tick.
    if (m_run.takeErrorBoxRequest())
        QMetaObject::invokeMethod(this, &toolAutoTune::showErrorBox, Qt::QueuedConnection);
    // So does the drive-state export of the motion tests (its file dialog).
    if (m_run.takeExportRequest())
        QMetaObject::invokeMethod(this, [this] { m_run.ExportDriveState(); }, Qt::QueuedConnection);
}

void toolAutoTune::m_netSuper_NetworkChanged(netlib::NetAdapter* adapter, int state) {
    constexpr int kResetting = 2;
    if (state != kResetting || !adapter) return;
    netlib::PhysDriveObj* node = m_binding.node();
    bool ours = false;
    netlib::skipFailure([&] { ours = node && node->Adapter() == adapter; });
    if (!ours) return;
    const auto writes = MotorJournal::tunersWrites();
    m_run.endRunForNodeReset();
}

void toolAutoTune::showErrorBox() {
    platform::Dialogs::instance().msgBox(RunControl::errorBoxText(), platform::Msg::Critical,
                                         RunControl::errorBoxTitle());
}

} // namespace halvane
