// One run of the program for the firmware update's kill table (FlashKillTest.cpp): the program as it
// starts (PROJECT::Main with its own windows, on the folders of its environment, its clock real
// time), with its user played here. HALVANE_KILL_RUN says what the run does:
//   prepare  a fresh start (the scenario's motors): Axis A renamed "Spindle", its Tracking Error
//            Limit set to 4000, then the program ends as the user ends it;
//   update   Axis A's firmware updated from the File menu (HALVANE_KILL_ROM), the program killed with
//            SIGKILL by itself, so the moment is exact, where HALVANE_KILL_AT says:
//              status:<text>   as the update window shows "Flash Status: <text>";
//              readback:<ms>   <ms> ms of real time after Axis A read back equal to its kept
//                              configuration (the program's trace line of it);
//            with the simulated motors' writer as HALVANE_KILL_WRITER says: empty as it is,
//            slow:<ms> each of its renames <ms> ms slower, held:<ms> held for <ms> ms from the
//            restore of the configuration on (its kept values not yet on its disk then);
//   check    a start after the kill: the program's offer taken, or the update run again from the
//            File menu where Axis A does not run the new firmware, then the program ends.
// prepare and check write what Axis A holds to HALVANE_KILL_REPORT (JSON): its firmware, name and
// every writable value, what the firmware update still keeps, and every message shown.
// Exit codes: 0 done; 2 the run could not do what it was asked; 3 an update not killed in time.

#include "OnConnectAnswer.h"
#include "ScriptedDialogs.h"
#include "WritableParams.h"

#include "halvane/PROJECT.h"
#include "halvane/firmware/FlashRecoveryStore.h"
#include "halvane/firmware/frmFlashUpdate.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/NodeAttach.h"
#include "halvane/main/frmHalvaneMain.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimControl.h"
#include "netlib/sim/SimNetwork.h"
#include "netlib/sim/SimStateStore.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <chrono>
#include <optional>
#include <csignal>
#include <thread>
#include <unistd.h>

using namespace halvane;

namespace {

void say(const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    // Unbuffered: a line written before the kill is in the file after it.
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, bytes.constData(), static_cast<size_t>(bytes.size()));
}

[[noreturn]] void killNow(const QString& why) {
    say(QStringLiteral("killed: ") + why);
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

/// The simulated motors' memory written slowly: each rename of its file takes longer.
class SlowMemory : public platform::FileCalls {
public:
    explicit SlowMemory(int ms) : m_ms(ms) { platform::FileCalls::set(this); }
    ~SlowMemory() override { platform::FileCalls::set(nullptr); }
    SlowMemory(const SlowMemory&) = delete;
    SlowMemory& operator=(const SlowMemory&) = delete;
    int rename(const QByteArray& from, const QByteArray& to) override {
        if (to.contains("sim-state")) std::this_thread::sleep_for(std::chrono::milliseconds(m_ms));
        return platform::FileCalls::rename(from, to);
    }

private:
    int m_ms;
};

frmHalvaneMain* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<frmHalvaneMain*>(w)) return m;
    return nullptr;
}

netlib::PhysDriveObj* axisA(frmHalvaneMain& window) {
    netlib::PhysDriveObj* node = window.session().currentNode();
    return node && node->IsOnline() && !window.nodeAttach().onConnectArmed() ? node : nullptr;
}

class Run : public QObject {
public:
    Run() : m_what(qEnvironmentVariable("HALVANE_KILL_RUN")), m_killAt(qEnvironmentVariable("HALVANE_KILL_AT")) {
        const QString writer = qEnvironmentVariable("HALVANE_KILL_WRITER");
        if (writer.startsWith(QLatin1String("slow:"))) m_slow.emplace(writer.mid(5).toInt());
        if (writer.startsWith(QLatin1String("held:"))) m_holdMs = writer.mid(5).toInt();
        m_registry = m_onConnect.registry();
        m_registry.setModalHandler([this](uitools::ToolWindow& w) {
            if (m_onConnect.answer(w)) return;
            auto* panel = qobject_cast<frmFlashUpdate*>(&w);
            if (!panel) {
                w.close();
                return;
            }
            inTheUpdateWindow(*panel);
        });
        platform::DebugOutput::setSink([this](const QString& line) { traced(line); });
    }

