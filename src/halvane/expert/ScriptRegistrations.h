#pragma once
// Which objects of the program a script may use, under which names, following the
// network: the system objects ("*" and "=sys.") and, while the network has nodes,
// "=nodes." and one name per supported node ("=ulx<n>.", "=brx<k>.", "=vyq<n>.").
// Refusals are logged to the network object's logger with the window's type name.

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace netlib {
class ISerialChannel;
class NetLib;
class ValueObj;
} // namespace netlib
namespace script {
class Engine;
}

namespace halvane {

class ScriptRegistrations {
public:
    ScriptRegistrations(script::Engine& engine, const QString& ownerTypeName);
    ~ScriptRegistrations();

    void setNetwork(netlib::NetLib* lib);
    netlib::NetLib* network() const { return m_lib; }
    /// Removes every registration and registers the system objects again.
    void killAutoInstances();
    /// The system objects and the network's nodes.
    void setupAutoInstances();
    /// Network state 1 or 7: rebuild with the nodes; 0: system objects only; others: nothing.
    void networkChanged(int state);

private:
    void log(const QString& text);

    script::Engine& m_engine;
    QString m_owner;
    QPointer<netlib::NetLib> m_lib;
    // the creatable objects a script gets as globals, made once per window
    std::unique_ptr<netlib::NetLib> m_secondLib;
    std::unique_ptr<netlib::ValueObj> m_value;
    std::unique_ptr<netlib::ISerialChannel> m_channel;
};

} // namespace halvane
