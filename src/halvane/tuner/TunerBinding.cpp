/*
 * Connects the tuner to one node and hands out the node's parameters, fields and helper objects.
 * bind replaces the references, fills two collections (m_params by the number a parameter is held
 * as, m_registry in binding order), looks up the fields and ends by choosing the motor's torque
 * table; clear drops most of it again. Most look-ups run under skipFailure, so one that fails does
 * not stop the binding. param and field may therefore return null, while the held accessors raise
 * instead.
 */
#include "halvane/tuner/TunerBinding.h"

#include "halvane/tuner/TunerSettings.h"
#include "halvane/tuninglog/TuningLog.h"
#include "halvane/tuner/TuningParam.h"
#include "halvane/tuner/xmlKeyGen.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/TuneXmlObj.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

namespace {

using P = TuningParam;

/// Each bound number with the number it is held as (0: registered only).
struct Bound {
    int number;
    int heldAs;
};

// Rows are bound from the top. KpOutAlt and KpOut share one held number, as do KiOutAlt and KiOut,
// so the lower row of such a pair is inserted last.
const Bound kBinding[] = {
    {P::Kv, P::Kv},
    {P::KpOutAlt, P::KpOut},
    {P::KpOut, P::KpOut},
    {P::KiOutAlt, P::KiOut},
    {P::KiOut, P::KiOut},
    {P::Knv, P::Knv},
    {P::Kfv, P::Kfv},
    {P::Kfa, P::Kfa},
    {P::Kfj, P::Kfj},
    {P::Kip, P::Kip},
    {P::Kii, P::Kii},
    {P::Kr, P::Kr},
    {P::Kp0, P::Kp0},
    {P::Ki0, P::Ki0},
    {P::PosnMeas, P::PosnMeas},
    {P::PosnCmd, P::PosnCmd},
    {P::Ke, P::Ke},
    {P::TrqBias, P::TrqBias},
    {P::RMSLvl, P::RMSLvl},
    {P::FineTune, P::FineTune},
    {P::TuneCfg, P::TuneCfg},
    {P::AppCfg, P::AppCfg},
    {P::HwCfg, P::HwCfg},
    {P::MoveVel, P::MoveVel},
    {P::MoveAcc, P::MoveAcc},
    {P::Sculpt, P::Sculpt},
    {P::TrkLim, P::TrkLim},
    {P::TrqLim, P::TrqLim},
};

/// Held parameters an unbinding keeps (the next binding replaces them).
constexpr int kKeptOnClear[] = {P::TrqBias, P::Ke, P::FineTune};

constexpr int slot(TunerField f) {
    return static_cast<int>(f);
}

} // namespace

TunerBinding::TunerBinding(TuningLog& log, TunerSettings& settings) : m_log(log), m_settings(settings) {
}

const std::vector<int>& TunerBinding::bindingOrder() {
    // Built once, on the first call, from the table above, so the order cannot drift from what
    // bind does.
    static const std::vector<int> order = [] {
        std::vector<int> o;
        for (const Bound& b : kBinding)
            o.push_back(b.number);
        return o;
    }();
    return order;
}

// value() gives a default, null entry for a number that is not held and adds nothing to the map.
netlib::ValueObj* TunerBinding::param(int number) const {
    return m_params.value(number).data();
}

netlib::FieldObj* TunerBinding::field(TunerField which) const {
    return m_fields[slot(which)].data();
}

// For callers that cannot go on without the parameter: it relies on objectNotSet raising, since
// the pointer is dereferenced right after.
netlib::ValueObj& TunerBinding::held(int number) const {
    netlib::ValueObj* v = param(number);
    if (!v) objectNotSet();
    return *v;
}

netlib::MotionObj& TunerBinding::heldMotion() const {
    if (!m_motion) objectNotSet();
    return *m_motion;
}

netlib::FieldObj& TunerBinding::heldField(TunerField which) const {
    netlib::FieldObj* f = field(which);
    if (!f) objectNotSet();
    return *f;
}

// Asks the node itself, so it also reaches parameters outside the binding table.
netlib::ValueObj* TunerBinding::nodeParam(int number) const {
    if (!m_node) objectNotSet();
    return m_node->Param(number);
}

// Follows the registry's order and leaves out entries whose object is null.
std::vector<netlib::ValueObj*> TunerBinding::tuningParams() const {
    std::vector<netlib::ValueObj*> out;
    for (const auto& [number, v] : m_registry)
        if (v) out.push_back(v.data());
    return out;
}