    ToolWindowRegistry takeRegistry() { return std::move(m_registry); }

    /// Plays the user from the main window's start on; returns the exit code.
    int play() {
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] { step(); });
        poll.start();
        m_clock.start();
        QApplication::exec();
        PROJECT::Shutdown();
        return m_exitCode;
    }

private:
    void fail(const QString& why) {
        say(QStringLiteral("failed: ") + why);
        m_exitCode = 2;
        end();
    }
    void end() {
        if (frmHalvaneMain* w = mainWindow()) w->close();
        QApplication::quit();
    }

    void step() {
        if (m_ending) return;
        if (m_clock.elapsed() > 60000) return fail(QStringLiteral("nothing came of the run in 60 s"));
        frmHalvaneMain* window = mainWindow();
        if (!window) return;
        netlib::PhysDriveObj* node = axisA(*window);
        if (m_what == QLatin1String("prepare")) {
            if (!node) return;
            if (!m_prepared) {
                m_prepared = true;
                node->setUserID(QStringLiteral("Spindle"));
                node->Param(23)->Value()->setDblValue(4000); // Tracking Error Limit
                m_since.start();
            }
            // A second of the program's ticks, then the user ends the program.
            if (m_since.elapsed() > 1000) report(node);
            return;
        }
        if (m_what == QLatin1String("update")) {
            if (m_updated) {
                if (m_since.elapsed() > 30000) {
                    say(QStringLiteral("not killed: the update ended ") + QString::number(m_since.elapsed()) +
                        QStringLiteral(" ms ago"));
                    m_exitCode = 3;
                    end();
                }
                return;
            }
            if (!node || m_updating) return;
            m_updating = true;
            say(QStringLiteral("updating ") + node->UserID());
            QTimer::singleShot(0, window, [window] { window->menuEntryClicked(QStringLiteral("FWupdateItem"), -1); });
            return;
        }
        if (m_what == QLatin1String("check")) {
            if (m_updating) return;
            if (!node && !window->session().bootLoaderNode()) return;
            // The program looks at the motors after the tick once a node is attached (its offer, or what
            // it drops of a motor that holds its configuration): the run waits until nothing is kept, at
            // most 10 s.
            if (!m_since.isValid()) m_since.start();
            const bool onNewFirmware = node && node->FirmwareRevision() == QLatin1String("1.7.20");
            if (onNewFirmware && keptNow().isEmpty() && m_since.elapsed() > 200) {
                platform::FileWorker::shared().flush();
                if (keptNow().isEmpty()) return report(node);
            }
            if (m_since.elapsed() < (onNewFirmware ? 10000 : 1500)) return;
            if (!onNewFirmware) {
                if (m_updatedOnce) return fail(QStringLiteral("the update from the File menu did not bring the new firmware"));
                m_updating = m_updatedOnce = true;
                say(QStringLiteral("updating again from the File menu"));
                QTimer::singleShot(0, window, [window] { window->menuEntryClicked(QStringLiteral("FWupdateItem"), -1); });
                m_since.invalidate();
                return;
            }
            // What the program hands over is done before the kept folder is read.
            platform::FileWorker::shared().flush();
            report(node);
        }
    }

    /// What the firmware update keeps on the disk now.
    static QStringList keptNow() {
        return QDir(FlashRecoveryStore::defaultFolder()).entryList(QDir::Files | QDir::Hidden);
    }

    void inTheUpdateWindow(frmFlashUpdate& panel) {
        panel.setFirmwareFolder(QStringLiteral(HALVANE_FIRMWARE_DIR "/"));
        m_dialogs.answerFile(qEnvironmentVariable("HALVANE_KILL_ROM"));
        QObject::connect(&panel, &frmFlashUpdate::statusShown, &panel, [this](int, const QString& shown) {
            say(QStringLiteral("status: ") + shown);
            const QString status = shown.mid(QStringLiteral("Flash Status: ").size());
            if (m_what != QLatin1String("update")) return;
            if (status == QLatin1String("Restoring Original Config")) {
                m_restoring = true;
                if (m_holdMs > 0) holdTheMotorsMemory();
            }
            if (m_killAt == QStringLiteral("status:") + status) killNow(status);
        });
        panel.startCmd_Click();
        say(QStringLiteral("update ended"));
        m_updating = false;
        m_updated = true;
        m_since.start();
    }

    void holdTheMotorsMemory() {
        netlib::NetLib* net = PROJECT::NetworkObject();
        netlib::sim::SimStateStore* store = net ? netlib::sim::SimControl::network(*net).stateStore() : nullptr;
        if (!store) return fail(QStringLiteral("no simulated motors' memory to hold"));
        say(QStringLiteral("the motors' memory held for %1 ms").arg(m_holdMs));
        store->postToWriter([ms = m_holdMs] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    }

    void traced(const QString& line) {
        say(QStringLiteral("trace: ") + line);
        if (!m_restoring || m_armed || !m_killAt.startsWith(QLatin1String("readback:"))) return;
        if (!line.contains(QLatin1String("reads back as kept"))) return;
        m_armed = true;
        const int ms = m_killAt.mid(9).toInt();
        if (ms <= 0) killNow(QStringLiteral("at the read-back"));
        std::thread([ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            killNow(QStringLiteral("%1 ms after the read-back").arg(ms));
        }).detach();
    }

    void report(netlib::PhysDriveObj* node) {
        m_ending = true;
        QJsonObject o;
        o.insert(QStringLiteral("firmware"), node->FirmwareRevision());
        o.insert(QStringLiteral("userId"), node->UserID());
        QJsonObject values;
        for (const auto& [n, v] : testsupport::writableParams(*netlib::sim::SimControl::node(node)))
            values.insert(QString::number(n), v);
        o.insert(QStringLiteral("values"), values);
        o.insert(QStringLiteral("kept"),
                 QJsonArray::fromStringList(keptNow()));
        QJsonArray said;
        for (const auto& shown : m_dialogs.shown)
            said.append(shown.text);
        o.insert(QStringLiteral("said"), said);
        QFile f(qEnvironmentVariable("HALVANE_KILL_REPORT"));
        if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson()) <= 0)
            return fail(QStringLiteral("the report cannot be written"));
        f.close();
        say(QStringLiteral("reported"));
        end();
    }

    testsupport::ScriptedDialogs m_dialogs;
    testsupport::OnConnectAnswer m_onConnect;
    ToolWindowRegistry m_registry;
    std::optional<SlowMemory> m_slow;
    QString m_what;
    QString m_killAt;
    int m_holdMs = 0;
    int m_exitCode = 0;
    bool m_prepared = false;
    bool m_updating = false;
    bool m_updated = false;
    bool m_updatedOnce = false;
    bool m_restoring = false;
    bool m_armed = false;
    bool m_ending = false;
    QElapsedTimer m_clock;
    QElapsedTimer m_since;
};

} // namespace

int main(int argc, char** argv) {
    platform::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvane"));
    QApplication::setOrganizationName(QStringLiteral("Dalvor"));
    // HALVANE_KILL_CLOCK: the program's time runs that many times faster than real time (its waits
    // shorter); the kill after the read-back is in real time all the same.
    std::optional<platform::SystemClock> fast;
    if (const double scale = qEnvironmentVariable("HALVANE_KILL_CLOCK").toDouble(); scale > 1) {
        fast.emplace(scale);
        platform::Clock::setInstance(&*fast);
    }
    Run run;
    // -D16: the program's trace lines, which tell the read-back.
    if (!PROJECT::Main(QStringLiteral("-D16"), run.takeRegistry())) {
        say(QStringLiteral("failed: the program did not start"));
        return 2;
    }
    const int code = run.play();
    platform::Clock::setInstance(nullptr);
    return code;
}
