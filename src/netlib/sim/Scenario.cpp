/*
 * Builds the description of a simulated network, hubs with their nodes, from a name or a JSON
 * file. load picks the source: the built-in scenario, the empty one, a file, or a compiled-in
 * resource; the last two go through fromJson. That reads strictly from the outside in, hub by hub
 * and node by node, with plantOf and vmtLevelsOf for a node's larger parts and ParamTable for the
 * limits of its parameters. A fault throws OutsideError through fail, so a caller gets a complete
 * Scenario or none. createBackend then makes a SimNetwork from it.
 */
#include "netlib/sim/Scenario.h"

#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"
#include "netlib/sim/ParamTable.h"
#include "netlib/sim/SimNetwork.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <cmath>
#include <limits>

// The named scenarios are compiled into this static library; its resource
// initialiser must be called by name (Q_INIT_RESOURCE works at global scope only).
static void initScenarioResources() {
    // load calls this before it looks for a ":/scenarios" path, which would not be found
    // otherwise.
    Q_INIT_RESOURCE(scenarios);
}

namespace netlib::sim {

namespace {

// The class names a scenario file may use, compared exactly, case included. fromJson refuses a
// node with another class.
const QStringList kNodeClasses = {QStringLiteral("nodeZORBMotor"), QStringLiteral("nodeBrixelMotor"),
                                  QStringLiteral("nodeMorvekUlx"), QStringLiteral("DriveVirgin"),
                                  QStringLiteral("ulxClassEx"),    QStringLiteral("DriveFyk50")};

// Ends each failed check in this file. origin is the file path, or the name as given when load
// finds neither a file nor a resource.
[[noreturn]] void fail(const QString& origin, const QString& what) {
    throw OutsideError(NetErrors::InvalidArgument, QStringLiteral("Scenario:Load"),
                       QStringLiteral("Scenario %1: %2").arg(origin, what));
}

// Refuses misspelt keys, which the readers below would take as left out and replace by their
// defaults.
void checkKeys(const QJsonObject& o, const QStringList& allowed, const QString& where,
               const QString& origin) {
    for (const QString& key : o.keys())
        if (!allowed.contains(key)) fail(origin, QStringLiteral("unknown key \"%1\" in %2").arg(key, where));
}

// def is returned as it is, without the range check, so a caller can pass one outside min to max,
// as fromJson does for the port. 5.0 is accepted as 5, while 5.5 is refused.
int intOf(const QJsonObject& o, const QString& key, int def, int min, int max, const QString& where,
          const QString& origin) {
    if (!o.contains(key)) return def;
    const QJsonValue v = o.value(key);
    const double d = v.toDouble();
    if (!v.isDouble() || !std::isfinite(d) || d != std::trunc(d))
        fail(origin, QStringLiteral("\"%1\" in %2 must be a whole number").arg(key, where));
    // The range is checked on the double: a value beyond any integer type must not be converted.
    if (d < min || d > max)
        fail(origin,
             QStringLiteral("\"%1\" in %2 must be between %3 and %4").arg(key, where).arg(min).arg(max));
    return static_cast<int>(d);
}

// An empty text in the file is returned as such and does not bring back def.
QString stringOf(const QJsonObject& o, const QString& key, const QString& def, const QString& where,
                 const QString& origin) {
    if (!o.contains(key)) return def;
    if (!o.value(key).isString()) fail(origin, QStringLiteral("\"%1\" in %2 must be a text").arg(key, where));
    return o.value(key).toString();
}

// Only JSON true and false count; 0, 1 and "true" are refused.
bool boolOf(const QJsonObject& o, const QString& key, bool def, const QString& where, const QString& origin) {
    if (!o.contains(key)) return def;
    if (!o.value(key).isBool())
        fail(origin, QStringLiteral("\"%1\" in %2 must be true or false").arg(key, where));
    return o.value(key).toBool();
}

// The value has to be a text: a JSON number, or a text that firmwareCode cannot read, ends in the
// fault below.
std::uint32_t firmwareOf(const QJsonObject& o, std::uint32_t def, const QString& where,
                         const QString& origin) {
    if (!o.contains(QStringLiteral("firmware"))) return def;
    const QJsonValue v = o.value(QStringLiteral("firmware"));
    if (v.isString())
        if (const std::optional<std::uint32_t> code = Scenario::firmwareCode(v.toString())) return *code;
    fail(origin, QStringLiteral("\"firmware\" in %1 must be \"major.minor.build\" or \"0x\" and 8 hex digits")
                     .arg(where));
}

/// "vmtLevels": a list of {"number", "name", "available"} (available true when left out);
/// numbers 0 to 15, each once.
QList<VmtLevelSpec> vmtLevelsOf(const QJsonObject& node, const QString& where, const QString& origin) {
    // An absent key fails the list check too, so the caller tests for the key first.
    const QJsonValue value = node.value(QStringLiteral("vmtLevels"));
    if (!value.isArray()) fail(origin, QStringLiteral("%1: \"vmtLevels\" must be a list").arg(where));
    QList<VmtLevelSpec> out;
    QSet<int> numbers;
    const QJsonArray list = value.toArray();
    for (int i = 0; i < list.size(); ++i) {
        // Levels are counted from 1 in messages, as hubs and nodes are.
        const QString lwhere = QStringLiteral("%1 Vmt level %2").arg(where).arg(i + 1);
        if (!list[i].isObject()) fail(origin, QStringLiteral("%1 must be an object").arg(lwhere));
        const QJsonObject o = list[i].toObject();
        checkKeys(o, {QStringLiteral("number"), QStringLiteral("name"), QStringLiteral("available")}, lwhere,
                  origin);
        // Tested first because intOf and stringOf would quietly return 0 and an empty text for
        // absent keys.
        if (!o.contains(QStringLiteral("number")) || !o.contains(QStringLiteral("name")))
            fail(origin, QStringLiteral("%1 needs \"number\" and \"name\"").arg(lwhere));
        VmtLevelSpec level;
        level.number = intOf(o, QStringLiteral("number"), 0, 0, 15, lwhere, origin);
        level.name = stringOf(o, QStringLiteral("name"), QString(), lwhere, origin);
        level.available = boolOf(o, QStringLiteral("available"), true, lwhere, origin);
        // The name is trimmed for this test only; it is stored with its blanks.
        if (level.name.trimmed().isEmpty()) fail(origin, QStringLiteral("%1 has an empty name").arg(lwhere));
        if (numbers.contains(level.number))
            fail(origin, QStringLiteral("%1: number %2 is listed twice").arg(lwhere).arg(level.number));
        numbers.insert(level.number);
        out.append(level);
    }
    return out;
}

// Unlike intOf it takes the value itself and has no default, so the caller must know that the key
// is there.
double numberOf(const QJsonValue& v, const QString& what, const QString& origin) {
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        fail(origin, QStringLiteral("%1 must be a number").arg(what));
    return v.toDouble();
}

/// A node's motor plant: "preset" ("A" to "D") first, then any constants over it. Constants that
/// make no physical sense (an overdamped coupling, a resonance the servo cannot sample: at or
/// above half the node's servo rate, parameter 14) are refused with the file and key named.
MotorPlant plantOf(const QJsonObject& nodeObject, const QString& where, const QString& origin) {
    // The caller tests for the key; without it the node keeps the plant of a fresh NodeSpec.
    const QJsonValue value = nodeObject.value(QStringLiteral("plant"));
    if (!value.isObject()) fail(origin, QStringLiteral("%1: \"plant\" must be an object").arg(where));
    const QJsonObject o = value.toObject();
    const QString pwhere = QStringLiteral("%1 plant").arg(where);
    // The starting point when no preset is given, so a file may name just the constants it
    // changes.
    MotorPlant plant = MotorPlant::scenarioA();
    if (o.contains(QStringLiteral("preset"))) {
        // A preset that is no text reads as an empty string and fails the length test. Small
        // letters are accepted and passed on as written.
        const QString preset = o.value(QStringLiteral("preset")).toString();
        if (preset.size() != 1 || !QStringLiteral("ABCDabcd").contains(preset))
            fail(origin, QStringLiteral("\"preset\" in %1 must be \"A\", \"B\", \"C\" or \"D\"").arg(pwhere));
        plant = MotorPlant::scenario(preset.at(0).toLatin1());
    }
    // One row ties a JSON key to a member of MotorPlant and its limits, both inclusive. A new
    // constant needs a row here and no other code, unless it depends on another one.
    struct Real {
        const char* key;
        double MotorPlant::*member;
        double min;
        double max;
    };
    // A lower limit of -inf also marks the keys that may be null.
    constexpr double inf = std::numeric_limits<double>::infinity();
    static const Real reals[] = {
        {"resistanceOhm", &MotorPlant::resistanceOhm, 1e-3, 1e3},
        {"inductanceH", &MotorPlant::inductanceH, 1e-6, 10},
        {"keVPerKrpm", &MotorPlant::keVPerKrpm, 0.1, 1e3},
        {"peakCurrentA", &MotorPlant::peakCurrentA, 0.01, 1e3},
        {"contCurrentA", &MotorPlant::contCurrentA, 0.01, 1e3},
        {"busVoltageV", &MotorPlant::busVoltageV, 1, 1e3},
        {"busNoiseV", &MotorPlant::busNoiseV, 0, 100},
        {"torqueFilterHz", &MotorPlant::torqueFilterHz, 0, 1e6},
        {"motorInertia", &MotorPlant::motorInertia, 1e-9, 10},
        {"loadInertia", &MotorPlant::loadInertia, 0, 10},
        {"viscousFriction", &MotorPlant::viscousFriction, 0, 10},
        {"coulombFriction", &MotorPlant::coulombFriction, 0, 100},
        {"staticFriction", &MotorPlant::staticFriction, 0, 100},
        {"loadTorque", &MotorPlant::loadTorque, -100, 100},
        {"couplingStiffness", &MotorPlant::couplingStiffness, 0, 1e9},
        {"couplingDampingRatio", &MotorPlant::couplingDampingRatio, 0, 10},
        {"stiffnessVariation", &MotorPlant::stiffnessVariation, 0, 0.99},
        {"stiffnessPeriodRevs", &MotorPlant::stiffnessPeriodRevs, 1e-3, 1e6},
        {"hardStopPos", &MotorPlant::hardStopPos, -inf, inf},
        {"hardStopNeg", &MotorPlant::hardStopNeg, -inf, inf},
        {"hardStopStiffness", &MotorPlant::hardStopStiffness, 0, 1e9},
        {"homeSensorFrom", &MotorPlant::homeSensorFrom, -inf, inf},
        {"homeSensorTo", &MotorPlant::homeSensorTo, -inf, inf},
        {"posLimitAt", &MotorPlant::posLimitAt, -inf, inf},
        {"negLimitAt", &MotorPlant::negLimitAt, -inf, inf},
        {"commutationOffsetDeg", &MotorPlant::commutationOffsetDeg, -360, 360},
        {"hallMisalignDeg", &MotorPlant::hallMisalignDeg, -60, 60},
        {"runoutAmplitude", &MotorPlant::runoutAmplitude, 0, 1e4},
        {"runoutPhaseRad", &MotorPlant::runoutPhaseRad, -100, 100},
        {"currentNoise", &MotorPlant::currentNoise, 0, 1},
        {"torqueNoise", &MotorPlant::torqueNoise, 0, 1},
        {"thermalTauS", &MotorPlant::thermalTauS, 1e-3, 1e5},
        {"thermalSlowTauS", &MotorPlant::thermalSlowTauS, 1e-3, 1e5},
        {"ambientC", &MotorPlant::ambientC, -50, 150},
    };
    struct Whole {
        const char* key;
        int MotorPlant::*member;
        int min;
        int max;
    };
    // These go through intOf, so a fraction is refused; the rows above take fractions.
    static const Whole wholes[] = {
        {"countsPerRev", &MotorPlant::countsPerRev, 16, 1000000},
        {"encoderSubdivision", &MotorPlant::encoderSubdivision, 1, 256},
        {"poles", &MotorPlant::poles, 2, 64},
        {"homeSensorLine", &MotorPlant::homeSensorLine, 0, 2},
        {"posLimitLine", &MotorPlant::posLimitLine, 0, 2},
        {"negLimitLine", &MotorPlant::negLimitLine, 0, 2},
    };
    // -1 stands for "not given", which has to differ from 0, a value the file may set.
    double resonanceHz = -1;
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        if (key == QStringLiteral("preset")) continue;
        if (key == QStringLiteral("noiseSeed")) {
            // The upper bound is the largest int, as intOf returns an int; the seed itself is
            // wider.
            plant.noiseSeed = static_cast<std::uint64_t>(intOf(o, key, 0, 0, 2147483647, pwhere, origin));
            continue;
        }
        if (key == QStringLiteral("resonanceHz")) {
            // Only noted here and applied after the loop, so that it acts on the finished
            // constants whatever order the keys come in.
            resonanceHz = numberOf(it.value(), QStringLiteral("\"resonanceHz\" in %1").arg(pwhere), origin);
            if (resonanceHz < 0 || resonanceHz > 50000)
                fail(origin, QStringLiteral("\"resonanceHz\" in %1 must be between 0 and 50000").arg(pwhere));
            continue;
        }
        // Stays false when neither table has the key, which is how a misspelt constant is found.
        bool known = false;
        for (const Real& r : reals) {
            if (key != QLatin1String(r.key)) continue;
            known = true;
            // Hard-stop and sensor positions may be "none" (null): no stop or sensor there.
            double v;
            // A null moves the position out of reach: -inf for hardStopNeg and negLimitAt, +inf
            // for the other open-ended keys. Infinite values pass the range test below, because
            // these rows have infinite limits. For a key with a finite lower limit, such as
            // loadTorque, null is refused as not a number.
            if (it.value().isNull() && r.min == -inf)
                v = key.startsWith(QStringLiteral("hardStopNeg")) || key == QStringLiteral("negLimitAt")
                        ? -inf
                        : inf;
            else
                v = numberOf(it.value(), QStringLiteral("\"%1\" in %2").arg(key, pwhere), origin);
            if (v < r.min || v > r.max)
                fail(origin, QStringLiteral("\"%1\" in %2 must be between %3 and %4")
                                 .arg(key, pwhere)
                                 .arg(r.min)
                                 .arg(r.max));
            plant.*(r.member) = v;
        }
        for (const Whole& w : wholes) {
            if (key != QLatin1String(w.key)) continue;
            known = true;
            // The default of 0 is never used, because the key is known to be in the object.
            plant.*(w.member) = intOf(o, key, 0, w.min, w.max, pwhere, origin);
        }
        if (!known) fail(origin, QStringLiteral("unknown key \"%1\" in %2").arg(key, pwhere));
    }
    // Checked before the resonance is set, so that the message names the missing inertia.
    if (resonanceHz > 0 && plant.loadInertia <= 0)
        fail(origin, QStringLiteral("%1: a resonance needs a \"loadInertia\" above 0").arg(pwhere));
    // An explicit 0 is passed on as well; only an absent key leaves the coupling as the preset and
    // constants made it.
    if (resonanceHz >= 0) plant.setResonanceHz(resonanceHz);
    // Catches a stiffness that came from the preset or from "couplingStiffness", with no
    // "resonanceHz" in the file.
    if (plant.couplingStiffness > 0 && plant.loadInertia <= 0)
        fail(origin, QStringLiteral("%1: a coupling needs a \"loadInertia\" above 0").arg(pwhere));
    // Equal stops are refused too, since they leave no travel. With both stops null the test
    // compares -inf with inf and passes.
    if (plant.hardStopNeg >= plant.hardStopPos)
        fail(origin, QStringLiteral("%1: \"hardStopNeg\" must lie below \"hardStopPos\"").arg(pwhere));
    if (plant.couplingStiffness > 0 && plant.couplingDampingRatio >= 1)
        fail(origin, QStringLiteral("\"couplingDampingRatio\" in %1 must be below 1 (a damped resonance)")
                         .arg(pwhere));
    // The stiffest point of the coupling must still resonate below the Nyquist rate of the servo.
    const double servoRateHz =
        nodeObject.value(QStringLiteral("params")).toObject().value(QStringLiteral("14")).toDouble(8000);
    // A resonance grows with the square root of the stiffness: 1000 Hz with a variation of 0.21
    // reaches 1000 * sqrt(1.21) = 1100 Hz. The servo rate above comes from the raw JSON because
    // fromJson calls plantOf before it reads "params". A parameter 14 that is absent or no number
    // counts as 8000 here, and fromJson refuses the wrong type afterwards.
    const double highestHz = plant.resonanceHz() * std::sqrt(1.0 + plant.stiffnessVariation);
    // At 8000 Hz the limit is 4000 Hz. The tiny factor makes a resonance that rounding left just
    // under the limit count as reaching it.
    if (servoRateHz > 0 && highestHz >= servoRateHz / 2 * (1 - 1e-9)) {
        // Names the key the file really uses; when the resonance comes from a preset or a
        // stiffness, that is "couplingStiffness".
        const QString key = o.contains(QStringLiteral("resonanceHz")) ? QStringLiteral("resonanceHz")
                                                                      : QStringLiteral("couplingStiffness");
        fail(origin, QStringLiteral("\"%1\" in %2 puts the resonance at %3 Hz, at or above half the servo "
                                    "rate (%4 Hz)")
                         .arg(key, pwhere)
                         .arg(highestHz, 0, 'f', 0)
                         .arg(servoRateHz / 2, 0, 'f', 0));
    }
    return plant;
}

} // namespace

