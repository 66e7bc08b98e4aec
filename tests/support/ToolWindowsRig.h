#pragma once
// The main window's tool-window host without the main window: the session, the
// registry a test fills, stand-ins for the panels and the tuner, and a host side
// that counts the requests to clear the alerts. A fixture puts it on its
// simulated network with onNode() and opens windows through `windows` as the
// menus do. List it after the base that owns the network, so that the windows
// go before the network does.
#include "halvane/journal/MotorJournals.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/main/ToolWindows.h"
#include "halvane/main/ToolWindowsHost.h"
#include "support/RecordingLog.h"
#include "support/StandInWindow.h"

#include <QtWidgets/QWidget>

namespace testsupport {

class NullToolWindowsHost : public halvane::ToolWindowsHost {
public:
    void centerOverMain(QWidget*) override {}
};

struct ToolWindowsRig {
    /// The network and the current node of the session.
    void onNode(netlib::NetLib& net, netlib::PhysDriveObj* node) {
        session.setNetwork(&net);
        session.setCurrentNode(node);
    }
    /// The open window of that type as its class, or null.
    template <class W> W* open(const char* type) {
        return qobject_cast<W*>(windows.FindForm(QString::fromLatin1(type)));
    }

    halvane::MainSession session;
    RecordingLog log;
    NullToolWindowsHost toolHost;
    halvane::ToolWindowRegistry registry;
    QWidget mainWindow;
    StandInWindow scope{QStringLiteral("ScopeFormOwz")};
    StandInWindow motor{QStringLiteral("DalZorbCtl")};
    StandInWindow tuner{QStringLiteral("toolAutoTune")};
    /// A rig is no program: its journals are kept in no file.
    halvane::MotorJournals journals{QString()};
    halvane::ToolWindows windows{session, log, registry, toolHost, scope, motor, tuner, journals, &mainWindow};
};

} // namespace testsupport
