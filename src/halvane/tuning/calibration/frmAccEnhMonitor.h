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
// graphs for every spectrum; their value axis only grows until Reset Range. Once a
// run that searched has ended, the graphs and the target frequency stay on that run's
// last capture and spectrum until the next Configure, also when the same node is
// attached again (another node lets the run go).

#include "halvane/tuning/calibration/CalibrationWindow.h"

#include "netlib/api/AcqSampleRec.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <array>
#include <memory>
#include <vector>

class QPushButton;

namespace controls {
class NTGraph;
class ParamEditor;
} // namespace controls
namespace netlib {
class DataAcq;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class AccEnhSetupUtils;

class frmAccEnhMonitor : public CalibrationWindow {
    Q_OBJECT
public:
    /// The spectrum graphs' value axis after an attach and after Reset Range.
    static constexpr double kInitialRange = 0.001;

    explicit frmAccEnhMonitor(QWidget* parent = nullptr);

    /// The procedure of the present attach (null before the first and after a release).
    AccEnhSetupUtils* procedure() const;
    /// The top of the spectrum graphs' value axis.
    double range() const { return m_range; }
    /// The frequency of the largest bucket of the last spectrum.
    netlib::ValueObj* maxPeakFreq() const { return m_maxPeakFreq.get(); }

    QPushButton* cmdResetRange = nullptr;
    controls::NTGraph* VarMonitor = nullptr;
    controls::NTGraph* GraphFFT = nullptr;
    controls::NTGraph* TargetGraphFFT = nullptr;
    /// 0 P362, 1 P363, 2 the target frequency, 3 the largest peak's frequency.
    std::array<controls::ParamEditor*, 4> ParamItem{};

    void cmdResetRange_Click();

    /// Room for the three graphs.
    QSize sizeHint() const override { return {860, 640}; }

protected:
    std::unique_ptr<CalibrationProcedure> makeProcedure() override;
    void bindProcedure() override;
    void unbindProcedure() override;

private:
    void build();
    void BindEditors();
    /// The last run's capture and spectra stay on the graphs until the next Configure.
    bool showsLastRun() const;
    void m_dataAcq_BufferComplete();
    void m_accEnhSetup_FFTComplete(const std::vector<double>& fftData, double maxFreq);
    void PlotScopeData();
    void PlotFFT(const std::vector<double>& fftData, double maxFreq);

    std::unique_ptr<netlib::ValueObj> m_maxPeakFreq;
    QPointer<netlib::DataAcq> m_dataAcq;
    QMetaObject::Connection m_acqConn;
    std::vector<netlib::AcqSampleRec> m_samples;
    long m_u = 0;
    double m_range = kInitialRange;
    /// The last spectrum drawn, drawn again by Reset Range while a finished run is shown.
    std::vector<double> m_lastFft;
    double m_lastMaxFreq = 0;
    /// A finished run on show when the procedure was dropped (the main window attaches the node
    /// again at every click in its tree): its node and target frequency. Attached to that node
    /// again, the window goes on showing the run.
    QPointer<netlib::PhysDriveObj> m_shownRunNode;
    double m_shownRunTarget = 0;
};

} // namespace halvane
