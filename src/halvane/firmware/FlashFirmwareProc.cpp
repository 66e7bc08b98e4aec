/*
 * Writes a firmware file the user picks to one motor, or to each motor of an adapter that differs
 * from it, and puts the configuration back afterwards. run() records the switches and the busy
 * flag, asks for the file and hands over to body(), which checks everything first and then saves,
 * flashes, finds again and restores one node at a time. Errors travel as exceptions up to run(),
 * which gives their text to fail(). That method undoes the shared state and explains the result
 * from progress members such as m_writeStarted, m_nodeWritten and m_nodeFound, so body() must set
 * each of them at the exact step it stands for.
 */
#include "halvane/firmware/FlashFirmwareProc.h"

#include "common/StringTable.h"
#include "halvane/firmware/FlashRestore.h"
#include "halvane/firmware/FlashUtilsModule.h"
#include "halvane/firmware/frmFlashUpdate.h"
#include "halvane/foundation/BootLoaderNode.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/ProductInfo.h"
#include "netlib/api/DriveInfoObj.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/Flasher.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ProgramWait.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace halvane {

namespace {

// Has the same value as ErrNodeCount, so the number alone does not tell the two errors apart; the
// source and the text do.
constexpr std::int32_t ErrFileDoesNotFit = static_cast<std::int32_t>(0x80040001u);
constexpr std::int32_t ErrNodeCount = static_cast<std::int32_t>(0x80040001u);
constexpr std::int32_t ErrNodeNotFound = static_cast<std::int32_t>(0x80040002u);
const QString CRLF = QStringLiteral("\r\n");

// Marked noreturn, so callers may use a pointer right after the check that raises when it is null,
// as fieldValue() does. The source goes through fromLatin1 and has to stay Latin-1.
[[noreturn]] void raise(std::int32_t code, const char* source, const QString& text) {
    throw netlib::OutsideError(code, QString::fromLatin1(source), text);
}

void trace(const QString& text) {
    DebuggingFlags::DebugTrace(QStringLiteral("FlashFirmwareProc ") + text, -1);
}

// Does not ask whether the parameter exists. For parameter 59, which not every node has, body()
// calls ParamExists first or works inside a try.
double paramValue(const netlib::PhysDriveObj* node, int number) {
    return node->Param(number)->Value()->DblValue();
}

// A missing field raises instead of reading as 0: the enable-input check in body() takes 0 to mean
// "not asserted", so a silent default would let the update go on.
std::int64_t fieldValue(const netlib::PhysDriveObj* node, int number, const QString& field) {
    const netlib::FieldObj* f = node->Param(number)->Field(field);
    if (!f)
        raise(netlib::NetErrors::ParamMissing, "FlashFirmwareProc",
              QStringLiteral("Parameter %1 of node %2 has no field \"%3\"").arg(number).arg(node->NodeNumber()).arg(field));
    return f->FieldVal();
}

// The two kinds of missing data differ. A node without hardware information raises, which ends the
// run during the compatibility pass; information without the "Hardware Platform" field just gives
// false, and no minimum version is asked for.
bool hardwarePlatformOne(const netlib::PhysDriveObj* node) {
    const netlib::DriveInfoObj* info = node->DriveInfo();
    if (!info || !info->HardwareInfo())
        raise(netlib::NetErrors::NotAvailable, "FlashFirmwareProc",
              QStringLiteral("Node %1 reports no hardware information").arg(node->NodeNumber()));
    const netlib::FieldObj* f = info->HardwareInfo()->Field(QStringLiteral("Hardware Platform"));
    return f && f->FieldVal() == 1;
}

// OutsideError carries its text as a QString, which is taken as it is; what() of other exceptions
// is read in the local 8-bit encoding.
QString errorText(const std::exception& e) {
    if (const auto* oe = dynamic_cast<const netlib::OutsideError*>(&e)) return oe->description();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

// The pointers are stored unchecked; run() returns at once if one of those it needs is null.
FlashFirmwareProc::FlashFirmwareProc(FlashUpdateHost& host, netlib::NetLib* net, netlib::PhysDriveObj*& node,
                                     netlib::NetAdapter* adapter, netlib::Flasher* flasher, bool& busy)
    : m_host(host), m_net(net), m_node(node), m_adapter(adapter), m_flasher(flasher), m_busy(busy),
      m_folder(defaultFirmwareFolder()) {}

FlashFirmwareProc::~FlashFirmwareProc() = default;

QString FlashFirmwareProc::defaultFirmwareFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Firmware/");
}

// Returns quietly when the file dialog is cancelled. body() also returns normally when the user
// declines a question or a safety check has already shown its own message, so fail() runs only for
// exceptions.
void FlashFirmwareProc::run() {
    if (!m_node || !m_flasher || !m_net || !m_adapter) return;
    // The state at the start of the run. body() puts these three values back after every flash and
    // fail() does so after an error, so they must be read before body() switches anything off.
    m_savedCommand = m_net->CommandSwitch();
    m_savedEntry = m_net->EntrySwitch();
    m_savedBusy = m_busy;
    m_writeStarted = false;
    m_updated.clear();
    // Lets fail() name the running firmware if the run is refused before the node loop; inside
    // that loop body() replaces it for each node.
    m_firmwareBefore = m_node->FirmwareRevision();

    const std::optional<QString> chosen = platform::Dialogs::instance().openFileName(
        QStringLiteral("Update Firmware"), m_folder, QStringLiteral("Firmware Files (*.rom);;All Files (*)"));
    if (!chosen || chosen->isEmpty()) return; // cancelled: nothing changed

    try {
        body(*chosen);
    } catch (const std::exception& e) {
        fail(errorText(e));
    }
}

// Used by both the failure text and the closing message. Callers check first that m_disabled is
// not empty, since the sentence makes no sense without names.
QString FlashFirmwareProc::disabledLine() const {
    return QStringLiteral("Disabled for the update: %1. Enable them again when it is safe.")
        .arg(m_disabled.join(QStringLiteral(", ")));
}

// Builds one message from how far the run got. m_writeStarted covers the whole run and separates a
// refusal from a failed flash; m_nodeWritten, m_flashReturned and m_nodeFound describe only the
// node in hand. With node 1 finished and node 2 failing while it is saved, m_writeStarted is true
// and m_nodeWritten false, so the text says that the update stopped before node 2 was written and
// still lists node 1 as updated.
void FlashFirmwareProc::fail(const QString& text) {
    m_host.DisableButtons(false);
    // The window no longer reads as if the run went on ("Saving Configuration" at 100 %).
    if (!m_writeStarted) m_host.ShowFlashStatus(0, QStringLiteral("Refused, nothing was written"));
    // An exception out of FlashNode leaves both switches off and the busy flag set, because the
    // lines in body() that restore them are skipped. They come back here, before the message box
    // waits for the user.
    m_net->setCommandSwitch(m_savedCommand);
    m_net->setEntrySwitch(m_savedEntry);
    m_busy = m_savedBusy;
    QString message = text;
    // m_lastBackup is set only while a node's configuration is at stake: body() fills it once the
    // file is kept and clears it when the node is finished.
    const bool kept = !m_lastBackup.isEmpty() && FlashRecoveryStore::isKept(m_lastBackup);
    // m_lastMade is true only for a backup this run wrote. A configuration taken over from an
    // earlier update leaves it false, so it is not deleted here even though this run has not
    // written the node. Without a serial number there is no record to forget, and the file is
    // removed by its path.
    if (kept && !m_nodeWritten && m_lastMade) {
        // The motor was not touched and still has its configuration: what was kept for it goes.
        if (m_lastRecorded)
            m_store.forget(m_lastRecordSerial, false);
        else
            FlashRecoveryStore::removeBackup(m_lastBackup);
    } else if (kept) {
        const QString path = QDir::toNativeSeparators(m_lastBackup);
        const QString load =
            QStringLiteral("load that file with File > Load Configuration... to put it back.");
        message += CRLF + CRLF + QStringLiteral("The configuration saved before the update is kept in ") +
                   path + QStringLiteral(".");
        // Three cases, by what is known of the motor. Found again after the restart, it runs the
        // new firmware and only lacks its configuration. If FlashNode returned but the node was
        // not found, either state is possible and the text covers both. If FlashNode did not
        // return, the next update is named as the way back. The offer to put it back is promised
        // only while the store still finds the record.
        if (m_nodeFound) {
            message += QStringLiteral(" The motor runs its new firmware without it: ") + load;
            if (m_lastRecorded && m_store.find(m_lastRecordSerial))
                message += QStringLiteral(" The program also offers to put it back, with the motor's name, when "
                                          "it next finds the motor.");
        }
        else if (m_lastRecorded && m_flashReturned)
            message +=
                QStringLiteral(" If the motor runs only its boot loader, the next update of this motor "
                               "(File > Firmware Update...) restores it with the motor's name; if it runs "
                               "its new firmware, ") +
                load;
        else if (m_lastRecorded)
            message += QStringLiteral(" The next update of this motor (File > Firmware Update...) restores it "
                                      "with the motor's name.");
    }
    if (!m_warnings.isEmpty()) message += CRLF + CRLF + m_warnings.join(CRLF);
    // With several motors, or with no version read at the start, one firmware number would not
    // describe what was left unchanged, so the general wording is used.
    if (!m_writeStarted)
        message += CRLF + CRLF + QStringLiteral("The update was refused before anything was written: ") +
                   (m_host.multiFlash() || m_firmwareBefore.isEmpty()
                        ? QStringLiteral("no motor was changed.")
                        : QStringLiteral("the motor still runs firmware %1.").arg(m_firmwareBefore));
    else if (!m_nodeWritten)
        message += CRLF + CRLF +
                   QStringLiteral("The update stopped before node %1 was written: it still runs %2.")
                       .arg(m_nodeNumber)
                       .arg(m_firmwareBefore.isEmpty() ? QStringLiteral("only its boot loader")
                                                       : QStringLiteral("firmware ") + m_firmwareBefore);
    // The nodes the run updated before it stopped, and the motors it disabled.
    if (!m_updated.isEmpty()) message += CRLF + CRLF + m_updated.join(CRLF);
    if (!m_disabled.isEmpty()) message += CRLF + CRLF + disabledLine();
    // A file refused before any write is a refusal, not a failed flash: the first words say which.
    const QString logHead = m_writeStarted ? QStringLiteral("Flash Failed:") : QStringLiteral("Flash Refused:");
    const QString head = m_writeStarted ? QStringLiteral("Flash Failed due to: ")
                                        : QStringLiteral("Firmware update refused: ");
    // The logger may be null. The entry is written before the message box, so it does not depend
    // on the user closing it.
    if (netlib::LoggerObj* log = m_net->Logger()) log->LogLine(logHead + CRLF + message);
    platform::Dialogs::instance().msgBox(head + message, platform::Msg::Critical, m_host.caption());
}

// Has the node write its file into a staging folder, checks the bytes and only then gives them to
// the store. Each failure throws, and body() calls this before FlashNode, so a node whose
// configuration could not be saved is not written. A null record means the motor has no serial
// number; the file is then checked without one.
void FlashFirmwareProc::keepConfiguration(netlib::PhysDriveObj& node, const QString& backup,
                                          const FlashRecoveryStore::Record* record, const QString& fileName) {
    // A full disk or a read-only folder is found before the node saves anything.
    m_store.checkWritable();
    // The node saves its motor file in a folder of its own (which goes with this call); the bytes are
    // checked here and kept by the store, which writes them whole and reads them back.
    // What the user can do is about the temporary folder, the one place the program uses for this (no
    // other folder can be chosen): by what the system says of it now.
    const auto notSaved = [&](const QString& why) {
        // This lambda always ends in raise(), so the code after a notSaved() call runs only when
        // there was nothing to report. The folder is probed now because the error that brought us
        // here does not say whether space or permission is the trouble.
        const QString temp = QDir::toNativeSeparators(QDir::tempPath());
        int error = 0;
        QString probe;
        // A test write, on the file worker: the update's window goes on serving ticks and keys.
        platform::probeFolderWaiting(QDir::tempPath(), true, error, probe);
        // The general advice stays when the probe finds neither a full disk nor a folder that
        // cannot be written.
        QString todo = QStringLiteral("Check the disk that holds the temporary folder %1, then start the update again.");
        if (platform::troubleOf(error) == platform::FileTrouble::NoSpace)
            todo = QStringLiteral("Free space in the temporary folder %1, then start the update again.");
        else if (platform::troubleOf(error) == platform::FileTrouble::NotWritable)
            todo = QStringLiteral("Make the temporary folder %1 writable for your user, then start the update again.");
        // The folder is filled into its own string and the two are joined afterwards, so a percent
        // sign in the reason or in the path is not taken for a placeholder.
        raise(netlib::NetErrors::WriteFailed, "FlashFirmwareProc",
              QStringLiteral("The configuration of node %1 could not be saved before the update: %2. ")
                      .arg(node.NodeNumber())
                      .arg(why) +
                  todo.arg(temp));
    };
    // Declared outside the block because the bytes must outlive the staging folder, which is given
    // up when the block ends, before the store is called.
    QByteArray bytes;
    {
        // The staging folder is made and removed (with the file in it) on the file worker.
        std::shared_ptr<QTemporaryDir> staging;
        // The folder must exist before the next lines use the pointer, hence the waiting call; the
        // lambda may capture by reference for the same reason.
        platform::FileWorker::runWaiting([&] {
            staging = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/halvane-flash-XXXXXX"));
        });
        // Runs on each way out of the block, exceptions included. The QFile further down is
        // declared after this guard and so is destroyed first: the file is closed before the
        // removal of its folder is queued. Moving the pointer into the job leaves the last
        // reference with the worker.
        const auto removeStaging = qScopeGuard([&] {
            platform::FileWorker::runLater([last = std::move(staging)]() mutable { last.reset(); });
        });
        if (!staging->isValid())
            notSaved(QStringLiteral("no folder can be made in the temporary folder (%1)")
                         .arg(staging->errorString()));
        const QString saved = staging->filePath(QStringLiteral("configuration.mtr"));
        try {
            node.SaveConfigFile(saved, false);
        } catch (const netlib::OutsideError& e) {
            // The name is put back on the error paths too; otherwise the node would go on naming a
            // file in a folder about to be removed.
            node.setConfigFileName(fileName);
            // Only a write failure is turned into advice about the temporary folder. Other errors,
            // such as one from talking to the node, go up unchanged.
            if (e.number() != netlib::NetErrors::WriteFailed) throw;
            // The library's text ends with advice for a file the user chose ("... or save to another
            // folder"): only what went wrong is kept of it.
            QString what = e.description();
            // For example, "File a.b was not written: disk full. Choose another folder" is cut to
            // "File a.b was not written: disk full". The search for the full stop starts at the
            // marker, so one inside the path does not cut the text early. Without the marker, or
            // without a full stop and space after it, the text stays whole.
            const qsizetype reason = what.indexOf(QStringLiteral(" was not written: "));
            const qsizetype end = reason < 0 ? -1 : what.indexOf(QStringLiteral(". "), reason);
            if (end > 0) what = what.left(end);
            // The text continues a sentence after a colon, so its first letter is made small.
            if (!what.isEmpty()) what[0] = what[0].toLower();
            notSaved(what);
        } catch (...) {
            node.setConfigFileName(fileName);
            throw;
        }
        // The save named the node's configuration after that file: its own name comes back.
        node.setConfigFileName(fileName);
        QFile f(saved);
        // Reads at most 1,048,577 bytes, one more than 1 MiB, so a larger file does not arrive
        // looking like one of exactly 1 MiB. If the file cannot be opened, bytes stays empty and
        // goes to the same check.
        if (f.open(QIODevice::ReadOnly)) bytes = f.read(1024 * 1024 + 1);
        const QString fault = FlashRecoveryStore::motorFileFault(
            bytes, record ? std::optional<double>(record->serial) : std::nullopt);
        if (!fault.isEmpty())
            notSaved(QStringLiteral("the motor file it wrote there is not whole (%1)").arg(fault));
    }
    // Reached only with bytes that passed the check, so a damaged file never replaces what the
    // store holds.
    m_store.keep(backup, bytes, record);
}

// In single mode the chosen node is returned even if it already runs this version, so the same
// firmware can be written again. In multi mode the list may be empty, and body() then reports that
// no nodes required updates.
QList<netlib::PhysDriveObj*> FlashFirmwareProc::nodesToUpdate(const netlib::FlashFile& file) const {
    QList<netlib::PhysDriveObj*> nodes;
    if (!m_host.multiFlash()) {
        nodes.append(m_node);
        return nodes;
    }
    // Only the panel's adapter: the access levels and the search after each flash work there.
    for (netlib::PhysDriveObj* n : m_adapter->AdapterNodes()) {
        // One difference is enough. With a file of version 0x01060007 and image code 3, a node at
        // that version whose parameter 21 reads 3 is left out; one that reads 2 is included.
        if (n->FirmwareVersion() != file.Version() ||
            paramValue(n, 21) != static_cast<double>(file.ImageCode()))
            nodes.append(n);
    }
    return nodes;
}

// Gives up without an error after RestartTimeoutMs; body() notices a network that did not come
// back by the node count or by the search for the node. The time is counted in steps of 50 ms, not
// by a clock, so the real wait can be longer.
void FlashFirmwareProc::waitForNetworks() const {
    for (double waited = 0; waited < RestartTimeoutMs; waited += 50) {
        if (!m_net->NetworkBusy() && m_adapter->Ready()) return;
        netlib::waitProgramMs(50);
    }
}

// The order is the safeguard: compatibility, a writable store, configurations left from earlier
// updates, then the enable checks, and only after these the node loop. Up to the question about
// enabled motors a return leaves the motors' enable state alone. Once the loop has begun, trouble
// is thrown so that fail() can restore the switches and say where the configuration is.
void FlashFirmwareProc::body(const QString& path) {
    netlib::FlashFile* file = m_flasher->OpenFile(path);
    const QList<netlib::PhysDriveObj*> nodes = nodesToUpdate(*file);
    const int total = static_cast<int>(nodes.size());

    // Compatibility.
    bool allFit = true;
    // One node at lock level 8 sets this for the whole run. It allows the compatibility override,
    // skips the disabling of motors and the enable-input refusal, and leaves the configurations
    // saved but not restored.
    bool forced = false;
    // Also valid for the whole run: a single type-96 node turns off the spin-on-power and
    // enable-input checks and the node count check after each restart, for the other nodes as
    // well.
    bool anyType96 = false;
    QString report;
    // Goes through all nodes before deciding, so the report names each one that does not fit and
    // not just the first.
    for (netlib::PhysDriveObj* n : nodes) {
        const bool platformOne = hardwarePlatformOne(n);
        if (!FlashUtilsModule::FlashFileFitsNode(*file, *n)) {
            report += QStringLiteral("Node %1[Chip=%2, version=%3]")
                          .arg(n->NodeNumber())
                          .arg(n->FirmwareVersionText(), n->FirmwareRevision()) +
                      CRLF;
            allFit = false;
        }
        if (platformOne) {
            // Zero means that no minimum applies. A file of version 0x01060005 passes for a chip
            // matching DAL32BRX##*, whose minimum is 0x01060003, and is refused for DAL32RJM##*,
            // which needs 0x01060007. Only nodes of hardware platform 1 are held to this.
            std::uint32_t minimum = 0;
            if (FlashUtilsModule::MatchesPattern(file->ChipID(), QStringLiteral("DAL32BRX##*")))
                minimum = 0x01060003u;
            else if (FlashUtilsModule::MatchesPattern(file->ChipID(), QStringLiteral("DAL32RJM##*")))
                minimum = 0x01060007u;
            if (minimum && file->Version() < minimum) {
                report += QStringLiteral("This hardware requires firmware version ") +
                          frmFlashUpdate::VersStrFromCode32(minimum) + QStringLiteral(" or later.") + CRLF;
                allFit = false;
            }
        }
        if (n->NodeLockLevel() && n->NodeLockLevel()->Level() == 8) forced = true;
        if (n->NodeType() == 96) anyType96 = true;
    }
    report += CRLF + QStringLiteral("Flash file: Chip=") + file->ChipID() + QStringLiteral(", version=") +
              file->VersionText();
    // The bound is named only where it is the reason: a file newer than this program accepts.
    const std::uint32_t bound = PROJECT::FirmwareVersionBound;
    if (bound != 0 && file->Version() > bound)
        report += QStringLiteral(", max allowed version=") + frmFlashUpdate::VersStrFromCode32(bound);
    // Both low bits must be set: flags of 3 or 7 allow the override, 1 or 2 alone do not.
    const bool traceOverride = (DebuggingFlags::GetDebugFlags() & 3) == 3;
    const QString incompatible = common::LoadResString(5094) + CRLF + CRLF + report;
    if (!allFit) {
        // Without an override this is a refusal by exception, so fail() words it. With one, the
        // user still has to confirm.
        if (!traceOverride && !forced) raise(ErrFileDoesNotFit, "frmFlashUpdate.fileFirmwareItem", incompatible);
        const QString why = forced ? QStringLiteral("factory access level") : QStringLiteral("trace flag 2");
        trace(QStringLiteral("compatibility test overridden by the %1: ").arg(why) + report);
        // Cancel is the default button, so a stray Enter does not write firmware that failed the
        // test.
        const int answer = platform::Dialogs::instance().msgBox(
            incompatible + CRLF + CRLF + QStringLiteral("The compatibility test is overridden (%1). ").arg(why) +
                QStringLiteral("Write this firmware anyway?"),
            static_cast<int>(platform::Msg::OKCancel) | platform::Msg::Exclamation | platform::Msg::DefaultButton2, m_host.caption());
        if (answer != platform::Msg::OK) return;
    }

    // Where the configurations are kept must take files, before anything is asked of the user or done
    // to a motor: a full disk or a read-only folder ends the run before an enabled motor is disabled.
    m_store.checkWritable();

    // A motor whose earlier update stopped after its firmware was written but before its configuration
    // was back runs its defaults: what is kept of it is its configuration, which this update puts back
    // and never writes over. The user hears of it before anything is done.
    m_pendingKept.clear();
    for (netlib::PhysDriveObj* n : nodes) {
        // Nodes that run only their boot loader are passed over here because the node loop looks
        // up their record itself, without a question. Parameter 59 is the serial number the store
        // goes by; a node without it cannot be matched to a record.
        if (BootLoaderNode::RunsOnlyBootLoader(*n) || !n->IsOnline() || !n->ParamExists(59)) continue;
        const double serial = paramValue(n, 59);
        const std::optional<FlashRecoveryStore::Record> kept = m_store.find(serial);
        if (!kept) continue;
        // A motor that reads back as kept (the earlier update stopped before it touched the motor, or
        // after its restore) has its configuration: what was kept of it goes once the motor keeps it
        // (else it is set aside below, never written over), and this update keeps it anew.
        bool readsBack = false;
        // Only readsBack matters here, so the returned text is dropped. A motor that reads back as
        // kept needs no question and does not enter m_pendingKept.
        FlashRestore::forgetOnceKept(*n, m_store, m_store.backupPath(serial), *kept, true, &readsBack);
        if (readsBack) continue;
        const int answer = platform::Dialogs::instance().msgBox(
            QStringLiteral("An earlier firmware update of %1 stopped before its configuration was put back: the "
                           "motor runs firmware %2 without it. Its configuration and name are kept in %3.")
                    .arg(FlashRestore::nodeLabel(*n), n->FirmwareRevision(),
                         QDir::toNativeSeparators(m_store.backupPath(serial))) +
                CRLF + CRLF + QStringLiteral("* Click 'OK' to update the firmware and put that configuration back.") +
                CRLF +
                QStringLiteral("* Click 'Cancel' to stop the update process and leave the motor and the kept "
                               "configuration as they are."),
            static_cast<int>(platform::Msg::OKCancel) | platform::Msg::Exclamation, m_host.caption());
        if (answer != platform::Msg::OK) return;
        // The node loop searches this list by serial number to decide between taking the kept
        // configuration and saving a new one.
        m_pendingKept.append(*kept);
    }

    // Safety.
    bool anyEnabled = false;
    bool enableInput = false;
    bool spinOnPower = false;
    // The networks' restart after each write disables every motor of every open network, not only the
    // ones updated: each enabled one is named in the question, and none is touched before its OK.
    QList<netlib::PhysDriveObj*> enabled;
    // Covers every open network. A node whose enable state cannot be read is traced and passed
    // over, so an unrelated motor does not stop the update.
    for (netlib::PhysDriveObj* n : m_net->Nodes()) {
        try {
            if (n && n->IsOnline() && n->EnableReq()) enabled.append(n);
        } catch (const netlib::OutsideError& e) {
            trace(QStringLiteral("node %1: enable not read (%2)").arg(n->NodeNumber()).arg(e.description()));
        }
    }
    // The nodes to be updated are read again without a try: for these, an enable state that cannot
    // be read ends the run. The contains() test keeps a motor from being listed and disabled
    // twice.
    for (netlib::PhysDriveObj* n : nodes) {
        if (n->EnableReq() && !enabled.contains(n)) enabled.append(n);
    }
    anyEnabled = !enabled.isEmpty();
    for (netlib::PhysDriveObj* n : nodes) {
        // Parameter 35 gives the enable input and parameter 171 the operational mode, where 2 is
        // Spin on Power. Once a flag is true the remaining nodes are not read for it.
        if (!anyType96) {
            enableInput = enableInput || fieldValue(n, 35, QStringLiteral("Enable Req")) != 0;
            spinOnPower = spinOnPower || fieldValue(n, 171, QStringLiteral("Operational Mode")) == 2;
        }
    }
    if (anyType96) trace(QStringLiteral("type-96 node: spin-on-power and enable-input checks skipped"));
    platform::Dialogs& dialogs = platform::Dialogs::instance();
    // Unlike the enable-input check below, this one also stops a forced run.
    if (spinOnPower) {
        dialogs.msgBox(QStringLiteral("Cannot update firmware while in Spin on Power mode. ") + CRLF + CRLF +
                           QStringLiteral("Firmware update aborted."),
                       platform::Msg::Critical, m_host.caption());
        return;
    }
    if (enableInput && !forced) {
        dialogs.msgBox(QStringLiteral("Hardware enable input is asserted. ") +
                           QStringLiteral("Enable must be de-asserted (off) throughout the update process.") + CRLF +
                           CRLF + QStringLiteral("Firmware update aborted."),
                       platform::Msg::Critical, m_host.caption());
        return;
    }
    // The longest delay among the motors disabled below. They are all switched off first and
    // waited for once: delays of 50, 200 and 0 give one wait of 200. It stays 0 if none is
    // disabled.
    double maxDelay = 0;
    m_disabled.clear();
    if (anyEnabled && !forced) {
        QStringList names;
        for (const netlib::PhysDriveObj* n : enabled)
            names << FlashRestore::nodeLabel(*n);
        const int answer = dialogs.msgBox(
            QStringLiteral("Motor(s) Enabled.") + CRLF + CRLF +
                QStringLiteral("The update restarts the networks, which disables: %1.").arg(names.join(QStringLiteral(", "))) +
                CRLF + CRLF +
                QStringLiteral("* Click 'OK' to continue if disabling the motor will not cause any system damage.") +
                CRLF +
                QStringLiteral("* Click 'Cancel' to stop the update process and leave the existing firmware."),
            static_cast<int>(platform::Msg::OKCancel) | platform::Msg::Information, common::LoadResString(4073));
        if (answer != platform::Msg::OK) return;
        for (netlib::PhysDriveObj* n : enabled) {
            n->setEnableReq(false);
            // Added only after the enable request was cleared without an error, so if a later
            // motor throws, fail() names the ones that really were switched off.
            m_disabled << FlashRestore::nodeLabel(*n);
            // Type-96 nodes hold this delay in parameter 410, the others in 262. A node without
            // the parameter adds nothing to the wait.
            const int delay = n->NodeType() == 96 ? 410 : 262;
            if (n->ParamExists(delay)) maxDelay = std::max(maxDelay, n->Param(delay)->AltValue()->DblValue());
        }
    }
    m_net->HoldOff(static_cast<std::int32_t>(std::nearbyint(maxDelay)));
    // The enable state is read back after the wait instead of trusting the request. In a forced
    // run the motors were not disabled, so the result is ignored there.
    bool stillEnabled = false;
    for (netlib::PhysDriveObj* n : enabled)
        stillEnabled = stillEnabled || n->EnableReq();
    if (stillEnabled && !forced) {
        dialogs.msgBox(QStringLiteral("Motor(s) failed to disable. Firmware update aborted."), platform::Msg::Critical,
                       m_host.caption());
        return;
    }
    if (forced) trace(QStringLiteral("factory access level: enable checks and configuration restore skipped"));

    // The nodes, one after another.
    const int nodesBefore = static_cast<int>(m_adapter->AdapterNodes().Count());
    int index = 1;
    int savedLevel = m_adapter->NetAccessLevel();
    bool firstFlash = true;
    for (netlib::PhysDriveObj* node : nodes) {
        // Set before the host is called, since the caption call gets no node as an argument.
        m_node = node;
        m_host.ShowNodeCaption();
        m_host.ShowNodeCount(index, total);
        bool isVirgin = BootLoaderNode::RunsOnlyBootLoader(*node);
        const int number = node->NodeNumber();
        const QString versionBefore = isVirgin ? QStringLiteral("boot loader only") : node->FirmwareRevision();
        // Read before the flash and compared afterwards; for a recovered configuration it is
        // replaced by the identifier in the record.
        QString hardwareId = node->HardwareID();

        m_host.ShowFlashStatus(100, QStringLiteral("Saving Configuration"));
        QString savedFileName = node->ConfigFileName();
        QString savedUserID = node->UserID();
        savedLevel = m_adapter->NetAccessLevel();
        double saved58 = 0;
        double saved59 = 0;
        bool haveSerial = false;
        // haveSerial decides much of what follows: whether a record is written, which name the
        // backup gets, and whether the node is recognised after the restart by serial number as
        // well as by node number.
        if (node->IsOnline() && node->ParamExists(59)) {
            saved59 = paramValue(node, 59);
            haveSerial = true;
        }
        // What this flash restores: the configuration saved now, or (a node that runs only its boot
        // loader) what an earlier update of the same motor kept before it was interrupted.
        QString backupPath;
        // backedUp means saved in this run, recovered means taken from an earlier one. At most one
        // becomes true, and either allows the restore below.
        bool backedUp = false;
        bool recovered = false;
        QString keptDamage; // what an earlier update kept of this motor and cannot be used
        // fail() reads these members, so they start afresh for each node; otherwise an error on
        // this node would be explained with the state of the one before.
        m_nodeNumber = number;
        m_nodeWritten = false;
        m_flashReturned = false;
        m_nodeFound = false;
        m_firmwareBefore = isVirgin ? QString() : versionBefore;
        m_lastBackup.clear();
        m_lastRecorded = false;
        m_lastMade = false;
        // haveSerial is tested first, so the 0 that saved59 holds without a serial number never
        // matches a record.
        const auto pending = std::find_if(m_pendingKept.cbegin(), m_pendingKept.cend(),
                                          [&](const FlashRecoveryStore::Record& r) { return haveSerial && r.serial == saved59; });
        // The configuration a record keeps comes back: what the run restores is the record's.
        const auto takeKept = [&](const FlashRecoveryStore::Record& kept) {
            recovered = true;
            backupPath = m_store.backupPath(saved59);
            m_lastBackup = backupPath;
            m_lastRecorded = true;
            m_lastRecordSerial = saved59;
            savedUserID = kept.userId;
            savedFileName = kept.configFileName;
            saved58 = kept.nv58;
            hardwareId = kept.hardwareId;
        };
        if (!isVirgin && node->IsOnline() && pending != m_pendingKept.cend()) {
            // The configuration an earlier update kept comes back (the user said so): nothing is saved.
            takeKept(*pending);
        } else if (!isVirgin && node->IsOnline()) {
            // Backed up whenever the node can be read (a forced run too: it is not restored, but kept).
            backupPath =
                haveSerial
                    ? m_store.backupPath(saved59)
                    : QDir(m_store.folder()).filePath(QStringLiteral("flashConfig-node%1.mtr").arg(number));
            // What an earlier update kept and never put back is not written over: it moves aside.
            if (FlashRecoveryStore::isKept(backupPath)) {
                // The path returned is the one the user needs later, so it goes into the warnings,
                // which both the closing message and fail() show.
                const QString aside =
                    m_store.setAside(backupPath, haveSerial ? std::optional<double>(saved59) : std::nullopt);
                m_warnings.append(QStringLiteral("Node %1: the configuration an earlier update kept and did not put "
                                                 "back is kept in %2.")
                                      .arg(number)
                                      .arg(QDir::toNativeSeparators(aside)));
            } else if (haveSerial && m_store.keepsAnything(saved59)) {
                m_store.forget(saved59, true); // a record without its motor file brings nothing back
            }
            saved58 = paramValue(node, 58);
            // Without a serial number the record would hold 0, so the call below passes a null
            // pointer instead and only the motor file is kept.
            const FlashRecoveryStore::Record record{saved59,       number,  savedUserID,
                                                    savedFileName, saved58, hardwareId};
            keepConfiguration(*node, backupPath, haveSerial ? &record : nullptr, savedFileName);
            // Set only after keepConfiguration() has returned. If it throws, m_lastBackup is still
            // empty and fail() does not speak of a file that was not kept.
            backedUp = true;
            m_lastBackup = backupPath;
            m_lastRecorded = haveSerial;
            m_lastRecordSerial = saved59;
            m_lastMade = true;
        } else if (isVirgin && haveSerial) {
            // If nothing usable is found the flash goes on all the same, as the node has no
            // firmware to lose. keptDamage then tells the closing text why nothing was restored.
            if (const auto kept = m_store.find(saved59, &keptDamage)) {
                takeKept(*kept);
                trace(QStringLiteral("node %1 runs only its boot loader; the configuration kept in %2 comes back")
                          .arg(number)
                          .arg(backupPath));
            }
        }

        // The host hears of the start once per run, and only after the first node's configuration
        // is dealt with.
        if (firstFlash) {
            firstFlash = false;
            m_host.flashingStarts();
        }
        m_net->setEntrySwitch(false);
        m_net->setCommandSwitch(false);
        m_host.DisableButtons(true);
        m_busy = true;
        // Both flags are set before the call, not after it: if FlashNode throws halfway the motor
        // may be partly written, and fail() must not call it untouched or delete its backup.
        m_writeStarted = true;
        m_nodeWritten = true;
        m_flasher->setVirginTarget(isVirgin);
        m_flasher->setBootFlag(true);
        // The call works on a separate pointer that is copied back, so the lines after it use
        // whatever node it leaves there.
        netlib::PhysDriveObj* channel = node;
        m_flasher->FlashNode(path, channel, isVirgin);
        node = channel;
        // Reached only if FlashNode did not throw. fail() uses it to tell an interrupted write
        // from a node that was written but not found again.
        m_flashReturned = true;

        m_net->setCommandSwitch(m_savedCommand);
        m_net->setEntrySwitch(m_savedEntry);
        m_busy = m_savedBusy;
        // Set here on the node object from before the restart, and again further down on the one
        // found after it.
        node->setUpdatingFirmware(true);
        m_net->RestartNetworks();
        waitForNetworks();
        m_adapter->setAccessLevel(savedLevel);
        if (forced) trace(QStringLiteral("factory access level: adapter level kept at %1").arg(savedLevel));

        // With 3 nodes before and 2 now the run stops here, before a configuration is written. The
        // backup stays, and fail() says where it is.
        if (!anyType96) {
            const int count = static_cast<int>(m_adapter->AdapterNodes().Count());
            if (count != nodesBefore)
                raise(ErrNodeCount, "FlashFirmwareProc",
                      QStringLiteral("Network initialization failure: Qrm count=%1").arg(count));
        }

        // Cleared so that a failed search does not leave the node from before the restart in
        // place.
        m_node = nullptr;
        for (netlib::PhysDriveObj* n : m_adapter->AdapterNodes()) {
            if (n->NodeNumber() != number) continue;
            // The node number alone could belong to another motor after the restart, so the serial
            // number must match too where one was read. A node that cannot be asked counts as no
            // match, and the search goes on.
            if (haveSerial) {
                try {
                    if (paramValue(n, 59) != saved59) continue;
                } catch (const netlib::OutsideError&) {
                    continue;
                }
            }
            m_node = n;
            break;
        }
        if (!m_node) raise(ErrNodeNotFound, "FlashFirmwareProc", QStringLiteral("Could not find node after flash!"));
        m_nodeFound = true;

        m_host.ShowFlashStatus(95, QStringLiteral("Resetting Config"));
        m_node->setUpdatingFirmware(true);
        if (!forced) m_adapter->setNetAccessLevel(savedLevel);
        // Comes before the restore, which would otherwise be reset again.
        m_node->ResetConfig();

        // A configuration goes back only to hardware with the identifier it was saved from;
        // otherwise the file is kept and the user is told where.
        const bool sameHardware = hardwareId == m_node->HardwareID();
        if (sameHardware && !forced && (backedUp || recovered)) {
            m_host.ShowFlashStatus(98, QStringLiteral("Restoring Original Config"));
            // Built from the local values, so a configuration saved now and one taken over from an
            // earlier update go through the same restore.
            const FlashRecoveryStore::Record kept{saved59, number, savedUserID, savedFileName, saved58, hardwareId};
            FlashRestore::putBack(*m_node, backupPath, kept);
            // Kept until the motor reads back as it was and keeps it over a power cycle: only then is
            // nothing of it needed any more.
            bool readsBack = false;
            const QString fault =
                FlashRestore::forgetOnceKept(*m_node, m_store, backupPath, kept, haveSerial, &readsBack);
            // An empty fault means there is nothing to report. Otherwise the line is kept for the
            // closing message and the run goes on with the next node: the firmware itself was
            // written.
            if (!fault.isEmpty()) {
                QString line = (readsBack ? QStringLiteral("Node %1: the configuration was put back, but %2. It is "
                                                           "kept in %3")
                                          : QStringLiteral("Node %1: the configuration did not read back as it was "
                                                           "kept (%2). It is kept in %3"))
                                   .arg(number)
                                   .arg(fault, QDir::toNativeSeparators(backupPath));
                if (!haveSerial)
                    line += QStringLiteral(": load that file with File > Load Configuration... to put it back.");
                else if (readsBack)
                    line += QStringLiteral("; the program asks the motor again when it next finds it, and offers to "
                                           "put it back, with the motor's name, if the motor has lost it.");
                else
                    line += QStringLiteral("; the program offers to put it back, with the motor's name, when it next "
                                           "finds the motor.");
                m_notRestored.append(line);
                trace(line);
            }
        } else {
            // The reasons are tried in order: a node that ran only its boot loader and had nothing
            // to recover comes before the forced run, since it had no configuration to restore in
            // either case.
            QString why = isVirgin && !recovered
                              ? (keptDamage.isEmpty()
                                     ? QStringLiteral("it had no firmware to save a configuration from")
                                     : QStringLiteral("what an earlier update kept of it cannot be used: ") +
                                           keptDamage)
                          : forced ? QStringLiteral("the factory access level restores none")
                                   : QStringLiteral("its hardware identifier changed");
            QString line = QStringLiteral("Node %1: the configuration was not restored (%2).").arg(number).arg(why);
            if (backedUp || recovered)
                line += QStringLiteral(" The configuration saved before the update is kept in ") +
                        QDir::toNativeSeparators(backupPath) + QStringLiteral(".");
            else if (!keptDamage.isEmpty() && haveSerial && FlashRecoveryStore::isKept(m_store.backupPath(saved59)))
                line += QStringLiteral(" The motor file is still kept in ") +
                        QDir::toNativeSeparators(m_store.backupPath(saved59)) + QStringLiteral(".");
            // The node runs firmware again: an update of it no longer recovers anything.
            if (haveSerial) m_store.forget(saved59, backedUp || recovered || !keptDamage.isEmpty());
            m_notRestored.append(line);
            trace(line);
        }
        // This node is finished. Cleared here and not just at the top of the loop, because an
        // error in the calls in between would otherwise be reported with this node's backup.
        m_lastBackup.clear();
        m_lastRecorded = false;
        m_lastMade = false;

        const QString name = m_node->UserID().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_node->UserID());
        // The name and both versions are filled in by a single arg() call, so a user ID that
        // contains something like %3 is shown as it is.
        m_updated.append(QStringLiteral("Node %1%2: firmware %3 before, %4 now.")
                             .arg(number)
                             .arg(name, versionBefore, m_node->FirmwareRevision()));
        m_host.ShowFlashStatus(100, QStringLiteral("Completed %1 of %2").arg(index).arg(total));
        m_host.DisableButtons(false);
        ++index;
        m_node->setUpdatingFirmware(false);
        if (!forced) m_adapter->setNetAccessLevel(savedLevel);
    }

