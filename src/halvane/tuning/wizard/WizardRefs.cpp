/*
 * Looks up a node's parameters and fields once and keeps the pointers, so that the wizard's motion
 * and its shutdown checks work from one set. bind has to run first; motionRefs, jogSpeed and
 * alertFields then use what it stored, while the alert check looks its parameters up on the node
 * again at each call. The steps of bind run one by one inside skipFailure, so a step that fails
 * doesn't keep the later ones from running. release drops part of the references and hands the
 * node's inputs back.
 */
#include "halvane/tuning/wizard/WizardRefs.h"

#include "halvane/windowkit/jogAndSwInputs.h"
#include "halvane/tuner/TuningParam.h"
#include "halvane/tuning/wizard/WizardSupervision.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

using netlib::skipFailure;

namespace {

/// The node type that takes its inputs through jogAndSwInputs.
constexpr int kSoftInputNodeType = 95;

/// The field of a value (null when the value is null or has no such field).
netlib::FieldObj* fieldOf(netlib::ValueObj* v, const QString& name) {
    return v && v->Fields().Exists(name) ? v->Field(name) : nullptr;
}

} // namespace

// The order matters: the start position needs posnVal, "User Stop" is looked up in alertReg, and
// the stroke marks need countsPerRevVal, so each of these steps stands after the one that binds
// its source.
void WizardRefs::bind(netlib::NetLib* net, netlib::PhysDriveObj* node, QObject* owner) {
    auto param = [node](int n) -> netlib::ValueObj* {
        return node->ParamExists(n) ? node->Param(n) : nullptr;
    };
    skipFailure([&] { statusReg = param(TuningParam::Status); });
    skipFailure([&] { posnVal = param(TuningParam::PosnMeas); });
    skipFailure([&] { trqLimitVal = param(TuningParam::TrqLim); });
    skipFailure([&] { countsPerRevVal = param(TuningParam::CountsPerRev); });
    skipFailure([&] {
        posnVal->Refresh();
        startPosn = posnVal->Value()->DblValue();
    });
    skipFailure([&] {
        enableReqVal = param(35);
        fldEnableReq = fieldOf(enableReqVal, QStringLiteral("Enable Req"));
    });
    skipFailure([&] { alertReg = param(TuningParam::Alerts); });
    // When the node has no parameter 286, modes is null and fieldOf turns that into three null
    // fields.
    skipFailure([&] {
        netlib::ValueObj* modes = param(286);
        fldVoltsQ = fieldOf(modes, QStringLiteral("Volts-Q Cmd Mode"));
        fldStopWhenNeg = fieldOf(modes, QStringLiteral("Volts-Q Cmd Mode Stop When Negative"));
        fldStopWhenPos = fieldOf(modes, QStringLiteral("Volts-Q Cmd Mode Stop When Positive"));
    });
    // Cleared beforehand, so that a failing lookup leaves null here and not the reference of an
    // earlier bind.
    param381Val = nullptr;
    skipFailure([&] { param381Val = param(381); });
    skipFailure([&] { param70Val = param(70); });
    skipFailure([&] { fldDisabled = fieldOf(param(180), QStringLiteral("Amp Disabled")); });
    skipFailure([&] { fldUserStop = fieldOf(alertReg, QStringLiteral("User Stop")); });
    skipFailure([&] { bindJogVelocity(node); });
    // The return leaves only this lambda; on other node types jogIo is left as it was and bind
    // goes on with the stroke marks.
    skipFailure([&] {
        if (node->NodeType() != kSoftInputNodeType) return;
        jogIo = new jogAndSwInputs(owner);
        jogIo->NetRef(net);
        jogIo->NodeRef(node);
        jogIo->setExternalInputs(false);
    });
    // With 6400 counts per revolution the marks are 800, 25600 and 320000 counts.
    skipFailure([&] {
        const double n = countsPerRevVal->Value()->DblValue();
        minStroke = n / 8;
        fourRevs = n * 4;
        fiftyRevs = n * 50;
    });
}

