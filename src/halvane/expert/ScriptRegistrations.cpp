/*
 * Keeps the set of objects that scripts in the engine can reach in step with the network. Each
 * rebuild starts in killAutoInstances, which clears the old registrations and puts the system
 * objects back; setupAutoInstances then adds the nodes on top, so names from an earlier node list
 * do not linger. networkChanged chooses between the two by state. The engine is borrowed, the
 * network pointer turns null when the network object dies, and the helper objects are owned here
 * and reused. A refused registration is logged and the remaining ones still go ahead.
 */
#include "halvane/expert/ScriptRegistrations.h"

#include "halvane/expert/ScriptObjects.h"
#include "netlib/api/Flasher.h"
#include "netlib/api/ISerialChannel.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "script/Engine.h"
#include "script/QObjectHost.h"

namespace halvane {

using script::QObjectHost;

ScriptRegistrations::ScriptRegistrations(script::Engine& engine, const QString& ownerTypeName)
    : m_engine(engine), m_owner(ownerTypeName) {}

ScriptRegistrations::~ScriptRegistrations() = default;

void ScriptRegistrations::setNetwork(netlib::NetLib* lib) { m_lib = lib; }

void ScriptRegistrations::log(const QString& text) {
    // The logger belongs to the network object, so without a network the text is dropped.
    if (m_lib)
        m_lib->Logger()->LogLine(m_owner + text);
}

void ScriptRegistrations::killAutoInstances() {
    m_engine.removeRegistrations(QString());
    if (!m_lib)
        return;
    // The three helpers are created on the first rebuild that has a network and kept afterwards,
    // so later rebuilds register the same instances again.
    if (!m_secondLib)
        m_secondLib = std::make_unique<netlib::NetLib>();
    if (!m_value)
        m_value = std::make_unique<netlib::ValueObj>();
    if (!m_channel)
        m_channel = std::make_unique<netlib::ISerialChannel>();
    const QString star = QStringLiteral("*");
    if (!m_engine.registerObject(star, QObjectHost::wrap(ScriptNet::of(m_secondLib.get()))))
        log(QStringLiteral(".KillAutoInstances failed to register NetLib"));
    if (!m_engine.registerObject(star, QObjectHost::wrap(ScriptValue::of(m_value.get()))))
        log(QStringLiteral(".KillAutoInstances failed to register ValueObj"));
    // One wrapped value serves both the "*" and the "=sys." registration below.
    const script::Value net = QObjectHost::wrap(ScriptNet::of(m_lib));
    if (!m_engine.registerObject(star, net))
        log(QStringLiteral(".KillAutoInstances failed to register NetLib"));
    if (!m_engine.registerObject(QStringLiteral("=sys."), net))
        log(QStringLiteral(".KillAutoInstances failed to register net"));
    // a library without a flasher refuses like a registration would: the rest still registers
    netlib::Flasher* flasher = nullptr;
    netlib::skipFailure([&] { flasher = m_lib->Flasher(); });
    // A null flasher, whether returned as such or left over from a skipped failure, takes the same
    // logging path as a refusal.
    if (!flasher || !m_engine.registerObject(star, QObjectHost::wrap(flasher)))
        log(QStringLiteral(".KillAutoInstances failed to register flash"));
    if (!m_engine.registerObject(star, QObjectHost::wrap(ScriptSerialChannel::of(m_channel.get()))))
        log(QStringLiteral(".KillAutoInstances failed to register serial channel"));
}

void ScriptRegistrations::setupAutoInstances() {
    try {
        killAutoInstances();
        if (!m_lib)
            return;
        if (!m_engine.registerObject(QStringLiteral("=nodes."), QObjectHost::wrap(ScriptNodes::of(m_lib))))
            log(QStringLiteral(".SetupAutoInstances failed to register nodes"));
        // Brixel motors are numbered by successful registrations, not by node number: if the first
        // of three is refused, the other two become "=brx0." and "=brx1.".
        int brixel = 0;
        for (netlib::PhysDriveObj* node : m_lib->Nodes()) {
            const QString type = node->typeName();
            QString name;
            if (type == QLatin1String("nodeMorvekUlx"))
                name = QStringLiteral("=ulx%1.").arg(node->NodeNumber());
            else if (type == QLatin1String("nodeBrixelMotor"))
                name = QStringLiteral("=brx%1.").arg(brixel);
            else if (type == QLatin1String("nodeZORBMotor"))
                name = QStringLiteral("=vyq%1.").arg(node->NodeNumber());
            else
                continue;
            if (m_engine.registerObject(name, QObjectHost::wrap(ScriptNode::of(node)))) {
                if (type == QLatin1String("nodeBrixelMotor"))
                    ++brixel;
            } else {
                log(QStringLiteral(".SetupAutoInstances failed to register drive"));
            }
        }
    } catch (const std::exception& e) {
        // An exception ends the loop early, but what was registered before it stays registered.
        log(QStringLiteral(".SetupAutoInstances: failed err=%1").arg(QString::fromUtf8(e.what())));
    }
}

void ScriptRegistrations::networkChanged(int state) {
    try {
        if (state == 1 || state == 7)
            setupAutoInstances();
        else if (state == 0)
            killAutoInstances();
    } catch (const std::exception&) {
        // a failing change ends the handler silently
    }
}

} // namespace halvane
