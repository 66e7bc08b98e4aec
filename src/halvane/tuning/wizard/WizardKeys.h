#pragma once
// The tuning wizard's hot keys: Ctrl alone (the dead-man key of the powered
// set-area page: Hit on its press, HitUp on its release) and Ctrl or Alt with the
// keypad's plus and minus (the 1x and 5x jogs of the disable page, each usable
// while its own jog button is). They belong to the wizard's window and are
// registered with the network object while the wizard holds it.

#include <QtCore/QList>
#include <QtCore/QPointer>

class QWidget;

namespace netlib {
class NetLib;
}
namespace uitools {
class HotKeyObj;
}

namespace halvane {

class WizardController;

class WizardKeys {
public:
    /// Creates the five keys, owned by controller and acting on it.
    explicit WizardKeys(WizardController& controller);

    /// The window the keys belong to.
    void setOwner(QWidget* owner) { m_owner = owner; }
    /// The network object keys are registered with (null: none).
    void setNet(netlib::NetLib* net);
    /// Adds a key and registers it while a network object is held.
    void RegFKey(uitools::HotKeyObj* hk, int keyCon, int Shift, bool allForms, int action);
    void registerAll();
    void unregisterAll();
    /// 0 Ctrl (dead-man), 1 Ctrl+keypad plus, 2 Ctrl+keypad minus, 3 Alt+keypad plus,
    /// 4 Alt+keypad minus.
    uitools::HotKeyObj* key(int index) const { return m_hotKeys.value(index); }

private:
    QList<uitools::HotKeyObj*> m_hotKeys;
    QWidget* m_owner = nullptr; ///< the view, which outlives the keys
    QPointer<netlib::NetLib> m_net;
    bool m_registered = false;
};

} // namespace halvane
