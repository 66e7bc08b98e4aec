#pragma once
// The accuracy-enhancement calibration of one node. It turns the motor at a
// constant speed, has the monitor output carry the runout signal (variable 8) into
// the live acquisition, takes the spectrum of every captured buffer and searches
// the correction phase (P363) and then its amplitude (P362) for the smallest
// spectrum at the target bucket. A final amplitude above 12 is "Runout too high".
//
// No timer of its own: the owner calls Update on every TimerTick, which advances the
// procedure by at most one step; a completed buffer (BufferComplete) is handed to
// the next Update through the capture-pending flag.
//
// Every way a run ends goes through one place (calib::CalibrationRun): the motor is
// disabled, the correction's amplitude and phase (P362, P363), which the run holds in the
// motor's journal before its search writes them, go back as the user had them, and so does
// every scope setting the run changed (ScopeSettings). Only a run whose search ran
// to its end keeps the correction it found (also one whose runout is too high); AbortSetup (Abort, the window closed, another motor attached) writes
// -1 into both, which marks the correction as not calibrated. A node that could not be
// reached, or refused a value, gets it on the first Update on which it answers. A run ends
// on a step that fails, on a wait that lasts too long (ready 5 s after the enable
// request; each capture its sweep plus 2 s), on a motor that was disabled under it,
// and on a node that has not answered for a second.
//
// A run that got as far as its search keeps, once it has ended, the target frequency
// it searched at (TargetFreq no longer follows P69, which the stopped motor sets to 0)
// until the next start: ShowsLastRun tells the window to keep showing that run.

#include "halvane/foundation/PerformanceTimerObj.h"
#include "halvane/tuning/calibration/CalibrationLog.h"
#include "halvane/tuning/calibration/CalibrationProcedure.h"
#include "halvane/tuning/calibration/CalibrationRun.h"
#include "halvane/tuning/calibration/CalibrationSteps.h"
#include "netlib/api/AcqSampleRec.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

namespace netlib {
class DataAcq;
class PhysDriveObj;
class ScopeObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class AccEnhSetupUtils : public QObject, public CalibrationProcedure {
    Q_OBJECT
public:
    /// The steps (State): 0 idle, 1 waiting for the motor to get ready, 2 waiting for
    /// the speed, 3 coarse phase search, 4 fine phase search, 5 amplitude search, 6 end.
    enum Step : long { Idle = 0, WaitReady, WaitSpeed, CoarsePhase, FinePhase, Amplitude, Final };

    static const QString kLockedText;    ///< the message of a start on a locked drive
    static const QString kLockedTitle;   ///< its title
    static const QString kDriveWentAway; ///< the node stopped answering
    static const QString kRunoutTooHigh; ///< the final amplitude is above 12
    /// How long a node may not answer before a run gives up.
    static constexpr double kDriveRetryMs = 1000;
    /// How long the motor may take to get ready after the enable request.
    static constexpr double kReadyTimeoutMs = 5000;

    explicit AccEnhSetupUtils(QObject* parent = nullptr);
    ~AccEnhSetupUtils() override;

    /// One step of the procedure; call it on every TimerTick.
    void Update() override;
    /// Binds the node (null releases every reference; a run is not ended by it).
    void setNodeRef(netlib::PhysDriveObj* node) override;
    void setJournals(MotorJournals* journals) override { m_run.setJournals(journals); }
    netlib::PhysDriveObj* NodeRef() const;
    /// |P69| / resolution in Hz: the rotation frequency while the motor turns; after a run
    /// that searched, the frequency it searched at.
    netlib::ValueObj* TargetFreq() const { return m_targetFreq.get(); }
    /// A run that searched has ended: its last capture, spectrum and target frequency are
    /// the ones to show until the next start.
    bool ShowsLastRun() const { return m_runShown; }
    /// A run an earlier procedure on this node finished and its window shows: this one shows it
    /// too (ShowsLastRun, TargetFreq at targetHz) until the next start.
    void showLastRun(double targetHz);
    /// Ends a run in any running state: disabled, -1 into P362 and P363, result 3.
    void AbortSetup() override;
    /// Starts (or restarts) a run; a drive locked below P362's lock level is refused
    /// with a message and nothing changes.
    void StartSetup() override;
    /// 0 finished (also before any start), 1 failed, 2 running, 3 aborted.
    long SetupResult() const override { return m_run.result; }
    QString LastErrStr() const override { return m_run.errText; }
    /// Data lines into "accEnhData.log" while on.
    void setLogging(bool on) { m_log.setLogging(on); }
    bool Logging() const { return m_log.logging(); }

