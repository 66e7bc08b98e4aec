#pragma once
// The procedures of the main window's help menu: the programming kit's help,
// the motors' manual (the AC manual for a node of the AC hardware platform)
// and the About box with the installer line and the attached node's identity.
//
// The help files lie in the program's folder; each opens with the system's
// viewer. A file that is missing, or that no viewer opens, is reported in a
// message box.

#include <QtCore/QString>
#include <functional>
#include <optional>

class QUrl;
class QWidget;

namespace netlib {
class PhysDriveObj;
}

namespace HelpMenu {

/// File names in the program's folder.
inline const QString kKitHelpFile = QStringLiteral("KestrumRef.chm");
inline const QString kUserManualFile = QStringLiteral("VyqUserManual.pdf");
inline const QString kAcUserManualFile = QStringLiteral("VyqACUserManual.pdf");

/// Kit help (mnuSdkHelp).
void mnuSdkHelp_Click();
/// System Manual (helpSysManualItem): the manual that fits node (may be null).
void helpSysManualItem_Click(netlib::PhysDriveObj* node);
/// About (mnuHelpAbout): the About box, modal, with the version text.
/// installerVersion is GetInstallerVersion's text.
void mnuHelpAbout_Click(netlib::PhysDriveObj* node, const QString& installerVersion);

/// True when node's parameter 62 has the field "Hardware Platform" at 1;
/// false without a node or when the read fails.
bool isAcPlatform(netlib::PhysDriveObj* node);
/// The absolute path of a file in the program's folder.
QString programFile(const QString& fileName);
/// Opens a file of the program's folder with the system's viewer; reports a
/// missing file or a failing viewer. Returns whether it opened.
bool openProgramFile(const QString& fileName);

/// The About box's free text: "Installer Version: " and installerVersion, and
/// with a node four more lines (model, firmware and parameter-21 code,
/// parameters 64 and 59), joined by CR LF. nullopt when a read of the node fails.
std::optional<QString> AboutText(netlib::PhysDriveObj* node, const QString& installerVersion);
/// The four-digit hexadecimal code of a parameter-21 value ("0102" for 258);
/// nullopt when the value does not fit a 32-bit whole number.
std::optional<QString> firmwareCode(double value);

// Tests.
using UrlOpener = std::function<bool(const QUrl&)>;
/// Replaces the system's viewer (an empty function restores it).
void setUrlOpener(UrlOpener opener);
/// Called with the About box before it is shown modally (an empty function: none).
void setAboutHook(std::function<void(QWidget*)> hook);

} // namespace HelpMenu
