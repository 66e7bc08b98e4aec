#pragma once
// Monitor geometry as the operating system reports it, over QScreen: the
// virtual screen, the monitors with their rectangles and work areas (the
// rectangle without task bars), the monitor of a rectangle or a window, and the
// logical dots per inch. Rectangles are in pixels of the virtual screen with
// exclusive right and bottom edges. Monitor handles are non-zero numbers that
// stay the same for one layout (the position of the screen in the list, plus one).
//
// Tests install a FakeScreens layout (ScopedFakeScreens) to describe any set of
// monitors, including a system that reports no monitors at all.

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QtGlobal>
#include <optional>
#include <vector>

class QWidget;

namespace platform::Screens {

struct Area {
    int left = 0;
    int top = 0;
    int right = 0;  // exclusive
    int bottom = 0; // exclusive
    static Area fromRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

struct Monitor {
    qint32 handle = 0;
    Area bounds;
    Area work;
};

/// What a MonitorFrom... call returns when no monitor meets the rectangle.
enum DefaultTo : int { DefaultToNull = 0, DefaultToPrimary = 1, DefaultToNearest = 2 };

/// A layout for tests. The first monitor is the primary one; it should lie at the origin.
struct FakeScreens {
    std::vector<Monitor> monitors;
    /// False: the system reports a monitor count of 0 (no multi-monitor support).
    bool reportsMonitors = true;
    double logicalDpiX = 96.0;
    double logicalDpiY = 96.0;
};

/// Number of monitors the system reports (0 on a system without multi-monitor support).
int monitorCount();
/// The virtual screen (the union of all monitors).
Area virtualScreen();
/// All monitors; the primary one first.
std::vector<Monitor> monitors();
/// Size of the primary screen in pixels.
QSize primaryScreenSize();
/// The monitor that shares the largest area with r; otherwise as flags say (0 when none).
qint32 monitorFromRect(const Area& r, int flags);
/// The monitor of a window's outer rectangle.
qint32 monitorFromWindow(const QWidget* window, int flags);
/// The monitor with that handle.
std::optional<Monitor> monitorInfo(qint32 handle);
/// Logical dots per inch of the primary screen (96 when there is no screen).
double logicalDpiX();
double logicalDpiY();

/// Installs a fake layout (not owned); nullptr returns to the real screens.
void setFake(const FakeScreens* fake);

class ScopedFakeScreens {
public:
    explicit ScopedFakeScreens(FakeScreens layout) : m_layout(std::move(layout)) { setFake(&m_layout); }
    ~ScopedFakeScreens() { setFake(nullptr); }
    ScopedFakeScreens(const ScopedFakeScreens&) = delete;
    ScopedFakeScreens& operator=(const ScopedFakeScreens&) = delete;

private:
    FakeScreens m_layout;
};

} // namespace platform::Screens