    long State() const { return m_run.state; }
    bool Running() const override { return m_run.state != Idle; }
    bool CapturePending() const { return m_run.capturePending; }
    /// Half of P14, taken at binding.
    double MaxFreq() const { return m_maxFreq; }
    /// The last sample index of the last buffer, and the last magnitude spectrum.
    long lastIndex() const { return m_u; }
    const std::vector<double>& magnitudes() const { return m_mag; }

signals:
    /// A buffer with samples was transformed: its magnitudes (0 to N-1) and the maximum frequency.
    void FFTComplete(const std::vector<double>& fftData, double maxFreq);

private:
    void m_dataAcq_BufferComplete();
    void targetChanged();
    /// A private step: runs fn; a failure ends the run with the error's description.
    bool runStep(const std::function<void()>& fn);
    /// Ends a running procedure with result and text (the motor disabled, the scope
    /// settings put back); abort also writes -1 into P362 and P363.
    void endRun(long result, const QString& text);

    void StartRotation();
    void InitPhaseSearch();
    void PhaseSearchStep();
    void StartCapture();
    void InitFinePhaseSearch();
    void SetBestPhase();
    void InitAmplSearch();
    void AmplSearchStep();
    void ComputeFFT();
    void FinalStep();

    double resolution() const;
    double param(int number) const;
    void writePhase(double phase);
    void writeAmplitude(double amplitude);
    /// The three-bucket sum around the target bucket of the last spectrum.
    double targetSum();
    void logData(const QString& line);
    QString serial() const;

    QPointer<netlib::PhysDriveObj> m_node;
    QPointer<netlib::ScopeObj> m_scope;
    QPointer<netlib::DataAcq> m_dataAcq;
    QPointer<netlib::ValueObj> m_cmdVel;
    QPointer<netlib::ValueObj> m_encRes;
    std::unique_ptr<netlib::ValueObj> m_targetFreq;
    std::vector<QMetaObject::Connection> m_connections;
    PerformanceTimerObj m_stopwatch;    ///< the wait for the speed
    PerformanceTimerObj m_readyTimer;   ///< the wait for ready
    PerformanceTimerObj m_captureTimer; ///< the wait for a capture
    PerformanceTimerObj m_silentTimer;  ///< since the node stopped answering
    bool m_silent = false;
    CalibrationLog m_log{QStringLiteral("accEnhData.log")};
    /// The run's step, result and end, and the settings it holds in the motor's journal.
    calib::CalibrationRun m_run{QStringLiteral("Accuracy enhancement"),
                              QStringLiteral("Abort in the Accuracy Enhancement window")};
    bool m_stepDone = false;
    int m_capturesLeft = 0;
    calib::PhaseGrid m_grid;
    std::vector<double> m_pointSums;
    int m_pointIndex = 0;
    double m_amplSum = 0;
    calib::AmplitudeSearch m_amplSearch;
    double m_maxFreq = 0;
    /// The target frequency of the run's last search step; whether the run got that far.
    double m_runTarget = 0;
    bool m_searched = false;
    bool m_runShown = false;

    std::vector<netlib::AcqSampleRec> m_samples;
    long m_u = 0;
    std::vector<double> m_re, m_im, m_mag;
};

} // namespace halvane
