#pragma once
// The node's move and stimulus generator. Types: 0, 1, 8 amplitude types, 2 torque
// square wave, 3 position step, 5 and 9 reversing moves (one per start),
// 6, 7, 10, 11 repeating moves. RunMode: 0 idle, 3 asking for its tracking limit,
// the running type number while running, 4 decelerating.
// The motion itself is carried out by the node's motor model (library side).
// Its type and the values it runs with (amplitude, velocity and acceleration limits, period) are a
// setting a procedure may hold: a write that changes them (SelectType, a value written), with or
// without a UserEdit, is refused then (EditGuard::NodeSetting::Generator); starting and
// stopping it is a command, never refused here.

#include "netlib/api/NetObject.h"

#include <functional>
#include <memory>

namespace netlib {

class NetAdapter;
class NodeBackend;
class StimGenBackend;
class UserEdit;
class ValueObj;

class StimGenObj : public NetObject {
    Q_OBJECT
public:
    explicit StimGenObj(QObject* parent = nullptr);
    ~StimGenObj() override;
    QString typeName() const override { return QStringLiteral("StimGenObj"); }

    int StimType() const { return m_type; }
    int StimMode() const { return m_type; }
    void setStimMode(int type) { SelectType(type); }
    void SelectType(int type);
    /// The user's choice of type (EditGuard).
    void SelectType(int type, const UserEdit& user);

    /// The node the generator belongs to: the user's writes ask the edit policy of its network.
    void setNode(const NodeBackend* node) { m_node = node; }
    /// The network of the generator's node (null for a generator of no node).
    NetAdapter* network() const override;

    ValueObj* RunMode() const { return m_runMode.get(); }
    bool Running() const;
    /// Its unit follows the type: counts/sec for the velocity waves (0, 1), % of the peak torque
    /// for the torque square wave (2), counts for the positions and moves.
    ValueObj* Amplitude() const { return m_amplitude.get(); }
    ValueObj* StimValue1() const { return m_amplitude.get(); }
    ValueObj* StimDistance() const { return m_amplitude.get(); }
    ValueObj* VelLimit() const { return m_velLimit.get(); }
    ValueObj* StimVelLimit() const { return m_velLimit.get(); }
    ValueObj* StimVel() const { return m_velLimit.get(); }
    ValueObj* AccLimit() const { return m_accLimit.get(); }
    ValueObj* StimAccLimit() const { return m_accLimit.get(); }
    ValueObj* StimAccel() const { return m_accLimit.get(); }
    ValueObj* AccelLimit() const { return m_accLimit.get(); }
    ValueObj* Period() const { return m_period.get(); }
    ValueObj* StimValue2() const { return m_period.get(); }
    ValueObj* MovePeriod() const { return m_movePeriod.get(); }
    ValueObj* StimMovePeriod() const { return m_movePeriod.get(); }
    ValueObj* TrackingLimit() const { return m_trackingLimit.get(); }
    /// The selected type as a value (3: the step of a step-resonance test); writing it selects a type.
    ValueObj* ModeValue() const { return m_modeValue.get(); }

    void Start();
    void StimStart() { Start(); }
    void StartStimulus(int mode, double amplitude, int third);
    void Stop();
    void Resync();

    // Library side: the motor model that runs the generator. Without one, Start
    // raises a "not available" error.
    struct Runner {
        std::function<void(StimGenObj&)> start;
        std::function<void(StimGenObj&)> stop;
    };
    void setRunner(Runner runner) { m_runner = std::move(runner); }
    /// The model reports the end of a run (how = stop reason).
    void reportStopped(int how);
    /// Binds the generator to the node's generator engine (null unbinds): the selected type and
    /// the values go to the engine as they change; Start, StartStimulus and Stop run there, and
    /// the engine's run modes and events come back (ProfileStop, Stopped... between servo samples).
    void bindEngine(StimGenBackend* engine);
    StimGenBackend* engine() const { return m_engine; }

signals:
    void ErrorMsg(bool serious, const QString& msg);
    void ModeChanged();
    void ProfileStop(int how);
    void Stopped();
    void TrackingLimSetup(bool& handled);
    void UpdateView();

private:
    int m_type = 2;
    std::unique_ptr<ValueObj> m_runMode;
    std::unique_ptr<ValueObj> m_amplitude;
    std::unique_ptr<ValueObj> m_velLimit;
    std::unique_ptr<ValueObj> m_accLimit;
    std::unique_ptr<ValueObj> m_period;
    std::unique_ptr<ValueObj> m_movePeriod;
    std::unique_ptr<ValueObj> m_trackingLimit;
    std::unique_ptr<ValueObj> m_modeValue;
    void pushValues();
    void syncRunMode(int mode);
    void syncModeValue();
    void syncFromEngine();

    Runner m_runner;
    StimGenBackend* m_engine = nullptr;
    const NodeBackend* m_node = nullptr;
    bool m_syncing = false; ///< values are being set from the engine
};

} // namespace netlib
