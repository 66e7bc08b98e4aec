#include "halvane/PROJECT.h"
#include "halvane/ProductionRegistry.h"

#include "common/StringTable.h"
#include "halvane/foundation/CommandLineOptions.h"
#include "halvane/foundation/DalLibraryChecker.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/SettingsLastFolder.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/foundation/GUIDTools.h"
#include "halvane/foundation/PerformanceTimerObj.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/main/frmHalvaneMain.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/XmlRegStore.h"
#include "platform/AppEventLog.h"
#include "platform/Dialogs.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "platform/Folders.h"
#include "platform/InterruptedSaves.h"
#include "platform/RegistryHive.h"
#include "platform/SettingsNotice.h"
#include "platform/SingleInstance.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <cstdlib>
#include <memory>

// The scenario files are compiled into a resource of their own; the program names them by
// HALVANE_SIM, so their resource must be registered before the network object is made.

static void initScenarioResources() {
    Q_INIT_RESOURCE(scenarios);
}

namespace halvane {


namespace PROJECT {

namespace {
constexpr std::int32_t kAllBits = -1;

std::unique_ptr<platform::SingleInstance> g_instance;
std::unique_ptr<netlib::XmlRegStore> g_store;
halvane::SettingsLastFolder g_lastFolder;
std::unique_ptr<netlib::NetLib> g_net;
/// The journals of the motors' temporary changes, handed to the main window (its tuner and
/// windows); made before it and released after it has gone.
std::unique_ptr<MotorJournals> g_journals;

using platform::Msg::Critical;
using platform::Msg::Exclamation;

void showMessage(const QString& text, int icon) { platform::Dialogs::instance().msgBox(text, icon); }

// The error handler of Main: the message, the system's event log and the
// library log; then Main goes on with the next statement.
void reportMainError(const QString& description, const QString& source) {
    const QString text = ProductName() + QStringLiteral(".Main err=") + description + QStringLiteral(", src=") + source;
    platform::AppEventLog::report(platform::AppEventLog::Kind::Error, ProductName(), text);
    if (g_net && g_net->Logger())
        g_net->Logger()->LogLine(text);
    showMessage(text, Critical);
}

template <typename F>
void step(F&& statement) {
    try {
        statement();
    } catch (const netlib::OutsideError& e) {
        reportMainError(e.description(), e.source());
    } catch (const std::exception& e) {
        reportMainError(QString::fromLocal8Bit(e.what()), QStringLiteral("Halvane"));
    }
}

// The program's version and path, as the network library keeps it.
QString versionInfoText() {
    const QString folder = QDir::toNativeSeparators(platform::Folders::programFolder());
    return XmlRegFormShimware::AppVersionText() + QStringLiteral("\r\n") + folder + QDir::separator() +
           platform::Folders::programName();
}

void applyCommandLineEffect(const CommandLineEffect& effect, netlib::NetLib& net, QString& forcedPort) {
    netlib::LoggerObj* logger = net.Logger();
    switch (effect.kind) {
    case CommandLineEffect::CmdLog:
        logger->setCmdLog(true);
        break;
    case CommandLineEffect::CmdLogFlags:
        logger->setCmdLog(true);
        logger->CmdLogFlags(true, true);
        break;
    case CommandLineEffect::CmdLogExtra:
        logger->setCmdLog(true);
        logger->setCmdLogExtra(true);
        break;
    case CommandLineEffect::CmdLogAll:
        logger->setCmdLog(true);
        logger->setCmdLogExtra(true);
        logger->CmdLogFlags(true, true);
        break;
    case CommandLineEffect::NetSetting:
        net.setNetSetting(effect.number);
        net.ApplyNetSetting();
        break;
    case CommandLineEffect::DebugFlags:
        halvane::DebuggingFlags::SetDebugFlags(effect.number);
        logger->setTraceMask(halvane::DebuggingFlags::GetDebugFlags());
        break;
    case CommandLineEffect::ForcedPort:
        forcedPort = effect.text;
        break;
    }
}
} // namespace

netlib::NetLib* NetworkObject() { return g_net.get(); }

void RemoveInterruptedSaves(netlib::XmlRegStore* store) {
    if (store) store->RemoveInterruptedSaves();
    platform::winreg::RegistryHive::removeInterruptedSaves();
    // and beside the user's files (motor files, scripts, reports) it was saving.
    platform::FileWorker::shared().post([] { platform::InterruptedSaves::removeJournaled(); });
}

bool Main(const QString& commandLine) {
    return Main(commandLine, productionRegistry());
}

bool Main(const QString& commandLine, ToolWindowRegistry windows) {
    using namespace DebuggingFlags;

    // The start-up stopwatch.
    PerformanceTimerObj stopwatch;

    // The outside libraries.
    const QString failed = halvane::DalLibraryChecker::CheckLibraries();
    const QString product = ProductName();
    if (!failed.isEmpty()) {
        const QString text = product + QStringLiteral(" reported create object failed for ") + failed;
        DebugTrace(text, kAllBits);
        showMessage(text, Critical);
        return false;
    }

    stopwatch.StartTimer(true);

    // One copy only.
    // Its lock file is made, locked and written on the file worker while the event loop serves.
    platform::FileWorker::runWaiting(
        [] { g_instance = std::make_unique<platform::SingleInstance>(QCoreApplication::applicationName()); });
    if (!g_instance->isFirst()) {
        showMessage(common::LoadResString(4043), Exclamation);
        g_instance.reset();
        return false;
    }

    // The settings store.
    step([] {
        g_store = std::make_unique<netlib::XmlRegStore>();
        g_store->Open(QCoreApplication::applicationName());
        XmlRegShimware::SetSettingsStore(g_store.get());
        // The file choosers start in the last folder used, kept in the settings.
        platform::Dialogs::setLastFolder(&g_lastFolder);
    });
    // What saves of a copy that was killed left behind (this copy holds the instance lock).
    step([] { RemoveInterruptedSaves(g_store.get()); });
    // A settings folder the program cannot write (a full disk, a read-only folder): the program
    // starts on the defaults and goes on, and the user hears it once, with the folder and why.
    bool settingsWritable = true;
    step([&settingsWritable] {
        QStringList tried;
        for (const QString& file : {g_store ? g_store->FilePath() : QString(),
                                    platform::winreg::RegistryHive::userFile()}) {
            const QString folder = QFileInfo(file).absolutePath();
            if (file.isEmpty() || tried.contains(folder)) continue;
            tried << folder;
            int error = 0;
            QString why;
            if (platform::probeFolderWaiting(folder, true, error, why)) continue;
            settingsWritable = false;
            showMessage(platform::SettingsNotice::unwritableAtStart(file, error), Exclamation);
            return;
        }
    });
    // A damaged settings file was set aside: the user hears it once, with where it is.
    step([] {
        if (!g_store) return;
        if (const QString text = XmlRegShimware::DamagedSettingsMessage(*g_store); !text.isEmpty())
            showMessage(text, Exclamation);
    });
    // And so does a damaged registry file, reset to empty.
    step([] {
        if (const QString text = platform::winreg::RegistryHive::takeDamagedMessage(); !text.isEmpty())
            showMessage(text, Exclamation);
    });

    // The network object.
    QString text;
    g_net = halvane::DalLibraryChecker::CreateNetworkObject(product, text);
    if (!g_net) {
        DebugTrace(text, kAllBits);
        showMessage(text, Critical);
        Shutdown();
        return false;
    }

    // Start-up settings of the library.
    step([] { g_net->setNetSetting(48); });
    step([] { g_net->setVersionInfo(versionInfoText()); });
    step([] { g_net->setProductTitle(common::LoadResString(17010)); });

    // Tuning-support mode.
    step([] {
        using XmlRegShimware::toTruth;
        using XmlRegShimware::XmlGetSetting;
        const bool disabled = toTruth(XmlGetSetting(QStringLiteral("techSupDisable"), QStringLiteral("True")));
        const bool wanted = toTruth(XmlGetSetting(QStringLiteral("techSup"), QStringLiteral("False")));
        if (!disabled && wanted) {
            g_net->TechSupportAccess(TechSupportAccessCode());
            g_net->setTechSupport(toTruth(XmlGetSetting(QStringLiteral("techSup"), QStringLiteral("False"))));
        }
    });

    // The window-hook control's files. Where the settings cannot be written the control cannot be
    // registered either: a control never registered is nothing missing then (the user was told of
    // the folder above).
    if ((settingsWritable || GUIDTools::WindowHookControlRegistered()) &&
        !GUIDTools::WindowHookFilesPresent([] { std::exit(1); })) {
        showMessage(common::LoadResString(4083), Critical);
        Shutdown();
        return false;
    }

    // The hourglass while the main window loads.
    XmlRegFormShimware::PushHourglass(11);

    // The command line; a failing option does not stop the others.
    QString forcedPort;
    const ParsedCommandLine parsed = parseCommandLine(commandLine);
    for (const CommandLineEffect& effect : parsed.effects) {
        try {
            applyCommandLineEffect(effect, *g_net, forcedPort);
        } catch (const std::exception& e) {
            DebugTrace(QStringLiteral("Project.Main option err=") + QString::fromLocal8Bit(e.what()), kAllBits);
        }
    }
    if (parsed.illegal) {
        XmlRegFormShimware::PopHourglass();
        showMessage(common::LoadResString(4089) + commandLine, Critical);
        Shutdown();
        return false;
    }

    // The trace log.
    if (GetDebugFlags() & 4)
        step([] { OpenTraceLog(platform::Folders::programName()); });

    // The motors' journals: what a program before this one left in a motor is taken in now and
    // goes back when its motor answers.
    g_journals = std::make_unique<MotorJournals>();

    // The main window; it deletes itself when closed.
    step([&] {
        auto* window = new frmHalvaneMain(std::move(windows), *g_journals);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->session().setForcedPort(forcedPort);
        window->setNetworkRef(g_net.get());
        window->setMainForm(true);
        window->show();
    });

    // The main window has loaded: the hourglass goes, and the trace gets how long the start took.
    XmlRegFormShimware::PopHourglass();
    DebugTrace(QStringLiteral("Project.Main execution time=") + stopwatch.TimeMS(), 0x400040);
    return true;
}

void Shutdown() {
    // The main window has gone: nothing holds the journals any more (their file is written as they
    // end).
    g_journals.reset();
    g_net.reset();
    // The scope's settings written behind the ticks reach the disk before the program ends.
    platform::winreg::RegistryHive::flush();
    platform::Dialogs::setLastFolder(nullptr);
    // Settings that a write could not take (a full disk, a read-only folder) are written now if
    // the disk takes them; a failure not told yet (one of the closing windows) is told now, when
    // no event loop runs any more.
    if (g_store) g_store->Flush();
    platform::SettingsNotice::tellNow();
    if (g_store)
        XmlRegShimware::SetSettingsStore(nullptr);
    g_store.reset();
    g_instance.reset();
}

} // namespace PROJECT

} // namespace halvane
