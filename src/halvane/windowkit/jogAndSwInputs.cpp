/*
 * Holds the bindings between one node's registers and the jog, input-switching and enable logic,
 * and turns register changes into signals. NodeRef fetches the parameters and fields, and most
 * methods work on those cached pointers and do nothing while theirs is null. A change of the
 * hardware enable field is only noted when it arrives; the next TimerTick acts on it, so NetRef
 * must have supplied a tick source. The input mode in m_extInputs is shared state: it gates the
 * enable request and decides which field and colours an LED gets, so LED looks have to be asked
 * for again after the mode changes.
 */
#include "halvane/windowkit/jogAndSwInputs.h"

#include "halvane/foundation/WavePlayer.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/TickParts.h"

#include <cmath>
#include <exception>
#include <optional>

namespace halvane {

namespace {

// The same field name is looked up in three registers: 35 (hardware input), 407 (software request)
// and 181 (status).
const QString kEnableReq = QStringLiteral("Enable Req");

std::int32_t roundedWhole(double v) {
    return static_cast<std::int32_t>(std::nearbyint(v)); // halves to even
}

} // namespace

jogAndSwInputs::jogAndSwInputs(QObject* parent) : QObject(parent), m_offField(std::make_unique<netlib::FieldObj>()) {
    m_offField->setFieldVal(0);
    InitJogSpeed();
    InitJogAccel();
}

// The handlers capture this. QObject's own destructor would cut the connections only after the
// members here are destroyed, so they are cut first.
jogAndSwInputs::~jogAndSwInputs() {
    disconnect(m_tickConn);
    disconnect(m_hwEnableConn);
    disconnect(m_statusEnableConn);
}

// ---------------------------------------------------------------- jog values

void jogAndSwInputs::InitJogSpeed() {
    // m_localValues owns the object and m_jogSpeed merely points to it. Replaced values stay in
    // the list, so a pointer handed out by JogSpeed() lives as long as this object.
    auto v = std::make_unique<netlib::ValueObj>();
    v->setDescription(QStringLiteral("Speed"));
    v->setValueType(40);
    v->setNumber(100);
    v->DisplayValue()->setDblValue(1);
    m_jogSpeed = v.get();
    m_localValues.push_back(std::move(v));
}

void jogAndSwInputs::InitJogAccel() {
    auto v = std::make_unique<netlib::ValueObj>();
    v->setDescription(QStringLiteral("Accel."));
    v->setValueType(35);
    v->setNumber(4);
    v->DisplayValue()->setDblValue(1);
    m_jogAccel = v.get();
    m_localValues.push_back(std::move(v));
}

void jogAndSwInputs::setJogAccel(netlib::ValueObj* v) {
    if (v)
        m_jogAccel = v;
    else
        InitJogAccel();
}

void jogAndSwInputs::setJogSpeed(netlib::ValueObj* v) {
    if (v)
        m_jogSpeed = v;
    else
        InitJogSpeed();
}

// ---------------------------------------------------------------- binding

netlib::FieldObj* jogAndSwInputs::fieldOf(netlib::ValueObj* reg, const QString& key) {
    // A null register and an unknown field name both give null, so callers must test the result.
    return reg && reg->Fields().Exists(key) ? reg->Field(key) : nullptr;
}

void jogAndSwInputs::dropNodeRefs() {
    disconnect(m_hwEnableConn);
    disconnect(m_statusEnableConn);
    m_inSrc = m_userOut = m_inReg = m_statusReg = m_accReg = nullptr;
    m_fldForceEnabled = m_fldEnableReqStatus = m_fldEnableReq = nullptr;
    m_jogSpeed = m_jogAccel = nullptr;
    // A change noted for the old node must not be acted on by a later tick.
    m_enableReqPending = false;
}

void jogAndSwInputs::NodeRef(netlib::PhysDriveObj* node) {
    // Both pointers change before anything can throw, so after a failed detach JogStart and JogEnd
    // already return early.
    m_node = node;
    m_motion = node ? node->Motion() : nullptr;
    if (!node) {
        // The software enable request is withdrawn before the node is let go; a node
        // that cannot be reached any more still loses its references.
        if (m_fldForceEnabled) {
            try {
                // Written directly because setEnableReq(false) does nothing while the hardware has
                // the inputs.
                m_fldForceEnabled->setFieldVal(0);
            } catch (const std::exception&) {
                dropNodeRefs();
                throw;
            }
        }
        dropNodeRefs();
        return;
    }
    // Attaching again without this would leave the old handlers connected and report a change
    // twice.
    disconnect(m_hwEnableConn);
    disconnect(m_statusEnableConn);
    if (node->ParamExists(35)) {
        m_inReg = node->Param(35);
        m_fldEnableReq = fieldOf(m_inReg, kEnableReq);
        if (m_fldEnableReq)
            m_hwEnableConn = connect(m_fldEnableReq, &netlib::FieldObj::UpdateView, this,
                                     [this](netlib::FieldObj*) { hwEnableChanged(); });
    }
    if (node->ParamExists(405)) m_inSrc = node->Param(405);
    if (node->ParamExists(407)) {
        m_userOut = node->Param(407);
        m_fldForceEnabled = fieldOf(m_userOut, kEnableReq);
    }
    if (node->ParamExists(214)) m_jogAccel = node->Param(214);
    if (node->ParamExists(213)) m_jogSpeed = node->Param(213);
    if (node->ParamExists(181)) {
        m_statusReg = node->Param(181);
        m_fldEnableReqStatus = fieldOf(m_statusReg, kEnableReq);
        if (m_fldEnableReqStatus)
            m_statusEnableConn = connect(m_fldEnableReqStatus, &netlib::FieldObj::UpdateView, this,
                                         [this](netlib::FieldObj* f) { statusEnableChanged(f); });
    }
    if (node->ParamExists(180)) m_accReg = node->Param(180);
}

void jogAndSwInputs::NetRef(netlib::NetLib* net) {
    // The former network's ticks stop even when the new one is null or has no AppEvents.
    disconnect(m_tickConn);
    if (net && net->AppEvents())
        m_tickConn = connect(net->AppEvents(), &netlib::AppEvents::TimerTick, this, [this] {
    platform::TickPart part("jog inputs");
            // A failure of the tick's work ends the tick; it never reaches the library.
            netlib::skipFailure([this] { TimerTick(); });
        });
}

// ---------------------------------------------------------------- jog

void jogAndSwInputs::beep() {
    if (m_beep)
        m_beep();
    else
        WavePlayer::soundOutput().beep();
}

void jogAndSwInputs::JogStart(bool reverseDir) {
    if (!m_node || !m_motion) return;
    netlib::MotionObj* motion = m_motion;
    // Each stays empty until its value has been read, so only values really obtained are put back.
    std::optional<double> accel, decel;
    bool failed = false;
    try {
        accel = motion->MoveAccel();
        decel = motion->MoveDecel();
        motion->setMoveAccel(m_jogAccel->Value()->DblValue());
        // The deceleration takes the acceleration as the motion object reports it after the write,
        // which keeps the two equal.
        motion->setMoveDecel(motion->MoveAccel());
        const double speed = m_jogSpeed->Value()->DblValue();
        motion->MoveVelocity(reverseDir ? -speed : speed, 0, 0);
    } catch (const std::exception&) {
        failed = true;
    }
    // The node's own acceleration and deceleration come back on every path, even
    // when the jog could not be commanded.
    if (accel) {
        // Each value has its own try, so a failure here does not keep the deceleration from being
        // restored.
        try {
            motion->setMoveAccel(*accel);
        } catch (const std::exception&) {
            failed = true;
        }
    }
    if (decel) {
        try {
            motion->setMoveDecel(*decel);
        } catch (const std::exception&) {
            failed = true;
        }
    }
    // One beep, however many of the steps failed.
    if (failed) beep();
}

void jogAndSwInputs::JogEnd() {
    if (!m_node || !m_motion) return;
    try {
        m_motion->NodeStop(65);
    } catch (const std::exception&) {
        beep();
    }
}

// ---------------------------------------------------------------- inputs and enable

std::int32_t jogAndSwInputs::inputSourceBits(std::int32_t v, bool external) {
    // Other bits pass through unchanged: 0x05 becomes 0xC5 for software, and 0xC5 becomes 0x05 for
    // hardware.
    return external ? (v & ~SoftwareInputBits) : (v | SoftwareInputBits);
}

bool jogAndSwInputs::externalFromSource(double value) {
    // One bit alone does not count as software: 0x40 & 0xC0 is 0x40, not 0xC0, so the result is
    // true.
    return (roundedWhole(value) & SoftwareInputBits) != SoftwareInputBits;
}

void jogAndSwInputs::setExternalInputs(bool external) {
    if (!m_node || !m_inSrc) return;
    const double now = m_inSrc->Value()->DblValue();
    const double next = inputSourceBits(roundedWhole(now), external);
    // A source the node has already is not written again (a window that shows it as it opens
    // writes nothing).
    if (next != now) m_inSrc->Value()->setDblValue(next);
    // Reached only if the write did not throw, so a failed switch leaves the mode as it was.
    m_extInputs = external;
}

void jogAndSwInputs::setEnableReq(bool on) {
    // Ignored, not queued: a request made in hardware mode is not applied when software takes over
    // later.
    if (m_extInputs || !m_fldForceEnabled) return;
    m_fldForceEnabled->setFieldVal(on ? 1 : 0);
}

bool jogAndSwInputs::EnableReq() const {
    return m_fldForceEnabled && m_fldForceEnabled->FieldVal() == 1;
}

void jogAndSwInputs::TimerTick() {
    // Read first, so a mode changed elsewhere in the register is known before a pending enable
    // change is handled.
    if (m_inSrc) m_extInputs = externalFromSource(m_inSrc->Value()->DblValue());
    if (m_enableReqPending) {
        // Cleared before the work, so a call that throws below is not repeated on every tick.
        m_enableReqPending = false;
        setExternalInputs(true);
        Q_EMIT IOchanged(true);
        // Sent only if software had the inputs when the field changed; in hardware mode
        // statusEnableChanged does the reporting. The state is the field's value now, not at the
        // change.
        if (!m_extAtEnableChange) Q_EMIT EnableReqChanged(m_fldEnableReq && m_fldEnableReq->FieldVal() != 0);
    }
}

void jogAndSwInputs::hwEnableChanged() {
    // The mode is saved here because the tick switches to hardware before it decides whether to
    // report. Several changes before one tick merge into a single report, with the mode of the
    // last.
    m_extAtEnableChange = m_extInputs;
    m_enableReqPending = true;
}

void jogAndSwInputs::statusEnableChanged(netlib::FieldObj* field) {
    if (!m_extInputs) return;
    const bool status = field && field->FieldVal() != 0;
    const bool hardware = m_fldEnableReq && m_fldEnableReq->FieldVal() != 0;
    // Either source is enough: status 0 with hardware 1 still reports true.
    Q_EMIT EnableReqChanged(status || hardware);
}

// ---------------------------------------------------------------- controls

namespace {

// Used for an unbound register only; a bound register that lacks the field gives a look with a
// null field instead.
[[noreturn]] void registerMissing(const char* which) {
    throw netlib::OutsideError(netlib::NetErrors::ParamMissing, QStringLiteral("jogAndSwInputs"),
                               QStringLiteral("The node has no %1").arg(QLatin1String(which)));
}

} // namespace

jogAndSwInputs::LedLook jogAndSwInputs::SetupHwLED(const QString& key, bool isAccLed) const {
    LedLook look;
    const bool ext = m_extInputs;
    if (isAccLed) {
        if (!m_accReg) registerMissing("register 180");
        // Colours are still filled in below for this case; only the field is left null.
        if (m_accReg->Fields().Exists(key) && key == QLatin1String("Trigger Detected"))
            look.keepBinding = true;
        else
            look.field = fieldOf(m_accReg, key);
    }
    // Tested after the register 180 branch, so it overrides the field or kept binding chosen
    // there. The LED gets colours but no field.
    if (key == kEnableReq) {
        look.keepBinding = false;
        look.field = nullptr;
        look.onColour = ext ? BrightOn : DimOn;
        look.offColour = ext ? BlackOff : GreyOff;
    } else if (ext) {
        // An LED of register 180 keeps its field in both modes; only its colours follow the mode.
        if (!isAccLed) {
            if (!m_statusReg) registerMissing("register 181");
            look.field = fieldOf(m_statusReg, key);
        }
        look.onColour = BrightOn;
        look.offColour = BlackOff;
    } else {
        if (!isAccLed) {
            if (!m_inReg) registerMissing("register 35");
            look.field = fieldOf(m_inReg, key);
        }
        look.onColour = DimOn;
        look.offColour = GreyOff;
    }
    return look;
}

jogAndSwInputs::LedLook jogAndSwInputs::SetupSwLED(const QString& key) const {
    LedLook look;
    if (m_extInputs) {
        // Software inputs have no effect in hardware mode, so the LED is bound to the constant 0
        // field and shows grey.
        look.field = m_offField.get();
        look.onColour = DimOn;
        look.offColour = GreyOff;
    } else {
        if (!m_statusReg) registerMissing("register 181");
        look.field = fieldOf(m_statusReg, key);
        look.onColour = BrightOn;
        look.offColour = BlackOff;
    }
    return look;
}

int jogAndSwInputs::UpdateCheckbox(bool enabled, bool checked) {
    if (enabled) return checked ? 501 : 500;
    return checked ? 504 : 503;
}

} // namespace halvane
