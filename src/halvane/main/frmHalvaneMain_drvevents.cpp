// Driver events that write to the message log, and the message feed itself.

#include "halvane/main/frmHalvaneMain.h"

#include "halvane/main/ToolWindows.h"
#include "panels/motor/MotorPanel.h"
#include "panels/scope/ScopePanel.h"
#include "uitools/ToolWindow.h"
#include "halvane/tuner/AutoTuner.h"
#include "halvane/main/MotorFileCommands.h"
#include "halvane/main/frmHalvaneMain_p.h"

#include "common/StringTable.h"
#include "halvane/main/MsgForm.h"
#include "halvane/main/NodeTree.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

// Appends one line to the message log, creating the log window on the first message without
// showing it. logLine prepares the text, and CR and LF end the line.
void frmHalvaneMain::AddMessage(const QString& text) {
    if (!m_msgForm) {
        m_msgForm = new MsgForm();
        m_msgForm->setCloseForReal(false);
    }
    if (!m_msgForm) return;
    m_msgForm->AppendStr(logLine(text) + QStringLiteral("\r\n"));
}

namespace {

// Builds error 91 with the name of the missing member. It is thrown inside mainwin::skip, so a
// null object costs only the step it occurs in.
netlib::OutsideError notSet(const char* member) {
    return netlib::OutsideError(91, QStringLiteral("frmHalvaneMain:") + QString::fromLatin1(member),
                                QStringLiteral("Object variable not set"));
}

int nodeNumberOf(const netlib::PhysDriveObj* node) {
    if (!node) throw notSet("NodeNumber");
    return node->NodeNumber();
}

std::int64_t fieldOf(netlib::ValueObj* v, const char* name) {
    netlib::FieldObj* f = v->Field(QString::fromLatin1(name));
    if (!f) throw notSet(name);
    return f->FieldVal();
}

} // namespace

// Builds a text that suits the error code, looks for a soft limit behind a node error, then logs.
// Steps that read the network or the node run under their own skip, so a failing one doesn't stop
// those after it.
void frmHalvaneMain::m_zuqDrvEvts_CommError(netlib::PhysDriveObj* theNode, std::int32_t ErrorCode,
                                            std::int32_t) {
    QString msg;
    // The message is built step by step; a failing read leaves it as far as it got.
    if (ErrorCode == netlib::NetErrors::CommPortError) {
        mainwin::skip([&] {
            msg = QStringLiteral("COM") + (m_session.network() ? m_session.network()->CommErrorPort() : QString()) +
                  LoadResString(3048);
        });
        mainwin::skip([&] { AddMessage(msg); });
    } else if (!m_session.network()) {
        // The cast shows the code's 32 bits as unsigned: 26 gives 1A and -1 gives FFFFFFFF.
        msg = QStringLiteral("CommError # 0x") +
              QString::number(static_cast<std::uint32_t>(ErrorCode), 16).toUpper();
    } else if (ErrorCode != netlib::NetErrors::CommNodeError) {
        mainwin::skip([&] { msg = m_session.network()->CommErrorText(ErrorCode); });
    } else {
        mainwin::skip([&] {
            msg = QStringLiteral("Node ") + QString::number(nodeNumberOf(theNode)) + QStringLiteral(": ") +
                  m_session.network()->CommErrorText(ErrorCode);
        });
        // A soft limit reached: the position limits are set in the status but not in
        // the soft-limit register.
        mainwin::skip([&] {
            if (!theNode) throw notSet("Param");
            netlib::ValueObj* status = theNode->Param(180);
            // This return leaves only the lambda, so the message is still logged.
            if (fieldOf(status, "Going Disabled") != 0 || !theNode->ParamExists(149)) return;
            netlib::ValueObj* limits = theNode->Param(149);
            // Read anew before the comparison. Status 1 with register 0 on the same side counts as
            // a soft limit; 1 and 1 sets no move problem.
            limits->Refresh();
            const auto val = [](netlib::ValueObj* v, const char* f) { return fieldOf(v, f); };
            if ((val(status, "In Positive Limit") == 1 && val(limits, "In Positive Limit") == 0) ||
                (val(status, "In Negative Limit") == 1 && val(limits, "In Negative Limit") == 0))
                ScopeFormBrx1->setMoveProblem(QStringLiteral("Soft Limit Hit"));
        });
    }
    // A node error's text already begins with the node number. For other codes the number is
    // added, as in " @ 3", and a null node drops that line.
    if (ErrorCode == netlib::NetErrors::CommNodeError) {
        mainwin::skip([&] { AddMessage(msg); });
    } else {
        mainwin::skip([&] {
            QString line = msg + QStringLiteral(" @ ");
            line += QString::number(nodeNumberOf(theNode));
            AddMessage(line);
        });
    }
}

void frmHalvaneMain::m_zuqDrvEvts_CommErrorMsg(netlib::PhysDriveObj* theNode, const QString& msgTxt) {
    // One statement: a failing read writes no line at all.
    mainwin::skip([&] {
        // A null node and a node without an adapter end the same way, in the throw below and with
        // no line.
        netlib::NetAdapter* adapter = theNode ? theNode->Adapter() : nullptr;
        if (!adapter) throw notSet("Adapter");
        AddMessage(adapter->NetName() + QStringLiteral(":  ") + theNode->UserID() +
                   QStringLiteral(" error: ") + msgTxt);
    });
}

void frmHalvaneMain::m_zuqDrvEvts_UserIDchanged(netlib::PhysDriveObj* drv) {
    mainwin::skip([&] {
        // The title request is raised even for a node without a tree key; the tree caption and
        // RequestTitleUpdate need the key.
        m_session.requests().title = true;
        if (m_nodeTree->NodeKey(drv).isEmpty()) return;
        m_nodeTree->UpdateNodeCaption(drv);
        RequestTitleUpdate();
    });
}
