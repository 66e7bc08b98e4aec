/*
 * Picks from the raw X events the key presses and releases whose window Qt doesn't know, and
 * queues them for the key watchers. nativeEventFilter() asks the Display about the window, turns
 * the keycode into a keysym and that into a Qt key, and hands the result to WindowSystemKeys. Only
 * Escape and F1 to F35 get through.
 */
#include "platform/gui/XcbKeys.h"

#include "platform/gui/WindowSystemKeys.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

namespace {

constexpr quint32 kKeysymEscape = 0xff1b;
constexpr quint32 kKeysymF1 = 0xffbe;
constexpr quint32 kKeysymF35 = 0xffe0;

// The program's X connection and Qt's windows.
class ProgramDisplay final : public XcbKeys::Display {
public:
    bool knownWindow(quint32 xWindow) const override {
        // A window without a platform window has no X window (winId() would make one).
        for (QWindow* w : QGuiApplication::allWindows())
            if (w->handle() && w->winId() == xWindow) return true;
        return false;
    }
    // Waits for the server's answer, a round trip spent only on keys for unknown windows. Takes
    // the keycode's first keysym, the one without modifiers; 0 means none was found.
    quint32 keysym(quint8 keycode) const override {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection) return 0;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, keycode, 1), nullptr);
        if (!reply) return 0;
        quint32 sym = 0;
        if (reply->keysyms_per_keycode > 0 && xcb_get_keyboard_mapping_keysyms_length(reply) > 0)
            sym = xcb_get_keyboard_mapping_keysyms(reply)[0];
        // The reply belongs to the caller, and sym is already copied out of it.
        std::free(reply);
        return sym;
    }
};

const XcbKeys::Display& programDisplay() {
    static const ProgramDisplay display;
    return display;
}

} // namespace

// A display passed in is not owned and must outlive this object.
XcbKeys::XcbKeys(const Display* display) : m_display(display ? display : &programDisplay()) {
}

XcbKeys::~XcbKeys() = default;

// Both ranges run without gaps, so the offset carries over: 0xffc2 - 0xffbe = 4 gives Key_F1 + 4,
// Key_F5. 0 stands for a key that is not passed on.
int XcbKeys::qtKeyOfKeysym(quint32 keysym) {
    if (keysym == kKeysymEscape) return Qt::Key_Escape;
    if (keysym >= kKeysymF1 && keysym <= kKeysymF35) return Qt::Key_F1 + static_cast<int>(keysym - kKeysymF1);
    return 0;
}

// Other bits, such as Caps Lock, are ignored: state 0x07 (Shift, Lock, Control) gives Shift and
// Control.
Qt::KeyboardModifiers XcbKeys::modifiersOfState(quint16 state) {
    Qt::KeyboardModifiers mods;
    if (state & XCB_MOD_MASK_SHIFT) mods |= Qt::ShiftModifier;
    if (state & XCB_MOD_MASK_CONTROL) mods |= Qt::ControlModifier;
    if (state & XCB_MOD_MASK_1) mods |= Qt::AltModifier;
    if (state & XCB_MOD_MASK_4) mods |= Qt::MetaModifier;
    return mods;
}

bool XcbKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client; without the mask, 0x82 would not be
    // recognised as key press 2.
    const int type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    // Press and release share one layout.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (m_display->knownWindow(key->event)) return false; // Qt's queue has it
    const int qtKey = qtKeyOfKeysym(m_display->keysym(key->detail));
    if (qtKey == 0) return false;
    WindowSystemKey k;
    k.release = type == XCB_KEY_RELEASE;
    k.key = qtKey;
    k.modifiers = modifiersOfState(key->state);
    k.timestamp = key->time;
    WindowSystemKeys::queueUndelivered(k);
    return false;
}

} // namespace platform
