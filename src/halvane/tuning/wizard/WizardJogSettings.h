#pragma once
// The motor's jog settings that the disable page changes for its jogs: parameter 213
// (jog velocity) becomes twice parameter 18 and parameter 214 (jog acceleration) the
// E-stop deceleration, parameter 102. The motor keeps them for its own jogs (the motor
// panel's), so the user's values go back whenever the page is left, whichever way, and
// when the wizard closes or lets go of the node. Where the node does not answer at that
// moment, they stay held and go back on the first network tick on which it answers
// again, also when the wizard is gone by then: what is held lives with the node object.

#include <QtCore/QPointer>

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

class WizardJogSettings {
public:
    /// The disable page was entered: holds the user's values (a put-back still waiting
    /// keeps the values it holds), then writes the page's. A value that cannot be read is
    /// not written either.
    void enter(netlib::NetLib* net, netlib::PhysDriveObj* node);
    /// The page was left, or the wizard closes: the held values go back now, or once the
    /// node answers again. Nothing happens when nothing is held.
    void leave();

private:
    class Held;
    QPointer<Held> m_held;
};

} // namespace halvane
