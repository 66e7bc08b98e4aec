#pragma once
// The RO calibration of one node: it prepares the motor (P286 bit 0x400 "Commutation
// Test", P285 := 64 "RO Test Request", enabled), makes one revolution, takes a first
// RO value (P16) from the readings that revolution leaves (P33, P112, P165), and then
// refines it: each pass moves the motor forward and backward while the live
// acquisition captures monitor variable 13, and a secant search drives the forward
// mean minus the backward mean to zero.
//
// No timer of its own: the owner calls Update on every TimerTick (at most one state
// a call); a completed buffer is handed to the next Update through the
// capture-pending flag.
//
// Every way a run ends (finished, failed, aborted) goes through one place
// (calib::CalibrationRun): the acquisition is stopped, the motor disabled, and every
// setting the run changed in the motor is put back from the motor's journal, where the
// run held it before its first write: P285, P286, the move acceleration and velocity
// (P159, P161) and the move generator's type, distance, velocity and acceleration; so is
// every scope setting the run changed (ScopeSettings). Only a finished run keeps
// its rotor offset: a failed or aborted one puts P16 back
// too. A finished run tells the offset it found (ResultText). The waits are bounded: ready 5 s after the enable request, "Move
// Done" twice the planned move time plus 2 s, each capture its sweep plus 2 s. The
// first failed read ends a run; a node that could not be reached then is disabled
// and given its registers back on the first Update that reaches it again.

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
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace netlib {
class DataAcq;
class PhysDriveObj;
class ScopeObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class ROSetupObj : public QObject, public CalibrationProcedure {
    Q_OBJECT
public:
    /// The states: 0 idle, then the table's 1 to 10.
    enum Stage : long {
        Idle = 0,
        Prepare,
        WaitReady,
        Revolution,
        FirstEstimate,
        ForwardRun,
        JudgeForward,
        BackwardRun,
        JudgeBackward,
        SearchStep,
        Finish
    };
    static const QString kFailed;   ///< "RO setup failed", followed by why (failedText)
    static const QString kNoAnswer; ///< a start on a node that does not answer
    static constexpr double kReadyTimeoutMs = 5000;
    static constexpr int kCommutationTest = 0x400; ///< P286
    static constexpr int kROTestRequest = 64;      ///< P285

    explicit ROSetupObj(QObject* parent = nullptr);
    ~ROSetupObj() override;

    /// Binds the node (null drops it); state 0 and InitROSet off.
    void setNodeRef(netlib::PhysDriveObj* node) override;
    void setJournals(MotorJournals* journals) override { m_run.setJournals(journals); }
    netlib::PhysDriveObj* NodeRef() const;
    /// Start with the measurement runs instead of the preparation (set after NodeRef).
    void setInitROSet(bool on) { m_initROSet = on; }
    bool InitROSet() const { return m_initROSet; }
    /// A start line and a result line into "ROData.log" while on.
    void setLogging(bool on) { m_log.setLogging(on); }

    void StartSetup() override;
    /// Ends a running procedure (result 3) with the motor disabled and the registers back.
    void AbortSetup() override;
    /// One state of the procedure; re-reads P69 on every call.
    void Update() override;

    long SetupResult() const override { return m_run.result; }
    QString LastErrStr() const override { return m_run.errText; }
    /// After a finished run: the rotor offset found, in electrical degrees and in counts.
    /// The offset found as the window shows it: the electrical angle in -180..180 degrees
    /// (P16 holds it anywhere in -359..359; a value outside the range is named as it stands)
    /// and the counts of that angle: "Rotor offset (P16): 37° = 206 counts",
    /// "Rotor offset (P16 = -323°): 37° = 206 counts". Without poles, only the angle.
    static QString offsetText(double p16, double p18, double poles);
    QString ResultText() const override { return m_found; }
    bool Running() const override { return m_run.state != Idle; }
    long State() const { return m_run.state; }
    bool CapturePending() const { return m_run.capturePending; }
    double SpeedFraction() const { return m_speedFraction; }
    const calib::ROSearch& search() const { return m_search; }

private:
    void m_dataAcq_BufferComplete();
    /// Prepares the capture and the move of the runs; false (the run ended) on a failure.
    bool SetupRun(double fraction);
    void bindAcquisition();
    void step();
    void searchStep();
    void judgeRun(bool forward);
    void startMove(double distance, Stage next);
    /// Every end of a run: the motor disabled, every setting the run changed put back (the rotor
    /// offset kept when it finished), the scope as the user had it.
    void endRun(long result, const QString& text);
    /// offsetText of the node's P16, P18 and P20.
    QString foundText() const;
    /// A run that failed on e says why: "RO setup failed: " and e's description.
    static QString failedText(const std::exception& e);
    double param(int number) const;

    QPointer<netlib::PhysDriveObj> m_node;
    QPointer<netlib::ScopeObj> m_scope;
    QPointer<netlib::DataAcq> m_dataAcq;
    QMetaObject::Connection m_acqConn;
    QPointer<netlib::ValueObj> m_countsPerRev;
    QPointer<netlib::ValueObj> m_roValue;
    CalibrationLog m_log{QStringLiteral("ROData.log")};

    bool m_initROSet = false;
    calib::CalibrationRun m_run{QStringLiteral("The RO setup"), QStringLiteral("Abort in the RO Setup Utility window")};
    double m_speedFraction = calib::kFirstSpeedFraction;
    double m_moveDistance = 1;
    std::vector<netlib::AcqSampleRec> m_samples;
    double m_forwardMean = 0;
    double m_backwardMean = 0;
    calib::ROSearch m_search;
    QString m_found;
    PerformanceTimerObj m_waitTimer;    ///< ready, "Move Done"
    PerformanceTimerObj m_captureTimer; ///< the capture of a move
};

} // namespace halvane
