#pragma once
// The support module every panel library links: the caption resolver, the
// input-control and non-visual tests, the localiser of a panel's controls, and
// the version text and version-list stub a panel reports through the attach
// protocol. Type names are always those of ControlTypes::TypeName.

#include "common/ResCaptions.h"

#include <QtCore/QString>

class QObject;
class QWidget;

namespace common::ControlUtils {

using ResCaptions::IsInputControl;
using ResCaptions::ResolveResCaption;

/// The panels' localiser table: the program's, with "SSCommand" among the
/// caption-and-tool-tip controls, the tool tip of "PictureBox", "nTextBox" by its
/// "Text", and "ParamEditor" with its tool tip.
const ResCaptions::LocalizeTable& PanelTable();
/// Localises every control of the panel with PanelTable() (the program's walker).
void LocalizeForm(QWidget* panel);

/// A panel library's version and where it was loaded from.
struct LibraryVersion {
    int major = 0;
    int minor = 0;
    int revision = 0;
    QString name; ///< the library's file name without extension, e.g. "DalQrmTemplate"
    /// Any address inside the library (a function of it); its loaded file gives the folder.
    const void* anchor = nullptr;
};

/// "major.minor.revision", CR LF, the folder, a separator and the name. The
/// separator is always added, also after a folder that ends in one.
QString VersionText(int major, int minor, int revision, const QString& folder, const QString& name);
/// VersionText of the library: its folder is that of the file holding the anchor
/// (the program's own file while the panels are linked into it).
QString ControlVersionStr(const LibraryVersion& library);
/// The version list a panel reports: always none, whatever it is given.
QObject* NoControlVersionList(const QObject* control);
/// True exactly for the type names "Timer", "Line", "Shape" and "ARProgressBar".
bool IsNonVisualControl(const QObject* control);
/// Gives every push button under root (root included) the width its caption needs with
/// a little room either side, so that no caption runs into the button's edge. Run it
/// once the captions are final.
void RoomForButtonCaptions(QWidget* root);

} // namespace common::ControlUtils
