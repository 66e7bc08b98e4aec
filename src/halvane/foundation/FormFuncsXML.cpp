#include "halvane/foundation/FormFuncsXML.h"

#include "common/ControlTypes.h"
#include "common/Twips.h"
#include "halvane/foundation/clsMonitors.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/XmlRegStore.h"
#include "platform/gui/Screens.h"

#include <QtCore/QEvent>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cstdlib>

namespace halvane::FormFuncsXML {

bool frameKnown(const QWidget* window);

namespace {
// A single-precision number as the standard number-to-text conversion writes it.
QString singleText(float v) {
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(static_cast<double>(v), 'g', 7);
}

QString placementText(float top, float left, float width, float height, int state) {
    return QStringList{singleText(top), singleText(left), singleText(width), singleText(height),
                       QString::number(state)}
        .join(QLatin1Char(' '));
}

// The outer rectangle in twips (frame included), applied with the frame the
// window has now.
struct OuterPlacement {
    float top, left, width, height;
    bool sizable;
    void applyTo(QWidget* window) const {
        common::Twips::setFormTop(window, top);
        common::Twips::setFormLeft(window, left);
        if (sizable) {
            common::Twips::setFormWidth(window, width);
            common::Twips::setFormHeight(window, height);
        }
    }
};

/// A title bar and a border as window managers commonly draw them, in pixels.
constexpr int kUnframedTitle = 30;
constexpr int kUnframedBorder = 4;


// A window placed before it was shown has no frame yet: its outer size then
// still counts the frame as client area, and some window managers put the
// client where the frame was asked for. Once the window shows with its frame,
// the outer rectangle is applied again, so what a save writes next is what was
// restored.
class PlaceOnceFramed : public QObject {
public:
    static constexpr const char* kName = "placeOnceFramed";
    /// stored: the placement came from the store and is applied again whatever happened; else it
    /// is the window's own default place, applied again only where the window manager put the
    /// client area at the place asked for the frame (a window that moved itself keeps its place).
    PlaceOnceFramed(QWidget* window, const OuterPlacement& placement, bool stored)
        : QObject(window), m_placement(placement), m_size(window->size()), m_stored(stored),
          m_asked(common::Twips::toPixelsX(placement.left), common::Twips::toPixelsY(placement.top)) {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The frame becomes known with whatever event follows the window manager's answer: a
        // move or resize, or only the first paint or activation. The place is applied outside
        // that event.
        auto* window = static_cast<QWidget*>(watched);
        if (m_done || !frameKnown(window)) return false;
        m_done = true;
        window->removeEventFilter(this);
        if (!m_stored && window->geometry().topLeft() != m_asked) {
            deleteLater();
            return false;
        }
        QMetaObject::invokeMethod(
            this,
            [this, window] {
                // The place always, and the size with the frame now known taken off; a side the
                // window's own code set meanwhile (the main window takes the height its scope panel
                // asks for) keeps what it chose, the other side still gets its stored length.
                const QSize now = window->size();
                OuterPlacement placement = m_placement;
                placement.sizable = false;
                placement.applyTo(window);
                if (m_placement.sizable && now.width() == m_size.width())
                    common::Twips::setFormWidth(window, m_placement.width);
                if (m_placement.sizable && now.height() == m_size.height())
                    common::Twips::setFormHeight(window, m_placement.height);
                // Now that the frame is known, the window is fitted onto its screen again.
                if (m_area) KeepOnScreen(window, *m_area);
                deleteLater();
            },
            Qt::QueuedConnection);
        return false;
    }

public:
    /// Once placed with its frame, the window is kept wholly on area (KeepOnScreen).
    void keepOn(const QRect& area) {
        if (!m_done) m_area = area;
    }
    /// The outer rectangle asked for; where the window's size changed since, that size with the
    /// frame it is expected to get.
    OuterPlacement asked(const QWidget* window) const {
        OuterPlacement p = m_placement;
        if (!p.sizable || window->size() != m_size) {
            const QSize outer = window->size() + frameExtra(window);
            p.width = static_cast<float>(common::Twips::fromPixelsX(outer.width()));
            p.height = static_cast<float>(common::Twips::fromPixelsY(outer.height()));
        }
        return p;
    }

private:
    OuterPlacement m_placement;
    QSize m_size; ///< the client size the restore gave
    bool m_stored;
    QPoint m_asked; ///< where the frame was asked to be, in pixels
    bool m_done = false;
    std::optional<QRect> m_area;
};

QList<PlaceOnceFramed*> pendingPlacements(QWidget* window) {
    QList<PlaceOnceFramed*> out;
    for (QObject* o :
         window->findChildren<QObject*>(QLatin1String(PlaceOnceFramed::kName), Qt::FindDirectChildrenOnly))
        out << static_cast<PlaceOnceFramed*>(o);
    return out;
}


/// The smallest outer size a window can take: its own size when the user cannot resize it.
QSize minimumOuter(const QWidget* window) {
    const QSize extra = frameExtra(window);
    if (!isSizable(window)) return window->size() + extra;
    return window->minimumSize().expandedTo(window->minimumSizeHint()).expandedTo(QSize(0, 0)) + extra;
}

QRect areaOf(qint32 monitorHandle) {
    const auto info = platform::Screens::monitorInfo(monitorHandle);
    if (!info) return {};
    return {info->work.left, info->work.top, info->work.width(), info->work.height()};
}

struct Owner {
    QPointer<QWidget> window;
    QList<QPointer<QWidget>> parts;
};

Owner& owner() {
    static Owner o;
    return o;
}

std::optional<float> piece(const QStringList& pieces, int i) {
    if (i >= pieces.size()) return std::nullopt;
    if (const auto v = netlib::XmlRegStore::parseNumber(pieces[i])) return static_cast<float>(*v);
    return std::nullopt;
}
} // namespace

bool isFrameAround(const QRect& frame, const QRect& client) {
    return frame != client && frame.contains(client);
}

bool frameKnown(const QWidget* window) {
    return window->isVisible() && isFrameAround(window->frameGeometry(), window->geometry());
}

QSize frameExtra(const QWidget* window) {
    if (frameKnown(window)) return window->frameGeometry().size() - window->size();
    return {2 * kUnframedBorder, kUnframedTitle + kUnframedBorder};
}

QString placementKey(const QWidget* window, int instance) {
    QString key = QStringLiteral("FormLoc\\") + common::ControlTypes::TypeName(window);
    if (instance != 0) key += QLatin1Char('\\') + QString::number(instance);
    return key;
}

int windowStateCode(const QWidget* window) {
    const Qt::WindowStates s = window->windowState();
    if (s & Qt::WindowMinimized) return 1;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) return 2;
    return 0;
}

