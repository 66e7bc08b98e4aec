// Stop keys as the window system hands them over: keys queued for a window the way the display
// server's keys come (Qt's window-system queue, delivered by the event loop), with and without a
// modal dialog that opened just before they were processed, and the X server's key events for a
// window Qt no longer has (which Qt's X11 platform drops before its queue). Qt drops a key for a
// window that a modal window blocks before any event filter; a stop key must still reach the
// dispatcher, once, by the hook's rules, and every other key is left to Qt as before.

#include "halvane/foundation/HotKeyProcessorObj.h"
#include "halvane/foundation/WinHook.h"
#include "netlib/api/AppEvents.h"
#include "platform/gui/WindowSystemKeys.h"
#include "platform/gui/XcbKeys.h"
#include "uitools/HotKeyObj.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>
#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <vector>

using namespace halvane;
using uitools::HotKeyObj;

namespace {

constexpr int VK_ESC = 27, VK_F12 = 123, VK_G = 71;
constexpr int SHIFT = HotKeyObj::ShiftKey, CTRL = HotKeyObj::CtrlKey;

/// A key event as the window system queues it.
struct Key {
    bool release;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    quint64 stamp;
    bool autoRepeat = false;
};
Key press(Qt::Key k, quint64 stamp, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    return {false, k, mods, stamp};
}
Key release(Qt::Key k, quint64 stamp, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    return {true, k, mods, stamp};
}
Key repeatPress(Qt::Key k, quint64 stamp) {
    return {false, k, Qt::NoModifier, stamp, true};
}
Key repeatRelease(Qt::Key k, quint64 stamp) {
    return {true, k, Qt::NoModifier, stamp, true};
}

/// What the hook reported: key code, key-state word, shift mask.
struct Report {
    int key;
    int state;
    int shift;
    bool operator==(const Report& o) const { return key == o.key && state == o.state && shift == o.shift; }
};
void PrintTo(const Report& r, std::ostream* os) {
    *os << "{" << r.key << ", 0x" << std::hex << static_cast<quint32>(r.state) << std::dec << ", " << r.shift
        << "}";
}
constexpr int kPress = 1, kRepeat = 0x40000001, kRelease = static_cast<int>(0xC0000001u);

class StopKeysFromTheWindowSystem : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&m_window);
        m_field = new QLineEdit(&m_window);
        layout->addWidget(m_field);
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        m_field->setFocus();
        QApplication::processEvents();
        m_hook = std::make_unique<WinHook>(&m_window);
        m_proc.Connect(&m_events, m_hook.get());
        m_proc.setActiveWindowSource([this] { return &m_window; });
        QObject::connect(m_hook.get(), &WinHook::KeyboardEvent,
                         [this](int& key, int& state, qint16 shift, bool&) {
                             m_reports.push_back({key, state, shift});
                         });
        // What reaches the field (the focus widget) after the hook.
        m_fieldKeys = std::make_unique<FieldKeys>();
        m_field->installEventFilter(m_fieldKeys.get());
        m_escStop = reg(VK_ESC, 0, nullptr, true);
        m_shiftEscStop = reg(VK_ESC, SHIFT, nullptr, true);
        m_f12Stop = reg(VK_F12, 0, nullptr, true);
        m_ctrlF12Stop = reg(VK_F12, CTRL, nullptr, true);
        m_report = reg(VK_G, CTRL, nullptr, false); // an ordinary key of all windows
    }
    void TearDown() override {
        m_hook.reset();
        EXPECT_FALSE(platform::WindowSystemKeys::installed()) << "the catch outlives its last watcher";
    }

    HotKeyObj* reg(int keyCode, int shift, QWidget* owner, bool stop) {
        auto key = std::make_unique<HotKeyObj>();
        key->setKeyCode(keyCode);
        key->setShiftState(shift);
        key->setOwnerForm(owner);
        key->setStopKey(stop);
        HotKeyObj* raw = key.get();
        QObject::connect(raw, &HotKeyObj::Hit, [this, raw] { m_hits.push_back(raw); });
        m_keys.push_back(std::move(key));
        emit m_events.RegisterHotKey(raw);
        return raw;
    }

    static void queue(QWindow* window, const Key& k) {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, k.stamp, k.release ? QEvent::KeyRelease : QEvent::KeyPress, k.key, k.mods, QString(),
            k.autoRepeat);
    }
    /// Queues keys for the window and lets the event loop deliver them.
    void delivered(const std::vector<Key>& keys) {
        for (const Key& k : keys)
            queue(m_window.windowHandle(), k);
        QWindowSystemInterface::flushWindowSystemEvents();
    }
    /// Queues keys for the window, then opens a modal dialog over it: the keys are processed
    /// inside its exec(), with the window below blocked, as when the display server still sends
    /// the keyboard to the window under a dialog that has just opened.
    void underAModalDialog(const std::vector<Key>& keys) {
        QDialog dialog(&m_window);
        auto* own = new QLineEdit(&dialog);
        own->setFocus();
        bool inside = false;
        QTimer::singleShot(0, &dialog, [&] {
            inside = true;
            QWindowSystemInterface::flushWindowSystemEvents();
            dialog.done(0);
        });
        for (const Key& k : keys)
            queue(m_window.windowHandle(), k);
        dialog.exec();
        ASSERT_TRUE(inside);
    }
    /// Fires what the dispatcher queued, one main-window tick at a time.
    void ticks() {
        for (int i = 0; i < 10; ++i)
            m_proc.HotKeyTick();
    }

    struct FieldKeys : QObject {
        std::vector<int> pressed; ///< Qt keys pressed that reached the field
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) pressed.push_back(static_cast<QKeyEvent*>(e)->key());
            return false;
        }
    };

    QWidget m_window;
    QLineEdit* m_field = nullptr;
    netlib::AppEvents m_events;
    std::unique_ptr<WinHook> m_hook;
    HotKeyProcessorObj m_proc;
    std::unique_ptr<FieldKeys> m_fieldKeys;
    std::vector<std::unique_ptr<HotKeyObj>> m_keys;
    std::vector<Report> m_reports;
    std::vector<HotKeyObj*> m_hits;
    HotKeyObj* m_escStop = nullptr;
    HotKeyObj* m_shiftEscStop = nullptr;
    HotKeyObj* m_f12Stop = nullptr;
    HotKeyObj* m_ctrlF12Stop = nullptr;
    HotKeyObj* m_report = nullptr;
};

