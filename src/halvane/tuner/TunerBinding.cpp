#include "halvane/tuner/TunerBinding.h"

#include "halvane/tuner/TunerSettings.h"
#include "halvane/tuner/TuningLog.h"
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

/// Each bound number with the number it is held as (0: registered only).
struct Bound {
    int number;
    int heldAs;
};

const Bound kBinding[] = {
    {1, 1},     {3, 296},   {296, 296}, {2, 298},   {298, 298}, {10, 10},   {4, 4},
    {5, 5},     {6, 6},     {7, 7},     {8, 8},     {354, 354}, {295, 295}, {297, 297},
    {68, 68},   {67, 67},   {41, 41},   {49, 49},   {71, 71},   {352, 352}, {168, 168},
    {171, 171}, {170, 170}, {161, 161}, {159, 159}, {207, 207}, {23, 23},   {13, 13},
};

/// Held parameters an unbinding keeps (the next binding replaces them).
constexpr int kKeptOnClear[] = {49, 41, 352};

constexpr int slot(TunerField f) {
    return static_cast<int>(f);
}

} // namespace

TunerBinding::TunerBinding(TuningLog& log, TunerSettings& settings) : m_log(log), m_settings(settings) {
}

const std::vector<int>& TunerBinding::bindingOrder() {
    static const std::vector<int> order = [] {
        std::vector<int> o;
        for (const Bound& b : kBinding)
            o.push_back(b.number);
        return o;
    }();
    return order;
}

netlib::ValueObj* TunerBinding::param(int number) const {
    return m_params.value(number).data();
}

netlib::FieldObj* TunerBinding::field(TunerField which) const {
    return m_fields[slot(which)].data();
}

void objectNotSet() {
    throw netlib::OutsideError(91, QStringLiteral("toolAutoTune"), QStringLiteral("Object variable not set"));
}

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

netlib::ValueObj* TunerBinding::nodeParam(int number) const {
    if (!m_node) objectNotSet();
    return m_node->Param(number);
}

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
        const int key = v->Number();
        std::erase_if(m_registry, [key](const auto& e) { return e.first == key; });
        m_registry.emplace_back(key, v);
    }
    if (heldAs) m_params.insert(heldAs, v);
}

