#pragma once
// The main window's tool-window host over the simulated network, with the
// status windows registered and "Axis A" as the current node: what a test needs
// to open a status window through its menu handler and to re-attach and release
// it as the main window does.
#include "PanelTestHost.h"
#include "StatusToolHost.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/main/ToolWindows.h"
#include "halvane/status/StatusWindows.h"
#include "support/RecordingLog.h"
#include "support/StandInWindow.h"

#include <QtWidgets/QWidget>

namespace statustest {

struct StatusWindowsHost {
    StatusWindowsHost() {
        halvane::registerStatusWindows(registry);
        session.setNetwork(&host.net());
        session.setCurrentNode(host.node(1));
    }
    /// The open window of that type as its class, or null.
    template <class W> W* open(const char* type) {
        return qobject_cast<W*>(windows.FindForm(QString::fromLatin1(type)));
    }

    testsupport::PanelTestHost host;
    halvane::MainSession session;
    RecordingLog log;
    StatusToolHost toolHost;
    halvane::ToolWindowRegistry registry;
    QWidget mainWindow;
    StandInWindow scope{QStringLiteral("ScopeFormOwz")};
    StandInWindow motor{QStringLiteral("DalZorbCtl")};
    StandInWindow tuner{QStringLiteral("toolAutoTune")};
    halvane::ToolWindows windows{session, log, registry, toolHost, scope, motor, tuner, &mainWindow};
};

} // namespace statustest