bool isSizable(const QWidget* window) {
    if (window->windowFlags() & Qt::MSWindowsFixedSizeDialogHint) return false;
    return window->minimumSize() != window->maximumSize();
}

bool hasStoredPlacement(netlib::XmlRegStore& store, const QWidget* window, int instance) {
    const QString notStored(QChar(0));
    return store.GetValue(placementKey(window, instance), notStored) != notStored;
}

QPoint clearTopLeft(const QSize& frame, const QRect& owner, const QList<QRect>& keepClear, const QRect& screen) {
    constexpr int kGap = 8;
    QRect parts;
    for (const QRect& r : keepClear)
        parts |= r;
    if (parts.isNull()) parts = QRect(owner.topLeft(), QSize(owner.width(), 0));
    const auto onScreen = [&](QPoint p) {
        p.setX(std::clamp(p.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - frame.width())));
        p.setY(std::clamp(p.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - frame.height())));
        return p;
    };
    const auto clear = [&](const QPoint& p) {
        const QRect r(p, frame);
        if (!screen.contains(r)) return false;
        for (const QRect& k : keepClear)
            if (r.intersects(k)) return false;
        return true;
    };
    const QPoint below(owner.left(), parts.bottom() + 1 + kGap);
    const QPoint candidates[] = {below, {owner.right() + 1 + kGap, owner.top()},
                                 {owner.left() - kGap - frame.width(), owner.top()}};
    for (const QPoint& c : candidates)
        if (clear(onScreen(c))) return onScreen(c);
    // No place on the screen holds the whole window clear of them: under them all the same, its
    // title bar on the screen to move it by, the rest running off the bottom.
    constexpr int kTitleRoom = 60;
    return {onScreen(below).x(), std::max(screen.top(), std::min(below.y(), screen.bottom() + 1 - kTitleRoom))};
}

