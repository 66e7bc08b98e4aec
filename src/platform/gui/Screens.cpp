/*
 * Answers questions about monitors from a list that is fetched anew on each call, so no geometry
 * is cached here. The list comes from the installed fake layout or else from QScreen, and its
 * first entry is taken as the primary monitor. Without a GUI application the real list is empty,
 * and the queries fall back to empty sizes, handle 0 or 96 dpi.
 */
#include "platform/gui/Screens.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>
#include <algorithm>

namespace platform::Screens {

namespace {
// Returned by reference so that setFake() can replace the pointer; the layout is not copied and
// must outlive its use.
const FakeScreens*& fakeLayout() {
    static const FakeScreens* fake = nullptr;
    return fake;
}

std::vector<Monitor> realMonitors() {
    std::vector<Monitor> list;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return list;
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    for (int i = 0; i < screens.size(); ++i) {
        Monitor m;
        // Numbered by Qt's order, not by the place in the returned list: when the second of two
        // screens is primary, the handles come out as 2, 1.
        m.handle = i + 1;
        m.bounds = Area::fromRect(screens[i]->geometry());
        m.work = Area::fromRect(screens[i]->availableGeometry());
        if (screens[i] == primary)
            list.insert(list.begin(), m);
        else
            list.push_back(m);
    }
    return list;
}

// Shared area in pixels; edges that merely touch give 0. The sides are long long so that their
// product does not overflow an int.
long long overlap(const Area& a, const Area& b) {
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return (w > 0 && h > 0) ? w * h : 0;
}

// Squared gap between two rectangles, enough for comparing. An axis on which they overlap adds 0:
// left edge 2000 against right edge 1920, with overlapping heights, gives 80 * 80 = 6400.
long long distanceSq(const Area& a, const Area& b) {
    const long long dx = std::max({0, b.left - a.right, a.left - b.right});
    const long long dy = std::max({0, b.top - a.bottom, a.top - b.bottom});
    return dx * dx + dy * dy;
}
} // namespace

void setFake(const FakeScreens* fake) {
    fakeLayout() = fake;
}

std::vector<Monitor> monitors() {
    if (const FakeScreens* fake = fakeLayout()) return fake->monitors;
    return realMonitors();
}

int monitorCount() {
    if (const FakeScreens* fake = fakeLayout())
        return fake->reportsMonitors ? static_cast<int>(fake->monitors.size()) : 0;
    return static_cast<int>(realMonitors().size());
}

Area virtualScreen() {
    const std::vector<Monitor> list = monitors();
    if (list.empty()) return {};
    // Starts from a real monitor, since a zero Area would pull the origin into the union.
    Area all = list.front().bounds;
    for (const Monitor& m : list) {
        all.left = std::min(all.left, m.bounds.left);
        all.top = std::min(all.top, m.bounds.top);
        all.right = std::max(all.right, m.bounds.right);
        all.bottom = std::max(all.bottom, m.bounds.bottom);
    }
    return all;
}

QSize primaryScreenSize() {
    const std::vector<Monitor> list = monitors();
    if (list.empty()) return {};
    return {list.front().bounds.width(), list.front().bounds.height()};
}

qint32 monitorFromRect(const Area& r, int flags) {
    const std::vector<Monitor> list = monitors();
    qint32 best = 0;
    long long bestArea = 0;
    for (const Monitor& m : list) {
        const long long a = overlap(r, m.bounds);
        // Strictly greater, so on equal shares the monitor earlier in the list wins, the primary
        // first.
        if (a > bestArea) {
            bestArea = a;
            best = m.handle;
        }
    }
    // An empty list ends here with 0 whatever the flags, so front() below has an element.
    if (best != 0 || list.empty()) return best;
    if (flags == DefaultToPrimary) return list.front().handle;
    if (flags == DefaultToNearest) {
        const Monitor* nearest = &list.front();
        for (const Monitor& m : list)
            if (distanceSq(r, m.bounds) < distanceSq(r, nearest->bounds)) nearest = &m;
        return nearest->handle;
    }
    return 0;
}

qint32 monitorFromWindow(const QWidget* window, int flags) {
    // An empty rectangle overlaps nothing, so flags alone decide; the nearest is then measured
    // from the origin.
    if (!window) return monitorFromRect({}, flags);
    return monitorFromRect(Area::fromRect(window->frameGeometry()), flags);
}

std::optional<Monitor> monitorInfo(qint32 handle) {
    for (const Monitor& m : monitors())
        if (m.handle == handle) return m;
    return std::nullopt;
}

double logicalDpiX() {
    if (const FakeScreens* fake = fakeLayout()) return fake->logicalDpiX;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* s = QGuiApplication::primaryScreen()) return s->logicalDotsPerInchX();
    return 96.0;
}

double logicalDpiY() {
    if (const FakeScreens* fake = fakeLayout()) return fake->logicalDpiY;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* s = QGuiApplication::primaryScreen()) return s->logicalDotsPerInchY();
    return 96.0;
}

} // namespace platform::Screens
