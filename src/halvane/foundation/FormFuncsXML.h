#pragma once
// Keeps a window's placement in the settings store under "FormLoc\<type name>"
// (and "\<instance>" when the instance is not 0): top, left, width, height in
// twips and the window state (0 normal, 1 minimised, 2 maximised), separated by
// single blanks, written only while the window is in its normal state. A
// restored top-left corner must lie inside the virtual desktop's upper-left 90 %
// and on some monitor's work area with 20 pixels to spare; otherwise the window
// is centred on the primary monitor. Sizable windows (those whose minimum and
// maximum sizes differ) also get the stored width and height; fixed-size
// windows keep their size. A window restored before it is shown gets the same
// outer rectangle again once it shows with its frame, so saving right after
// restoring writes the same text.
//
// A window the store holds no placement for can be placed clear of its owner's parts
// (PlaceClearOf): a tool window of the main window opens the first time where it covers
// neither the menu bar nor the motor panel. The main window names itself and those parts
// once (SetPlacementOwner); from then on every window restored without a stored placement
// (RestoreWinLook without an offset) and every tool window the shell opens without one opens
// clear of them, whoever opens it, cascaded from the windows already open (cascadeFrom), so a
// second window does not hide the first.
//
// Every window opens wholly on one screen (KeepOnScreen): a restored placement is kept on
// the work area of the monitor its top-left corner lies on, and a window placed anew on
// the work area of its owner's monitor; a window that is larger than that area is
// shrunk to it (not below its minimum size), then moved onto it. A placement stored on
// a larger screen thus comes back whole on a smaller one.

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>

class QWidget;

namespace netlib {
class XmlRegStore;
}

namespace halvane {
class clsMonitor;
}

namespace halvane::FormFuncsXML {

void RestoreWinLook(netlib::XmlRegStore& store, QWidget* window, float offset, int instance);
void SaveWinLook(netlib::XmlRegStore& store, QWidget* window, int instance);
bool TopLeftOnMonitor(const clsMonitor& monitor, float top, float left);

// Our own helpers.

/// "FormLoc\" + the window's type name (+ "\" + instance when it is not 0).
QString placementKey(const QWidget* window, int instance);
/// 0 normal, 1 minimised, 2 maximised (or full screen).
int windowStateCode(const QWidget* window);
/// True when the user can resize the window.
bool isSizable(const QWidget* window);
/// True when the store holds a placement for the window.
bool hasStoredPlacement(netlib::XmlRegStore& store, const QWidget* window, int instance);
/// Where a window whose outer size is frame opens so that it covers none of keepClear (global
/// rectangles inside owner, the owning window's outer rectangle), on screen (the available area):
/// the first of under them at the owner's left edge, to the right of the owner and to its left
/// that lies on the screen and covers none of them. When none does, under them all the same, with
/// its title bar on the screen.
QPoint clearTopLeft(const QSize& frame, const QRect& owner, const QList<QRect>& keepClear, const QRect& screen);
/// How far each window opened at a taken place moves down and right (about a title bar).
constexpr int kCascadeStep = 28;
/// place, or where a window whose outer size is frame cascades to from there: kCascadeStep down
/// and right while another window's top-left corner (taken) lies within half a step of it; where
/// that runs past the screen's edge, half steps to the right of place at its height.
QPoint cascadeFrom(const QPoint& place, const QList<QPoint>& taken, const QSize& frame, const QRect& screen);
/// A window the store holds no placement for moves to clearTopLeft on the owner's screen, cascaded
/// from the windows open there (cascadeFrom; the
/// place is applied again once the window is framed, as a restored default is); a stored
/// placement is the user's and stays. Where no place on the screen keeps the whole window
/// clear of the parts, a sizable window is shrunk to the room under them (not below its
/// minimum size); one that cannot shrink that far is moved wholly onto the screen.
void PlaceClearOf(netlib::XmlRegStore& store, QWidget* window, const QWidget* owner,
                  const QList<QRect>& keepClear, int instance);

/// The window that others opened without a stored placement keep clear of (the main window),
/// with the parts of it they leave in sight: its menu bar (a QMainWindow's) and keepInSight
/// (the motor panel). Null clears it; the owner clears it when it goes.
void SetPlacementOwner(QWidget* owner, const QList<QWidget*>& keepInSight = {});
/// The owner set, or null.
QWidget* placementOwner();
/// The global rectangles of window's menu bar (a QMainWindow's) and of those of parts that are
/// visible now: what a window opened beside it keeps clear of.
QList<QRect> visibleParts(const QWidget* window, const QList<QWidget*>& parts);
/// The global rectangles of the owner's menu bar and parts that are visible now.
QList<QRect> ownerParts();
/// PlaceClearOf the owner and its parts; nothing without an owner, for the owner itself and for
/// a window the store holds a placement for.
void PlaceClearOfOwner(netlib::XmlRegStore& store, QWidget* window, int instance);

/// True when the window's outer rectangle lies over the placement owner's menu bar (false without
/// an owner, or while it is hidden).
bool coversOwnerMenuBar(const QWidget* window);
/// Forgets a placement still waiting for the window's frame (the window is placed anew).
void DropPendingPlacement(QWidget* window);

/// True when frame is a window frame round client: larger and enclosing it. While a window manager
/// is still framing a window, the frame it reports for a moment may be a stub (1 x 1 at the
/// client's corner): that is no frame yet.
bool isFrameAround(const QRect& frame, const QRect& client);
/// True when the window is shown with its frame (its outer rectangle is known, isFrameAround).
bool frameKnown(const QWidget* window);
/// What the window manager adds around the client area: the frame when the window has one, else
/// a title bar and a border as commonly drawn.
QSize frameExtra(const QWidget* window);
/// The outer rectangle frame wholly inside area: cut down to the area where it is larger (not
/// below minimum), then moved in. A rectangle whose minimum is larger than the area keeps its
/// top-left corner on the area.
QRect fitInto(const QRect& frame, const QSize& minimum, const QRect& area);
/// The work area (pixels, platform::Screens) a window opens on: that of the monitor under the
/// window's centre, else that of owner's monitor, else the primary monitor's.
QRect workAreaFor(const QWidget* window, const QWidget* owner);
/// Moves the window, and shrinks a sizable one that cannot fit, so that its outer rectangle
/// (the frame estimated for a window not yet shown) lies wholly in area. A placement still
/// waiting for the window's frame is fitted again once the frame is known.
void KeepOnScreen(QWidget* window, const QRect& area);

} // namespace halvane::FormFuncsXML
