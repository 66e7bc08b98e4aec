/*
 * Turns the signals of the network library's event source into message log lines, requests on the
 * session and refreshes of the node tree. The session's networkChanged signal drives bind, which
 * drops the connections to the old source before it makes those to the new one. The error handlers
 * build a text and pass it to AddMessage, which stamps it and appends it to the one log window.
 * The enable and motion handlers only raise a flag on the session. Library reads that may throw
 * run inside netlib::skipFailure, so a failed read ends its own step and not the whole handler.
 */
#include "halvane/main/DriverEventFeed.h"

#include "common/StringTable.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/MsgForm.h"
#include "halvane/main/NodeTree.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "panels/scope/ScopePanel.h"
#include "platform/TickParts.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtWidgets/QApplication>

namespace halvane {

// Binds nothing itself: a source that exists already is followed only after the next
// networkChanged or a direct call of bind.
DriverEventFeed::DriverEventFeed(MainSession& session, NodeTree& tree,
                                 panels::ScopePanel& scope, QObject* parent)
    : QObject(parent), m_session(session), m_tree(tree), m_scope(scope) {
    // The driver events follow the session's network.
    connect(&m_session, &MainSession::networkChanged, this, [this] { bind(m_session.driverEvents()); });
}

// QObject drops connections too, but only after this class's members are gone. Unbinding here
// means no driver event can reach a half-destroyed feed.
DriverEventFeed::~DriverEventFeed() {
    bind(nullptr);
}

void DriverEventFeed::bind(netlib::DrvEvents* source) {
    for (const auto& c : m_connections)
        disconnect(c);
    // The old handles are dropped before anything is connected, so binding the same source twice
    // does not deliver each event twice.
    m_connections.clear();
    if (!source) return;
    using E = netlib::DrvEvents;
    m_connections << connect(source, &E::CommError, this, &DriverEventFeed::m_zuqDrvEvts_CommError);
    m_connections << connect(source, &E::CommErrorMsg, this, &DriverEventFeed::m_zuqDrvEvts_CommErrorMsg);
    m_connections << connect(source, &E::UserIDchanged, this, &DriverEventFeed::m_zuqDrvEvts_UserIDchanged);
    // A saved, loaded or changed configuration shows in the title (its file, "[modified]").
    m_connections << connect(source, &E::ConfigFileChanged, this, [this] { m_session.requests().title = true; });
    m_connections << connect(source, &E::DriveStateChange, this,
                             &DriverEventFeed::m_zuqDrvEvts_DriveStateChange);
    m_connections << connect(source, &E::EnableChanged, this, &DriverEventFeed::m_zuqDrvEvts_EnableChanged);
    m_connections << connect(source, &E::MotionDetected, this, &DriverEventFeed::m_zuqDrvEvts_MotionDetected);
}

// Only sets a flag, so several events before the flag is served merge into one refresh.
void DriverEventFeed::UpdateDriveState() {
    m_session.requests().driveState = true;
}

// ===========================================================================
// The message feed
// ===========================================================================

QString DriverEventFeed::logLine(const QString& text) {
    return MsgForm::timeStamp(QDateTime::currentDateTime()) + QStringLiteral(": ") + text;
}

MsgForm* DriverEventFeed::messageLog() const {
    return m_msgForm.data();
}

bool DriverEventFeed::handleClick(const QString& name, int) {
    if (name != QLatin1String("winMessagesItem")) return false;
    MsgForm* log = ensureMessageLog();
    log->show();
    log->raise();
    return true;
}

// Looks in three places in turn: the window already held, an open MsgForm among the top-level
// widgets, and last a new one. A window taken over keeps its own close behaviour; only one made
// here is set to hide.
MsgForm* DriverEventFeed::ensureMessageLog() {
    if (!m_msgForm) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<MsgForm*>(w)) {
                m_msgForm = f;
                break;
            }
    }
    if (!m_msgForm) {
        m_msgForm = new MsgForm();
        m_msgForm->setCloseForReal(false);
    }
    return m_msgForm;
}

void DriverEventFeed::closeMessageLog() {
    if (!m_msgForm) return;
    // Must come before close(), since a log made here is otherwise set not to close for real.
    m_msgForm->setCloseForReal(true);
    m_msgForm->close();
    // The QPointer turns null if close() has already destroyed the form, and deleting null does
    // nothing.
    delete m_msgForm.data();
    m_msgForm = nullptr;
}

void DriverEventFeed::AddMessage(const QString& text) {
    if (!m_msgForm) {
        m_msgForm = new MsgForm();
        m_msgForm->setCloseForReal(false);
    }
    // Each entry ends in CR LF, so the next one starts on a new line.
    m_msgForm->AppendStr(logLine(text) + QStringLiteral("\r\n"));
}

// ===========================================================================
// Driver events
// ===========================================================================

namespace {

// The error for a null object, with the missing member named in its source. It is thrown within
// skipFailure steps, where it abandons the text or check being worked on.
netlib::OutsideError notSet(const char* member) {
    return netlib::OutsideError(91, QStringLiteral("frmHalvaneMain:") + QString::fromLatin1(member),
                                QStringLiteral("Object variable not set"));
}

int nodeNumberOf(const netlib::PhysDriveObj* node) {
    if (!node) throw notSet("NodeNumber");
    return node->NodeNumber();
}

// v must be a valid object. A field it lacks becomes an error naming the field, so no comparison
// runs on a made-up value.
std::int64_t fieldOf(netlib::ValueObj* v, const char* name) {
    netlib::FieldObj* f = v->Field(QString::fromLatin1(name));
    if (!f) throw notSet(name);
    return f->FieldVal();
}

} // namespace

