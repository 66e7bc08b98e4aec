#pragma once
// The driver events of the network library (communication errors and their
// texts, user-ID changes, drive-state, enable and motion changes) and the
// message feed they write to: the program's one message log window, whose
// lines carry the date and time.
//
// Handlers only request work that would call back into the library (the
// drive-state refresh is served by the next tick).

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <cstdint>

#include "halvane/foundation/MenuCommandPart.h"
#include "halvane/main/MessageFeed.h"


namespace netlib {
class DrvEvents;
class PhysDriveObj;
} // namespace netlib

namespace panels {
class ScopePanel;
}

namespace halvane {

class MainSession;
class MsgForm;
class NodeTree;

class DriverEventFeed : public QObject, public MessageFeed, public MenuCommandPart {
    Q_OBJECT
public:
    DriverEventFeed(MainSession& session, NodeTree& tree, panels::ScopePanel& scope,
                    QObject* parent = nullptr);
    ~DriverEventFeed() override;

    /// Follows the events of source (null: none).
    void bind(netlib::DrvEvents* source);

    // The message feed.
    /// One line of the message log (the log window is made when there is none).
    void AddMessage(const QString& text) override;
    /// The text of the message log line for text (date and time, ": ", text).
    static QString logLine(const QString& text);
    MsgForm* messageLog() const;
    /// The program's message log window: an open one is taken over, else one is made
    /// that hides on its close box until closeMessageLog.
    MsgForm* ensureMessageLog();
    /// The message log's menu entry shows the log.
    bool handleClick(const QString& name, int index) override;
    /// Closes the message log for real (the program ends).
    void closeMessageLog();

    // The six driver events.
    void m_zuqDrvEvts_CommError(netlib::PhysDriveObj* theNode, std::int32_t ErrorCode, std::int32_t Extra);
    void m_zuqDrvEvts_CommErrorMsg(netlib::PhysDriveObj* theNode, const QString& msgTxt);
    void m_zuqDrvEvts_UserIDchanged(netlib::PhysDriveObj* drv);
    void m_zuqDrvEvts_DriveStateChange(netlib::PhysDriveObj* theNode);
    void m_zuqDrvEvts_EnableChanged(netlib::PhysDriveObj* theNode, bool newState);
    void m_zuqDrvEvts_MotionDetected(netlib::PhysDriveObj* theNode, int how);

private:
    void UpdateDriveState();

    MainSession& m_session;
    NodeTree& m_tree;
    panels::ScopePanel& m_scope;
    QPointer<MsgForm> m_msgForm;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace halvane