QPoint cascadeFrom(const QPoint& place, const QList<QPoint>& taken, const QSize& frame, const QRect& screen) {
    const auto isTaken = [&](const QPoint& p) {
        for (const QPoint& t : taken)
            if (std::abs(t.x() - p.x()) < kCascadeStep / 2 && std::abs(t.y() - p.y()) < kCascadeStep / 2) return true;
        return false;
    };
    QPoint p = place;
    for (int i = 0; i <= taken.size() && isTaken(p); ++i) {
        p += QPoint(kCascadeStep, kCascadeStep);
        // Past the screen's edge it goes on to the right of the first place instead, at its height.
        if (p.x() + frame.width() > screen.right() + 1 || p.y() + frame.height() > screen.bottom() + 1)
            p = QPoint(place.x() + (i + 1) * (kCascadeStep / 2), place.y());
    }
    return p;
}

void PlaceClearOf(netlib::XmlRegStore& store, QWidget* window, const QWidget* owner,
                  const QList<QRect>& keepClear, int instance) {
    if (!window || !owner || hasStoredPlacement(store, window, instance)) return;
    const QRect ownerRect = owner->window()->frameGeometry();
    const QRect screen = workAreaFor(owner->window(), owner);
    if (screen.isEmpty()) return;
    // Before it is shown the window has no frame yet: room for the title bar and the border.
    const QSize extra = frameExtra(window);
    const QSize frame = window->size() + extra;
    QList<QPoint> taken;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other != owner->window() && other->isVisible())
            taken << other->frameGeometry().topLeft();
    const QPoint p = cascadeFrom(clearTopLeft(frame, ownerRect, keepClear, screen), taken, frame, screen);
    QRect placed(p, frame);
    if (!screen.contains(placed)) {
        // No clear place holds it whole: shrunk to the room under the parts where it can be,
        // else wholly on the screen all the same.
        const QSize minimum = minimumOuter(window);
        const QRect under(QPoint(screen.left(), p.y()), screen.bottomRight());
        placed = fitInto(placed, minimum, minimum.height() <= under.height() ? under : screen);
        if (placed.size() != frame) window->resize(placed.size() - extra);
    }
    window->move(placed.topLeft());
    // A default place still waiting for the frame is the new one.
    qDeleteAll(pendingPlacements(window));
    if (!frameKnown(window))
        (new PlaceOnceFramed(window,
                             OuterPlacement{static_cast<float>(common::Twips::fromPixelsY(placed.y())),
                                            static_cast<float>(common::Twips::fromPixelsX(placed.x())),
                                            static_cast<float>(common::Twips::formWidth(window)),
                                            static_cast<float>(common::Twips::formHeight(window)), false},
                             false))
            ->keepOn(screen);
}

void SetPlacementOwner(QWidget* window, const QList<QWidget*>& keepInSight) {
    Owner& o = owner();
    o.window = window;
    o.parts.clear();
    if (!window) return;
    for (QWidget* part : keepInSight)
        o.parts << part;
}

QWidget* placementOwner() {
    return owner().window.data();
}

QList<QRect> visibleParts(const QWidget* window, const QList<QWidget*>& parts) {
    QList<QRect> out;
    if (!window) return out;
    const auto global = [](const QWidget* part) { return QRect(part->mapToGlobal(QPoint(0, 0)), part->size()); };
    if (auto* main = qobject_cast<const QMainWindow*>(window->window()); main && main->menuBar()->isVisible())
        out << global(main->menuBar());
    for (const QWidget* part : parts)
        if (part && part->isVisible()) out << global(part);
    return out;
}

