#pragma once
// The X server's key events that Qt drops before its own queue. Qt's X11 platform turns a key
// event into a Qt key only when it still has a window for the X window the event was sent to; a
// key that the X server sent to a window that has just gone (a popup menu whose item was chosen
// with Return: the server still sends the keyboard to it until the menu has let the keyboard go; a
// message box answered by a key) is dropped there, before the window-system queue that
// WindowSystemKeys watches. This filter sees the X server's events before Qt handles them and
// puts such a key in that queue all the same, in the order the X server sent the keys, marked so that
// the watchers of WindowSystemKeys see it and Qt delivers nothing of it
// (WindowSystemKeys::queueUndelivered). Keys for a window Qt still has go on to Qt's queue as ever.
//
// Only Esc and the function keys are translated (from the key's keysym at its first level, asked of
// the X server for that one keycode); the modifiers come from the event's state (Shift, Ctrl, Alt as
// the first modifier, Meta as the fourth). Other keys are left alone. The key carries no window, and
// no auto-repeat mark (a watcher that cares tells a repeat by its time stamp).

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/Qt>

namespace platform {

class XcbKeys : public QAbstractNativeEventFilter {
public:
    /// What the filter asks of the display.
    class Display {
    public:
        virtual ~Display() = default;
        /// True while Qt has a window for the X window (its keys reach Qt's queue).
        virtual bool knownWindow(quint32 xWindow) const = 0;
        /// The keysym at the first level of keycode (0 when it has none).
        virtual quint32 keysym(quint8 keycode) const = 0;
    };

    /// display: the display asked (null: the program's X connection and Qt's windows).
    explicit XcbKeys(const Display* display = nullptr);
    ~XcbKeys() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    /// The Qt key of a keysym: Esc and F1-F35; 0 for any other.
    static int qtKeyOfKeysym(quint32 keysym);
    /// The Qt modifiers of an X event's state.
    static Qt::KeyboardModifiers modifiersOfState(quint16 state);

private:
    const Display* m_display;
};

} // namespace platform
