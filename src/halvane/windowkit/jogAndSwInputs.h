#pragma once
// Drives one node's inputs and motion from the PC, without a window:
// - switches inputs A and B between the motor's hardware lines and values set by
//   software (bits 6 and 7 of the input-source register 405) and follows that
//   register on every TimerTick;
// - passes a software enable request (407 "Enable Req") while software has the
//   inputs, and reports changes of the enable request and of the input mode
//   (EnableReqChanged, IOchanged);
// - decides how the owner's field LEDs and check boxes show the hardware or the
//   software state (which field, which colours, which picture);
// - jogs the node at the jog speed and acceleration.
//
// The jog beeps and ends when a call fails; nothing here throws into the network
// library's dispatch.

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace netlib {
class AppEvents;
class FieldObj;
class MotionObj;
class NetLib;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class jogAndSwInputs : public QObject {
    Q_OBJECT
public:
    // LED colours as the platform stores them (red in the low byte).
    static constexpr std::uint32_t BrightOn = 0xFFB900;
    static constexpr std::uint32_t DimOn = 0xAA7B00;
    static constexpr std::uint32_t BlackOff = 0x000000;
    static constexpr std::uint32_t GreyOff = 0x797979;
    /// Bits 6 and 7 of 405: inputs A and B under software control.
    static constexpr std::int32_t SoftwareInputBits = 0xC0;

    /// How a field LED is to look.
    struct LedLook {
        bool keepBinding = false;          ///< leave the LED bound as it is
        netlib::FieldObj* field = nullptr; ///< the field to bind (null: none) unless keepBinding
        std::uint32_t onColour = 0;
        std::uint32_t offColour = 0;
    };

    explicit jogAndSwInputs(QObject* parent = nullptr);
    ~jogAndSwInputs() override;

    // ---- jog values ------------------------------------------------------------
    /// The jog acceleration (the node's 214 when attached, else a local value).
    netlib::ValueObj* JogAccel() const { return m_jogAccel; }
    /// null: a new local value.
    void setJogAccel(netlib::ValueObj* v);
    netlib::ValueObj* JogSpeed() const { return m_jogSpeed; }
    void setJogSpeed(netlib::ValueObj* v);

    // ---- binding -----------------------------------------------------------------
    /// Attaches the node (null: withdraws the software enable request, then drops it).
    void NodeRef(netlib::PhysDriveObj* node);
    /// The network object whose TimerTick the class follows (null: none).
    void NetRef(netlib::NetLib* net);

    // ---- jog -----------------------------------------------------------------------
    /// Starts a velocity move at the jog speed (negative when reverse) with the jog
    /// acceleration as acceleration and deceleration; the node's own acceleration and
    /// deceleration are put back on every path.
    void JogStart(bool reverseDir);
    /// Stops the jog (node stop 65).
    void JogEnd();

    // ---- inputs and enable ------------------------------------------------------
    bool ExternalInputs() const { return m_extInputs; }
    /// True: the hardware inputs; false: software controls inputs A and B.
    void setExternalInputs(bool external);
    /// Software enable request; only while software controls the inputs.
    void setEnableReq(bool on);
    bool EnableReq() const;
    /// The field setEnableReq writes (null: none bound).
    netlib::FieldObj* forceEnabledField() const { return m_fldForceEnabled.data(); }

    // ---- how the owner's controls look ----------------------------------------
    /// A hardware-state LED showing the field named key (isAccLed: of register 180).
    /// Throws when a register it needs is unbound.
    LedLook SetupHwLED(const QString& key, bool isAccLed) const;
    /// A software-input LED showing the field named key.
    LedLook SetupSwLED(const QString& key) const;
    /// The picture (icon resource) of a check box: 500/501 enabled, 503/504 disabled.
    static int UpdateCheckbox(bool enabled, bool checked);

    /// The bits of 405 for a mode: v with bits 6 and 7 set (software) or cleared.
    static std::int32_t inputSourceBits(std::int32_t v, bool external);
    /// Whether a 405 value means the hardware inputs (both bits 6 and 7 set is software).
    static bool externalFromSource(double value);

    /// The beep of a failing jog (tests replace it).
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }
    /// The field an LED is bound to for "always off".
    netlib::FieldObj* offField() const { return m_offField.get(); }

    /// The tick's work (TimerTick of the network object).
    void TimerTick();

Q_SIGNALS:
    /// The class switched the inputs back to the hardware on its own (always true).
    void IOchanged(bool inExternalMode);
    void EnableReqChanged(bool newState);

private:
    void InitJogSpeed();
    void InitJogAccel();
    void dropNodeRefs();
    void hwEnableChanged();
    void statusEnableChanged(netlib::FieldObj* field);
    void beep();
    static netlib::FieldObj* fieldOf(netlib::ValueObj* reg, const QString& key);

    QPointer<netlib::PhysDriveObj> m_node;
    QPointer<netlib::MotionObj> m_motion;
    QPointer<netlib::ValueObj> m_inSrc, m_userOut, m_inReg, m_statusReg, m_accReg;
    QPointer<netlib::FieldObj> m_fldForceEnabled, m_fldEnableReqStatus, m_fldEnableReq;
    QPointer<netlib::ValueObj> m_jogSpeed, m_jogAccel;
    std::vector<std::unique_ptr<netlib::ValueObj>> m_localValues;
    std::unique_ptr<netlib::FieldObj> m_offField;
    QMetaObject::Connection m_tickConn, m_hwEnableConn, m_statusEnableConn;
    bool m_extInputs = false;
    bool m_enableReqPending = false;
    bool m_extAtEnableChange = false;
    std::function<void()> m_beep;
};

} // namespace halvane