bool TunerBinding::bind(netlib::PhysDriveObj* node, netlib::NetLib* net, double& savedTrqLim) {
    // References, the application events and a new, empty registry.
    m_net = net;
    m_node = node;
    m_motion = nullptr;
    netlib::skipFailure([&] { m_motion = node->Motion(); });
    m_appEvents = nullptr;
    netlib::skipFailure([&] { m_appEvents = net->AppEvents(); });
    m_registry.clear();
    netlib::skipFailure([&] {
        netlib::ScopeObj* scope = node->Scope();
        m_dataAcq = scope ? scope->LiveAcq() : nullptr;
    });
    netlib::skipFailure([&] {
        const double cpr = node->Param(267)->Value()->DblValue();
        m_countsRatio = cpr == 0 ? 0.0 : node->Param(18)->Value()->DblValue() / cpr;
    });
    m_posnScale = node->typeName() == QLatin1String("nodeBrixelMotor") ? m_countsRatio : 1.0;
    if (net->typeName() != QLatin1String("Zuq2AppObj")) {
        m_log.DebugPrint(QStringLiteral(".NetRefs must be a Zuq2AppObj"));
        return false;
    }
    netlib::skipFailure([&] { m_tuneXml = net->TuneXml(); });

    // The parameters, the fields and the torque limit.
    for (const Bound& b : kBinding)
        netlib::skipFailure([&] { registerParam(b.number, b.heldAs); });
    bindFields();
    netlib::skipFailure([&] { savedTrqLim = param(13)->AltValue()->DblValue(); });

    // The persisted settings; StrokeMax defaults to one revolution.
    double cpr = 0;
    netlib::skipFailure([&] { cpr = node->Param(267)->Value()->DblValue(); });
    m_settings.create(cpr);

    // The status register and its two fields.
    m_statusReg = nullptr;
    m_fields[slot(TunerField::NotReady)] = nullptr;
    m_fields[slot(TunerField::AlertPresent)] = nullptr;
    netlib::skipFailure([&] {
        m_statusReg = node->Param(181);
        m_fields[slot(TunerField::NotReady)] = m_statusReg->Field(QStringLiteral("Not Ready"));
        netlib::FieldObj* alert = m_statusReg->Field(QStringLiteral("Alert Present"));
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
        {TunerField::PosnGainTrack, 168, "Posn Gain Track"},
        {TunerField::EnableFineTuning, 168, "Enable Fine Tuning"},
        {TunerField::DisableNonLinearGains, 168, "Disable Non-Linear Gains"},
        {TunerField::QuellorMode, 168, "Quellor Mode"},
        {TunerField::OperationalMode, 171, "Operational Mode"},
        {TunerField::ExpertVmt, 168, "Expert Vmt"},
        {TunerField::ScopeSampling, 170, "Scope Sampling"},
        {TunerField::UseVelocityController, 168, "Use Velocity Controller"},
        {TunerField::OptimizerRunning, 168, "Optimizer Running"},
    };
    for (const Named& n : kNamed) {
        m_fields[slot(n.which)] = nullptr;
        netlib::skipFailure([&] {
            // The fields of 171 and 170 come from a fresh look-up on the node.
            netlib::ValueObj* owner = n.param == 168 ? param(168) : m_node->Param(n.param);
            if (owner) m_fields[slot(n.which)] = owner->Field(QString::fromLatin1(n.name));
        });
    }
}

bool TunerBinding::selectMotorTable() {
    m_motorKey.clear();
    const QString type = m_node->typeName();
    bool loaded = false;
    netlib::skipFailure([&] { loaded = m_tuneXml && m_tuneXml->TablesLoaded(); });
    if (type == QLatin1String("nodeBrixelMotor") || type == QLatin1String("nodeZORBMotor")) {
        QStringList parts;
        netlib::skipFailure([&] { parts = m_node->ModelText().split(QLatin1Char('-')); });
        if (parts.size() < 4) return true;
        netlib::FieldObj* platform = nullptr;
        netlib::skipFailure(
            [&] { platform = m_node->Param(62)->Field(QStringLiteral("Hardware Platform")); });
        if (!platform) return false;
        bool platform1 = false;
        netlib::skipFailure([&] { platform1 = platform->FieldVal() == 1; });
        m_motorKey = platform1 ? xmlKeyGen::BuildPwrOptKey(parts, true) : parts[2];
        if (loaded)
            netlib::skipFailure([&] {
                bool found = false;
                m_tuneXml->SelectMotor(m_motorKey, found);
            });
    } else if (type == QLatin1String(kMorvekClass)) {
        m_log.DebugPrint(QStringLiteral("Morvek Drive - Using motor file name as XML key for torque table"));
        netlib::skipFailure([&] { m_motorKey = m_node->ConfigFileName().left(5); });
        if (loaded)
            netlib::skipFailure([&] {
                bool found = false;
                m_tuneXml->SelectMotor(m_motorKey, found);
                if (!found) {
                    m_log.DebugPrint(QStringLiteral("Can't find motor in XML :") + m_motorKey +
                                     QStringLiteral("; using 'Default' motor"));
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
        if (std::find(std::begin(kKeptOnClear), std::end(kKeptOnClear), it.key()) != std::end(kKeptOnClear))
            ++it;
        else
            it = m_params.erase(it);
    }
    m_registry.clear();
    for (TunerField f : {TunerField::NotReady, TunerField::AlertPresent, TunerField::OperationalMode,
                         TunerField::OptimizerRunning})
        m_fields[slot(f)] = nullptr;
    m_settings.dropStroke();
}

} // namespace halvane
