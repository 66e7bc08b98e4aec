#include "halvane/main/MainTickDispatcher.h"

#include "netlib/api/AppEvents.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/SkipFailure.h"
#include "platform/TickGuard.h"
#include "platform/TickParts.h"

#include <QtCore/QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

namespace halvane {

namespace {

/// Sets a flag for the lifetime of the guard (also when the work throws).
class RunningGuard {
public:
    explicit RunningGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningGuard() { m_flag = false; }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    bool& m_flag;
};

} // namespace

MainTickDispatcher::MainTickDispatcher(MainSession& session, MainTickServices& services, Parts parts)
    : m_session(session), m_req(session.requests()), m_services(services), m_parts(parts) {
    if (!qEnvironmentVariableIsSet("HALVANE_TICK_REPORT")) return;
    m_tickGaps = qEnvironmentVariableIsSet("HALVANE_TICK_GAPS");
    bool ok = false;
    const double seconds = qEnvironmentVariable("HALVANE_TICK_REPORT").toDouble(&ok);
    setTickReport(
        [](const QString& line) {
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            std::fflush(stderr);
        },
        ok && seconds > 0 ? seconds * 1000.0 : 1000.0);
}

void MainTickDispatcher::setTickReport(std::function<void(const QString&)> sink, double periodMs) {
    m_tickReport = std::move(sink);
    m_tickReportMs = periodMs;
    m_nextTickReportMs = -1.0;
}

void MainTickDispatcher::reportLargestTick(netlib::AppEvents& events) {
    // The ticks' CPU time is read from now on (nothing reads the thread's CPU clock otherwise).
    events.setTickCpuTimed(static_cast<bool>(m_tickReport));
    platform::TickParts::setEnabled(static_cast<bool>(m_tickReport));
    const double now = m_services.elapsedMs();
    if (!m_tickReport || now < m_nextTickReportMs) return;
    m_nextTickReportMs = now + m_tickReportMs;
    const netlib::AppEvents::TickTime t = events.takeLargestTick();
    // How late the latest tick began tells how long the program was held (the motors went on).
    QString line = QStringLiteral("largest tick: %1 us wall, %2 us cpu with %3 minor and %4 major page faults, "
                                  "began up to %5 ms late")
                       .arg((t.wallNs + 500) / 1000)
                       .arg((t.cpuNs + 500) / 1000)
                       .arg(t.minorFaults)
                       .arg(t.majorFaults)
                       .arg((t.lateNs + 500000) / 1000000);
    const QString parts = platform::TickParts::takeLongest();
    if (!parts.isEmpty()) line += QStringLiteral("; longest part: ") + parts;
    m_tickReport(line);
    if (m_tickGaps) {
        m_tickReport(QStringLiteral("largest tick gap: %1 us").arg((m_largestTickGapNs + 500) / 1000));
        m_largestTickGapNs = 0;
    }
}

void MainTickDispatcher::TimerTick() {
    if (!m_parts.network.hasNetwork()) return;
    if (m_tickGaps) {
        const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        if (m_lastTimerTickNs >= 0) m_largestTickGapNs = std::max(m_largestTickGapNs, now - m_lastTimerTickNs);
        m_lastTimerTickNs = now;
    }
    const platform::TickGuard::Scope inTick;
    try {
        // Hot-key poll.
        m_services.hotKeyPoll();

        // Port check; cleared after its work. A check already running further
        //    up the stack is not started again.
        if (m_req.portCheck && !m_inCheckPorts) {
            {
                RunningGuard g(m_inCheckPorts);
                m_parts.networks.CheckPorts();
            }
            m_req.portCheck = false;
        }

        // Tree click; cleared after its work.
        if (m_req.treeClick && !m_inTreeClick) {
            {
                RunningGuard g(m_inTreeClick);
                m_parts.tree.ProcessTreeClick();
            }
            m_req.treeClick = false;
        }

        // Drive state: cleared before its work.
        if (m_req.driveState) {
            m_req.driveState = false;
            m_parts.tree.driveStateRefresh();
        }

        // Access level, then a menu-focus request; cleared after its work.
        if (m_req.access && !m_inAccess) {
            {
                RunningGuard g(m_inAccess);
                m_parts.menus.accessLevelRefresh();
            }
            m_req.focus = true;
            m_req.access = false;
        }

        // Pending node.
        if (m_session.pendingNode() != -1 && !m_inAttach) servePendingNode();
    } catch (const netlib::OutsideError& e) {
        m_services.timerTickFailed(e.description());
    } catch (const std::exception& e) {
        m_services.timerTickFailed(QString::fromLocal8Bit(e.what()));
    }
}

void MainTickDispatcher::servePendingNode() {
    const int n = m_parts.network.nodeCount();
    bool attach = true;
    if (m_session.pendingNode() <= n) {
        m_parts.attach.stopLiveAcquisition();
    } else if (n >= 1) {
        m_session.setPendingNode(1);
    } else {
        m_session.setPendingNode(-1);
        attach = false;
    }
    const int served = m_session.pendingNode();
    if (attach) {
        RunningGuard g(m_inAttach);
        m_parts.attach.AttachNodeProc();
    }
    m_parts.tree.setTreeStates(served);
    // A node requested while the attach ran stays pending for the next tick;
    // the served request is done.
    if (m_session.pendingNode() == served) m_session.setPendingNode(-1);
}

template <class Fn> void MainTickDispatcher::backgroundStep(const char* name, Fn&& fn) {
    platform::TickPart part(name);
    netlib::skipFailure(fn, [&](const QString& description) {
        m_services.backgroundStepFailed(QString::fromLatin1(name), description);
    });
}

void MainTickDispatcher::BackgroundTick() {
    if (m_session.flashMode()) return;
    const platform::TickGuard::Scope inTick;

    // Show request.
    if (m_req.show) {
        backgroundStep("show", [&] { m_services.showWindow(); });
        m_req.show = false;
    }

    // Title, unless held.
    if (m_req.title && !m_req.hold) {
        backgroundStep("title", [&] { m_services.UpdateFormCaption(); });
        m_req.title = false;
    }

    // Network rows and the brake state.
    backgroundStep("rows", [&] { m_parts.networks.refreshNetworkRows(); });

    // Ports.
    backgroundStep("ports", [&] {
        if (m_session.forcedPort().isEmpty()) {
            const double now = m_services.elapsedMs();
            if (m_req.nextPollMs < now) {
                m_parts.networks.pollPortDetector();
                m_req.nextPollMs = m_services.elapsedMs() + kPortPollMs;
            }
        } else if (m_parts.network.supervisorPortText().trimmed() != m_session.forcedPort() &&
                   m_parts.network.hasNetwork()) {
            m_parts.networks.openForcedPorts(m_session.forcedPort());
        }
    });

    // Deferred attach: the hold ends here.
    if (m_req.attach && !m_inAttach) {
        m_req.hold = false;
        backgroundStep("attach", [&] {
            RunningGuard g(m_inAttach);
            m_parts.attach.AttachNodeProc();
        });
    }

    // Menu focus, unless held.
    if (m_req.focus && !m_req.hold) {
        backgroundStep("focus", [&] { m_services.UpdateFocus(m_session.windowActive()); });
        m_req.focus = false;
    }

    // Resolution refresh, unless held.
    if (m_req.resolution && !m_req.hold) {
        backgroundStep("resolution", [&] { m_parts.menus.UpdateResProc(); });
        m_req.resolution = false;
    }

    // Node reset.
    if (m_req.reset) {
        backgroundStep("reset", [&] { m_parts.network.resetCurrentNode(); });
        m_req.reset = false;
    }

    // The largest tick, for a measuring script.
    if (m_tickReport)
        if (netlib::AppEvents* events = m_session.appEvents()) reportLargestTick(*events);
}

} // namespace halvane
