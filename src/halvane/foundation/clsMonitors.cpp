/*
 * Finds monitors by probing points of the virtual desktop and centres windows on them. Metrics
 * come from platform::Screens; when it counts no monitors, sizes are worked out from the screen
 * size in twips instead. Refresh rebuilds the list from the constructor or on request, while
 * centring asks the platform afresh and does not use the list.
 */
#include "halvane/foundation/clsMonitors.h"

#include "common/Twips.h"
#include "platform/gui/Screens.h"

#include <QtWidgets/QWidget>
#include <cmath>

namespace halvane {

namespace {
// These indexes have the values of the Windows GetSystemMetrics constants; systemMetric answers
// them from platform::Screens.
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;

// Whole number, halves to the even neighbour.
long long whole(double v) {
    // nearbyint follows the current rounding mode, by default to nearest even: 2.5 gives 2 and 3.5
    // gives 4.
    return static_cast<long long>(std::nearbyint(v));
}

qint32 systemMetric(int index) {
    const platform::Screens::Area v = platform::Screens::virtualScreen();
    switch (index) {
    case SM_XVIRTUALSCREEN:
        return v.left;
    case SM_YVIRTUALSCREEN:
        return v.top;
    case SM_CXVIRTUALSCREEN:
        return v.width();
    case SM_CYVIRTUALSCREEN:
        return v.height();
    case SM_CMONITORS:
        return platform::Screens::monitorCount();
    default:
        return 0;
    }
}
} // namespace

clsMonitors::clsMonitors() {
    Refresh();
}

// The pointer leads into the list's own storage, so it must not be kept across a Refresh.
const clsMonitor* clsMonitors::Monitor(const QString& key) const {
    for (const auto& m : m_monitors)
        if (m.first == key) return &m.second;
    return nullptr;
}

// The monitor count decides, not the metric itself, because 0 is a valid left or top edge.
qint32 clsMonitors::MetricOrDefault(int index, qint32 defaultValue) const {
    return systemMetric(SM_CMONITORS) != 0 ? systemMetric(index) : defaultValue;
}

qint32 clsMonitors::DesktopLeft() const {
    return MetricOrDefault(SM_XVIRTUALSCREEN, 0);
}
qint32 clsMonitors::DesktopTop() const {
    return MetricOrDefault(SM_YVIRTUALSCREEN, 0);
}

qint32 clsMonitors::DesktopWidth() const {
    // Twips over twips per pixel, both rounded before an integer division: 28800 / 15 gives 1920
    // pixels.
    return MetricOrDefault(SM_CXVIRTUALSCREEN,
                           static_cast<qint32>(whole(common::Twips::screenWidth()) / whole(common::Twips::perPixelX())));
}

qint32 clsMonitors::DesktopHeight() const {
    return MetricOrDefault(SM_CYVIRTUALSCREEN,
                           static_cast<qint32>(whole(common::Twips::screenHeight()) / whole(common::Twips::perPixelY())));
}

qint32 clsMonitors::GetMonitorFromWindow(const QWidget* window, qint32 flags) const {
    return platform::Screens::monitorFromWindow(window, flags);
}

qint32 clsMonitors::GetMonitorFromXYPoint(qint32 x, qint32 y, qint32 flags) const {
    // Right and bottom are exclusive, so adding 1 makes a rectangle of exactly one pixel.
    return platform::Screens::monitorFromRect({x, y, x + 1, y + 1}, flags);
}

void clsMonitors::FillMonitor(qint32 handle, clsMonitor& m) {
    const auto info = platform::Screens::monitorInfo(handle);
    // A handle without information gets the edges of a default Monitor but still keeps its handle.
    const platform::Screens::Monitor mi = info.value_or(platform::Screens::Monitor{});
    m.setHandle(handle);
    m.setLeft(mi.bounds.left);
    m.setRight(mi.bounds.right);
    m.setTop(mi.bounds.top);
    m.setBottom(mi.bounds.bottom);
    m.setWorkLeft(mi.work.left);
    m.setWorkRight(mi.work.right);
    m.setWorkTop(mi.work.top);
    m.setWorkBottom(mi.work.bottom);
    // Derived from the edges, so these two calls must come after the edges are set.
    m.setHeight(m.Bottom() - m.Top());
    m.setWidth(m.Right() - m.Left());
}

void clsMonitors::ClearMonitors() {
    m_monitors.clear();
}

void clsMonitors::Refresh() {
    // Cleared first, because the duplicate check below would otherwise keep old entries with their
    // old bounds.
    ClearMonitors();
    if (systemMetric(SM_CMONITORS) == 0) {
        // With no monitors, one entry under key "0" covers the whole screen. Its left and top
        // edges keep their default 0, so right and bottom serve as width and height too.
        clsMonitor m;
        const auto right = static_cast<qint32>(whole(common::Twips::screenWidth()) / whole(common::Twips::perPixelX()));
        const auto bottom = static_cast<qint32>(whole(common::Twips::screenHeight()) / whole(common::Twips::perPixelY()));
        m.setRight(right);
        m.setBottom(bottom);
        m.setWorkRight(right);
        m.setWorkBottom(bottom);
        m.setWidth(right);
        m.setHeight(bottom);
        m_monitors.emplace_back(QStringLiteral("0"), m);
        return;
    }
    const qint32 left = DesktopLeft(), top = DesktopTop(), width = DesktopWidth(), height = DesktopHeight();
    for (qint32 y = top; y <= height; y += 480) {
        for (qint32 x = left; x <= width; x += 640) {
            // Probes the middle of a 640 x 480 cell: from a desktop origin of 0, 0 the first
            // points are 320, 240 and 960, 240. Flags 0 asks for no substitute, so a point outside
            // the monitors gives 0 and is skipped.
            const qint32 handle = GetMonitorFromXYPoint(x + 320, y + 240, 0);
            if (handle == 0) continue;
            const QString key = QString::number(handle);
            // A monitor larger than a cell is hit by several probes; the first hit stores it,
            // which makes the order row by row.
            if (Monitor(key)) continue;
            clsMonitor m;
            FillMonitor(handle, m);
            m_monitors.emplace_back(key, m);
        }
    }
}

bool clsMonitors::CenterFormOnMonitor(QWidget* window, const QWidget* reference) const {
    if (!window) return false;
    const qint32 handle = reference ? GetMonitorFromWindow(reference, 1) : GetMonitorFromXYPoint(1, 1, 1);
    const double tx = common::Twips::perPixelX(), ty = common::Twips::perPixelY();
    // Positions are worked out in twips, as the form sizes are, and turned into pixels only for
    // the move.
    long long left = 0, top = 0;
    if (handle != 0) {
        const auto info = platform::Screens::monitorInfo(handle);
        // The monitor may have no information; the window then stays where it is.
        if (!info) return false;
        const long long workWidth = whole(tx * (info->work.right - info->work.left));
        const long long workHeight = whole(ty * (info->work.bottom - info->work.top));
        left = (workWidth - whole(common::Twips::formWidth(window))) / 2 + whole(info->bounds.left * tx);
        top = (workHeight - whole(common::Twips::formHeight(window))) / 2 + whole(info->bounds.top * ty);
    } else {
        // Without a monitor the whole screen serves: 28800 twips wide with a form of 9600 puts the
        // left edge at 9600.
        left = (whole(common::Twips::screenWidth()) - whole(common::Twips::formWidth(window))) / 2;
        top = (whole(common::Twips::screenHeight()) - whole(common::Twips::formHeight(window))) / 2;
    }
    window->move(common::Twips::toPixelsX(static_cast<double>(left)), common::Twips::toPixelsY(static_cast<double>(top)));
    return false;
}

} // namespace halvane
