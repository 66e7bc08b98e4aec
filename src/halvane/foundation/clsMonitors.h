#pragma once
// The virtual desktop and the attached monitors (platform::Screens), for window
// placement. Creating the object finds the monitors (Refresh): it probes the
// desktop on a grid of 640 x 480 pixels and keeps every monitor that contains a
// probe point, under its handle as decimal text, in the order found. Coordinates
// are pixels of the virtual screen unless twips are named.

#include "halvane/foundation/clsMonitor.h"

#include <QtCore/QString>
#include <utility>
#include <vector>

class QWidget;

namespace halvane {

class clsMonitors {
public:
    using MonitorList = std::vector<std::pair<QString, clsMonitor>>;

    clsMonitors();

    /// The monitors by handle text, in the order found.
    MonitorList& Monitors() { return m_monitors; }
    const MonitorList& Monitors() const { return m_monitors; }
    const clsMonitor* Monitor(const QString& key) const;

    qint32 DesktopLeft() const;
    qint32 DesktopTop() const;
    qint32 DesktopWidth() const;
    qint32 DesktopHeight() const;
    /// The monitor of a window (flags: 0 none, 1 primary, 2 nearest when it lies on none).
    qint32 GetMonitorFromWindow(const QWidget* window, qint32 flags) const;
    /// Centres window on the monitor of reference (or on the primary monitor), keeping its size.
    bool CenterFormOnMonitor(QWidget* window, const QWidget* reference = nullptr) const;
    /// The monitor that contains the 1 x 1 rectangle at (x, y).
    qint32 GetMonitorFromXYPoint(qint32 x, qint32 y, qint32 flags) const;
    void Refresh();

private:
    qint32 MetricOrDefault(int index, qint32 defaultValue) const;
    static void FillMonitor(qint32 handle, clsMonitor& monitor);
    void ClearMonitors();

    MonitorList m_monitors;
};

} // namespace halvane
