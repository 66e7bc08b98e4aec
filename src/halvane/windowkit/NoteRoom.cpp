#include "halvane/windowkit/NoteRoom.h"

#include <QtCore/QEvent>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>
#include <algorithm>

namespace halvane {

namespace {

constexpr int kSpacing = 6; ///< between the window's lowest control and a note placed under it
constexpr int kMargin = 8;  ///< under such a note, and beside it where the window has no controls

bool holds(QLayout* layout, const QWidget* w) {
    if (!layout) return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w || holds(item->layout(), w)) return true;
    }
    return false;
}

} // namespace

NoteRoom::NoteRoom(QWidget* window, QLabel* note, std::function<void()> keepOnScreen)
    : QObject(window), m_window(window), m_note(note), m_keepOnScreen(std::move(keepOnScreen)) {
    QWidget* parent = note->parentWidget();
    if (!holds(parent ? parent->layout() : nullptr, note)) {
        if (auto* box = qobject_cast<QBoxLayout*>(window->layout())) {
            box->addWidget(note);
            // Off the window's edge where the layout has no margins of its own.
            if (box->contentsMargins().isNull()) note->setContentsMargins(8, 0, 8, 6);
        } else if (auto* grid = qobject_cast<QGridLayout*>(window->layout())) {
            grid->addWidget(note, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
        } else {
            // The window places its controls itself: the note goes under them.
            m_free = true;
            if (parent != window) note->setParent(window);
            note->hide();
        }
    }
    window->installEventFilter(this);
}

void NoteRoom::show(const QString& text) {
    if (!m_note) return;
    m_note->setText(text);
    if (text.isEmpty()) {
        m_note->hide();
        giveBack();
        return;
    }
    // Showing the note may already grow the window (its layout takes the note in at once): its own
    // height is the one before.
    const int before = m_note->isHidden() ? m_window->height() : -1;
    m_note->show();
    makeRoom(before);
}

bool NoteRoom::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    const bool sized = t == QEvent::Resize || (watched != m_window && (t == QEvent::Move || t == QEvent::Show ||
                                                                      t == QEvent::Hide));
    // The window (or, for a note under its controls, one of them) changed while the note has its
    // room: the room follows once the window is done with its change.
    if (sized && watched != m_note && !m_adjusting && !m_followQueued && m_ownHeight >= 0 && m_note &&
        !m_note->isHidden()) {
        m_followQueued = true;
        QTimer::singleShot(0, this, [this] { followWindow(); });
    }
    return QObject::eventFilter(watched, event);
}

void NoteRoom::followWindow() {
    m_followQueued = false;
    if (m_note && !m_note->isHidden()) makeRoom();
}

void NoteRoom::makeRoom(int heightBefore) {
    if (!m_note || m_note->isHidden()) return;
    QLayout* layout = m_window->layout();
    // A layout that fixes the window's size to its own makes the room itself.
    if (!m_free && layout && layout->sizeConstraint() == QLayout::SetFixedSize) {
        if (m_keepOnScreen) m_keepOnScreen();
        return;
    }
    const QScopedValueRollback adjusting(m_adjusting, true);
    const bool fixed = m_window->minimumHeight() == m_window->maximumHeight();
    if (m_ownHeight < 0)
        m_ownHeight = heightBefore >= 0 ? heightBefore : m_window->height();
    else if (fixed && m_window->maximumHeight() != m_madeHeight)
        m_ownHeight = m_window->maximumHeight(); // the window fixed a height of its own meanwhile
    int need = m_window->height();
    if (m_free) {
        need = std::max(m_ownHeight, placeUnderControls());
    } else if (fixed && layout) {
        need = heightWithNoteInLayout(layout);
    } else if (layout) {
        layout->activate();
        need = layout->hasHeightForWidth() ? layout->totalHeightForWidth(m_window->width())
                                           : layout->totalSizeHint().height();
    }
    if (fixed) {
        if (m_window->minimumHeight() != need) m_window->setFixedHeight(need);
    } else if (m_window->height() < need && need != m_madeHeight) {
        // (A window the desktop kept lower for the same need is not asked again.)
        m_window->resize(m_window->width(), need);
    }
    m_madeHeight = need;
    if (m_keepOnScreen) m_keepOnScreen();
}

int NoteRoom::heightWithNoteInLayout(QLayout* layout) const {
    // A window of fixed height grows by the note's height: what it showed keeps its room.
    const QMargins margins = layout->contentsMargins();
    const int noteWidth = m_window->width() - margins.left() - margins.right();
    return m_ownHeight + std::max(0, layout->spacing()) + m_note->heightForWidth(noteWidth);
}

int NoteRoom::placeUnderControls() {
    int lowest = 0;
    int left = -1;
    for (QWidget* c : m_window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (c == m_note || c->isWindow()) continue;
        // A control that moves, shows or hides later moves the note with it.
        c->removeEventFilter(this);
        c->installEventFilter(this);
        if (!c->isVisibleTo(m_window)) continue;
        lowest = std::max(lowest, c->geometry().bottom() + 1);
        left = left < 0 ? c->x() : std::min(left, c->x());
    }
    if (left < 0) left = kMargin;
    const int width = std::max(1, m_window->width() - 2 * left);
    const int top = lowest + kSpacing;
    const int height = m_note->heightForWidth(width);
    m_note->setGeometry(left, top, width, height);
    m_note->raise();
    return top + height + kMargin;
}

void NoteRoom::giveBack() {
    if (m_ownHeight < 0) return;
    const int own = m_ownHeight;
    const int made = m_madeHeight;
    m_ownHeight = -1;
    m_madeHeight = -1;
    const QScopedValueRollback adjusting(m_adjusting, true);
    if (m_window->minimumHeight() == m_window->maximumHeight()) {
        // Unless the window fixed a height of its own since.
        if (m_window->maximumHeight() == made) m_window->setFixedHeight(own);
        return;
    }
    // The hidden note's room leaves the layout's minimum first, or the window could not shrink.
    if (QLayout* layout = m_window->layout()) layout->activate();
    if (m_window->height() > own) m_window->resize(m_window->width(), own);
}

} // namespace halvane
