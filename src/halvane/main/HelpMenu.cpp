/*
 * Answers the three entries of the help menu: it opens the kit help, opens the user manual at the
 * section that fits the node, or shows the About box. HelpCommands::handleClick maps entry names
 * to the free procedures of HelpMenu, which take the viewer and node as arguments and keep no
 * state. A null object in a chain of node reads becomes an exception; isAcPlatform turns it into
 * false and AboutText into nullopt, so the click still opens its window.
 */
#include "halvane/main/HelpMenu.h"

#include "common/StringTable.h"
#include "halvane/foundation/AboutForm.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/HelpViewer.h"
#include "halvane/files/qbnConfigReportUtils.h"
#include "halvane/foundation/ProgramFiles.h"
#include "halvane/main/MainSession.h"
#include "netlib/api/DriveInfoObj.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

#include <QtWidgets/QApplication>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

namespace halvane {

bool HelpCommands::handleClick(const QString& name, int) {
    if (name == QLatin1String("mnuSdkHelp")) {
        HelpMenu::mnuSdkHelp_Click(m_viewer);
    } else if (name == QLatin1String("helpSysManualItem")) {
        HelpMenu::helpSysManualItem_Click(m_viewer, m_session.currentNode());
    } else if (name == QLatin1String("mnuHelpAbout")) {
        constexpr int kStrNotAvailable = 17004; // "N/A"
        QString installer = qbnConfigReportUtils::GetInstallerVersion();
        if (installer.isEmpty()) installer = common::LoadResString(kStrNotAvailable);
        HelpMenu::mnuHelpAbout_Click(m_viewer, m_session.currentNode(), installer);
    } else {
        // Tells the caller that the name is not one of this part's entries and nothing was done.
        return false;
    }
    return true;
}

} // namespace halvane

namespace halvane::HelpMenu {

namespace {

constexpr int kModelLabel = 3013;
constexpr int kFirmwareLabel = 3014;
const QString kCrLf = QStringLiteral("\r\n");

// Lets a chain of reads stand on one line: a null at any link becomes an exception that the
// caller's single catch handles.
template <typename T> T* required(T* object) {
    if (!object) throw std::runtime_error("object not available");
    return object;
}

} // namespace

void mnuSdkHelp_Click(HelpViewer& viewer) {
    ProgramFiles::openProgramFile(viewer, kKitHelpFile);
}

QStringList ControlVersionReport(const QList<PanelVersion>& panels, const QString& traceOwner) {
    QStringList result;
    QStringList seen;
    for (const PanelVersion& panel : panels) {
        if (seen.contains(panel.typeName)) continue;
        halvane::DebuggingFlags::DebugTrace(traceOwner + QStringLiteral(" Vers: ") + panel.typeName +
                                       QStringLiteral("=>") + panel.versionStr,
                                   -1);
        // Noted before the version text is tested, so a type whose first panel has no text stays
        // skipped. Example: A "1.0", A "2.0" and B "" give the list "1.0" and two traces.
        seen << panel.typeName;
        if (!panel.versionStr.isEmpty()) result << panel.versionStr;
    }
    return result;
}

bool isAcPlatform(netlib::PhysDriveObj* node) {
    if (!node) return false;
    try {
        const netlib::FieldObj* field = required(node->Param(62))->Field(QStringLiteral("Hardware Platform"));
        return field && field->FieldVal() == 1;
    } catch (const std::exception&) {
        return false;
    }
}

void helpSysManualItem_Click(HelpViewer& viewer, netlib::PhysDriveObj* node) {
    // An empty section name stands for the manual without a particular section; this is also the
    // result when the platform cannot be read.
    ProgramFiles::openProgramFile(viewer, ProgramFiles::kUserManualFile, isAcPlatform(node) ? kAcManualSection : QString());
}

std::optional<QString> firmwareCode(double value) {
    // NaN would pass both range comparisons below, as each is false for it, and reach the cast.
    if (!std::isfinite(value)) return std::nullopt;
    // 258.5 gives 258 and 259.5 gives 260.
    const double rounded = std::nearbyint(value); // halves to the even neighbour
    // Tested on the double, because casting a value outside the 32-bit range is undefined.
    if (rounded < static_cast<double>(std::numeric_limits<qint32>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    // Going through the signed type keeps a negative value's bit pattern: -1 becomes FFFFFFFF.
    const auto word = static_cast<quint32>(static_cast<qint32>(rounded));
    // Three zeros are enough, as the number has at least one digit: 258 is "102", padded "000102",
    // cut to "0102". Longer values keep only their low 16 bits: 0x12345 gives "2345".
    const QString hex = QStringLiteral("000") + QString::number(word, 16).toUpper();
    return hex.right(4);
}

// All or nothing: the lines are joined only after every read has succeeded, so a failure never
// yields a partial identity.
std::optional<QString> AboutText(netlib::PhysDriveObj* node, const QString& installerVersion) {
    const QString installerLine = QStringLiteral("Installer Version: ") + installerVersion;
    if (!node) return installerLine;
    try {
        const auto code = firmwareCode(required(required(node->Param(21))->Value())->DblValue());
        if (!code) return std::nullopt;
        const netlib::NumberObj* p64 = required(required(node->Param(64))->Value());
        const netlib::NumberObj* p59 = required(required(node->Param(59))->Value());
        QStringList lines;
        lines << installerLine;
        lines << common::LoadResString(kModelLabel) + QStringLiteral(" ") + required(node->DriveInfo())->ModelName() +
                     QStringLiteral(" ") + node->ModelText();
        lines << common::LoadResString(kFirmwareLabel) + QStringLiteral(" ") + node->FirmwareVersionText() +
                     QStringLiteral(" ") + node->FirmwareDetailText() + QStringLiteral("  0x") + *code;
        lines << p64->LabelText() + QStringLiteral(": ") + p64->Text();
        lines << p59->LabelText() + QStringLiteral(": ") + p59->Text();
        return lines.join(kCrLf);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void mnuHelpAbout_Click(HelpViewer& viewer, netlib::PhysDriveObj* node, const QString& installerVersion,
                        QWidget* owner) {
    // The box lives on this stack frame, so showModal must be finished with it when it returns. It
    // is shown even when AboutText gives nothing, then without that text.
    AboutForm about(owner ? owner->window() : QApplication::activeWindow());
    if (const auto text = AboutText(node, installerVersion)) about.setProgressTxt(*text);
    viewer.showModal(about);
}

} // namespace halvane::HelpMenu
