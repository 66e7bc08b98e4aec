#pragma once
// A data acquisition: the live acquisition of a node's scope or a stored reference.
// Modes: 0 Stop, 1 Auto, 2 Normal (as 4), 3 Single, 4 Normal. Setting AcquireMode
// raises TriggerModeChanged only on a change; a non-zero mode written to a stopped
// or completed acquisition (re)arms it. Single written while a sweep of another mode
// fills drops that sweep and arms: a Single capture begins at a trigger after it was
// chosen. A sweep is ten divisions of TimeBaseMs.
// Samples reach the object through the library side (deliver...), which raises
// Triggered, ProgressBlock and BufferComplete between ticks.

#include "netlib/api/AcqSampleRec.h"
#include "netlib/api/NetList.h"
#include "netlib/api/NetObject.h"

#include <QtCore/QString>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace netlib {

class ValNumObj;
class ValueObj;
class AcquisitionBackend;

class DataAcq : public NetObject {
    Q_OBJECT
public:
    explicit DataAcq(QObject* parent = nullptr);
    ~DataAcq() override;
    QString typeName() const override { return QStringLiteral("DataAcq"); }

    int AcquireMode() const;
    void setAcquireMode(int mode);
    void StartAcq();
    void StopAcq();
    bool AcqRunning() const;
    /// 2 while a triggered capture fills the buffer, 1 armed, 0 idle.
    int AcqState() const;
    bool Armed() const;
    bool IsArmed() const { return Armed(); }
    void setForceArm(bool on);
    void setArmCapture(bool on) { setForceArm(on); }
    bool ForceArm() const;
    void ForceTrigger();

    int TriggerSource() const;
    void setTriggerSource(int source);
    const NetList<ValNumObj>& TriggerSources() const { return m_sources; }
    double TriggerLevel() const { return m_level; }
    void setTriggerLevel(double level);
    double TriggerLocation() const;
    void setTriggerLocation(double fraction);
    double TimeBaseMs() const;
    void setTimeBaseMs(double ms);
    ValueObj* TimeBaseValue() const { return m_timeBase.get(); }
    ValueObj* TriggerLocationValue() const { return m_location.get(); }
    ValueObj* TriggerSourceValue() const { return m_source.get(); }

    double FullScale() const { return m_fullScale; }
    QString ValueFormat() const { return m_valueFormat; }
    QString UnitsText() const { return m_unitsText; }
    QString ValueName() const { return m_valueName; }
    double SweepStart() const { return -10.0 * TimeBaseMs() * TriggerLocation(); }
    double SweepLength() const { return 10.0 * TimeBaseMs(); }
    double DataStart() const { return m_dataStart; }
    double BufferStart() const { return m_dataStart; }
    double DataEnd() const { return m_dataEnd; }
    double BufferEnd() const { return m_dataEnd; }
    double SamplePeriod() const { return m_samplePeriod; }
    double SamplePeriodMs() const { return m_samplePeriod; }
    double SampleInterval() const { return m_samplePeriod; }
    double SampleTime() const { return m_samplePeriod; }
    bool HasSamples(int selector = 1) const;
    void HasSamples(int selector, bool& result) const { result = HasSamples(selector); }
    bool TraceValid(int selector = 1) const { return HasSamples(selector); }
    /// Fills records (0-based) with the stored samples from..to (ms, inclusive);
    /// from == to gives the record at that time.
    void GetSamples(std::vector<AcqSampleRec>& records, int selector, double from, double to) const;
    /// The stored samples from..to (ms, inclusive) without copying them: valid until the next
    /// capture event. from == to gives the record nearest to that time. Found by index, not by a
    /// scan, so a walk over the result costs only the records it reads.
    std::span<const AcqSampleRec> SamplesView(double from, double to) const;
    /// Time of the trigger on the sweep's time axis (the trigger cursor's place).
    double TriggerTime() const { return 0.0; }
    void StoreTo(DataAcq* target) const;
    void ClearData();

    // Library side.
    /// Binds this live acquisition to the node's acquisition engine (null unbinds): modes,
    /// arming, triggers and settings go to the engine; its capture events come back from the
    /// engine between servo samples, never inside the call that armed the capture.
    void bindEngine(AcquisitionBackend* engine);
    AcquisitionBackend* engine() const { return m_engine; }
    void setDescription(double fullScale, const QString& units, const QString& format, const QString& name);
    void setSamplePeriod(double ms) { m_samplePeriod = ms; }
    void deliverTrigger();
    void deliverBlock(const std::vector<AcqSampleRec>& block);
    void deliverComplete();
    void deliverError(std::int32_t code, const QString& text);
    /// Re-sends the stored samples as one ProgressBlock (references).
    void resend();
    /// The stored samples (the engine's buffer when one is bound).
    const std::vector<AcqSampleRec>& samples() const;

signals:
    void UpdateView();
    void BufferComplete();
    void ErrorDetected(std::int32_t code, const QString& text);
    void ProgressBlock(const std::vector<netlib::AcqSampleRec>& block);
    void TriggerModeChanged(int newMode);
    void StartAcquire(int a, int b, int c, int d, int e);
    void StopAcquire();
    void TimeBaseChanged();
    void TriggerArmed(bool armed);
    void Triggered();

private:
    void arm();
    void pushSettings();

    int m_mode = 0;
    bool m_running = false;
    bool m_armed = false;
    bool m_forceArm = false;
    bool m_singleDone = false;
    int m_acqState = 0;
    double m_level = 0;
    double m_fullScale = 1.0;
    QString m_valueFormat = QStringLiteral("#,##0.0");
    QString m_unitsText;
    QString m_valueName;
    double m_dataStart = 0;
    double m_dataEnd = 0;
    double m_samplePeriod = 0.125;
    std::unique_ptr<ValueObj> m_timeBase;
    std::unique_ptr<ValueObj> m_location;
    std::unique_ptr<ValueObj> m_source;
    std::vector<std::unique_ptr<ValNumObj>> m_sourceItems;
    NetList<ValNumObj> m_sources;
    std::vector<AcqSampleRec> m_samples;
    AcquisitionBackend* m_engine = nullptr;
};

} // namespace netlib
