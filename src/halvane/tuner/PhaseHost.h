#pragma once
// What a phase asks of the run control that drives it.

#include <QtCore/QString>

namespace halvane {

class PhaseHost {
public:
    virtual ~PhaseHost() = default;
    /// The running phase's minor state (shown in the state text and the log).
    virtual void setMinorState(const QString& name) = 0;
    virtual QString minorState() const = 0;
    /// The major state's name ("INIT", "KV_KP_RETUNE", ...).
    virtual QString majorState() const = 0;
    /// How many times the run has left INIT.
    virtual int iteration() const = 0;
    /// Whose words an error stop's message is.
    enum class StopText {
        OfThePhase, ///< the run names the phase that ran in front: "Error tuning KvKp: " and the message
        Whole,      ///< the message names what failed itself and is shown as it stands
    };
    /// Ends the run in the error state (the first message of a stop is kept).
    virtual void StopForError(const QString& errMsg, StopText text = StopText::OfThePhase) = 0;
    /// Shows the auto-tune error box once the tick has returned.
    virtual void AutoTuneErrorMsg() = 0;
    /// The node reports an alert (re-read now).
    virtual bool IsAlertPresent() = 0;
    /// Raises ExportXML (the drive state as an XML file, through File > Export XML) once
    /// the tick has returned, so the file dialog never holds up a tick; until then
    /// exportPending() is true.
    virtual void ExportXML() = 0;
    virtual bool exportPending() const = 0;
};

} // namespace halvane
