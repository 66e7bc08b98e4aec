/*
 * Builds the configuration report of the current node and keeps the one window that shows it. A
 * menu click, a direct call or the window's rebuild signal all lead to ShowConfigReport, which
 * creates the window if there is none and otherwise refills the open one. The window pointer is
 * the shared state: closing clears it, so the next request starts with a new window. Saving takes
 * the text from the window as it stands and reads nothing from the node.
 */
#include "halvane/files/ConfigReportCommands.h"

#include "common/StringTable.h"
#include "halvane/files/qbnConfigReportUtils.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "platform/Dialogs.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "platform/TickGuard.h"

#include <QtCore/QFileInfo>

namespace halvane {

ConfigReportCommands::ConfigReportCommands(const AttachedNode& subject, ConfigReportHost* host, QObject* parent)
    : QObject(parent), m_subject(subject), m_host(host) {
}

ConfigReportCommands::~ConfigReportCommands() {
    closeReport();
}

void ConfigReportCommands::closeReport() {
    // Close comes before the pointer is cleared because the window's Closing signal leads to
    // m_repForm_Closing, which clears the same pointer; the second clearing does no harm.
    if (m_repForm) m_repForm->close();
    m_repForm = nullptr;
}

bool ConfigReportCommands::handleClick(const QString& name, int) {
    if (name != QLatin1String("mnuDrvConfigItem")) return false;
    ShowConfigReport();
    return true;
}

void ConfigReportCommands::ShowConfigReport() {
    // The whole report is read from the node: built inside the network's tick (Ctrl+G) it
    // would hold every motor's tick, so it is built once the tick has returned.
    if (platform::TickGuard::inTick()) {
        // The deferred call starts the method afresh, so node, network and lock level are those
        // current after the tick, not those of the key press.
        platform::TickGuard::afterTick(this, [this] { ShowConfigReport(); });
        return;
    }
    XmlRegFormShimware::PushHourglass(11);
    try {
        netlib::PhysDriveObj* node = m_subject.currentNode();
        netlib::NetLib* net = m_subject.network();
        // Either the debug bit or lock level 8 asks for the full report: flags 0x1001 masked with
        // 0x1000 give 0x1000, so showAll is true at every level. Without a node the bit alone
        // decides.
        bool showAll = (halvane::DebuggingFlags::GetDebugFlags() & 0x1000) != 0;
        if (node) showAll = showAll || node->NodeLockLevel()->Level() == 8;
        const QStringList versions = m_host->ControlVersionReport();
        if (!m_repForm) {
            m_repForm = qbnConfigReportUtils::CreateConfigReport(node, net, &versions, QString(), showAll);
            // Connected on creation only; connecting again on each refill would run the slots
            // several times per signal.
            connect(m_repForm, &frmReport::Closing, this, &ConfigReportCommands::m_repForm_Closing);
            connect(m_repForm, &frmReport::RebuildContents, this, &ConfigReportCommands::m_repForm_RebuildContents);
            connect(m_repForm, &frmReport::SaveReport, this, &ConfigReportCommands::m_repForm_SaveReport);
        } else {
            m_repForm->ClearForm();
            qbnConfigReportUtils::BuildConfigReport(node, m_repForm->content(), net, &versions, QString(), showAll);
            m_repForm->setReportTitle(m_repForm->content().ReportTitle());
        }
        if (m_repForm->isMinimized()) m_repForm->showNormal();
        m_repForm->ShowMe();
    } catch (const netlib::OutsideError& e) {
        // The hourglass was pushed before the try, so each way out, both handlers and the normal
        // end, has to pop it exactly once.
        XmlRegFormShimware::PopHourglass();
        if (netlib::NetLib* net = m_subject.network())
            net->Logger()->LogError(e, QStringLiteral("frmHalvaneMain.mnuDrvConfigItem_Click"));
        halvane::DebuggingFlags::DebugTrace(
            QStringLiteral("frmHalvaneMain.mnuDrvConfigItem_Click err=%1").arg(e.description()), -1);
        return;
    } catch (const std::exception& e) {
        XmlRegFormShimware::PopHourglass();
        halvane::DebuggingFlags::DebugTrace(
            QStringLiteral("frmHalvaneMain.mnuDrvConfigItem_Click err=%1").arg(QString::fromLocal8Bit(e.what())), -1);
        return;
    }
    XmlRegFormShimware::PopHourglass();
}

void ConfigReportCommands::m_repForm_Closing() {
    m_repForm = nullptr;
}

void ConfigReportCommands::m_repForm_RebuildContents() {
    ShowConfigReport();
}

QString ConfigReportCommands::writeReportFile(const QString& path, const QString& text) {
    if (path.isEmpty()) return QStringLiteral("No file name was given.");
    // Written whole or not at all: an existing report is replaced only once the new one is on the disk.
    int error = 0;
    QString why;
    // An empty result means success, so callers test the text and need no separate flag.
    if (!platform::writeWholeWaiting(path, text.toUtf8(), error, why, {.userFile = true}))
        return platform::notSavedText(path, error);
    return {};
}

void ConfigReportCommands::m_repForm_SaveReport(QString& filePath) {
    if (!m_repForm) return;
    const QString error = writeReportFile(filePath, m_repForm->GenericContents());
    if (!error.isEmpty())
        platform::Dialogs::instance().msgBox(common::LoadResString(5105) + error, platform::Msg::OKOnly);
}

} // namespace halvane
