#pragma once
// The tuner's binding to a node: the node and its motion interface, the network
// object, the node's live acquisition and the tuning document; the node
// parameters the tuner reads and writes (held by number), the registry of the
// tuning parameters in binding order (what the journal holds before a run), the named
// fields, the status register, the counts ratio and position scale, and the key
// of the motor's torque-gain table. Every step of the binding that fails is
// skipped and the next one runs; what it would have bound stays null.

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <array>
#include <vector>

#include "halvane/foundation/ObjectRef.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/TuneXmlObj.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

class TunerSettings;
class TuningLog;

/// The named fields the binding holds.
enum class TunerField : int {
    PosnGainTrack,
    EnableFineTuning,
    DisableNonLinearGains,
    QuellorMode,
    OperationalMode,
    ExpertVmt,
    ScopeSampling,
    UseVelocityController,
    OptimizerRunning,
    NotReady,
    AlertPresent, ///< "Alert Present" of the status register, or "Motion Blocked" without it
};

class TunerBinding {
public:
    TunerBinding(TuningLog& log, TunerSettings& settings);

    /// The parameter numbers bound, in binding order (KiOutAlt and KpOutAlt are registered
    /// only on nodes that have them; the tuner then holds KpOut and KiOut in their place).
    static const std::vector<int>& bindingOrder();
    /// The class of the drive family whose table key is its motor file's name.
    static constexpr const char* kMorvekClass = "nodeMorvekUlx";

    /// Binds node and net (both given). Returns false when the binding stopped early
    /// (an application object of another type, or a motor without "Hardware Platform"):
    /// then no NodeChange is due. savedTrqLim receives the torque limit's second view.
    bool bind(netlib::PhysDriveObj* node, netlib::NetLib* net, double& savedTrqLim);
    /// Drops the node, the network object, the registry and most references.
    void clear();

    netlib::PhysDriveObj* node() const { return m_node.data(); }
    netlib::MotionObj* motion() const { return m_motion.data(); }
    netlib::NetLib* net() const { return m_net.data(); }
    netlib::AppEvents* appEvents() const { return m_appEvents.data(); }
    netlib::DataAcq* dataAcq() const { return m_dataAcq.data(); }
    netlib::TuneXmlObj* tuneXml() const { return m_tuneXml.data(); }
    netlib::ValueObj* statusReg() const { return m_statusReg.data(); }
    /// A held parameter (see bindingOrder), or null when the node lacks it or it is not held.
    netlib::ValueObj* param(int number) const;
    /// A held parameter; raises (as an unset reference does) when it is null.
    netlib::ValueObj& held(int number) const;
    /// The held field, or null.
    netlib::FieldObj* field(TunerField which) const;
    /// The motion interface; raises when there is none.
    netlib::MotionObj& heldMotion() const;
    /// The held field; raises when it is null.
    netlib::FieldObj& heldField(TunerField which) const;
    /// A parameter looked up on the node now; raises when there is no node or no such parameter.
    netlib::ValueObj* nodeParam(int number) const;
    /// The registered tuning parameters, in binding order.
    std::vector<netlib::ValueObj*> tuningParams() const;

    /// EncDens / CountsPerRev, or 0 when CountsPerRev reads 0.
    double countsRatio() const { return m_countsRatio; }
    /// The counts ratio on a motor of the other edition, else 1.
    double posnScale() const { return m_posnScale; }
    /// Key of the motor's entry in the tuning document (empty when none was chosen).
    QString motorKey() const { return m_motorKey; }

private:
    void registerParam(int number, int heldAs);
    void bindFields();
    bool selectMotorTable();

    TuningLog& m_log;
    TunerSettings& m_settings;
    QPointer<netlib::PhysDriveObj> m_node;
    QPointer<netlib::MotionObj> m_motion;
    QPointer<netlib::NetLib> m_net;
    QPointer<netlib::AppEvents> m_appEvents;
    QPointer<netlib::DataAcq> m_dataAcq;
    QPointer<netlib::TuneXmlObj> m_tuneXml;
    QPointer<netlib::ValueObj> m_statusReg;
    QHash<int, QPointer<netlib::ValueObj>> m_params;
    std::vector<std::pair<int, QPointer<netlib::ValueObj>>> m_registry;
    std::array<QPointer<netlib::FieldObj>, 11> m_fields;
    double m_countsRatio = 0;
    double m_posnScale = 1;
    QString m_motorKey;
};

} // namespace halvane
