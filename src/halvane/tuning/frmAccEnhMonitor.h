#pragma once
// The accuracy-enhancement monitor: runs the accuracy-enhancement procedure
// (AccEnhSetupUtils) on the attached node from the network's TimerTick, with
// Configure, Abort and Reset Range, and shows the captured monitor signal, its
// spectrum and the spectrum around the target bucket in three graphs, the
// correction amplitude and phase (P362, P363, live), the target frequency and the
// frequency of the largest spectrum peak, and a status line with the run's state
// or the reason it ended.
//
// Each attach makes a new procedure; releasing the window (the main window does so
// before another node is attached and when going offline), attaching it again and
// closing it end a running procedure first (the motor is disabled). Graphs: the
// scope graph is redrawn for every buffer of the live acquisition, the spectrum
// graphs for every spectrum; their value axis only grows until Reset Range.

#include "halvane/setup/SetupDialog.h"
#include "halvane/tuning/CalibrationSteps.h"

#include "netlib/api/AcqSampleRec.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <array>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace controls {
class NTGraph;
class ParamEditor;
} // namespace controls
namespace netlib {
class DataAcq;
class ValueObj;
} // namespace netlib

namespace halvane {

class AccEnhSetupUtils;
class LiveWindowLink;

class frmAccEnhMonitor : public SetupDialog {
    Q_OBJECT
public:
    /// The spectrum graphs' value axis after an attach and after Reset Range.
    static constexpr double kInitialRange = 0.001;

    explicit frmAccEnhMonitor(QWidget* parent = nullptr);
    ~frmAccEnhMonitor() override;

    /// The procedure of the present attach (null before the first and after a release).
    AccEnhSetupUtils* procedure() const { return m_accEnhSetup.get(); }
    /// The top of the spectrum graphs' value axis.
    double range() const { return m_range; }
    /// The frequency of the largest bucket of the last spectrum.
    netlib::ValueObj* maxPeakFreq() const { return m_maxPeakFreq.get(); }
    LiveWindowLink& live() const { return *m_live; }

    QPushButton* cmdConfigure = nullptr;
    QPushButton* cmdAbort = nullptr;
    QPushButton* cmdResetRange = nullptr;
    controls::NTGraph* VarMonitor = nullptr;
    controls::NTGraph* GraphFFT = nullptr;
    controls::NTGraph* TargetGraphFFT = nullptr;
    /// 0 P362, 1 P363, 2 the target frequency, 3 the largest peak's frequency.
    std::array<controls::ParamEditor*, 4> ParamItem{};
    QLabel* lblStatus = nullptr;

    void cmdConfigure_Click();
    void cmdAbort_Click();
    void cmdResetRange_Click();

    /// Room for the three graphs.
    QSize sizeHint() const override { return {860, 640}; }

protected:
    void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) override;
    void ReleaseNodeRefs() override;
    bool commit() override { return true; }

private:
    void build();
    void BindEditors();
    void m_zuqAppEvts_TimerTick();
    void m_dataAcq_BufferComplete();
    void m_accEnhSetup_FFTComplete(const std::vector<double>& fftData, double maxFreq);
    void PlotScopeData();
    void PlotFFT(const std::vector<double>& fftData, double maxFreq);
    void showStatus();
    /// Ends a running procedure and lets go of it and of the acquisition.
    void dropProcedure();

    LiveWindowLink* m_live = nullptr;
    std::unique_ptr<AccEnhSetupUtils> m_accEnhSetup;
    std::unique_ptr<netlib::ValueObj> m_maxPeakFreq;
    QPointer<netlib::DataAcq> m_dataAcq;
    QMetaObject::Connection m_acqConn;
    std::vector<netlib::AcqSampleRec> m_samples;
    long m_u = 0;
    double m_range = kInitialRange;
    calib::StatusLine m_status;
};

} // namespace halvane
