/*
 * Carries out the File commands for motor files: it picks a path through a dialog or the recent
 * list, has the node load, save, export or reset, and reports failures to the user. Opening a file
 * and choosing a recent motor file meet in loadMotor, which runs the load as a row of steps that
 * can be repeated one by one after an error. Loading and resetting first ask the node whether it
 * would refuse, and then insist that the enable request is cleared. Loads and saves that succeed
 * pass through AddMRUitem, which rewrites the stored list and then refreshes the menu from it. The
 * last chosen file name is shared by the dialogs as their next proposal.
 */
#include "halvane/files/MotorFileProcs.h"

#include "common/StringTable.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/ConfigFileBackend.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/EditGuard.h"
#include "netlib/api/ErrorInfoObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NodeBackend.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/SkipFailure.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"

#include <QtCore/QFileInfo>
#include <QtGui/QAction>
#include <algorithm>
#include <functional>
#include <vector>

namespace halvane {

namespace {

using namespace XmlRegShimware;
using halvane::DebuggingFlags::DebugTrace;
using XmlRegFormShimware::PopHourglass;
using XmlRegFormShimware::PushHourglass;
using platform::Msg::Answer;

constexpr int kOK = platform::Msg::OKOnly;
constexpr int kOKExcl = int(platform::Msg::OKOnly) | int(platform::Msg::Exclamation);
constexpr int kOKCancelExcl = int(platform::Msg::OKCancel) | int(platform::Msg::Exclamation);
constexpr int kOKCancelInfo = int(platform::Msg::OKCancel) | int(platform::Msg::Information);

constexpr int kStrResetWarning = 4042;
constexpr int kStrLoadFailed = 4044;
constexpr int kStrDefaultExt = 4051;
constexpr int kStrFilter = 4052;
constexpr int kStrEnabledRetry = 4054;
constexpr int kStrLoadTitle = 4056;
constexpr int kStrSaveTitle = 4057;
constexpr int kStrNetworkExt = 4058;
constexpr int kStrSafetyTitle = 4073;
constexpr int kStrExportTitle = 4085;
constexpr int kStrXmlFilter = 4086;
constexpr int kStrLoadSafety = 4111;
constexpr int kStrResetSafety = 4112;
// In this state neither load nor reset asks the user to disable the drive, and the load starts
// with its check switched off.
constexpr int kNodeStateFlashing = 7;
constexpr qint32 kAllBits = -1;

const QString kTypeName = QStringLiteral("frmHalvaneMain");

QString mruKey(int i) {
    return QStringLiteral("VadezOro\\mru%1").arg(i);
}
const QString kMruCount = QStringLiteral("VadezOro\\mruCnt");

// A node without a lock-level object counts as level 0, which is below the level 2 needed here to
// change the enable request.
int accessLevel(netlib::PhysDriveObj* node) {
    return node->NodeLockLevel() ? node->NodeLockLevel()->Level() : 0;
}

netlib::DataAcq* liveAcq(netlib::PhysDriveObj* node) {
    return node->Scope() ? node->Scope()->LiveAcq() : nullptr;
}

/// The default extension for a chosen name that has none.
QString withDefaultExt(const QString& path, const QString& ext) {
    return QFileInfo(path).suffix().isEmpty() ? path + ext : path;
}

/// The file dialogs' default suffix: the extension without its dot.
QString suffixOf(const QString& ext) {
    return ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
}

/// Pops the hourglass pushed with it however the procedure ends.
class Hourglass {
public:
    Hourglass() { PushHourglass(11); }
    // Popping in the destructor covers early returns and exceptions; copying is deleted because a
    // copy would pop a second time.
    ~Hourglass() { PopHourglass(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

} // namespace

// Works on length alone: "axis1.mtr" has 9 characters, the search starts at index 5 and finds the
// dot there, so "axis1" is returned. For "axis.c" the search starts at index 2 but finds the dot
// at 4, so the name stays whole, as does one shorter than four characters.
QString TrimFileExt(const QString& name) {
    const int len = static_cast<int>(name.size());
    if (len < 4) return name;
    // The first "." at or after position len - 3 (counted from 1) must be at len - 3.
    const qsizetype dot = name.indexOf(QLatin1Char('.'), len - 4);
    if (dot == len - 4) return name.left(len - 4);
    return name;
}

QString DialogFilter(const QString& pipeFilter) {
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs of text and pattern, and an unpaired last part is dropped. "Text
    // (*.x)|*.x|All (*.*)|*.*" becomes "Text (*.x);;All (*)": the old parentheses are cut from the
    // text and the pattern is put in new ones.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // Qt reads the patterns from the parentheses of the text; "*.*" would
        // leave out the files without an extension here.
        QString pattern = parts[i + 1];
        if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        QString text = parts[i];
        const qsizetype open = text.indexOf(QLatin1Char('('));
        if (open >= 0) text = text.left(open).trimmed();
        out << text + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

MotorFileProcs::MotorFileProcs(MotorFileHost& host) : m_host(host) {
}

void MotorFileProcs::trace(const QString& text) const {
    // Text that starts with a dot is joined directly to the type name, as a method name would be;
    // other text gets a space in between.
    DebugTrace(kTypeName + (text.startsWith(QLatin1Char('.')) ? QString() : QStringLiteral(" ")) + text, kAllBits);
}

QString MotorFileProcs::dialogTitle(const QString& command) const {
    netlib::PhysDriveObj* node = m_host.currentNode();
    QString title = command;
    if (!node) return title + QStringLiteral("< >");
    // The number follows the command without a space, so the command text has to bring its own:
    // "Load " with node 3 and user ID "X" gives "Load 3 <X>".
    title += QString::number(node->NodeNumber());
    const QString user = node->UserID();
    if (!user.isEmpty()) title += QStringLiteral(" <") + user + QLatin1Char('>');
    return title;
}

// ---- load --------------------------------------------------------------------------------------

bool MotorFileProcs::mnuFileOpen_Click() {
    const std::optional<QString> chosen =
        platform::Dialogs::instance().openFileName(dialogTitle(common::LoadResString(kStrLoadTitle)), TrimFileExt(m_fileName),
                                                   DialogFilter(common::LoadResString(kStrFilter)),
                                                   suffixOf(common::LoadResString(kStrDefaultExt)));
    if (!chosen) {
        // Both a cancelled dialog and a failed load return false; this flag tells them apart, and
        // it is cleared below whatever the load returned.
        m_loadCancelled = true;
        return false;
    }
    // Remembered before the load, so the next dialog proposes this name even if the load fails.
    m_fileName = *chosen;
    const bool loaded = loadMotor(*chosen);
    m_loadCancelled = false;
    return loaded;
}

QString MotorFileProcs::LoadMotorProc(const QString& path, const QString& text) {
    loadMotor(path);
    return text;
}

// Runs the load as a list of steps that share the locals below by reference. A step returning
// false ends the load, while one that throws is put to LoadErrorPrompt, whose answer decides
// whether the same step runs again.
bool MotorFileProcs::loadMotor(const QString& path) {
    netlib::PhysDriveObj* node = m_host.currentNode();
    if (!node) return false;

    bool acqWasRunning = false;
    bool savedEnable = false;
    bool check = true;
    bool loaded = false;
    // Filled by a step after the safety prompts and held here, so that the hourglass is popped on
    // every return from this method.
    std::optional<Hourglass> hourglass;

    // A file that changes what a procedure holds is refused as the user's edit of it is, before
    // anything is stopped or disabled (the load asks again as it writes).
    QString held;
    netlib::skipFailure([&] { held = node->LoadConfigRefusal(path); });
    if (!held.isEmpty()) {
        netlib::ErrorInfoObj info;
        info.SetFromErr(netlib::EditGuard::Refused(QStringLiteral("MotorFile"), held));
        trace(QStringLiteral(".LoadMotorProc refused: ") + held);
        LoadErrorPrompt(info.ErrCode(), info.ErrText(), info.ErrCaption());
        return false;
    }

    // The procedure's steps; a failing step goes to the handler, which may run it again.
    std::vector<std::function<bool()>> steps = {
        [&] {
            if (netlib::DataAcq* acq = liveAcq(node)) {
                acqWasRunning = acq->AcqRunning();
                if (acqWasRunning) acq->StopAcq();
            }
            return true;
        },
        [&] {
            // Read before the safety loop, which may clear the request; a later step needs the
            // earlier value to put it back.
            savedEnable = node->EnableReq();
            check = node->NodeState() != kNodeStateFlashing;
            return true;
        },
        [&] {
            // The safety loop: the enable request and the state are read on every pass.
            while (node->EnableReq() && node->NodeState() != kNodeStateFlashing) {
                const int answer = platform::Dialogs::instance().msgBox(
                    common::LoadResString(kStrLoadSafety), kOKCancelInfo,
                    common::LoadResString(kStrSafetyTitle));
                if (answer != Answer::OK) return false;
                // Below level 2 the request is not cleared here, so the question comes back until
                // the request drops by other means or the user cancels.
                if (accessLevel(node) >= 2) m_host.DisableNow();
            }
            return true;
        },
        [&] {
            hourglass.emplace();
            return true;
        },
        [&] {
            const netlib::UserEdit user;
            // The check variable is read when the step runs, so a handler that clears it changes
            // the repeated call. The loaded flag is set once this call has returned; an error in a
            // later step thus finds it true.
            node->LoadConfigFile(path, check, user);
            loaded = true;
            return true;
        },
        [&] {
            AddMRUitem(path);
            return true;
        },
        [&] {
            // Puts back the request as it was before the load: a drive that was enabled is enabled
            // again, one that was not stays off. This comes after the file is in the node, so the
            // configuration is not changed under an enabled drive.
            if (accessLevel(node) >= 2) node->setEnableReq(savedEnable);
            return true;
        },
        [&] {
            if (acqWasRunning)
                if (netlib::DataAcq* acq = liveAcq(node)) acq->StartAcq();
            return true;
        },
    };

    for (size_t i = 0; i < steps.size();) {
        try {
            if (!steps[i]()) return false;
            // Reached only when the step did not throw. If the load step, index 4, fails and the
            // user agrees to go on, the index is still 4: the file is loaded again, but
            // acquisition, safety loop and hourglass are not repeated.
            ++i;
        } catch (const netlib::OutsideError& e) {
            netlib::ErrorInfoObj info;
            info.SetFromErr(e);
            // The code is printed as eight upper-case hexadecimal digits, for example 0x8004189E
            // for LoadWhileEnabled, which as a signed number would be negative.
            trace(QStringLiteral(".LoadMotorProc load error code=0x") +
                  QStringLiteral("%1").arg(static_cast<std::uint32_t>(info.ErrCode()), 8, 16, QLatin1Char('0')).toUpper());
            const int r = LoadErrorPrompt(info.ErrCode(), info.ErrText(), info.ErrCaption());
            if (r == 2) {
                // Answer 2 means the user accepted the other model or firmware, so the repeated
                // load must not raise the same question.
                check = false;
                continue;
            }
            if (r == 1) continue;
            // Stopped. A refused file changed nothing in the motor: its enable
            // request goes back to what it was. After a question the user
            // declined, the drive stays disabled.
            const bool declined = info.ErrCode() == FileCodes::LoadOtherModel ||
                                  info.ErrCode() == FileCodes::LoadOtherFirmware;
            // A declined question leaves the drive disabled. An error from the load itself, with
            // level 2 or higher, restores the request; an error after the file was loaded does
            // not, because loaded is then true.
            if (info.ErrCode() == 0 || (!declined && !loaded && accessLevel(node) >= 2)) {
                // Passed over: the node may be gone.
                netlib::skipFailure([&] { node->setEnableReq(savedEnable); });
            }
            return false;
        }
    }
    return loaded;
}

// LoadWhileEnabled is asked with a text from the string table, and OK gives 1. The other-model and
// other-firmware codes are asked with the library's own text, and OK gives 2. Every other code is
// merely announced and gives 0. The early refusal in loadMotor also comes through here, but
// ignores the answer and stops.
int MotorFileProcs::LoadErrorPrompt(std::int32_t errCode, const QString& errText, const QString& errCaption) {
    platform::Dialogs& d = platform::Dialogs::instance();
    if (errCode == FileCodes::LoadWhileEnabled)
        return d.msgBox(common::LoadResString(kStrEnabledRetry), kOKCancelExcl) == Answer::OK ? 1 : 0;
    if (errCode == FileCodes::LoadOtherModel || errCode == FileCodes::LoadOtherFirmware)
        return d.msgBox(errText, kOKCancelExcl) == Answer::OK ? 2 : 0;
    d.msgBox(common::LoadResString(kStrLoadFailed) + QStringLiteral("\r\n\r\n") + errText, kOKExcl,
             errCaption);
    return 0;
}

// ---- save, export, reset -----------------------------------------------------------------------

void MotorFileProcs::mnuFileSave_Click() {
    netlib::PhysDriveObj* node = m_host.currentNode();
    if (!node) return;
    const std::optional<QString> chosen =
        platform::Dialogs::instance().saveFileName(dialogTitle(common::LoadResString(kStrSaveTitle)), TrimFileExt(m_fileName),
                                                   DialogFilter(common::LoadResString(kStrFilter)),
                                                   suffixOf(common::LoadResString(kStrDefaultExt)));
    if (!chosen) return;
    const QString path = withDefaultExt(*chosen, common::LoadResString(kStrDefaultExt));
    // Remembered with its extension; the dialogs cut a three-letter one off again through
    // TrimFileExt.
    m_fileName = path;
    platform::Dialogs& d = platform::Dialogs::instance();
    try {
        try {
            // The first attempt lets the node object. After SaveQuestion and an OK the save is
            // repeated with false, while SaveWarning is shown and then treated as a finished save.
            // An error from the repeated call leaves the inner handler and is caught by the outer
            // one, like the rethrown ones.
            node->SaveConfigFile(path, true);
        } catch (const netlib::OutsideError& e) {
            if (e.number() == FileCodes::SaveQuestion) {
                if (d.msgBox(e.description(), kOKCancelExcl) != Answer::OK) return;
                node->SaveConfigFile(path, false);
            } else if (e.number() == FileCodes::SaveWarning) {
                d.msgBox(e.description(), kOKExcl);
            } else {
                throw;
            }
        }
        // Not reached after a declined question or an error handled below, so the recent list gets
        // just the files that were saved.
        AddMRUitem(path);
    } catch (const netlib::OutsideError& e) {
        if (netlib::NetLib* net = m_host.network())
            if (net->Logger()) net->Logger()->LogError(e, kTypeName + QStringLiteral(".mnuFileSave_Click"));
        // The file was not written: the user has to know.
        netlib::ErrorInfoObj info;
        info.SetFromErr(e);
        d.msgBox(info.ErrText(), kOKExcl, info.ErrCaption());
    }
}

void MotorFileProcs::mnuFileExportXMLitem_Click() {
    netlib::PhysDriveObj* node = m_host.currentNode();
    if (!node) return;
    // The space is added because dialogTitle sets the node number directly behind the command. An
    // exported file does not enter the recent list, but its name is kept: after "axis1.xml" the
    // next save proposes "axis1".
    const std::optional<QString> chosen = platform::Dialogs::instance().saveFileName(
        dialogTitle(common::LoadResString(kStrExportTitle) + QLatin1Char(' ')),
        TrimFileExt(m_fileName), DialogFilter(common::LoadResString(kStrXmlFilter)), QStringLiteral("xml"));
    if (!chosen) return;
    const QString path = withDefaultExt(*chosen, QStringLiteral(".xml"));
    m_fileName = path;
    try {
        node->ExportStateXML(path);
    } catch (const netlib::OutsideError& e) {
        platform::Dialogs::instance().msgBox(e.description(), kOK, common::LoadResString(kStrExportTitle));
    }
}

void MotorFileProcs::driveClearMotorFileItem_Click() {
    netlib::PhysDriveObj* node = m_host.currentNode();
    if (!node) return;
    platform::Dialogs& d = platform::Dialogs::instance();
    if (d.msgBox(common::LoadResString(kStrResetWarning), kOKCancelExcl) != Answer::OK) return;
    // Defaults that change what a procedure holds are refused by the node, as every write of it is:
    // asked first, so that a refused reset disables no motor.
    QString held;
    // Without a backend or its file part there is nobody to ask; held stays empty and the reset
    // goes on.
    netlib::skipFailure([&] {
        if (netlib::ConfigFileBackend* files = node->backend() ? node->backend()->configFiles() : nullptr)
            held = files->resetRefusal();
    });
    if (!held.isEmpty()) {
        trace(QStringLiteral(".driveClearMotorFileItem_Click refused: ") + held);
        netlib::ErrorInfoObj info;
        info.SetFromErr(netlib::EditGuard::Refused(QStringLiteral("MotorFile"), held));
        d.msgBox(info.ErrText(), kOKExcl, info.ErrCaption());
        return;
    }
    try {
        // The node state is tested once, before the loop; inside it the enable request alone
        // counts, unlike in the load, which reads both on every pass. The request is not set again
        // by this method after the reset.
        if (node->EnableReq() && node->NodeState() != kNodeStateFlashing) {
            while (node->EnableReq()) {
                if (d.msgBox(common::LoadResString(kStrResetSafety), kOKCancelInfo,
                             common::LoadResString(kStrSafetyTitle)) != Answer::OK)
                    return;
                if (accessLevel(node) >= 2) m_host.DisableNow();
            }
        }
        node->ResetConfig();
    } catch (const netlib::OutsideError& e) {
        // The reset did not happen: say so, and leave the units alone.
        trace(QStringLiteral(".driveClearMotorFileItem_Click err=") + e.description());
        netlib::ErrorInfoObj info;
        info.SetFromErr(e);
        d.msgBox(info.ErrText(), kOKExcl, info.ErrCaption());
        return;
    }
    // Reached only when ResetConfig returned without an error, since the handler above leaves the
    // method.
    m_host.UpdateUnitsMenu(2);
}

// ---- the recent-file list ----------------------------------------------------------------------

void MotorFileProcs::mnuFileMRU_Click(int index) {
    Hourglass hourglass;
    QString caption;
    try {
        QAction* item = m_host.mruItem(index);
        if (!item) return;
        // UpdateMRU uses the full path as the entry's text, so the caption serves directly as the
        // file to load.
        caption = item->text();
        const QString ext = common::LoadResString(kStrNetworkExt);
        // Network files are recognised by the ending of their name, with case respected, and go to
        // the network object; all others leave the try block and take the normal motor load, which
        // does its own prompting and adds the recent entry itself.
        if (caption.endsWith(ext, Qt::CaseSensitive)) {
            if (netlib::NetLib* net = m_host.network()) {
                const netlib::UserEdit user;
                net->LoadNetworkFile(caption, true, user);
            }
            AddMRUitem(caption);
            return;
        }
    } catch (const netlib::OutsideError& e) {
        netlib::ErrorInfoObj info;
        info.SetFromErr(e);
        trace(QStringLiteral(".MRU load err=") + info.ErrText());
        platform::Dialogs::instance().msgBox(common::LoadResString(kStrLoadFailed) + QStringLiteral("\r\n\r\n") + info.ErrText(),
                                             kOKExcl, info.ErrCaption());
        return;
    }
    loadMotor(caption);
}

int MotorFileProcs::storedMruCount() {
    // A damaged setting cannot lead past the menu's entries: a stored 20 becomes 8, -3 becomes 0,
    // and a missing value counts as 0.
    return std::clamp<qint32>(XmlGetSettingLng(kMruCount, 0), 0, kMaxMru);
}

// Moves path to the top. With A, B, C stored and C added again, C is found at 3, B moves to 3, A
// to 2 and C goes to 1; the count stays 3. A new path shifts the whole list down by one, and with
// eight entries the old eighth is overwritten by the seventh.
void MotorFileProcs::AddMRUitem(const QString& path) {
    int count = storedMruCount();
    int found = 0;
    for (int i = count; i >= 1; --i) {
        QAction* item = m_host.mruItem(i);
        // The same file as the file system sees it: on Linux "axisA.mtr" and "AXISA.mtr" are two.
        if (item && item->isVisible() && item->text().compare(path, platform::Folders::fileNameCase()) == 0) {
            found = i;
            break;
        }
    }
    // The whole list moves even when the settings file cannot be written: the store keeps it and
    // the user hears of the file once (not here, after a file that was saved or loaded).
    if (found) {
        // Runs from the bottom up, so each entry is read before it is overwritten; the other
        // direction would copy the first entry into all the places below it.
        for (int j = found; j >= 2; --j)
            XmlSaveSettingKept(mruKey(j), XmlGetSetting(mruKey(j - 1), QString()));
    } else {
        const int newCount = std::min(count + 1, kMaxMru);
        if (count > 0)
            for (int j = newCount; j >= 2; --j)
                XmlSaveSettingKept(mruKey(j), XmlGetSetting(mruKey(j - 1), QString()));
        count = newCount;
    }
    XmlSaveSettingKept(mruKey(1), path);
    // The count has to be stored before UpdateMRU, which reads both count and paths back from the
    // settings.
    XmlSaveSettingKept(kMruCount, QString::number(count));
    UpdateMRU();
}

void MotorFileProcs::UpdateMRU() {
    int shown = 0;
    const int n = storedMruCount();
    for (int i = 1; i <= n; ++i) {
        QAction* item = m_host.mruItem(i);
        if (!item) continue;
        const QString p = XmlGetSetting(mruKey(i), QString());
        // An entry whose file is missing, or whose path is a folder, is hidden but stays in the
        // settings, so it shows again on a later update once the file is back.
        const bool exists = !p.isEmpty() && QFileInfo(p).isFile();
        item->setText(exists ? p : QString());
        if (exists) ++shown;
        item->setVisible(exists);
        item->setEnabled(exists);
    }
    // With three stored entries and one missing file, shown is 2 and the separator stays; with
    // none left it is hidden too.
    if (QAction* sep = m_host.mruSeparator()) sep->setVisible(shown >= 1);
}

} // namespace halvane
