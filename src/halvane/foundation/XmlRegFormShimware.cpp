/*
 * Places windows and sets the application's override cursor. Saving or restoring a window's
 * location goes through the program-wide settings store, which must be set first. Centring is
 * worked out in twips against the primary screen, or in pixels against an owner window. The
 * hourglass calls share one process-wide stack of pointer codes: a push saves the code it finds
 * before changing the cursor, and pops undo the pushes in reverse order.
 */
#include "halvane/foundation/XmlRegFormShimware.h"

#include "common/Twips.h"
#include "halvane/foundation/FormFuncsXML.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/OutsideError.h"
#include "platform/gui/Screens.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <vector>

#ifndef HALVANE_VERSION_MAJOR
#error "the build defines HALVANE_VERSION_MAJOR, HALVANE_VERSION_MINOR and HALVANE_VERSION_PATCH"
#endif

namespace halvane::XmlRegFormShimware {

namespace {
// Slots 1 to count hold the codes saved by pushes not yet popped. A pop lowers count but leaves
// the vector at its size, so later pushes reuse the slots.
struct PointerStack {
    std::vector<qint16> entries{0}; // entry 0 is never used
    qint16 count = 0;
    int fallbackCode = 0; // the pointer without a GUI application
};

PointerStack& pointers() {
    static PointerStack s;
    return s;
}

// Also false under a plain QCoreApplication or with no application object, because qobject_cast of
// null gives null.
bool haveGui() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

struct CodeShape {
    int code;
    Qt::CursorShape shape;
};
// Row order matters when reading back: screenPointer takes the first row with a matching shape, so
// a pointer set as 4 reads as 1, and one set as 15 reads as 5.
constexpr CodeShape kShapes[] = {
    {1, Qt::ArrowCursor},   {2, Qt::CrossCursor},      {3, Qt::IBeamCursor},    {4, Qt::ArrowCursor},
    {5, Qt::SizeAllCursor}, {6, Qt::SizeBDiagCursor},  {7, Qt::SizeVerCursor},  {8, Qt::SizeFDiagCursor},
    {9, Qt::SizeHorCursor}, {10, Qt::UpArrowCursor},   {11, Qt::WaitCursor},    {12, Qt::ForbiddenCursor},
    {13, Qt::BusyCursor},   {14, Qt::WhatsThisCursor}, {15, Qt::SizeAllCursor}, {99, Qt::BitmapCursor},
};

Qt::CursorShape shapeOf(int code) {
    for (const CodeShape& c : kShapes)
        if (c.code == code) return c.shape;
    return Qt::ArrowCursor;
}
} // namespace

void RestoreFormLoc(QWidget* window, float offset) {
    FormFuncsXML::RestoreWinLook(XmlRegShimware::SettingsStore(), window, offset, 0);
}

void SaveFormLoc(QWidget* window) {
    FormFuncsXML::SaveWinLook(XmlRegShimware::SettingsStore(), window, 0);
}

QString versionText(int major, int minor, int revision) {
    return QStringLiteral("V%1.%2.%3").arg(major).arg(minor).arg(revision);
}

QString AppVersionText() {
    return versionText(HALVANE_VERSION_MAJOR, HALVANE_VERSION_MINOR, HALVANE_VERSION_PATCH);
}

int screenPointer() {
    if (!haveGui()) return pointers().fallbackCode;
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (!cursor) return 0;
    for (const CodeShape& c : kShapes)
        if (c.shape == cursor->shape()) return c.code;
    return 99;
}

void setScreenPointer(int code) {
    pointers().fallbackCode = code;
    if (!haveGui()) return;
    if (code == 0) {
        // Qt stacks override cursors, so a single restore could uncover an older one; code 0 needs
        // the stack empty.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    // A bitmap cursor cannot be made from its shape alone, so 99 shows the arrow and then reads
    // back as 1.
    const QCursor cursor(shapeOf(code) == Qt::BitmapCursor ? Qt::ArrowCursor : shapeOf(code));
    // Replacing the top override keeps repeated calls from deepening Qt's stack.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(cursor);
    else
        QGuiApplication::setOverrideCursor(cursor);
}

int hourglassDepth() {
    return pointers().count;
}

void PushHourglass(qint16 pointer) {
    PointerStack& s = pointers();
    // Tested before the increment, since 32767 is the largest value a qint16 count can hold.
    if (s.count == 32767)
        throw netlib::OutsideError(6, QStringLiteral("XmlRegFormShimware:PushHourglass"),
                                   QStringLiteral("Overflow"));
    ++s.count;
    if (static_cast<int>(s.entries.size()) <= s.count) s.entries.resize(static_cast<size_t>(s.count) + 1);
    const int present = screenPointer();
    // With no override, a push of 11 saves 0 and shows the hourglass; a nested push saves 11 and
    // changes nothing. The first pop then leaves 11 showing, and the second restores 0.
    s.entries[static_cast<size_t>(s.count)] = static_cast<qint16>(present);
    if (present != pointer) setScreenPointer(pointer);
}

void PopHourglass() {
    PointerStack& s = pointers();
    if (s.count <= 0) return;
    const int saved = s.entries[static_cast<size_t>(s.count)];
    if (screenPointer() != saved) setScreenPointer(saved);
    --s.count;
}

void CenterForm(QWidget* window) {
    const QSize screen = platform::Screens::primaryScreenSize();
    const double screenHeight = screen.height() * common::Twips::perPixelY();
    const double screenWidth = screen.width() * common::Twips::perPixelX();
    common::Twips::setFormTop(window, screenHeight / 2 - common::Twips::formHeight(window) / 2);
    common::Twips::setFormLeft(window, screenWidth / 2 - common::Twips::formWidth(window) / 2);
}

void CenterFormOn(QWidget* window, const QWidget* owner) {
    if (!owner) {
        CenterForm(window);
        return;
    }
    const QWidget* main = owner->window();
    const QRect area = main->frameGeometry();
    const QSize size = window->frameGeometry().size();
    // An owner at left 100, 800 wide, with a window 300 wide gives 100 + 500 / 2 = 350.
    QPoint topLeft(area.left() + (area.width() - size.width()) / 2,
                   area.top() + (area.height() - size.height()) / 2);
    // Never over the owner's menu bar: it stays in sight above the window.
    if (const auto* mainWindow = qobject_cast<const QMainWindow*>(main); mainWindow && mainWindow->menuBar()->isVisible()) {
        const QWidget* bar = mainWindow->menuBar();
        // A window not framed yet may get its client area where its frame was asked for (the
        // title bar then sits above it): room for that title bar too.
        const QSize extra = FormFuncsXML::frameExtra(window);
        // Takes the bottom border to be as thick as one side border: extras of 16 across and 39
        // down give 39 - 8 = 31 for the title bar.
        const int title = FormFuncsXML::frameKnown(window) ? 0 : extra.height() - extra.width() / 2;
        topLeft.setY(std::max(topLeft.y(), bar->mapToGlobal(QPoint(0, bar->height())).y() + 1 + title));
    }
    // Wholly on the screen, which wins over the menu bar where the window is too tall for both.
    const QRect avail = FormFuncsXML::workAreaFor(main, main);
    if (!avail.isEmpty()) {
        // QRect's right() is left + width - 1, hence the + 1. The inner max keeps the upper bound
        // from falling below the lower one, which std::clamp requires; an oversized window
        // therefore lines up with the left edge.
        topLeft.setX(std::clamp(topLeft.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - size.width())));
        topLeft.setY(std::clamp(topLeft.y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - size.height())));
    }
    window->move(topLeft);
}

} // namespace halvane::XmlRegFormShimware