void TunerBinding::registerParam(int number, int heldAs) {
    // A parameter the node lacks is neither registered nor held.
    netlib::ValueObj* v = nullptr;
    if (m_node && m_node->ParamExists(number)) {
        v = m_node->Param(number);
        // The registry is keyed by the number the object reports, not the one asked for. If two
        // bound numbers lead to the same object, the earlier entry is removed and the object is
        // listed once, at the later place.
        const int key = v->Number();
        std::erase_if(m_registry, [key](const auto& e) { return e.first == key; });
        m_registry.emplace_back(key, v);
    }
    // A null is inserted too, so a parameter this node lacks does not leave the previous node's
    // object held.
    if (heldAs) m_params.insert(heldAs, v);
}

bool TunerBinding::bind(netlib::PhysDriveObj* node, netlib::NetLib* net, double& savedTrqLim) {
    // References, the application events and a new, empty registry.
    m_net = net;
    m_node = node;
    m_motion = nullptr;
    // m_motion was set to null just before, so a failure here cannot leave the previous node's
    // motion object in use.
    netlib::skipFailure([&] { m_motion = node->Motion(); });
    m_appEvents = nullptr;
    netlib::skipFailure([&] { m_appEvents = net->AppEvents(); });
    m_registry.clear();
    netlib::skipFailure([&] {
        netlib::ScopeObj* scope = node->Scope();
        m_dataAcq = scope ? scope->LiveAcq() : nullptr;
    });
    netlib::skipFailure([&] {
        const double cpr = node->Param(TuningParam::CountsPerRev)->Value()->DblValue();
        // An EncDens of 3200 with 800 counts per revolution gives 4; a zero count gives 0 instead
        // of a division by zero.
        m_countsRatio = cpr == 0 ? 0.0 : node->Param(TuningParam::EncDens)->Value()->DblValue() / cpr;
    });
    m_posnScale = node->typeName() == QLatin1String("nodeBrixelMotor") ? m_countsRatio : 1.0;
    // Returning here leaves the new node and net references set and the registry empty; clear
    // drops the references.
    if (net->typeName() != QLatin1String("Zuq2AppObj")) {
        m_log.DebugPrint(QStringLiteral(".NetRefs must be a Zuq2AppObj"));
        return false;
    }
    netlib::skipFailure([&] { m_tuneXml = net->TuneXml(); });

    // The parameters, the fields and the torque limit.
    for (const Bound& b : kBinding)
        netlib::skipFailure([&] { registerParam(b.number, b.heldAs); });
    // Has to follow the parameter loop, because the fields of TuneCfg are looked up on the
    // parameter held there.
    bindFields();
    netlib::skipFailure([&] { savedTrqLim = param(TuningParam::TrqLim)->AltValue()->DblValue(); });

    // The persisted settings; StrokeMax defaults to one revolution.
    double cpr = 0;
    netlib::skipFailure([&] { cpr = node->Param(TuningParam::CountsPerRev)->Value()->DblValue(); });
    // cpr is still 0 if its read failed, and the settings are then created with 0.
    m_settings.create(cpr);

    // The status register and its two fields.
    m_statusReg = nullptr;
    // Both fields are cleared before the look-up, so a failure part of the way leaves null and not
    // a field of the previous node.
    m_fields[slot(TunerField::NotReady)] = nullptr;
    m_fields[slot(TunerField::AlertPresent)] = nullptr;
    netlib::skipFailure([&] {
        m_statusReg = node->Param(TuningParam::Status);
        m_fields[slot(TunerField::NotReady)] = m_statusReg->Field(QStringLiteral("Not Ready"));
        netlib::FieldObj* alert = m_statusReg->Field(QStringLiteral("Alert Present"));
        // A status register without "Alert Present" may offer "Motion Blocked", which then fills
        // the same slot, so readers of the field need not know which one it is.
        if (!alert) alert = m_statusReg->Field(QStringLiteral("Motion Blocked"));
        m_fields[slot(TunerField::AlertPresent)] = alert;
    });
    return selectMotorTable();
}

