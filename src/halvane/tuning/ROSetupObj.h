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
// Every way a run ends (finished, failed, aborted) goes through one place: the
// acquisition is stopped, the motor disabled, P285 and P286 and the move generator's
// type, distance, velocity and acceleration are put back as they were before the
// start, where the node can still be reached, and so is every scope setting the run
// changed (calib::ScopeSettings); the capture-pending flag is cleared.
// Only a finished run keeps its rotor offset: a failed or aborted one puts P16 back
// too. A finished run tells the offset it found (ResultText). The waits are bounded: ready 5 s after the enable request, "Move
// Done" twice the planned move time plus 2 s, each capture its sweep plus 2 s. The
// first failed read ends a run; a node that could not be reached then is disabled
// and given its registers back on the first Update that reaches it again.

#include "halvane/foundation/PerformanceTimerObj.h"
#include "halvane/tuning/CalibrationLog.h"
#include "halvane/tuning/CalibrationProcedure.h"
#include "halvane/tuning/CalibrationScope.h"
#include "halvane/tuning/CalibrationSteps.h"
#include "netlib/api/AcqSampleRec.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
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
    static const QString kFailed;   ///< "RO setup failed"
    static const QString kNoAnswer; ///< a start on a node that does not answer
    static constexpr double kReadyTimeoutMs = 5000;
    static constexpr int kCommutationTest = 0x400; ///< P286
    static constexpr int kROTestRequest = 64;      ///< P285

    explicit ROSetupObj(QObject* parent = nullptr);
    ~ROSetupObj() override;

    /// Binds the node (null drops it); state 0 and InitROSet off.
    void setNodeRef(netlib::PhysDriveObj* node) override;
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

    long SetupResult() const override { return m_result; }
    QString LastErrStr() const override { return m_errText; }
    /// After a finished run: the rotor offset found, in electrical degrees and in counts.
    QString ResultText() const override { return m_found; }
    bool Running() const override { return m_state != Idle; }
    long State() const { return m_state; }
    bool CapturePending() const { return m_capturePending; }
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
    void endRun(long result, const QString& text);
    /// Disables the motor and puts back what the run changed (P285, P286, the move generator,
    /// the scope settings, and P16 unless the run finished); what fails is tried again on the next Update that
    /// reaches the node.
    void cleanUp();
    /// Keeps P16 to put back, before the run's first write of it.
    void saveRO();
    /// "Rotor offset (P16): <deg>° = <counts> counts" from the node's P16, P18 and P20.
    QString foundText() const;
    double param(int number) const;

    QPointer<netlib::PhysDriveObj> m_node;
    QPointer<netlib::ScopeObj> m_scope;
    QPointer<netlib::DataAcq> m_dataAcq;
    QMetaObject::Connection m_acqConn;
    QPointer<netlib::ValueObj> m_countsPerRev;
    QPointer<netlib::ValueObj> m_roValue;
    CalibrationLog m_log{QStringLiteral("ROData.log")};

    long m_state = Idle;
    long m_result = calib::Finished;
    QString m_errText;
    bool m_initROSet = false;
    bool m_capturePending = false;
    double m_speedFraction = calib::kFirstSpeedFraction;
    double m_moveDistance = 1;
    std::vector<netlib::AcqSampleRec> m_samples;
    double m_forwardMean = 0;
    double m_backwardMean = 0;
    calib::ROSearch m_search;
    /// P285, P286 and P16 as they were before the run changed them.
    std::optional<double> m_saved285, m_saved286, m_saved16;
    /// The move generator's settings before the run set it up for its moves.
    struct GeneratorSettings {
        int type = 0;
        double distance = 0, velocity = 0, accel = 0;
    };
    std::optional<GeneratorSettings> m_savedGenerator;
    /// The user's scope settings while a run has them.
    calib::ScopeSettings m_userScope;
    QString m_found;
    bool m_pendingCleanup = false;
    PerformanceTimerObj m_waitTimer;    ///< ready, "Move Done"
    PerformanceTimerObj m_captureTimer; ///< the capture of a move
};

} // namespace halvane
