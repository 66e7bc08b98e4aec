#pragma once
// Every top-level window the program shows belongs to the window that opened it, and a modal
// window that closes gives the keyboard back to that window.
//
// A window manager keeps a window over the one it is transient for, and when a window that has the
// keyboard goes away it gives the keyboard to the window it was transient for. A window without
// one (a parentless window, as the program's tool windows are) leaves the keyboard to the window
// manager's own choice when it closes: under some the keyboard then goes to no window of the program
// at all, and a stop key pressed next never reaches it. So, for every top-level window shown while
// this object lives:
// - before the window is mapped, its transient parent is the window that opened it (a window with a
//   parent widget already has its parent's window): the modal window open (only it can have asked),
//   else the active window, else the window active last that is still shown, else the main window;
// - when a modal window (or the active one) hides, the window that opened it is activated at once,
//   and again over the next moments while no window of the program has the keyboard (the window
//   manager may be busy with the closing window's frame).
// - a modal window takes no key pressed within a quarter second of the last key or click the
//   program had before the window was active (the one that opened it, as a rule): too soon to be
//   meant for it. Such a key was meant for the window below it (the second of two quick presses,
//   the first of which opened it), and the window system hands it to the window that has the
//   keyboard when it is processed. Its press, shortcut check, repeats and release are dropped for
//   the modal window (a stop key has been caught before, in front of Qt's delivery:
//   WindowSystemKeys). Keys and clicks without a time stamp (made by the program) count for nothing.
// The window system's platform sets WM_TRANSIENT_FOR only for windows of a dialog type: the
// program's tool windows make themselves one as they are shown (uitools::ToolWindow::setVisible).

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

class QWidget;

namespace platform {

class WindowOwners : public QObject {
public:
    WindowOwners();
    ~WindowOwners() override;

    /// The window that opened w (null when w was not shown while an owners object lived, or nothing
    /// was open).
    QWidget* ownerOf(const QWidget* w) const;
    /// The window a window opened now belongs to (not except, nor a window inside it); null when the
    /// program shows no window.
    QWidget* opener(const QWidget* except = nullptr) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activated(QWidget* w);
    /// Notes the time stamp of a key or click the program had.
    void noteInput(const QEvent* event);
    /// True for a key event to a modal window pressed before that window was active.
    bool keyBeforeOpening(QObject* watched, const QEvent* event);
    void showing(QWidget* w);
    void hidden(QWidget* w);
    /// Activates target, and again after a moment while no window of the program has the keyboard.
    void handBack(const QPointer<QWidget>& target, int triesLeft);
    QWidget* lastActive(const QWidget* except) const;

    struct Owner {
        QPointer<QWidget> window;
        bool modal = false;
    };
    QList<QPointer<QWidget>> m_trail;
    QHash<const QWidget*, Owner> m_owners;
    /// A modal window shown: the time stamp of the last key or click before its first activation
    /// (0 until then).
    QHash<const QWidget*, quint64> m_activeSince;
    /// The time stamp of the last key or click the program had (the window system's clock).
    quint64 m_lastInput = 0;
    /// The keys of each modal window whose press came before it: their repeats and release too.
    QHash<const QWidget*, QSet<int>> m_heldKeys;
};

} // namespace platform