void TunerBinding::bindFields() {
    struct Named {
        TunerField which;
        int param;
        const char* name;
    };
    static const Named kNamed[] = {
        {TunerField::PosnGainTrack, TuningParam::TuneCfg, "Posn Gain Track"},
        {TunerField::EnableFineTuning, TuningParam::TuneCfg, "Enable Fine Tuning"},
        {TunerField::DisableNonLinearGains, TuningParam::TuneCfg, "Disable Non-Linear Gains"},
        {TunerField::QuellorMode, TuningParam::TuneCfg, "Quellor Mode"},
        {TunerField::OperationalMode, TuningParam::AppCfg, "Operational Mode"},
        {TunerField::ExpertVmt, TuningParam::TuneCfg, "Expert Vmt"},
        {TunerField::ScopeSampling, TuningParam::HwCfg, "Scope Sampling"},
        {TunerField::UseVelocityController, TuningParam::TuneCfg, "Use Velocity Controller"},
        {TunerField::OptimizerRunning, TuningParam::TuneCfg, "Optimizer Running"},
    };
    for (const Named& n : kNamed) {
        // Cleared first for the same reason as the status fields; each look-up has its own
        // skipFailure, so a missing field costs only itself.
        m_fields[slot(n.which)] = nullptr;
        netlib::skipFailure([&] {
            // The fields of 171 and 170 come from a fresh look-up on the node.
            netlib::ValueObj* owner = n.param == TuningParam::TuneCfg ? param(TuningParam::TuneCfg) : m_node->Param(n.param);
            if (owner) m_fields[slot(n.which)] = owner->Field(QString::fromLatin1(n.name));
        });
    }
}

// Builds the key that names the motor in the torque tables and selects that motor if the tables
// are loaded. The key is built even without tables. The result is also bind's result, and it is
// false only when a motor node has no "Hardware Platform" field; a motor not found in the tables
// does not fail the binding.
bool TunerBinding::selectMotorTable() {
    m_motorKey.clear();
    const QString type = m_node->typeName();
    bool loaded = false;
    netlib::skipFailure([&] { loaded = m_tuneXml && m_tuneXml->TablesLoaded(); });
    if (type == QLatin1String("nodeBrixelMotor") || type == QLatin1String("nodeZORBMotor")) {
        QStringList parts;
        netlib::skipFailure([&] { parts = m_node->ModelText().split(QLatin1Char('-')); });
        // A model text with fewer than four parts gives no key, which still counts as success. The
        // check also guards the access to parts[2] below.
        if (parts.size() < 4) return true;
        netlib::FieldObj* platform = nullptr;
        netlib::skipFailure([&] {
            platform = m_node->Param(TuningParam::ModelOpts)->Field(QStringLiteral("Hardware Platform"));
        });
        if (!platform) return false;
        bool platform1 = false;
        netlib::skipFailure([&] { platform1 = platform->FieldVal() == 1; });
        // For a model text A-B-C-D the plain key is C; when the platform field reads 1, the key is
        // built from all the parts instead.
        m_motorKey = platform1 ? xmlKeyGen::BuildPwrOptKey(parts, true) : parts[2];
        if (loaded)
            netlib::skipFailure([&] {
                bool found = false;
                m_tuneXml->SelectMotor(m_motorKey, found);
            });
    } else if (type == QLatin1String(kMorvekClass)) {
        m_log.DebugPrint(QStringLiteral("Morvek Drive - Using motor file name as XML key for torque table"));
        // The first five characters of the file name are the key; a shorter name is used whole.
        netlib::skipFailure([&] { m_motorKey = m_node->ConfigFileName().left(5); });
        if (loaded)
            netlib::skipFailure([&] {
                bool found = false;
                m_tuneXml->SelectMotor(m_motorKey, found);
                if (!found) {
                    m_log.DebugPrint(QStringLiteral("Can't find motor in XML :") + m_motorKey +
                                     QStringLiteral("; using 'Default' motor"));
                    // m_motorKey is changed along with the selection, so that it names the entry
                    // asked for last.
                    m_motorKey = QStringLiteral("Default");
                    m_tuneXml->SelectMotor(m_motorKey, found);
                }
            });
    }
    return true;
}

void TunerBinding::clear() {
    m_node = nullptr;
    m_motion = nullptr;
    m_net = nullptr;
    m_appEvents = nullptr;
    m_statusReg = nullptr;
    for (auto it = m_params.begin(); it != m_params.end();) {
        // Advancing by hand is needed because erase already returns the next entry; stepping again
        // after it would skip one.
        if (std::find(std::begin(kKeptOnClear), std::end(kKeptOnClear), it.key()) != std::end(kKeptOnClear))
            ++it;
        else
            it = m_params.erase(it);
    }
    m_registry.clear();
    // Only these four fields are dropped; the others, and m_tuneXml, stay until the next bind. Kip
    // is no longer held by now, so TorqueGains::followKip returns early even though the table
    // object is still there.
    for (TunerField f : {TunerField::NotReady, TunerField::AlertPresent, TunerField::OperationalMode,
                         TunerField::OptimizerRunning})
        m_fields[slot(f)] = nullptr;
    m_settings.dropStroke();
}

} // namespace halvane