void DriverEventFeed::m_zuqDrvEvts_CommError(netlib::PhysDriveObj* theNode, std::int32_t ErrorCode,
                                             std::int32_t) {
    QString msg;
    // The message is built step by step; a failing read leaves it as far as it got.
    if (ErrorCode == netlib::NetErrors::CommPortError) {
        netlib::skipFailure([&] {
            msg = QStringLiteral("COM") +
                  (m_session.network() ? m_session.network()->CommErrorPort() : QString()) +
                  common::LoadResString(3048);
        });
        // Written at once because the line at the end needs a node: with theNode null, that one
        // fails before its AddMessage.
        netlib::skipFailure([&] { AddMessage(msg); });
    } else if (!m_session.network()) {
        // The cast shows a negative code as its 32-bit pattern: -1 becomes 0xFFFFFFFF.
        msg = QStringLiteral("CommError # 0x") +
              QString::number(static_cast<std::uint32_t>(ErrorCode), 16).toUpper();
    } else if (ErrorCode != netlib::NetErrors::CommNodeError) {
        netlib::skipFailure([&] { msg = m_session.network()->CommErrorText(ErrorCode); });
    } else {
        netlib::skipFailure([&] {
            msg = QStringLiteral("Node ") + QString::number(nodeNumberOf(theNode)) + QStringLiteral(": ") +
                  m_session.network()->CommErrorText(ErrorCode);
        });
        // A soft limit reached: the position limits are set in the status but not in
        // the soft-limit register.
        netlib::skipFailure([&] {
            if (!theNode) throw notSet("Param");
            netlib::ValueObj* status = theNode->Param(180);
            // This return leaves only the soft-limit step; the log line below is still written.
            if (fieldOf(status, "Going Disabled") != 0 || !theNode->ParamExists(149)) return;
            netlib::ValueObj* limits = theNode->Param(149);
            limits->Refresh();
            const auto val = [](netlib::ValueObj* v, const char* f) { return fieldOf(v, f); };
            // Example: "In Positive Limit" at 1 in parameter 180 and 0 in parameter 149 reports
            // the hit; 1 in both does not, unless the negative pair differs in that way.
            if ((val(status, "In Positive Limit") == 1 && val(limits, "In Positive Limit") == 0) ||
                (val(status, "In Negative Limit") == 1 && val(limits, "In Negative Limit") == 0))
                m_scope.setMoveProblem(QStringLiteral("Soft Limit Hit"));
        });
    }
    // With a network, a node error's text already begins with the node number, so it is logged as
    // it is. Other codes get the number appended, as in "text @ 3".
    if (ErrorCode == netlib::NetErrors::CommNodeError) {
        netlib::skipFailure([&] { AddMessage(msg); });
    } else {
        netlib::skipFailure([&] {
            QString line = msg + QStringLiteral(" @ ");
            line += QString::number(nodeNumberOf(theNode));
            AddMessage(line);
        });
    }
}

void DriverEventFeed::m_zuqDrvEvts_CommErrorMsg(netlib::PhysDriveObj* theNode, const QString& msgTxt) {
    // One statement: a failing read writes no line at all.
    netlib::skipFailure([&] {
        netlib::NetAdapter* adapter = theNode ? theNode->Adapter() : nullptr;
        // A null node and a node without an adapter end here alike, so theNode is known to be
        // valid when its UserID is read below.
        if (!adapter) throw notSet("Adapter");
        AddMessage(adapter->NetName() + QStringLiteral(":  ") + theNode->UserID() +
                   QStringLiteral(" error: ") + msgTxt);
    });
}

void DriverEventFeed::m_zuqDrvEvts_UserIDchanged(netlib::PhysDriveObj* drv) {
    netlib::skipFailure([&] {
        // Requested before the tree is looked at, so the title follows even for a node the tree
        // has no key for.
        m_session.requests().title = true;
        if (m_tree.NodeKey(drv).isEmpty()) return;
        m_tree.UpdateNodeCaption(drv);
    });
}

void DriverEventFeed::m_zuqDrvEvts_DriveStateChange(netlib::PhysDriveObj* theNode) {
    platform::TickPart part("main window");
    if (!m_session.network() || !m_session.currentNode()) return;
    netlib::skipFailure([&] {
        // Node state 8 goes through the session's flag; any other state, or a null node, refreshes
        // the tree at once.
        if (theNode && theNode->NodeState() == 8)
            UpdateDriveState();
        else
            m_tree.driveStateRefresh();
    });
}

// Neither argument is used: that something changed is enough to ask for the refresh, and without a
// network there is nothing to ask for.
void DriverEventFeed::m_zuqDrvEvts_EnableChanged(netlib::PhysDriveObj*, bool) {
    if (m_session.network()) UpdateDriveState();
}

void DriverEventFeed::m_zuqDrvEvts_MotionDetected(netlib::PhysDriveObj*, int) {
    if (m_session.network()) UpdateDriveState();
}

} // namespace halvane