void WizardRefs::bindJogVelocity(netlib::PhysDriveObj* node) {
    // The jog speed is a local value shown in the node's velocity units, starting at 10 RPM.
    jogVelocity = std::make_unique<netlib::ValueObj>();
    // The copy comes first, and the calls after it replace the description and the starting value
    // on the local object, not on the node's own parameter.
    netlib::ValueObj* moveVel = node->Param(TuningParam::MoveVel);
    moveVel->CopyTo(jogVelocity.get());
    jogVelocity->AltValue()->setViewLink(moveVel->AltValue()->ViewLink());
    jogVelocity->AltValue()->setViewSetting(moveVel->AltValue()->ViewSetting());
    jogVelocity->setDescription(QStringLiteral("Speed"));
    // Divided by 60 because the value is per second: an EncDens of 6000 gives 10 * 6000 / 60 =
    // 1000.
    jogVelocity->Value()->setInitValue(10 * node->Param(TuningParam::EncDens)->Value()->DblValue() / 60);
    jogVelocity->FinishCopy();
}

// jogVelocity and the stroke marks aren't touched, so jogSpeed still answers afterwards. A second
// call finds jogIo null and does nothing more.
void WizardRefs::release() {
    statusReg = posnVal = trqLimitVal = enableReqVal = alertReg = nullptr;
    fldEnableReq = fldDisabled = fldUserStop = nullptr;
    if (jogIo) {
        // Guarded on its own, so that a failure to switch the inputs back still lets the object be
        // deleted and the pointer cleared.
        skipFailure([&] { jogIo->setExternalInputs(true); });
        jogIo->deleteLater();
        jogIo = nullptr;
    }
}

// Call it after bind, since it only copies the references held at that moment. jogIo is null in
// the copy for a node that isn't of type 95.
WizardMotion::Refs WizardRefs::motionRefs(netlib::PhysDriveObj* node) const {
    WizardMotion::Refs r;
    r.node = node;
    r.jogIo = jogIo;
    r.voltsQCmd = param381Val;
    r.velocity = param70Val;
    r.voltsQMode = fldVoltsQ;
    r.stopWhenPositive = fldStopWhenPos;
    r.stopWhenNegative = fldStopWhenNeg;
    return r;
}

double WizardRefs::jogSpeed() const {
    double speed = 0;
    skipFailure([&] { speed = jogVelocity ? jogVelocity->Value()->DblValue() : 0; });
    return speed;
}

// Gathers the raw alert bytes and, where the node has parameter 462, three power conditions, and
// leaves the decision to WizardSupervision. Without that parameter types stays empty, which keeps
// "not reported" apart from "reported, all off".
bool WizardRefs::isAlertShutdown(netlib::PhysDriveObj* node) const {
    if (!node || !node->ParamExists(TuningParam::Alerts)) return false;
    const QByteArray bytes = node->Param(TuningParam::Alerts)->Value()->ValueBytes();
    std::optional<WizardSupervision::PowerExceptionTypes> types;
    if (node->ParamExists(462)) {
        netlib::ValueObj* g = node->Param(462);
        WizardSupervision::PowerExceptionTypes t;
        // A field the parameter lacks counts as off.
        const auto on = [g](const char* name) {
            netlib::FieldObj* f = fieldOf(g, QString::fromLatin1(name));
            return f && f->FieldVal() != 0;
        };
        t.acPowerLost = on("AC Power Lost");
        t.acWiringError = on("AC Wiring Error");
        t.busBelowOperatingVoltage = on("Bus Below Operating Voltage");
        types = t;
    }
    return WizardSupervision::isAlertShutdown(bytes, types);
}

bool WizardRefs::isShutdownPresent(netlib::PhysDriveObj* node) const {
    bool present = false;
    skipFailure([&] { present = isAlertShutdown(node); });
    // A separate step, so that "User Stop" is still tested when reading the alerts failed.
    skipFailure([&] {
        if (!present && fldUserStop && fldUserStop->FieldVal() == 1) present = true;
    });
    return present;
}

// The result is empty without an alert register; if reading fails midway, it holds the fields
// gathered up to then.
QList<WizardTexts::AlertField> WizardRefs::alertFields() const {
    QList<WizardTexts::AlertField> fields;
    skipFailure([&] {
        if (!alertReg) return;
        alertReg->Refresh();
        for (netlib::FieldObj* f : alertReg->Fields())
            fields << WizardTexts::AlertField{f->FieldNumber(), f->FieldDescription(), f->FieldVal() != 0};
    });
    return fields;
}

} // namespace halvane
