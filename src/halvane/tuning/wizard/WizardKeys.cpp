/*
 * Builds the wizard's hot keys as children of the controller and turns their presses and releases
 * into calls on it. setNet has to come before registerAll, which does nothing without a network
 * object, and unregisterAll needs that object still set.
 */
#include "halvane/tuning/wizard/WizardKeys.h"

#include "halvane/tuning/wizard/WizardController.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/SkipFailure.h"
#include "uitools/HotKeyObj.h"

namespace halvane {

using uitools::HotKeyObj;

WizardKeys::WizardKeys(WizardController& c) {
    // Both edges matter: a press starts a jog, and its release must end it.
    const auto make = [this, &c](int key, int shift) {
        auto* hk = new HotKeyObj(&c);
        RegFKey(hk, key, shift, false, HotKeyObj::FireOnBoth);
        return hk;
    };
    HotKeyObj* deadman = make(17, HotKeyObj::CtrlKey);
    QObject::connect(deadman, &HotKeyObj::Hit, &c, [&c] { c.deadmanDown(); });
    QObject::connect(deadman, &HotKeyObj::HitUp, &c, [&c] { c.deadmanUp(); });
    // Row order gives hotKey() its numbers 1 to 4, while index names the jog button: Alt with 109
    // is key 4 but jog 2, "-5x".
    const struct {
        int key, shift, index;
    } jogs[] = {{107, HotKeyObj::CtrlKey, 1},
                {109, HotKeyObj::CtrlKey, 0},
                {107, HotKeyObj::AltKey, 3},
                {109, HotKeyObj::AltKey, 2}};
    for (const auto& j : jogs) {
        HotKeyObj* hk = make(j.key, j.shift);
        QObject::connect(hk, &HotKeyObj::Hit, &c, [&c, j] { c.jogKey(j.index, true); });
        QObject::connect(hk, &HotKeyObj::HitUp, &c, [&c, j] { c.jogKey(j.index, false); });
    }
}

void WizardKeys::setNet(netlib::NetLib* net) {
    m_net = net;
}

void WizardKeys::RegFKey(HotKeyObj* hk, int keyCon, int Shift, bool allForms, int action) {
    if (!hk) return;
    // A key passed again is set up anew, not listed twice.
    if (!m_hotKeys.contains(hk)) m_hotKeys << hk;
    hk->setKeyCode(keyCon);
    hk->setShiftState(Shift);
    hk->setAction(action);
    if (!allForms) hk->setOwnerForm(m_owner);
    if (m_net) m_net->RegisterHotKey(hk);
}

void WizardKeys::registerAll() {
    if (!m_net) return;
    for (HotKeyObj* hk : m_hotKeys) {
        // The constructor ran before setKeyOwner could, so the owner is set here.
        hk->setOwnerForm(m_owner);
        m_net->RegisterHotKey(hk);
    }
    m_registered = true;
}

void WizardKeys::unregisterAll() {
    if (!m_registered || !m_net) return;
    for (HotKeyObj* hk : m_hotKeys) {
        netlib::skipFailure([&] { m_net->UnRegisterHotKey(hk); });
        hk->setOwnerForm(nullptr);
    }
    m_registered = false;
}

} // namespace halvane
