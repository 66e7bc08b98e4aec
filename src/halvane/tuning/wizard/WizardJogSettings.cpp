#include "halvane/tuning/wizard/WizardJogSettings.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/TickParts.h"

#include <QtCore/QObject>

namespace halvane {

namespace {
constexpr int kJogVelocity = 213;
constexpr int kJogAccel = 214;
} // namespace

/// The held values of one node; a child of the node object, so that it goes with it.
class WizardJogSettings::Held : public QObject {
public:
    Held(netlib::NetLib* net, netlib::PhysDriveObj* node)
        : QObject(node), settings(MotorJournals::keyOf(*node)), m_net(net), m_node(node) {
        setObjectName(name());
        settings.setNode(node);
    }
    static QString name() { return QStringLiteral("WizardJogSettings"); }
    /// What is held for node, also by a wizard gone meanwhile; null when nothing is.
    static Held* of(netlib::PhysDriveObj* node) {
        return dynamic_cast<Held*>(node->findChild<QObject*>(name(), Qt::FindDirectChildrenOnly));
    }

    /// The page's own journal of the two values (it ends with the page, not with a run).
    MotorJournal settings;

    /// Stops waiting for the node (the page holds the values again).
    void stopWaiting() {
        disconnect(m_tick);
        m_tick = {};
    }

    /// Writes the held values back; what the node does not take yet goes back on the first
    /// network tick on which it answers.
    void putBack() {
        stopWaiting();
        settings.end(MotorJournal::End::Error);
        if (settings.empty()) {
            deleteLater();
            return;
        }
        DebuggingFlags::DebugTrace(QStringLiteral("frmAutotuneWizard: the motor does not answer; its jog velocity "
                                                  "and acceleration go back when it answers again"),
                                   -1);
        if (!m_net) return;
        m_tick = connect(m_net->AppEvents(), &netlib::AppEvents::TimerTick, this, [this] {
    platform::TickPart part("wizard jog");
            if (settings.answers()) putBack();
        });
    }

private:
    QPointer<netlib::NetLib> m_net;
    QPointer<netlib::PhysDriveObj> m_node;
    QMetaObject::Connection m_tick;
};

void WizardJogSettings::enter(netlib::NetLib* net, netlib::PhysDriveObj* node) {
    if (!node) return;
    // A put-back still waiting for this node holds the user's values: the page keeps them.
    if (!m_held || m_held->parent() != node) m_held = Held::of(node);
    if (!m_held) m_held = new Held(net, node);
    m_held->stopWaiting();
    MotorJournal& held = m_held->settings;
    auto set = [&](int number, auto&& value) {
        netlib::skipFailure([&] {
            netlib::ValueObj& p = *node->Param(number);
            held.hold(p);
            p.Value()->setDblValue(value());
        });
    };
    set(kJogVelocity, [&] { return 2 * node->Param(TuningParam::EncDens)->Value()->DblValue(); });
    set(kJogAccel, [&] { return node->Param(TuningParam::EStopDec)->Value()->DblValue(); });
    if (held.empty()) m_held->deleteLater();
}

void WizardJogSettings::leave() {
    if (Held* h = m_held) {
        m_held = nullptr;
        h->putBack();
    }
}

} // namespace halvane