// Both parts are needed: fromJson gives type 96 to most classes by default, and a file may give a
// nodeZORBMotor another type.
bool Scenario::hasMotorModel(const NodeSpec& node) {
    return node.nodeType == 96 && node.className == QStringLiteral("nodeZORBMotor");
}

// The top byte is the major number, the next byte the minor and the low 16 bits the build:
// 0x0107000C gives "1.7.12". firmwareCode turns that text back into the same code.
QString Scenario::firmwareText(std::uint32_t code) {
    return QStringLiteral("%1.%2.%3").arg(code >> 24).arg((code >> 16) & 0xFF).arg(code & 0xFFFF);
}

// Takes the name as it stands, without trimming or folding case.
bool Scenario::isNodeClass(const QString& className) {
    return kNodeClasses.contains(className);
}

// Returns nothing for a text it cannot read and does not throw; firmwareOf turns that into a
// fault.
std::optional<std::uint32_t> Scenario::firmwareCode(const QString& text) {
    // "1.7.12" or "0x0107000C"
    const QString s = text.trimmed();
    bool ok = false;
    // A text with this prefix is read as hex or refused; it is not tried as dotted parts. "0x"
    // alone and values beyond 32 bits fail in toUInt.
    if (s.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        const std::uint32_t code = s.mid(2).toUInt(&ok, 16);
        if (ok) return code;
        return std::nullopt;
    }
    const QStringList parts = s.split(u'.');
    if (parts.size() == 3) {
        bool a = false, b = false, c = false;
        const uint major = parts[0].toUInt(&a), minor = parts[1].toUInt(&b), build = parts[2].toUInt(&c);
        // The limits keep each part within its own bits: a build of 65536 would spill into the
        // minor number. "1.7.12" becomes 1 << 24 | 7 << 16 | 12, which is 0x0107000C.
        if (a && b && c && major < 256 && minor < 256 && build < 65536) return (major << 24) | (minor << 16) | build;
    }
    return std::nullopt;
}