TEST_F(StopKeysFromTheWindowSystem,
       AStopKeyIsReportedOnceByTheHooksRulesWhetherQtDeliversItOrAModalWindowDropsIt) {
    ASSERT_TRUE(platform::WindowSystemKeys::installed());
    const Qt::Key esc = Qt::Key_Escape, f12 = Qt::Key_F12;
    const struct Case {
        const char* what;
        std::vector<Key> keys;
        std::vector<Report> reports;
        HotKeyObj* fires;
    } cases[] = {
        {"Esc pressed and let go",
         {press(esc, 100), release(esc, 110)},
         {{VK_ESC, kPress, 0}, {VK_ESC, kRelease, 0}},
         m_escStop},
        {"F12",
         {press(f12, 100), release(f12, 110)},
         {{VK_F12, kPress, 0}, {VK_F12, kRelease, 0}},
         m_f12Stop},
        {"Shift+Esc",
         {press(esc, 100, Qt::ShiftModifier), release(esc, 110, Qt::ShiftModifier)},
         {{VK_ESC, kPress, SHIFT}, {VK_ESC, kRelease, SHIFT}},
         m_shiftEscStop},
        {"Ctrl+F12",
         {press(f12, 100, Qt::ControlModifier), release(f12, 110, Qt::ControlModifier)},
         {{VK_F12, kPress, CTRL}, {VK_F12, kRelease, CTRL}},
         m_ctrlF12Stop},
        // A held key: one press, its repeats with bit 30, one release; the repeat releases dropped.
        {"Esc held",
         {press(esc, 100), repeatRelease(esc, 600), repeatPress(esc, 600), repeatRelease(esc, 630),
          repeatPress(esc, 630), release(esc, 650)},
         {{VK_ESC, kPress, 0}, {VK_ESC, kRepeat, 0}, {VK_ESC, kRepeat, 0}, {VK_ESC, kRelease, 0}},
         m_escStop},
        // The repeat pair left unmarked (a window that gets the keyboard back while the key is held):
        // the press with its release's time stamp is a repeat.
        {"F12 held, its repeat unmarked",
         {press(f12, 100), release(f12, 600), press(f12, 600), release(f12, 650)},
         {{VK_F12, kPress, 0}, {VK_F12, kRelease, 0}, {VK_F12, kRepeat, 0}, {VK_F12, kRelease, 0}},
         m_f12Stop},
    };
    const struct {
        const char* what;
        bool modal;
    } ways[] = {{"delivered by Qt", false},
                {"for the window under a modal dialog that has just opened", true}};
    quint64 base = 1000;
    for (const auto& way : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + way.what);
            m_reports.clear();
            m_hits.clear();
            m_fieldKeys->pressed.clear();
            std::vector<Key> keys = c.keys;
            for (Key& k : keys)
                k.stamp += base; // every case later than the one before
            base += 10000;
            if (way.modal)
                ASSERT_NO_FATAL_FAILURE(underAModalDialog(keys));
            else
                delivered(keys);
            EXPECT_EQ(m_reports, c.reports);
            ticks();
            ASSERT_EQ(m_hits.size(), 1u) << "the stop fires once";
            EXPECT_EQ(m_hits[0], c.fires);
            if (way.modal) continue;
            // Delivered, the key still does what it did: Esc goes on to the widget (it closes a
            // dialog, cancels an edit), the other stop keys are swallowed by the hook.
            const bool plainEsc = c.fires == m_escStop;
            for (int k : m_fieldKeys->pressed)
                EXPECT_TRUE(plainEsc && k == Qt::Key_Escape) << "the field got key " << k;
            if (plainEsc) EXPECT_FALSE(m_fieldKeys->pressed.empty()) << "Esc did not reach the field";
        }
    }
}