    // Without nodes nothing was written, so the networks are not reset and the access level is
    // left alone.
    if (!nodes.isEmpty()) {
        m_host.ShowFlashStatus(100, QStringLiteral("Finalizing Reset"));
        m_net->ResetNetworks();
    } else {
        m_host.ShowFlashStatus(100, QStringLiteral("No nodes required updates."));
    }
    m_net->HoldOff(2000);
    if (!nodes.isEmpty()) m_adapter->setNetAccessLevel(savedLevel);

    // The run ends with a word: what each node ran before and runs now, and anything not restored.
    if (!m_updated.isEmpty()) {
        // A restore that failed does not undo the update: the message still says completed, but
        // its icon changes to an exclamation as soon as there is a note.
        const QStringList notes = m_notRestored + m_warnings;
        QString text = QStringLiteral("The firmware update completed.") + CRLF + CRLF + m_updated.join(CRLF);
        if (!m_disabled.isEmpty()) text += CRLF + CRLF + disabledLine();
        if (!notes.isEmpty()) text += CRLF + CRLF + notes.join(CRLF);
        dialogs.msgBox(text, notes.isEmpty() ? platform::Msg::Information : platform::Msg::Exclamation,
                       m_host.caption());
    } else if (!m_notRestored.isEmpty() || !m_warnings.isEmpty()) {
        const QStringList lines = m_notRestored + m_warnings;
        dialogs.msgBox(QStringLiteral("The firmware update finished.") + CRLF + CRLF + lines.join(CRLF),
                       platform::Msg::Exclamation, m_host.caption());
    }
}

} // namespace halvane
