#pragma once
// The room a window makes for the note under its controls (a setup dialog's note of refused
// entries and of settings a procedure holds), whatever the window does with its own size:
//
//   placed        the note stays where the window's layout has it (the window placed it, or it
//                 is added at the foot of the window's box or grid layout); in a window that places
//                 its controls itself (no such layout) it lies under everything the window shows,
//                 across the window's width, and follows when the window moves its controls;
//   room          a layout that fixes the window's size makes the room itself; a window of fixed
//                 height grows by the note; another grows as far as its contents need;
//   its own size  a window that sizes itself again while the note shows (fixes another height,
//                 moves its buttons) keeps the note's room on top of its new height;
//   given back    once the note goes the window has its own height again (the last one it gave
//                 itself), so that the note's room is never kept as the window's placement.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>

class QLabel;
class QLayout;
class QWidget;

namespace halvane {

class NoteRoom : public QObject {
    Q_OBJECT
public:
    /// window's note: placed at once (see above). keepOnScreen runs after the window grew.
    NoteRoom(QWidget* window, QLabel* note, std::function<void()> keepOnScreen);

    /// Shows text under the controls with room for it; an empty text hides the note and gives
    /// back its room.
    void show(const QString& text);
    /// Back to the window's own height (the note stays as it is).
    void giveBack();
    /// The note lies under the window's controls by its own placement (no layout has it).
    bool placedFree() const { return m_free; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Makes the room for the shown note and places it (heightBefore: the window's height before
    /// the note was shown, -1: its height now).
    void makeRoom(int heightBefore = -1);
    /// The window changed its size while the note shows: the room again, after the change.
    void followWindow();
    /// The height a window of fixed height needs with the note in its layout.
    int heightWithNoteInLayout(QLayout* layout) const;
    /// Places the note under everything else the window shows; the window's height it needs.
    int placeUnderControls();

    QWidget* m_window;
    QPointer<QLabel> m_note;
    std::function<void()> m_keepOnScreen;
    bool m_free = false;          ///< no layout has the note
    int m_ownHeight = -1;         ///< the window's own height while the note has room (-1: none)
    int m_madeHeight = -1;        ///< the height the room made last
    bool m_adjusting = false;     ///< the window's size changes by the room's own call
    bool m_followQueued = false;  ///< a follow of the window's new size waits for the event loop
};

} // namespace halvane