QList<QRect> ownerParts() {
    const Owner& o = owner();
    QList<QWidget*> parts;
    for (const QPointer<QWidget>& part : o.parts)
        parts << part.data();
    return visibleParts(o.window, parts);
}

void PlaceClearOfOwner(netlib::XmlRegStore& store, QWidget* window, int instance) {
    QWidget* main = placementOwner();
    if (!main || !window || window == main->window() || !main->isVisible()) return;
    PlaceClearOf(store, window, main, ownerParts(), instance);
}

bool coversOwnerMenuBar(const QWidget* window) {
    const QWidget* main = placementOwner();
    if (!main || !window || window->window() == main->window() || !main->isVisible()) return false;
    const QRect outer(window->frameGeometry().topLeft(), window->size() + frameExtra(window));
    for (const QRect& bar : visibleParts(main, {}))
        if (outer.intersects(bar)) return true;
    return false;
}

void DropPendingPlacement(QWidget* window) {
    if (window) qDeleteAll(pendingPlacements(window));
}

QRect fitInto(const QRect& frame, const QSize& minimum, const QRect& area) {
    QSize size = frame.size();
    size.setWidth(std::min(size.width(), std::max(area.width(), minimum.width())));
    size.setHeight(std::min(size.height(), std::max(area.height(), minimum.height())));
    QPoint p = frame.topLeft();
    p.setX(std::clamp(p.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    p.setY(std::clamp(p.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    return {p, size};
}

QRect workAreaFor(const QWidget* window, const QWidget* owner) {
    namespace S = platform::Screens;
    qint32 handle = 0;
    if (window) {
        const QPoint c = window->frameGeometry().center();
        handle = S::monitorFromRect({c.x(), c.y(), c.x() + 1, c.y() + 1}, S::DefaultToNull);
    }
    if (handle == 0 && owner) handle = S::monitorFromWindow(owner->window(), S::DefaultToPrimary);
    if (handle == 0) handle = S::monitorFromRect({}, S::DefaultToPrimary);
    return areaOf(handle);
}

void KeepOnScreen(QWidget* window, const QRect& area) {
    if (!window || area.isEmpty() || windowStateCode(window) != 0) return;
    const QSize extra = frameExtra(window);
    const QRect outer(window->frameGeometry().topLeft(), window->size() + extra);
    const QRect fitted = fitInto(outer, minimumOuter(window), area);
    if (fitted.size() != outer.size()) window->resize(fitted.size() - extra);
    if (fitted.topLeft() != outer.topLeft()) window->move(fitted.topLeft());
    for (PlaceOnceFramed* pending : pendingPlacements(window))
        pending->keepOn(area);
}

void SaveWinLook(netlib::XmlRegStore& store, QWidget* window, int instance) {
    const QString key = placementKey(window, instance);
    if (windowStateCode(window) != 0) return;
    OuterPlacement outer{static_cast<float>(common::Twips::formTop(window)),
                         static_cast<float>(common::Twips::formLeft(window)),
                         static_cast<float>(common::Twips::formWidth(window)),
                         static_cast<float>(common::Twips::formHeight(window)), isSizable(window)};
    // A window closed before its frame became known (answered at once) has not been moved: it is
    // kept where it was asked to be, not where its client area happens to be (that is a title bar
    // lower, and the next restore would open it that much lower each time).
    if (!frameKnown(window))
        if (const QList<PlaceOnceFramed*> pending = pendingPlacements(window); !pending.isEmpty())
            outer = pending.constLast()->asked(window);
    store.SetValue(key, placementText(outer.top, outer.left, outer.width, outer.height, windowStateCode(window)));
}

bool TopLeftOnMonitor(const clsMonitor& m, float top, float left) {
    const auto topPx = static_cast<float>(top / common::Twips::perPixelY());
    const auto leftPx = static_cast<float>(left / common::Twips::perPixelX());
    return topPx >= m.WorkTop() && topPx < m.WorkBottom() - 20 && leftPx >= m.WorkLeft() &&
           leftPx < m.WorkRight() - 20;
}

void RestoreWinLook(netlib::XmlRegStore& store, QWidget* window, float offset, int instance) {
    const clsMonitors monitors;
    const auto deskHeight = static_cast<float>(monitors.DesktopHeight() * common::Twips::perPixelY());
    const auto deskWidth = static_cast<float>(monitors.DesktopWidth() * common::Twips::perPixelX());
    const auto deskTop = static_cast<float>(monitors.DesktopTop() * common::Twips::perPixelY());
    const auto deskLeft = static_cast<float>(monitors.DesktopLeft() * common::Twips::perPixelX());
    try {
        const QString defaultText =
            placementText(static_cast<float>(common::Twips::formTop(window)) + offset,
                          static_cast<float>(common::Twips::formLeft(window)) + offset,
                          static_cast<float>(common::Twips::formWidth(window)),
                          static_cast<float>(common::Twips::formHeight(window)), windowStateCode(window));
        const QString notStored(QChar(0));
        const QString storedText = store.GetValue(placementKey(window, instance), notStored);
        const bool stored = storedText != notStored;
        const QStringList pieces = (stored ? storedText : defaultText).split(QLatin1Char(' '));
        const float top = piece(pieces, 0).value_or(deskTop);
        const float left = piece(pieces, 1).value_or(deskLeft);
        bool onMonitor = false;
        for (const auto& m : monitors.Monitors())
            onMonitor = onMonitor || TopLeftOnMonitor(m.second, top, left);
        const float width = piece(pieces, 2).value_or(static_cast<float>(common::Twips::formWidth(window)));
        const float height = piece(pieces, 3).value_or(static_cast<float>(common::Twips::formHeight(window)));

        const auto topLimit = static_cast<float>(deskHeight * 0.9 + deskTop);
        const auto leftLimit = static_cast<float>(deskWidth * 0.9 + deskLeft);
        if (top > topLimit || top < deskTop || left > leftLimit || left < deskLeft || !onMonitor) {
            monitors.CenterFormOnMonitor(window);
            // A window larger than the primary monitor's work area is shrunk to it.
            KeepOnScreen(window, areaOf(platform::Screens::monitorFromRect({}, platform::Screens::DefaultToPrimary)));
            if (!stored && offset == 0) PlaceClearOfOwner(store, window, instance);
            return;
        }
        // A later restore replaces one still waiting for the frame.
        qDeleteAll(pendingPlacements(window));
        const OuterPlacement placement{top, left, width, height, isSizable(window)};
        placement.applyTo(window);
        // The whole window on the monitor its corner lies on: a placement from a larger screen
        // comes back on this one.
        QRect home;
        for (const auto& m : monitors.Monitors())
            if (home.isEmpty() && TopLeftOnMonitor(m.second, top, left))
                home = QRect(m.second.WorkLeft(), m.second.WorkTop(), m.second.WorkRight() - m.second.WorkLeft(),
                             m.second.WorkBottom() - m.second.WorkTop());
        // Not shown yet, the window has no frame: its top would put the client area there and
        // the title bar above it (off the screen at the top). Once framed the place is applied
        // again, and fitted onto the monitor again; without a stored placement the size stays
        // what the window chose.
        if (!frameKnown(window))
            new PlaceOnceFramed(window, stored ? placement : OuterPlacement{top, left, width, height, false}, stored);
        KeepOnScreen(window, home);
        // Opened for the first time: clear of the main window's menu bar and motor panel.
        if (!stored && offset == 0) PlaceClearOfOwner(store, window, instance);
    } catch (const netlib::OutsideError& e) {
        throw netlib::OutsideError(e.number(), QStringLiteral("RestoreWinLook: ") + e.source(),
                                   e.description());
    }
}

} // namespace halvane::FormFuncsXML