TEST_F(StopKeysFromTheWindowSystem, EveryOtherKeyUnderAModalWindowIsStillDroppedAsBefore) {
    const struct {
        const char* what;
        std::vector<Key> keys;
    } cases[] = {
        {"an ordinary key of all windows (Ctrl+G)",
         {press(Qt::Key_G, 100, Qt::ControlModifier), release(Qt::Key_G, 110, Qt::ControlModifier)}},
        {"Shift+F12 (Clear E-Stop, no stop key)",
         {press(Qt::Key_F12, 100, Qt::ShiftModifier), release(Qt::Key_F12, 110, Qt::ShiftModifier)}},
        {"a letter", {press(Qt::Key_A, 100), release(Qt::Key_A, 110)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_reports.clear();
        m_hits.clear();
        ASSERT_NO_FATAL_FAILURE(underAModalDialog(c.keys));
        EXPECT_TRUE(m_reports.empty()) << "reported " << m_reports.size() << " key events";
        ticks();
        EXPECT_TRUE(m_hits.empty());
    }
    // Delivered by Qt, the ordinary key is reported as before.
    m_reports.clear();
    delivered({press(Qt::Key_G, 200, Qt::ControlModifier)});
    EXPECT_EQ(m_reports, (std::vector<Report>{{VK_G, kPress, CTRL}}));
    ticks();
    ASSERT_EQ(m_hits.size(), 1u);
    EXPECT_EQ(m_hits[0], m_report);
}

TEST_F(StopKeysFromTheWindowSystem, AStopKeyStaysOneWhileAnyRegistrationOfItsCombinationIsAStopKey) {
    // A window's own Esc comes and goes (Tuning Setup's stop keys) beside the main window's; an
    // ordinary key registered and dropped on another combination changes nothing either.
    QWidget other;
    HotKeyObj* ownEsc = reg(VK_ESC, 0, &other, true);
    HotKeyObj* ownA = reg('A', 0, &other, false);
    emit m_events.UnRegisterHotKey(ownEsc);
    emit m_events.UnRegisterHotKey(ownA);
    underAModalDialog({press(Qt::Key_Escape, 100), release(Qt::Key_Escape, 110)});
    ticks();
    ASSERT_EQ(m_hits.size(), 1u) << "Esc under a modal window no longer stops";
    EXPECT_EQ(m_hits[0], m_escStop);

    // Once no stop key has the combination, its key is an ordinary one again: dropped under a
    // modal window, reported when Qt delivers it.
    HotKeyObj* plainEsc = reg(VK_ESC, 0, nullptr, false); // takes the place of the stop key
    m_hits.clear();
    underAModalDialog({press(Qt::Key_Escape, 200), release(Qt::Key_Escape, 210)});
    ticks();
    EXPECT_TRUE(m_hits.empty());
    delivered({press(Qt::Key_Escape, 300)});
    ticks();
    ASSERT_EQ(m_hits.size(), 1u);
    EXPECT_EQ(m_hits[0], plainEsc);
}

/// The X server as the filter sees it: the program has one window (0x100); the keycodes of a
/// standard PC keyboard.
class FakeDisplay : public platform::XcbKeys::Display {
public:
    bool knownWindow(quint32 xWindow) const override { return xWindow == kOurWindow; }
    quint32 keysym(quint8 keycode) const override {
        switch (keycode) {
        case 9:
            return 0xff1b; // Escape
        case 96:
            return 0xffc9; // F12
        case 38:
            return 'a';
        default:
            return 0;
        }
    }
    static constexpr quint32 kOurWindow = 0x100, kGoneWindow = 0x2a0;
};

TEST_F(StopKeysFromTheWindowSystem, AStopKeyTheXServerSentToAWindowThatHasJustGoneIsReportedOnce) {
    // A popup menu closed by its Return, a message box answered by a key: the X server still sends
    // the next key to that window, which Qt has no more and drops the key for. The filter hands a stop
    // key of that kind to the hook; a key for a window Qt has goes on to Qt's queue instead.
    const FakeDisplay display;
    platform::XcbKeys filter(&display);
    const auto xEvent = [&](bool release, quint8 keycode, quint16 state, quint32 window, quint32 time) {
        xcb_key_press_event_t e{};
        e.response_type = release ? XCB_KEY_RELEASE : XCB_KEY_PRESS;
        e.detail = keycode;
        e.state = state;
        e.event = window;
        e.time = time;
        EXPECT_FALSE(filter.nativeEventFilter("xcb_generic_event_t", &e, nullptr))
            << "Qt handles the event on";
    };
    const auto processed = [] { QWindowSystemInterface::flushWindowSystemEvents(); };
    const quint32 gone = FakeDisplay::kGoneWindow;
    const struct {
        const char* what;
        quint8 keycode;
        quint16 state;
        quint32 window;
        std::vector<Report> reports;
        HotKeyObj* fires;
    } cases[] = {
        {"Esc", 9, 0, gone, {{VK_ESC, kPress, 0}, {VK_ESC, kRelease, 0}}, m_escStop},
        {"Shift+Esc",
         9,
         XCB_MOD_MASK_SHIFT,
         gone,
         {{VK_ESC, kPress, SHIFT}, {VK_ESC, kRelease, SHIFT}},
         m_shiftEscStop},
        {"Ctrl+F12",
         96,
         XCB_MOD_MASK_CONTROL,
         gone,
         {{VK_F12, kPress, CTRL}, {VK_F12, kRelease, CTRL}},
         m_ctrlF12Stop},
        {"Esc for a window Qt has (its queue reports it)", 9, 0, FakeDisplay::kOurWindow, {}, nullptr},
        {"a letter", 38, 0, gone, {}, nullptr},
    };
    quint32 time = 5000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_reports.clear();
        m_hits.clear();
        m_fieldKeys->pressed.clear();
        xEvent(false, c.keycode, c.state, c.window, time += 100);
        xEvent(true, c.keycode, c.state, c.window, time += 10);
        processed();
        EXPECT_EQ(m_reports, c.reports);
        EXPECT_TRUE(m_fieldKeys->pressed.empty()) << "a key Qt drops reached the window with the keyboard";
        ticks();
        if (!c.fires) {
            EXPECT_TRUE(m_hits.empty());
            continue;
        }
        ASSERT_EQ(m_hits.size(), 1u);
        EXPECT_EQ(m_hits[0], c.fires);
    }
    // The X server's auto-repeat (a release and a press with one time stamp) of a held Esc: one
    // press, its repeats with bit 30, one release.
    m_reports.clear();
    xEvent(false, 9, 0, gone, 9000);
    xEvent(true, 9, 0, gone, 9500);
    xEvent(false, 9, 0, gone, 9500);
    xEvent(true, 9, 0, gone, 9600);
    processed();
    EXPECT_EQ(m_reports,
              (std::vector<Report>{
                  {VK_ESC, kPress, 0}, {VK_ESC, kRelease, 0}, {VK_ESC, kRepeat, 0}, {VK_ESC, kRelease, 0}}));

    // The press still in Qt's queue (sent to a window Qt had then), the release for the window gone
    // since, both of one time stamp (a key tapped fast): the press comes first and is a press, not a
    // repeat, and the stop fires.
    m_reports.clear();
    m_hits.clear();
    queue(m_window.windowHandle(), press(Qt::Key_Escape, 10000));
    xEvent(true, 9, 0, gone, 10000);
    processed();
    EXPECT_EQ(m_reports, (std::vector<Report>{{VK_ESC, kPress, 0}, {VK_ESC, kRelease, 0}}));
    ticks();
    ASSERT_EQ(m_hits.size(), 1u) << "the stop was taken for a repeat";
    EXPECT_EQ(m_hits[0], m_escStop);
}

} // namespace