// One hub on port 3 with two nodes, made in code, so it needs neither a file nor the resources.
Scenario Scenario::builtIn() {
    Scenario s;
    s.name = QStringLiteral("default");
    HubSpec hub;
    hub.port = 3;
    NodeSpec a;
    a.address = 0;
    a.userId = QStringLiteral("Axis A");
    a.serial = 1700101;
    NodeSpec b = a;
    // Axis A has a home sensor on input A (on from 20000 counts up), so homing on a change
    // of input finds a target; Axis B has none.
    a.plant.homeSensorLine = 1;
    // b was copied from a before the home sensor was set; a copy taken after that line would give
    // this axis the sensor as well.
    b.address = 1;
    b.userId = QStringLiteral("Axis B");
    b.serial = 1700102;
    hub.nodes = {a, b};
    s.hubs = {hub};
    return s;
}

// Has a name but no hubs, so the simulated network is empty.
Scenario Scenario::none() {
    Scenario s;
    s.name = QStringLiteral("off");
    return s;
}

// origin is used for messages and for the default name; the data comes from json alone. Checks run
// in file order and the first fault ends the reading.
Scenario Scenario::fromJson(const QByteArray& json, const QString& origin) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError) {
        // The place as a reader finds it in an editor: line and column of the offset.
        const QByteArray before = json.left(err.offset);
        const qsizetype line = before.count('\n') + 1;
        const qsizetype column = before.size() - (before.lastIndexOf('\n') + 1) + 1;
        fail(origin, QStringLiteral("not valid JSON at line %1, column %2: %3")
                         .arg(line)
                         .arg(column)
                         .arg(err.errorString()));
    }
    if (!doc.isObject()) fail(origin, QStringLiteral("the file must hold one JSON object"));
    const QJsonObject root = doc.object();
    checkKeys(
        root,
        {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("name"), QStringLiteral("hubs")},
        QStringLiteral("the file"), origin);
    // A missing or non-text format reads as an empty string and is refused here too.
    if (root.value(QStringLiteral("format")).toString() != QStringLiteral("halvane-scenario"))
        fail(origin, QStringLiteral("\"format\" must be \"halvane-scenario\""));
    // An absent version yields the default 0, so it is refused like a wrong one.
    if (intOf(root, QStringLiteral("version"), 0, 0, 1000, QStringLiteral("the file"), origin) != 1)
        fail(origin, QStringLiteral("\"version\" must be 1"));
    Scenario s;
    // Without a name the file's base name is used, up to its first dot: "rig.json" gives "rig".
    s.name = stringOf(root, QStringLiteral("name"), QFileInfo(origin).baseName(), QStringLiteral("the file"),
                      origin);
    // The list must be there, but it may be empty, which gives a scenario without hubs.
    if (!root.value(QStringLiteral("hubs")).isArray())
        fail(origin, QStringLiteral("\"hubs\" must be a list"));
    // Kept across the hubs, since a port may belong to one hub only.
    QSet<int> ports;
    const QJsonArray hubs = root.value(QStringLiteral("hubs")).toArray();
    for (int h = 0; h < hubs.size(); ++h) {
        const QString where = QStringLiteral("hub %1").arg(h + 1);
        if (!hubs[h].isObject()) fail(origin, QStringLiteral("%1 must be an object").arg(where));
        const QJsonObject ho = hubs[h].toObject();
        checkKeys(ho,
                  {QStringLiteral("port"), QStringLiteral("linkType"), QStringLiteral("usesDriver"),
                   QStringLiteral("accessLevel"), QStringLiteral("powered24V"), QStringLiteral("diagPortMode"),
                   QStringLiteral("stimStatusByMode"), QStringLiteral("nodes")},
                  where, origin);
        // Needed because intOf would return its default 0 unchecked, a port outside 1 to 255.
        if (!ho.contains(QStringLiteral("port")))
            fail(origin, QStringLiteral("%1 has no \"port\"").arg(where));
        HubSpec hub;
        hub.port = intOf(ho, QStringLiteral("port"), 0, 1, 255, where, origin);
        if (ports.contains(hub.port))
            fail(origin, QStringLiteral("port %1 is used by two hubs").arg(hub.port));
        ports.insert(hub.port);
        hub.linkType = intOf(ho, QStringLiteral("linkType"), 2, 0, 10, where, origin);
        hub.usesDriver = boolOf(ho, QStringLiteral("usesDriver"), false, where, origin);
        hub.accessLevel = intOf(ho, QStringLiteral("accessLevel"), 2, 0, 8, where, origin);
        hub.powered24V = boolOf(ho, QStringLiteral("powered24V"), true, where, origin);
        hub.diagPortMode = intOf(ho, QStringLiteral("diagPortMode"), 2, 0, 2, where, origin);
        hub.stimStatusByMode = boolOf(ho, QStringLiteral("stimStatusByMode"), false, where, origin);
        if (!ho.value(QStringLiteral("nodes")).isArray())
            fail(origin, QStringLiteral("%1: \"nodes\" must be a list").arg(where));
        const QJsonArray nodes = ho.value(QStringLiteral("nodes")).toArray();
        // Keeps addresses within 0 to 15, as they are the places in this list.
        if (nodes.size() > 16) fail(origin, QStringLiteral("%1 has more than 16 nodes").arg(where));
        for (int n = 0; n < nodes.size(); ++n) {
            const QString nwhere = QStringLiteral("%1 node %2").arg(where).arg(n + 1);
            if (!nodes[n].isObject()) fail(origin, QStringLiteral("%1 must be an object").arg(nwhere));
            const QJsonObject no = nodes[n].toObject();
            checkKeys(no,
                      {QStringLiteral("class"), QStringLiteral("nodeType"), QStringLiteral("firmware"),
                       QStringLiteral("chip"), QStringLiteral("hardwareId"), QStringLiteral("model"),
                       QStringLiteral("userId"), QStringLiteral("serial"), QStringLiteral("hardwarePlatform"),
                       QStringLiteral("advancedModel"), QStringLiteral("powerOptions"),
                       QStringLiteral("modelClass"), QStringLiteral("params"), QStringLiteral("plant"),
                       QStringLiteral("vmtLevels")},
                      nwhere, origin);
            NodeSpec node;
            // The address follows from the order in the file, so moving a node in the list changes
            // it. Messages count nodes from 1, so "node 1" has address 0.
            node.address = n;
            // The defaults here and for some of the keys below are the initial values of a fresh
            // NodeSpec.
            node.className = stringOf(no, QStringLiteral("class"), node.className, nwhere, origin);
            if (!isNodeClass(node.className))
                fail(origin, QStringLiteral("%1: unknown class \"%2\"").arg(nwhere, node.className));
            // The default depends on the class read just above: 95 for nodeBrixelMotor and 96 for
            // the others.
            node.nodeType =
                intOf(no, QStringLiteral("nodeType"),
                      node.className == QStringLiteral("nodeBrixelMotor") ? 95 : 96, 0, 255, nwhere, origin);
            node.firmware = firmwareOf(no, node.firmware, nwhere, origin);
            node.firmwareChip = stringOf(no, QStringLiteral("chip"), node.firmwareChip, nwhere, origin);
            node.hardwareId = stringOf(no, QStringLiteral("hardwareId"), node.hardwareId, nwhere, origin);
            node.modelText = stringOf(no, QStringLiteral("model"), node.modelText, nwhere, origin);
            // Counts the pieces between dashes: "A-B-C" is refused, "A-B-C-D" and longer texts
            // pass. The default text goes through the same test.
            if (node.modelText.split(u'-').size() < 4)
                fail(origin, QStringLiteral("%1: \"model\" needs four parts joined by \"-\"").arg(nwhere));
            node.userId =
                stringOf(no, QStringLiteral("userId"), QStringLiteral("Node %1").arg(n), nwhere, origin);
            // The default differs for each node of the file: the second node on port 3 gets
            // 1000000 + 300 + 1 = 1000301. With at most 16 nodes to a hub, the ranges of two ports
            // do not meet.
            node.serial = intOf(no, QStringLiteral("serial"), 1000000 + hub.port * 100 + n, 0, 2147483647,
                                nwhere, origin);
            node.hardwarePlatform = intOf(no, QStringLiteral("hardwarePlatform"), 0, 0, 3, nwhere, origin);
            node.advancedModel = intOf(no, QStringLiteral("advancedModel"), 1, 0, 1, nwhere, origin);
            node.powerOptions = intOf(no, QStringLiteral("powerOptions"), 1, 0, 2, nwhere, origin);
            node.modelClass = intOf(no, QStringLiteral("modelClass"), 1, 0, 1, nwhere, origin);
            // plantOf gets the whole node object, not just its plant, because it needs parameter
            // 14 from "params".
            if (no.contains(QStringLiteral("plant"))) node.plant = plantOf(no, nwhere, origin);
            if (no.contains(QStringLiteral("vmtLevels"))) node.vmtLevels = vmtLevelsOf(no, nwhere, origin);
            if (no.contains(QStringLiteral("params"))) {
                if (!no.value(QStringLiteral("params")).isObject())
                    fail(origin, QStringLiteral("%1: \"params\" must be an object").arg(nwhere));
                const QJsonObject po = no.value(QStringLiteral("params")).toObject();
                for (auto it = po.begin(); it != po.end(); ++it) {
                    bool ok = false;
                    const int number = it.key().toInt(&ok);
                    // A key that is no number and a number that is not in the table end in the
                    // same fault.
                    const ParamDef* def = ok ? ParamTable::find(node.className, number) : nullptr;
                    if (!def) fail(origin, QStringLiteral("%1: no parameter \"%2\"").arg(nwhere, it.key()));
                    if (!it.value().isDouble())
                        fail(origin,
                             QStringLiteral("%1: parameter %2 must be a number").arg(nwhere).arg(number));
                    const double v = it.value().toDouble();
                    // The same rule as for defaults in the parameter table: inside the range, or
                    // exactly the off value if there is one. Text parameters have no meaningful
                    // range and skip this test and the next.
                    if (!def->text && (v < def->min || v > def->max) && !(def->hasOff && v == def->off))
                        fail(origin, QStringLiteral("%1: parameter %2 must be between %3 and %4")
                                         .arg(nwhere)
                                         .arg(number)
                                         .arg(def->min)
                                         .arg(def->max));
                    if (!def->text && !def->fractional && v != std::trunc(v))
                        fail(origin, QStringLiteral("%1: parameter %2 must be a whole number").arg(nwhere).arg(number));
                    // Holds just the parameters the file names; the defaults of the others are not
                    // filled in here.
                    node.params.insert(number, v);
                }
            }
            hub.nodes.append(node);
        }
        s.hubs.append(hub);
    }
    return s;
}

// An empty name means the default scenario. "off" is recognised in any case, "default" only in
// small letters.
Scenario Scenario::load(const QString& nameOrPath) {
    const QString key = nameOrPath.trimmed();
    if (key.isEmpty() || key == QStringLiteral("default")) return builtIn();
    if (key.compare(QStringLiteral("off"), Qt::CaseInsensitive) == 0) return none();
    initScenarioResources();
    QString path = key;
    // A file on disk comes before a compiled-in scenario, so a file whose path equals a scenario's
    // name hides that scenario.
    if (!QFileInfo::exists(path)) {
        const QString resource = QStringLiteral(":/scenarios/%1.json").arg(key);
        if (QFileInfo::exists(resource))
            path = resource;
        else
            fail(key, QStringLiteral("no such scenario name or file"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    // The path becomes the origin, so a compiled-in scenario without a "name" is called after its
    // resource file.
    return fromJson(file.readAll(), path);
}

// The caller owns the backend. The whole scenario is handed over, the empty one included.
std::unique_ptr<NetworkBackend> Scenario::createBackend(NetLib& lib) const {
    return std::make_unique<SimNetwork>(&lib, *this, true);
}

} // namespace netlib::sim
