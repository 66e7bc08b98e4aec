#pragma once
// The procedures of the main window's help menu: the programming kit's help,
// the motors' manual (the AC manual for a node of the AC hardware platform)
// and the About box with the installer line and the attached node's identity.
//
// The help files lie in the program's folder; each opens with the viewer the
// caller gives. A file that is missing, or that no viewer opens, is reported in
// a message box. The system manual is this program's own user manual (HTML,
// copied beside the program by the build); a node of the AC hardware
// platform opens it at its section on AC-powered motors.

#include "halvane/foundation/MenuCommandPart.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

class QWidget;

namespace netlib {
class PhysDriveObj;
}

namespace halvane {
class HelpViewer;
}

namespace halvane {

class MainSession;

/// The help menu's entries as a part of the window: the kit help, the manual of
/// the current node and the About box.
class HelpCommands : public MenuCommandPart {
public:
    HelpCommands(HelpViewer& viewer, const MainSession& session) : m_viewer(viewer), m_session(session) {}
    bool handleClick(const QString& name, int index) override;

private:
    HelpViewer& m_viewer;
    const MainSession& m_session;
};

} // namespace halvane

namespace halvane::HelpMenu {

/// The kit help's file name in the program's folder (the user manual's is ProgramFiles::kUserManualFile).
inline const QString kKitHelpFile = QStringLiteral("KestrumRef.chm");
/// The section of the user manual on AC-powered motors.
inline const QString kAcManualSection = QStringLiteral("ac-powered-motors");

/// Kit help (mnuSdkHelp).
void mnuSdkHelp_Click(HelpViewer& viewer);
/// System Manual (helpSysManualItem): the manual that fits node (may be null).
void helpSysManualItem_Click(HelpViewer& viewer, netlib::PhysDriveObj* node);
/// About (mnuHelpAbout): the About box, shown modally by viewer, with the
/// version text, centred on owner (the active window when null).
/// installerVersion is GetInstallerVersion's text.
void mnuHelpAbout_Click(HelpViewer& viewer, netlib::PhysDriveObj* node, const QString& installerVersion,
                        QWidget* owner = nullptr);

/// A hosted panel as the version list sees it: its type name and its VersionStr.
struct PanelVersion {
    QString typeName;
    QString versionStr;
};
/// The version texts of the hosted panels, in the order given, one per panel
/// type: a panel of a type already listed adds nothing, nor does an empty
/// version text. Panels of different types with the same version text each add
/// theirs. Traces traceOwner, " Vers: ", the type name, "=>" and the version
/// text for every type when first seen.
QStringList ControlVersionReport(const QList<PanelVersion>& panels, const QString& traceOwner);

/// True when node's parameter 62 has the field "Hardware Platform" at 1;
/// false without a node or when the read fails.
bool isAcPlatform(netlib::PhysDriveObj* node);

/// The About box's free text: "Installer Version: " and installerVersion, and
/// with a node four more lines (model, firmware and parameter-21 code,
/// parameters 64 and 59), joined by CR LF. nullopt when a read of the node fails.
std::optional<QString> AboutText(netlib::PhysDriveObj* node, const QString& installerVersion);
/// The four-digit hexadecimal code of a parameter-21 value ("0102" for 258);
/// nullopt when the value does not fit a 32-bit whole number.
std::optional<QString> firmwareCode(double value);

} // namespace halvane::HelpMenu
