#pragma once
// The network states and errors of the main window: the supervisor's
// NetworkChanged (offline messages, the network row's caption and colour, the
// node to attach when a network is found), NetworkError (the message log and
// the scope panel's move problem), the access-level request, the operating
// mode's refusals, the network rows the background tick refreshes, and the
// ports (the port check, the detector's poll and events and what they show, the
// port list forced from the command line).

#include "halvane/main/PartContracts.h"
#include "halvane/main/PortViews.h"
#include "netlib/api/NetAdapter.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVector>
#include <cstdint>

namespace panels {
class DalOwzTemplateCtl;
} // namespace panels
class QLabel;

namespace netlib {
class FieldObj;
class NetAdapter;
class NetSupervisor;
class PhysDriveObj;
} // namespace netlib

namespace panels {
class ScopePanel;
}

namespace halvane {

class MainTrace;
class MessageFeed;
class MainSession;
class NodeTree;
class portDetector;

class NetworkStates : public QObject, public NetworkTick, private PortViews {
    Q_OBJECT
public:
    /// What the network states show on: the tree's logic, the offline panel, the
    /// scope panel, the port label and the port detector.
    struct Views {
        NodeTree& tree;
        panels::DalOwzTemplateCtl& offline;
        panels::ScopePanel& scope;
        QLabel& portLabel;
        portDetector& detector;
    };

    /// The other parts the states reach: the panel area, the tool windows, the filter
    /// menu and the brake entries.
    struct Parts {
        PanelArea& panels;
        ToolWindowRelease& tools;
        FilterMenu& filter;
        BrakeMenus& brakes;
    };

    /// A network's state change is signalled through the session (networkStateChanged)
    /// once the states have taken it in.
    NetworkStates(MainSession& session, MainTrace& log, MessageFeed& messages, Parts parts, Views views,
                  QObject* parent = nullptr);
    ~NetworkStates() override;

    /// Follows the events of the supervisor (null: none).
    void bind(netlib::NetSupervisor* supervisor);

    void m_netSuper_NetworkChanged(netlib::NetAdapter* theAdapter, int theState);
    void m_netSuper_NetworkError(netlib::NetAdapter* NetRef, const QVector<std::int32_t>& theErr);
    void m_netSuper_SysAccessLevelChanged(netlib::NetAdapter* adapter);
    /// The node refused a change of its operating mode: one box (after the tick) with the motor's
    /// reason; none while one is open or waiting to open.
    void m_opModeFld_UpdateError(std::int32_t code, const QString& Description);
    /// The box's text for a refusal with code and the library's description: the access level when
    /// that is the cause, the motor's reason, else the standard texts (enabled: changed while enabled;
    /// otherwise "Unsupported Operational Mode").
    static QString opModeRefusalText(std::int32_t code, const QString& description, bool enabled);
    void m_opModeFld_UpdateView(netlib::FieldObj* obj);

    /// 1-based position of adapter in the supervisor's Adapters; 0 when none.
    int AdapterIndex(const netlib::NetAdapter* adapter) const;
    /// Tree row of a network by key "Net-" + index; 0 when none.
    int findNetworkRow(int index) const;
    /// The message-log line of a node that is listed again after it went:
    /// "COM3:  Node 1: Axis B responding again".
    static QString NodeBackLine(const QString& netName, netlib::PhysDriveObj* node);
    /// The driver library's text of an error code ("" when it has none).
    static QString ErrCodeStr(std::int32_t code);
    /// The tree colour of a network row as last set by NetworkChanged (-1 none).
    std::int64_t lastNetworkRowColour() const { return m_lastRowColour; }

    // The main loop's work.
    /// Hands the port list to the library when it changed.
    void CheckPorts() override;
    void refreshNetworkRows() override;
    void pollPortDetector() override;
    void openForcedPorts(const QString& ports) override;
    // Ports.
    void m_zorbDiagDetect_PortRemoved(int portNumber);
    void m_zorbDiagDetect_PortArrived(int portNumber);
    void m_zorbDiagDetect_PortError(int errNum);

private:
    void setNetworkRowColour(int index, std::int64_t colour);
    void trace(const QString& text, int mask) const;
    // PortViews
    void setOfflineMessage(const QString& text) override;
    void setFoundExar(bool on) override;
    void setInitializing(bool on) override;
    void updateDriveStateEarly() override;
    void setPortLabel(const QString& text) override;
    void TraceLine(const QString& text, int mask) override;

    MainSession& m_session;
    MainTrace& m_log;
    MessageFeed& m_messages;
    Parts m_parts;
    Views m_views;
    std::int64_t m_lastRowColour = -1;
    /// Networks whose state changed while firmware was written, and whether all ports closed then.
    QList<QPointer<netlib::NetAdapter>> m_missed;
    bool m_missedAllClosed = false;
    void replayMissed(bool restartFollows);
    QList<QMetaObject::Connection> m_connections;
    /// The box of a refused change of the operating mode is open or waits for the tick's end.
    bool m_opModeBox = false;
};

} // namespace halvane
