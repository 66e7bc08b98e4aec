#pragma once
// The tuner's events, in the order listeners know them by (an event's place in
// this list is its identity), and one of our own at the end. Every event is
// delivered synchronously on the UI thread: a listener runs inside the tuner's
// call that raised it (connect with the default, direct connection).

#include "netlib/api/AcqSampleRec.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <vector>

namespace netlib {
class PhysDriveObj;
}

namespace halvane {

class TunerSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    /// 1. The run state was set (also to the value it had): 0 IDLE, 1 RUNNING, 2 COMPLETE,
    /// 3 PAUSED, 5 ERROR. stateStr is always empty; listeners derive their texts from theState.
    void UpdateRunState(int theState, const QString& stateStr);
    /// 2. The run ends in the error state; enumState is "ERROR".
    void StoppingForError(const QString& errMsg, const QString& enumState);
    /// 3. Every tick of a run that is not paused, before a motion test's export dialog opens, and at
    /// every end of a run: the state text
    /// ("<major>: <minor>"), the progress in percent and the run's seconds without the pauses.
    void UpdateTuneState(const QString& enumStr, int progressPct, double elapsedSec);
    /// 4. A capture to show: caption, unit label, gain, the sample records, the index of the
    /// last one (0 when nothing was captured), four marker times in ms (negative: none) and
    /// the sample period in ms.
    void UpdateVariableScope(const QString& caption, const QString& yLabel, double yScale,
                             const std::vector<netlib::AcqSampleRec>& samples, int lastIndex, double mark0,
                             double mark1, double mark2, double mark3, double samplePeriodMs);
    /// 5. The short-filtered trace of the capture.
    void UpdateFilteredScope1(const QString& caption, const QString& yLabel, double yScale,
                              const std::vector<double>& data, int count, double samplePeriodMs);
    /// 6. The smoothed spectrum: caption "FFT (Filtered)", scale 1, the data, 0, the Nyquist
    /// frequency and the bin width in Hz.
    void UpdateFilteredScope2(const QString& caption, const QString& yLabel, double yScale,
                              const std::vector<double>& data, int count, double fromHz, double toHz,
                              double binHz);
    /// 7. A capture's spectrum, the sample rate in Hz and the frequency to mark (-1: none).
    void UpdateScopeFFT(const std::vector<double>& spectrum, double sampleRateHz, double markerHz);
    /// 8. One debug line, without the tuner's prefix.
    void DebugMessage(const QString& msgStr);
    /// 9. One row (0 to 11) of the results of an analysed test.
    void PostATData(int index, const QString& labelTxt, const QString& valueTxt);
    /// 10. The tuner was bound to theNode.
    void NodeChange(netlib::PhysDriveObj* theNode);
    /// 11. The wizard closed with exitCode.
    void WizardExit(int exitCode);
    /// 12. A motion test asks for the node's state as an XML export.
    void ExportXML();
    /// A start was refused; text says why (for the wizard and the monitor).
    void StartRefused(const QString& text);
    /// The message of the last error stop changed after the run ended: some of what it named as
    /// not back in the motor went back (errMsg is the message now, which names only what is not).
    void StopReasonChanged(const QString& errMsg);
};

} // namespace halvane
