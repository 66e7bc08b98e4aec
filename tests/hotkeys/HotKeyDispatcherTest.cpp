// The shortcut-key dispatcher: routing of key events to registered keys, the
// one-key-per-tick queue, the hook's watched codes, the traces, and the
// window hook's translation of Qt key events.

#include "HotKeysTestSupport.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/HotKeyProcessorObj.h"
#include "halvane/foundation/WinHook.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/ProgramWait.h"
#include "platform/DebugOutput.h"
#include "platform/TickGuard.h"
#include "uitools/HotKeyObj.h"
#include "uitools/UIsubForm.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using namespace halvane;

using uitools::HotKeyObj;

namespace {

// Drives a shortcut-key dispatcher and its keyboard hook with synthetic key events and checks what
// fires, in which order and at which tick. In the dispatcher tests a key object is announced
// through the application events, a key is reported to the hook directly or as a Qt event, and the
// processor's tick then raises Hit or HitUp, which the fixture records. The active window is a
// plain pointer read through a callback, so those tests need no real window activation. The hook
// tests leave the dispatcher out and listen to the hook's own signal, with real focus, dialogs and
// menus. A table at the end pins the translation of Qt keys and modifiers to key codes and shift
// masks.
constexpr int VK_ESC = 27, VK_F5 = 116, VK_F6 = 117, VK_F7 = 118, VK_G = 71;
constexpr int VK_CONTROL = 17, VK_ADD = 107, VK_SUBTRACT = 109;
// Bits of the shift mask that is part of a key's combination. The translation table at the end of
// the file shows the values the hook reports: Shift 1, Ctrl 2, Alt 4, added together, so Shift
// with Alt is 5.
constexpr int CTRL = HotKeyObj::CtrlKey, ALT = HotKeyObj::AltKey;

/// A window shown as a sub-panel of a host.
class SubPanel : public QWidget, public uitools::UIsubForm {
public:
    // The host is set for each case. Null stands for a panel without a host, which can then reach
    // only the keys of all windows.
    QWidget* host = nullptr;
    QWidget* ParentForm() const override { return host; }
};

// Wires one processor to one hook and one event source for each test. The windows are never shown;
// they serve as owners of keys, as the active window and as receivers of Qt events.
class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        // The names appear in the traces: the dump prints the owner as frm=frmA, and the message
        // for an unclaimed key names the current form.
        m_frmA.setObjectName(QStringLiteral("frmA"));
        m_frmB.setObjectName(QStringLiteral("frmB"));
        m_frmC.setObjectName(QStringLiteral("frmC"));
        m_sub.setObjectName(QStringLiteral("frmSub"));
        // The hook is built on m_main, yet tests send Qt events to m_frmA and expect them
        // reported, so its reach is not limited to the window it is given.
        m_hook = std::make_unique<WinHook>(&m_main);
        m_proc.Connect(&m_events, m_hook.get());
        // The callback reads m_active anew on each call, so a test can change the active window
        // between two keys without connecting again.
        m_proc.setActiveWindowSource([this] { return m_active; });
    }
    void TearDown() override {
        // Flags and sink are static state that outlives the test. The sink of the trace test also
        // captures a local list that is gone by now, so tracing is switched off and the sink
        // dropped before the fixture's members are destroyed.
        halvane::DebuggingFlags::SetDebugFlags(0);
        platform::DebugOutput::setSink({});
    }

    /// Registers a key the way a window does (through the application events).
    HotKeyObj* reg(int keyCode, int shift, QWidget* owner, int action = HotKeyObj::FireOnPress) {
        auto key = std::make_unique<HotKeyObj>();
        key->setKeyCode(keyCode);
        key->setShiftState(shift);
        key->setAction(action);
        key->setOwnerForm(owner);
        // The raw pointer stays valid when the vector grows, because only the unique_ptr moves and
        // not the object. It serves as the key's identity in m_fired.
        HotKeyObj* raw = key.get();
        QObject::connect(raw, &HotKeyObj::Hit, [this, raw] { m_fired.push_back({raw, false}); });
        QObject::connect(raw, &HotKeyObj::HitUp, [this, raw] { m_fired.push_back({raw, true}); });
        // Keys are stored in the order of registration. The test that destroys a queued key relies
        // on this when it picks the second one by index.
        m_keys.push_back(std::move(key));
        emit m_events.RegisterHotKey(raw);
        return raw;
    }
    // A press gives the state word 1, a repeat 0x40000001 and a release a negative number, as the
    // hook tests show.
    enum Kind { Press, Release, Repeat };
    // Skips the Qt translation and reports a key code and shift mask directly. The result tells
    // whether the key was consumed, which says nothing about firing: that waits for a tick, except
    // for a stop key served at its catch.
    bool send(int keyCode, int shift, Kind kind) {
        return m_hook->reportKey(keyCode, WinHook::keyStateWord(kind == Release, kind == Repeat), shift);
    }
    /// A key event as Qt delivers it to a window (through the hook's filter).
    void qtKey(QWidget* window, QEvent::Type type, int qtKey, Qt::KeyboardModifiers mods) {
        QKeyEvent event(type, qtKey, mods);
        QApplication::sendEvent(window, &event);
    }

    // One raised signal: up is false for Hit and true for HitUp, so a single list keeps the order
    // of both kinds across all keys.
    struct Fired {
        HotKeyObj* key;
        bool up;
    };

    QWidget m_main, m_frmA, m_frmB, m_frmC;
    SubPanel m_sub;
    QWidget* m_active = nullptr;
    netlib::AppEvents m_events;
    // Declared before the processor, as m_events is, so both still exist while the processor that
    // was connected to them is destroyed.
    std::unique_ptr<WinHook> m_hook;
    HotKeyProcessorObj m_proc;
    std::vector<std::unique_ptr<HotKeyObj>> m_keys;
    std::vector<Fired> m_fired;
};

// F5 has one owner in each of two windows and Ctrl+G has both a window key and a key of all
// windows. The same key code therefore has to be resolved by owner, shift mask and state of the
// active window together.
TEST_F(Dispatcher, RoutesEachKeyEventToTheRightRegistration) {
    HotKeyObj* escAll = reg(VK_ESC, 0, nullptr);
    HotKeyObj* f5A = reg(VK_F5, 0, &m_frmA);
    HotKeyObj* f5B = reg(VK_F5, 0, &m_frmB);
    HotKeyObj* gAll = reg(VK_G, CTRL, nullptr);
    HotKeyObj* gA = reg(VK_G, CTRL, &m_frmA);
    HotKeyObj* f6UpA = reg(VK_F6, 0, &m_frmA, HotKeyObj::FireOnRelease);
    HotKeyObj* f7BothA = reg(VK_F7, 0, &m_frmA, HotKeyObj::FireOnBoth);

    enum Window { None, A, B, C, ADisabled, ATagZero, ATagText, SubOfA, SubOfC, SubNoHost };
    struct Case {
        const char* what;
        Window active;
        int keyCode;
        int shift;
        Kind kind;
        // Consumed and fired are checked apart. An auto-repeat of F5 in frmA is consumed although
        // nothing fires, while F5 in frmC is neither consumed nor fired.
        bool consumed;
        HotKeyObj* fires; // null: nothing fires
        bool up;
    };
    // The rows share one dispatcher and run in order. The release rows of F6 and F7 directly
    // follow the press rows of the same key, so the key has gone down before it comes up. Example:
    // Ctrl+G with frmA active matches both gAll and gA and must give gA; with frmB active only
    // gAll is left.
    const Case cases[] = {
        {"own key of the active window", A, VK_F5, 0, Press, true, f5A, false},
        {"same combination, other owner active", B, VK_F5, 0, Press, true, f5B, false},
        {"no owner key and no key of all windows", C, VK_F5, 0, Press, false, nullptr, false},
        {"key of all windows from a window without keys", C, VK_ESC, 0, Press, true, escAll, false},
        {"key of all windows without an active window", None, VK_ESC, 0, Press, true, escAll, false},
        {"window key wins over the key of all windows", A, VK_G, CTRL, Press, true, gA, false},
        {"key of all windows where the window has none", B, VK_G, CTRL, Press, true, gAll, false},
        {"shift state is part of the combination", A, VK_G, 0, Press, false, nullptr, false},
        {"disabled active window gets nothing", ADisabled, VK_F5, 0, Press, false, nullptr, false},
        {"disabled active window blocks keys of all windows", ADisabled, VK_ESC, 0, Press, false, nullptr,
         false},
        {"Tag 0 marks the window inactive", ATagZero, VK_F5, 0, Press, false, nullptr, false},
        {"a Tag that is no number does not", ATagText, VK_F5, 0, Press, true, f5A, false},
        {"auto-repeat is consumed silently", A, VK_F5, 0, Repeat, true, nullptr, false},
        {"release of a press key queues nothing", A, VK_F5, 0, Release, true, nullptr, false},
        {"release key ignores the press", A, VK_F6, 0, Press, true, nullptr, false},
        {"release key fires HitUp", A, VK_F6, 0, Release, true, f6UpA, true},
        {"both: press fires Hit", A, VK_F7, 0, Press, true, f7BothA, false},
        {"both: release fires HitUp", A, VK_F7, 0, Release, true, f7BothA, true},
        {"sub-panel passes to its host", SubOfA, VK_F5, 0, Press, true, f5A, false},
        {"sub-panel whose host lacks the key: keys of all windows", SubOfC, VK_ESC, 0, Press, true, escAll,
         false},
        {"sub-panel without host: no window key", SubNoHost, VK_F5, 0, Press, false, nullptr, false},
        {"sub-panel without host: keys of all windows", SubNoHost, VK_ESC, 0, Press, true, escAll, false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set in every round, so the disabled state of one row does not leak into the next.
        m_frmA.setEnabled(c.active != ADisabled);
        // An invalid QVariant removes the dynamic property, which leaves frmA without any Tag for
        // the other rows. Only the text "0" counts as inactive here; "busy" does not parse as a
        // number and the window stays active.
        m_frmA.setProperty("Tag", c.active == ATagZero   ? QVariant(QStringLiteral("0"))
                                  : c.active == ATagText ? QVariant(QStringLiteral("busy"))
                                                         : QVariant());
        m_sub.host = c.active == SubOfA ? &m_frmA : c.active == SubOfC ? &m_frmC : nullptr;
        switch (c.active) {
        case None:
            m_active = nullptr;
            break;
        case B:
            m_active = &m_frmB;
            break;
        case C:
            m_active = &m_frmC;
            break;
        case SubOfA:
        case SubOfC:
        case SubNoHost:
            m_active = &m_sub;
            break;
        // Covers A and its three variants, which differ only in the enabled state and the Tag set
        // above.
        default:
            m_active = &m_frmA;
            break;
        }
        m_fired.clear();
        EXPECT_EQ(send(c.keyCode, c.shift, c.kind), c.consumed);
        // One tick is enough, since a row reports a single key and so queues at most one entry.
        m_proc.HotKeyTick();
        if (c.fires) {
            ASSERT_EQ(m_fired.size(), 1u);
            EXPECT_EQ(m_fired[0].key, c.fires);
            EXPECT_EQ(m_fired[0].up, c.up);
        } else {
            EXPECT_TRUE(m_fired.empty());
        }
        // An entry left in the queue would fire in a later row and be blamed on the wrong case.
        EXPECT_EQ(m_proc.pendingCount(), 0);
    }
}

TEST_F(Dispatcher, ACtrlKeyAloneReachesOneKeyObjectOnItsPressAndItsRelease) {
    // X11 reports Ctrl among the modifiers of its press but not of its release; the
    // key object of Ctrl sees both, whichever way a platform reports them.
    HotKeyObj* deadman = reg(VK_CONTROL, CTRL, &m_frmA, HotKeyObj::FireOnBoth);
    m_active = &m_frmA;
    // The events go straight to frmA. The check makes sure that no focused widget left from
    // elsewhere is in play as a second possible receiver.
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    struct Case {
        const char* what;
        Qt::KeyboardModifiers press, release;
    } const cases[] = {
        {"as X11 reports them", Qt::ControlModifier, Qt::NoModifier},
        {"the other way round", Qt::NoModifier, Qt::ControlModifier},
    };
    // Both rows must resolve to the registered Ctrl combination: the key's own bit is added to the
    // mask, so code 17 gives mask 2 whether or not Qt reports ControlModifier with it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_fired.clear();
        qtKey(&m_frmA, QEvent::KeyPress, Qt::Key_Control, c.press);
        m_proc.HotKeyTick();
        qtKey(&m_frmA, QEvent::KeyRelease, Qt::Key_Control, c.release);
        m_proc.HotKeyTick();
        ASSERT_EQ(m_fired.size(), 2u);
        EXPECT_EQ(m_fired[0].key, deadman);
        EXPECT_FALSE(m_fired[0].up) << "the press raises Hit";
        EXPECT_EQ(m_fired[1].key, deadman);
        EXPECT_TRUE(m_fired[1].up) << "the release raises HitUp";
    }
}

// Qt uses Key_Plus for both plus keys, and KeypadModifier alone tells them apart. With it the key
// becomes code 107 and finds its registration; the last row leaves it out and must fire nothing,
// although Ctrl is held.
TEST_F(Dispatcher, KeypadPlusAndMinusWithCtrlOrAltReachTheirKeys) {
    HotKeyObj* plus = reg(VK_ADD, CTRL, &m_frmA, HotKeyObj::FireOnBoth);
    HotKeyObj* minus = reg(VK_SUBTRACT, CTRL, &m_frmA, HotKeyObj::FireOnBoth);
    HotKeyObj* plus5 = reg(VK_ADD, ALT, &m_frmA, HotKeyObj::FireOnBoth);
    HotKeyObj* minus5 = reg(VK_SUBTRACT, ALT, &m_frmA, HotKeyObj::FireOnBoth);
    m_active = &m_frmA;
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        HotKeyObj* fires;
    } const cases[] = {
        {"Ctrl+keypad plus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, plus},
        {"Ctrl+keypad minus", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, minus},
        {"Alt+keypad plus", Qt::Key_Plus, Qt::AltModifier | Qt::KeypadModifier, plus5},
        {"Alt+keypad minus", Qt::Key_Minus, Qt::AltModifier | Qt::KeypadModifier, minus5},
        {"Ctrl+plus of the main keyboard", Qt::Key_Plus, Qt::ControlModifier, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_fired.clear();
        qtKey(&m_frmA, QEvent::KeyPress, c.key, c.mods);
        m_proc.HotKeyTick();
        qtKey(&m_frmA, QEvent::KeyRelease, c.key, c.mods);
        m_proc.HotKeyTick();
        // A row without an expected key must stay silent on both the press and the release.
        if (!c.fires) {
            EXPECT_TRUE(m_fired.empty());
            continue;
        }
        ASSERT_EQ(m_fired.size(), 2u);
        EXPECT_EQ(m_fired[0].key, c.fires);
        EXPECT_FALSE(m_fired[0].up);
        EXPECT_EQ(m_fired[1].key, c.fires);
        EXPECT_TRUE(m_fired[1].up);
    }
}

// A release can arrive with another mask than the press had, so it cannot be matched by
// combination alone. In the first case Ctrl goes down with mask 2 and comes up while Shift is
// held, which gives 2 + 1 = 3. No key is registered for that mask, yet the HitUp of the Ctrl key
// must follow.
TEST_F(Dispatcher, AHeldChordEndsOnceAtTheFirstReleaseOfAnyOfItsKeysWhateverElseIsDown) {
    // The wizard's keys: Ctrl alone, and Ctrl or Alt with the keypad's plus.
    HotKeyObj* ctrl = reg(VK_CONTROL, CTRL, &m_frmA, HotKeyObj::FireOnBoth);
    HotKeyObj* plus = reg(VK_ADD, CTRL, &m_frmA, HotKeyObj::FireOnBoth);
    HotKeyObj* plus5 = reg(VK_ADD, ALT, &m_frmA, HotKeyObj::FireOnBoth);
    m_active = &m_frmA;
    const Qt::KeyboardModifiers C = Qt::ControlModifier, S = Qt::ShiftModifier, A = Qt::AltModifier,
                                K = Qt::KeypadModifier, N = Qt::NoModifier;
    struct Ev {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers mods;
    };
    const QEvent::Type P = QEvent::KeyPress, R = QEvent::KeyRelease;
    struct Case {
        const char* what;
        std::vector<Ev> events;
        // The whole sequence is compared by order and length, so a missing HitUp or a second one
        // fails the case.
        std::vector<std::pair<HotKeyObj*, bool>> fired; ///< key, HitUp
    };
    // In the case where Ctrl is released before the keypad key, the plus comes up with the keypad
    // modifier only, so its mask is 0 although it was pressed with 2. Both ctrl and plus must
    // still end, each once and in that order.
    const Case cases[] = {
        {"Ctrl, Shift joins, Ctrl released first",
         {{P, Qt::Key_Control, C}, {P, Qt::Key_Shift, C | S}, {R, Qt::Key_Control, S}, {R, Qt::Key_Shift, N}},
         {{ctrl, false}, {ctrl, true}}},
        {"Ctrl, Alt joins, Ctrl released first",
         {{P, Qt::Key_Control, C}, {P, Qt::Key_Alt, C | A}, {R, Qt::Key_Control, A}, {R, Qt::Key_Alt, N}},
         {{ctrl, false}, {ctrl, true}}},
        {"Ctrl+keypad plus, keypad key released first",
         {{P, Qt::Key_Control, C}, {P, Qt::Key_Plus, C | K}, {R, Qt::Key_Plus, C | K}, {R, Qt::Key_Control, N}},
         {{ctrl, false}, {plus, false}, {plus, true}, {ctrl, true}}},
        {"Ctrl+keypad plus, Ctrl released first",
         {{P, Qt::Key_Control, C}, {P, Qt::Key_Plus, C | K}, {R, Qt::Key_Control, N}, {R, Qt::Key_Plus, K}},
         {{ctrl, false}, {plus, false}, {ctrl, true}, {plus, true}}},
        {"Ctrl+keypad plus, Shift joins, keypad key released first",
         {{P, Qt::Key_Control, C},
          {P, Qt::Key_Plus, C | K},
          {P, Qt::Key_Shift, C | S},
          {R, Qt::Key_Plus, C | S | K},
          {R, Qt::Key_Shift, C},
          {R, Qt::Key_Control, N}},
         {{ctrl, false}, {plus, false}, {plus, true}, {ctrl, true}}},
        {"Alt+keypad plus, Alt released first",
         {{P, Qt::Key_Alt, A}, {P, Qt::Key_Plus, A | K}, {R, Qt::Key_Alt, N}, {R, Qt::Key_Plus, K}},
         {{plus5, false}, {plus5, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_fired.clear();
        for (const Ev& e : c.events) {
            qtKey(&m_frmA, e.type, e.key, e.mods);
            // A tick after each event keeps the presses from waiting on each other, so the list
            // follows the order of the events.
            m_proc.HotKeyTick();
        }
        // One more tick brings out anything still queued, so that a surplus HitUp shows up in the
        // size check.
        m_proc.HotKeyTick();
        ASSERT_EQ(m_fired.size(), c.fired.size());
        for (size_t i = 0; i < c.fired.size(); ++i) {
            EXPECT_EQ(m_fired[i].key, c.fired[i].first) << i;
            EXPECT_EQ(m_fired[i].up, c.fired[i].second) << i;
        }
    }

    // Pressed and released within one tick: Hit, then HitUp; a release never holds up the
    // next press (Esc after it fires in the same tick as the release).
    HotKeyObj* esc = reg(VK_ESC, 0, nullptr);
    m_fired.clear();
    qtKey(&m_frmA, P, Qt::Key_Control, C);
    qtKey(&m_frmA, R, Qt::Key_Control, N);
    qtKey(&m_frmA, P, Qt::Key_Escape, N);
    m_proc.HotKeyTick();
    // The release has already been reported, but it stays back: the Hit and the HitUp of one key
    // do not share a tick.
    ASSERT_EQ(m_fired.size(), 1u);
    EXPECT_EQ(m_fired[0].key, ctrl);
    EXPECT_FALSE(m_fired[0].up);
    m_proc.HotKeyTick();
    // The second tick takes the list from one entry to three. The limit of one key per tick
    // therefore holds for presses, and a HitUp does not use it up.
    ASSERT_EQ(m_fired.size(), 3u);
    EXPECT_EQ(m_fired[1].key, ctrl);
    EXPECT_TRUE(m_fired[1].up);
    EXPECT_EQ(m_fired[2].key, esc);
}

// The routing test has window keys registered beside Esc. Here none exist, so finding a key of all
// windows must not depend on some window having an entry.
TEST_F(Dispatcher, KeysOfAllWindowsWorkWhenNoWindowOwnsAKey) {
    // Esc (E-stop of all motors) is the only key: no window has registered one of its own.
    HotKeyObj* escAll = reg(VK_ESC, 0, nullptr);
    m_active = &m_frmC;
    EXPECT_TRUE(send(VK_ESC, 0, Press));
    m_proc.HotKeyTick();
    ASSERT_EQ(m_fired.size(), 1u);
    EXPECT_EQ(m_fired[0].key, escAll);
}

// The press order F6, Esc, F5 differs from the registration order F5, F6, Esc, so the check can
// tell arrival from registration. Esc is not marked as a stop key here and waits its turn like the
// others.
TEST_F(Dispatcher, FiresOneQueuedKeyPerTickInArrivalOrder) {
    HotKeyObj* f5 = reg(VK_F5, 0, &m_frmA);
    HotKeyObj* f6 = reg(VK_F6, 0, &m_frmA);
    HotKeyObj* esc = reg(VK_ESC, 0, nullptr);
    m_active = &m_frmA;
    send(VK_F6, 0, Press);
    send(VK_ESC, 0, Press);
    send(VK_F5, 0, Press);
    EXPECT_TRUE(m_fired.empty()); // nothing fires inside the key event
    const HotKeyObj* expected[] = {f6, esc, f5};
    for (const HotKeyObj* key : expected) {
        const size_t before = m_fired.size();
        m_proc.HotKeyTick();
        ASSERT_EQ(m_fired.size(), before + 1);
        EXPECT_EQ(m_fired.back().key, key);
    }
    // A fourth tick on the empty queue must do nothing.
    m_proc.HotKeyTick();
    EXPECT_EQ(m_fired.size(), 3u);
}

// A stop overtakes whatever was queued before it and discards the presses waiting with it, those
// that came after it in the same tick included. Keys that are still physically down may yet get
// their HitUp, so that whatever they hold can end.
TEST_F(Dispatcher, AStopKeyIsServedFirstAndNoKeyQueuedWithItEverPresses) {
    // The tuning wizard's keys, a key of another window and the E-stop keys (Esc alone and with
    // Ctrl held, as the main window registers them).
    HotKeyObj* deadman = reg(VK_CONTROL, CTRL, &m_frmA, HotKeyObj::FireOnBoth);
    HotKeyObj* jog = reg(VK_ADD, CTRL, &m_frmA, HotKeyObj::FireOnBoth);
    HotKeyObj* f5 = reg(VK_F5, 0, &m_frmA);
    // Esc needs two registrations because the mask is part of the combination: with the dead-man
    // key held it arrives with Ctrl, otherwise with mask 0.
    HotKeyObj* stops[] = {reg(VK_ESC, 0, nullptr), reg(VK_ESC, CTRL, nullptr)};
    for (HotKeyObj* s : stops)
        s->setStopKey(true);
    m_active = &m_frmA;
    struct Key {
        int code, shift;
    };
    const Key ctrl{VK_CONTROL, CTRL}, ctrlEsc{VK_ESC, CTRL}, esc{VK_ESC, 0}, ctrlPlus{VK_ADD, CTRL},
        f5Key{VK_F5, 0};
    struct Case {
        const char* what;
        std::vector<Key> presses; // all within one tick
    } const cases[] = {
        {"the dead-man key, then Esc", {ctrl, ctrlEsc}},
        {"Esc, then the dead-man key", {esc, ctrl}},
        {"a key waiting its turn, the dead-man key and a jog, then Esc", {f5Key, ctrl, ctrlPlus, ctrlEsc}},
    };
    for (const Case& c : cases) {
        // Each case runs with both release orders on the same dispatcher, so a round also shows
        // that the one before left no held key or pending entry that disturbs it.
        for (const bool stopReleasedFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (stopReleasedFirst ? ", Esc released first" : ", Esc released last"));
            m_fired.clear();
            for (const Key& k : c.presses)
                send(k.code, k.shift, Press);
            m_proc.HotKeyTick();
            ASSERT_FALSE(m_fired.empty());
            EXPECT_TRUE(m_fired[0].key == stops[0] || m_fired[0].key == stops[1]) << "the stop fires first";
            EXPECT_FALSE(m_fired[0].up);
            // Released in either order, over the ticks that follow, nothing queued with the stop presses.
            std::vector<Key> releases(c.presses.rbegin(), c.presses.rend());
            // The releases start as the reversed presses, and this moves Esc to the front or the
            // back while the others keep their order. The third case becomes Esc, plus, Ctrl, F5
            // when Esc goes first, and plus, Ctrl, F5, Esc when it goes last.
            std::stable_partition(releases.begin(), releases.end(),
                                  [&](const Key& k) { return (k.code == VK_ESC) == stopReleasedFirst; });
            bool ctrlDown = true;
            for (const Key& k : releases) {
                // Ctrl's own release still carries the Ctrl bit, because the flag changes only
                // afterwards; later releases carry 0. Esc pressed with Ctrl can thus come up with
                // mask 0, and Esc pressed alone can come up with the Ctrl bit.
                send(k.code, ctrlDown ? CTRL : 0, Release);
                ctrlDown = ctrlDown && k.code != VK_CONTROL;
                m_proc.HotKeyTick();
            }
            // Spare ticks let any delayed press or release come out before the result is judged.
            for (int i = 0; i < 3; ++i)
                m_proc.HotKeyTick();
            EXPECT_EQ(m_proc.pendingCount(), 0);
            // Entry 0 is the stop. After it a HitUp of the dead-man or jog key is allowed even
            // though its Hit was discarded, but none is demanded.
            for (size_t i = 1; i < m_fired.size(); ++i) {
                EXPECT_TRUE(m_fired[i].up) << "a press fired after the stop";
                EXPECT_TRUE(m_fired[i].key == deadman || m_fired[i].key == jog) << "only a held key ends";
            }
            EXPECT_TRUE(std::none_of(m_fired.begin(), m_fired.end(), [&](const Fired& f) { return f.key == f5; }));
        }
    }
    // A key pressed after the stop was served is the user's next act: it fires as usual.
    m_fired.clear();
    send(VK_ESC, 0, Press);
    m_proc.HotKeyTick();
    send(VK_CONTROL, CTRL, Press);
    m_proc.HotKeyTick();
    ASSERT_EQ(m_fired.size(), 2u);
    EXPECT_EQ(m_fired[1].key, deadman);
    EXPECT_FALSE(m_fired[1].up);
}

// Shows when a stop may skip the queue and fire inside the key's own report. It does so only while
// neither the network's tick nor an exchange is open and the setting allows it; otherwise it waits
// for the next tick. The presses around it are discarded either way.
TEST_F(Dispatcher, AStopFiresWhereItsKeyIsCaughtUnlessTheNetworkIsInItsTickOrAnExchange) {
    // The main window's keys: the wizard's dead-man key and a jog, a key of a window, the E-stop.
    HotKeyObj* deadman = reg(VK_CONTROL, CTRL, &m_frmA, HotKeyObj::FireOnBoth);
    HotKeyObj* jog = reg(VK_ADD, CTRL, &m_frmA, HotKeyObj::FireOnBoth);
    HotKeyObj* f5 = reg(VK_F5, 0, &m_frmA);
    HotKeyObj* stop = reg(VK_ESC, CTRL, nullptr);
    stop->setStopKey(true);
    bool stopInTickScope = false;
    // Samples the tick guard while the stop's handler runs, which is the only moment that shows
    // whether the stop was raised within a tick scope.
    QObject::connect(stop, &HotKeyObj::Hit, [&] { stopInTickScope = platform::TickGuard::inTick(); });
    m_active = &m_frmA;
    const auto tick = [&] { // the network's tick, whose first step is the hot-key poll
        const platform::TickGuard::Scope inTick;
        m_proc.HotKeyTick();
    };
    enum Where { Free, InTick, InExchange, AtCatchOff };
    const struct Case {
        const char* what;
        Where where;
        bool atCatch; // fires inside the key's report, before any tick
    } cases[] = {
        {"caught with nothing of the network on the stack", Free, true},
        {"caught inside the network's tick", InTick, false},
        {"caught inside an exchange of the network with a port", InExchange, false},
        {"caught with stops at their catch off", AtCatchOff, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for every case, so the last one does not depend on the setting left by those before
        // it.
        m_proc.setStopsAtCatch(c.where != AtCatchOff);
        m_fired.clear();
        stopInTickScope = false;
        send(VK_F5, 0, Press);          // waiting its turn
        send(VK_CONTROL, CTRL, Press);  // the dead-man key, then Esc with it
        {
            // The optionals open a scope only for the case that needs it, and the block closes it
            // before the next key is sent. Inside the block this name hides the tick lambda; the
            // calls below the block reach the lambda again.
            std::optional<platform::TickGuard::Scope> tick;
            std::optional<netlib::NetTransaction> exchange;
            if (c.where == InTick) tick.emplace();
            if (c.where == InExchange) exchange.emplace();
            send(VK_ESC, CTRL, Press);
        }
        // Only the stop may be in the list at this point. F5 and the dead-man key were pressed
        // earlier but are still waiting for a tick.
        ASSERT_EQ(m_fired.size(), c.atCatch ? 1u : 0u) << "the stop fired at its catch, or waited for the tick";
        // When the stop has already fired at its catch, this press arrives behind it. It must
        // still be dropped, since the discarding lasts until the next tick and not just until the
        // stop has run.
        send(VK_ADD, CTRL, Press); // a jog pressed after the stop, before the tick
        tick();
        ASSERT_FALSE(m_fired.empty());
        EXPECT_EQ(m_fired[0].key, stop);
        // In the first case the stop ran outside the tick lambda, so the dispatcher itself must
        // have opened the tick scope around it.
        EXPECT_TRUE(stopInTickScope) << "the stop runs as the tick does: no dialog opens in it";
        // Released, over the ticks that follow: nothing pressed with the stop fires, only ends.
        send(VK_ADD, CTRL, Release);
        send(VK_ESC, CTRL, Release);
        send(VK_CONTROL, 0, Release);
        for (int i = 0; i < 4; ++i)
            tick();
        EXPECT_EQ(m_proc.pendingCount(), 0);
        // A stop served at its catch must not be raised a second time by the tick that follows.
        EXPECT_EQ(std::count_if(m_fired.begin(), m_fired.end(), [&](const Fired& f) { return f.key == stop; }), 1);
        for (size_t i = 1; i < m_fired.size(); ++i) {
            EXPECT_TRUE(m_fired[i].up) << "a press fired after the stop";
            EXPECT_TRUE(m_fired[i].key == deadman || m_fired[i].key == jog) << "only a held key ends";
        }
        EXPECT_TRUE(std::none_of(m_fired.begin(), m_fired.end(), [&](const Fired& f) { return f.key == f5; }));
        // The next key after the tick is the user's next act: it fires as usual.
        m_fired.clear();
        // F5 was pressed earlier in the round and not released. A report with the plain press word
        // still counts as a new press, unlike a repeat.
        send(VK_F5, 0, Press);
        tick();
        ASSERT_EQ(m_fired.size(), 1u);
        EXPECT_EQ(m_fired[0].key, f5);
    }
}

// Five repeats and a release follow one press of F5, and the list must still end with a single
// entry.
TEST_F(Dispatcher, HeldKeyFiresOnceAndADroppedKeyObjectIsSkipped) {
    HotKeyObj* f5 = reg(VK_F5, 0, &m_frmA);
    reg(VK_F6, 0, &m_frmA);
    m_active = &m_frmA;
    send(VK_F6, 0, Press);
    send(VK_F5, 0, Press);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(send(VK_F5, 0, Repeat));
    send(VK_F5, 0, Release);
    // Destroys the object without unregistering it first, while its press is at the head of the
    // queue. The dispatcher has to notice that the key is gone instead of raising a signal on it.
    m_keys[1].reset(); // the F6 window dropped its key while it was queued
    // Two presses were queued, so two ticks are run; whatever becomes of the dropped entry, F5
    // must have come out by then.
    m_proc.HotKeyTick();
    m_proc.HotKeyTick();
    ASSERT_EQ(m_fired.size(), 1u);
    EXPECT_EQ(m_fired[0].key, f5);
}

// Both objects stay alive in m_keys, so the first one is silent because its entry was replaced and
// not because it was destroyed.
TEST_F(Dispatcher, RegisteringTheSameCombinationAgainReplacesTheEarlierObject) {
    HotKeyObj* first = reg(VK_F5, 0, &m_frmA);
    HotKeyObj* second = reg(VK_F5, 0, &m_frmA);
    EXPECT_EQ(m_proc.keyCount(), 1);
    m_active = &m_frmA;
    send(VK_F5, 0, Press);
    m_proc.HotKeyTick();
    ASSERT_EQ(m_fired.size(), 1u);
    EXPECT_EQ(m_fired[0].key, second);
    EXPECT_NE(m_fired[0].key, first);
}

TEST_F(Dispatcher, HookKeepsWatchingACodeWhileAnyRegistrationUsesIt) {
    HotKeyObj* escA = reg(VK_ESC, 0, &m_frmA);
    HotKeyObj* escB = reg(VK_ESC, 0, &m_frmB);
    HotKeyObj* escAll = reg(VK_ESC, 0, nullptr);
    // The hook code is formed from key code and shift mask without the owner, so all three
    // registrations share this one value. The hook may stop watching it only when the last of them
    // is gone.
    const int code = escA->HookCode();
    // No test code sets the mode here; the dispatcher has switched the hook on by itself.
    EXPECT_EQ(m_hook->Mode(), WinHook::KeyboardMode);

    emit m_events.UnRegisterHotKey(escA);
    EXPECT_TRUE(m_hook->isWatched(code)) << "window B still has Esc";
    emit m_events.UnRegisterHotKey(escB);
    EXPECT_TRUE(m_hook->isWatched(code)) << "the key of all windows still has Esc";
    m_active = &m_frmB;
    // With its own Esc gone, window B falls back to the key of all windows, which shows that the
    // unregistering removed only the entry of that owner.
    EXPECT_TRUE(send(VK_ESC, 0, Press));
    m_proc.HotKeyTick();
    ASSERT_EQ(m_fired.size(), 1u);
    EXPECT_EQ(m_fired[0].key, escAll);

    emit m_events.UnRegisterHotKey(escAll);
    EXPECT_FALSE(m_hook->isWatched(code));
    EXPECT_EQ(m_proc.keyCount(), 0);
    EXPECT_FALSE(send(VK_ESC, 0, Press)); // no longer reported at all
}

TEST_F(Dispatcher, WithoutAHookKeysAreRecordedButNotWatched) {
    HotKeyProcessorObj proc;
    netlib::AppEvents events;
    // Uses its own processor and events with a null hook. The fixture's processor listens to
    // m_events and does not see this registration.
    proc.Connect(&events, nullptr);
    HotKeyObj key;
    key.setKeyCode(VK_ESC);
    emit events.RegisterHotKey(&key);
    EXPECT_EQ(proc.keyCount(), 1);
    EXPECT_TRUE(proc.DumpFKEYS().isEmpty());
}

TEST_F(Dispatcher, TracesOnlyWithFlag8) {
    QStringList lines;
    // The sink is installed before the first registration, so the silence checked below comes from
    // the flag and not from a missing receiver.
    platform::DebugOutput::setSink([&](const QString& line) { lines << line; });
    reg(VK_F5, 0, &m_frmA);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(m_proc.DumpFKEYS().isEmpty());

    halvane::DebuggingFlags::SetDebugFlags(8);
    reg(VK_ESC, 0, nullptr);
    // An equal registration is replaced first; each change ends with the table.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Deleting HotKey 27 Esc 0x1B"));
    EXPECT_EQ(lines[2], QStringLiteral("Adding HotKey 27 Esc 0x1B"));
    // The dump ends with a line break of two characters that the traced line does not have, hence
    // the chopped(2).
    EXPECT_EQ(lines[3], m_proc.DumpFKEYS().chopped(2));
    const QString dump = m_proc.DumpFKEYS();
    EXPECT_TRUE(dump.startsWith(
        QStringLiteral("HotKeyProcessorObj.DumpFKEYS winhook items=2\r\nDICTIONARY: items=2\r\n")))
        << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral(" [F5] frm=frmA\r\n")));
    EXPECT_TRUE(dump.contains(QStringLiteral(" [Esc] (global)\r\n")));

    lines.clear();
    m_active = &m_frmC;
    send(VK_F5, 0, Press);
    // 0x74 is 116, the code of F5, and state 1 is the word of a plain press. F5 is registered for
    // frmA, so the hook reports it, but frmC owns no such key and the search ends without a
    // target.
    EXPECT_TRUE(lines.contains(QStringLiteral("HotKeyProcessorObj.HotKey Processed: 0x74 shift=0 state=1")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("HotKeyProcessorObj.HotKey found no sink for this key, current form=frmC")));
}

// ---------------------------------------------------------------------------
// The window hook over Qt's key events.

class Hook : public ::testing::Test {
protected:
    // These tests need real focus, so the window is shown and activated and the events are
    // processed before the hook is created. The mode is set by hand because no dispatcher is
    // connected that would do it.
    void SetUp() override {
        m_window.setObjectName(QStringLiteral("frmHost"));
        auto* layout = new QVBoxLayout(&m_window);
        m_edit = new QLineEdit(&m_window);
        layout->addWidget(m_edit);
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        m_edit->setFocus();
        QApplication::processEvents();
        m_hook = std::make_unique<WinHook>(&m_window);
        m_hook->setMode(WinHook::KeyboardMode);
        QObject::connect(m_hook.get(), &WinHook::KeyboardEvent,
                         [this](int& key, int& state, qint16 shift, bool& consumed) {
                             m_seen.push_back({key, state, shift});
                             consumed = m_consume;
                         });
    }
    // Follows Qt's usual delivery: the key goes to the focused widget, or to the window when
    // nothing has focus.
    void key(QEvent::Type type, int qtKey, Qt::KeyboardModifiers mods, bool autoRepeat = false,
             const QString& text = {}) {
        QKeyEvent event(type, qtKey, mods, text, autoRepeat);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &m_window,
                                &event);
    }
    struct Seen {
        int key, state, shift;
    };
    QWidget m_window;
    // Owned by m_window through Qt's parent relation, so it is not deleted here.
    QLineEdit* m_edit = nullptr;
    std::unique_ptr<WinHook> m_hook;
    std::vector<Seen> m_seen;
    bool m_consume = true;
};

TEST_F(Hook, ReportsWatchedCombinationsWithTheirKeyStateWord) {
    ASSERT_EQ(QApplication::focusWidget(), m_edit);
    // 80 is the letter P, and 3 is Shift 1 plus Ctrl 2. Only this exact mask is watched, so Ctrl+P
    // with mask 2 goes unreported further down.
    m_hook->setAddCode(WinHook::hookCodeOf(80, 3)); // Ctrl+Shift+P
    m_hook->setAddCode(WinHook::hookCodeOf(27, 0)); // Esc

    key(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, true);
    key(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, true); // auto-repeat release: dropped
    key(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    key(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier); // Ctrl+P is not watched

    // Five events give three reports: Ctrl+Shift+P, the repeated press of Esc and its final
    // release.
    ASSERT_EQ(m_seen.size(), 3u);
    EXPECT_EQ(m_seen[0].key, 80);
    EXPECT_EQ(m_seen[0].shift, 3);
    EXPECT_EQ(m_seen[0].state, 1);
    EXPECT_EQ(m_seen[1].key, 27);
    // A repeat sets bit 30 on top of the 1 of a plain press. The value stays positive, so the sign
    // alone tells a press or repeat from a release.
    EXPECT_EQ(m_seen[1].state, 0x40000001);
    EXPECT_LT(m_seen[2].state, 0);
}

// The same key is sent three times: consumed, let through, and with the hook switched off. The
// text of the edit field shows which of them arrived.
TEST_F(Hook, ConsumedKeysNeverReachTheFocusedWidget) {
    m_hook->setAddCode(WinHook::hookCodeOf('A', 0));
    m_consume = true;
    key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, false, QStringLiteral("a"));
    EXPECT_TRUE(m_edit->text().isEmpty());
    m_consume = false;
    key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, false, QStringLiteral("a"));
    EXPECT_EQ(m_edit->text(), QStringLiteral("a"));
    EXPECT_EQ(m_seen.size(), 2u) << "a key that travels up the parents is reported once";

    // Mode 0 stops the reporting although the code for A is still in the watched set, so the key
    // passes straight to the edit field.
    m_hook->setMode(0);
    key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, false, QStringLiteral("a"));
    EXPECT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_edit->text(), QStringLiteral("aa"));
}

TEST_F(Hook, AKeyEventIsReportedOnceWhereverItIsHandedOn) {
    // A widget that takes no key: the event it ignores travels up to the window, and a widget
    // may hand the event it got to another one. Either way it is one key; two presses are two.
    m_hook->setAddCode(WinHook::hookCodeOf(27, 0));
    // A consumed key would stop at the hook, and no widget would get the chance to hand it on.
    m_consume = false;
    struct HandsOn : QWidget {
        using QWidget::QWidget;
        QWidget* to = nullptr;
        // Sends the very same event object to another widget and then ignores it, so Qt also
        // offers it to the parents of both. One key thus passes the hook several times.
        void keyPressEvent(QKeyEvent* e) override {
            if (to) QApplication::sendEvent(to, e);
            e->ignore();
        }
    };
    auto* outer = new HandsOn(&m_window);
    auto* inner = new HandsOn(outer);
    auto* beside = new HandsOn(&m_window);
    // The second case goes from inner to beside and up to the window, then again from inner
    // through outer to the window.
    inner->to = beside;
    const struct {
        const char* what;
        QWidget* receiver;
    } cases[] = {{"ignored by every parent", outer}, {"handed to a widget beside it", inner}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_seen.clear();
        // The two presses are alike except for their timestamps. Both must count, so dropping
        // repeated deliveries must not swallow a real second press.
        for (quint64 stamp : {700u, 800u}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            press.setTimestamp(stamp);
            QApplication::sendEvent(c.receiver, &press);
        }
        EXPECT_EQ(m_seen.size(), 2u) << "two presses, each reported once";
    }
    // A widget that is not the focus widget is where the key first arrived: it counts.
    ASSERT_NE(QApplication::focusWidget(), beside);
    m_seen.clear();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(beside, &press);
    EXPECT_EQ(m_seen.size(), 1u);
}

// The fixture's listener marks every key as consumed here. Plain Esc must still reach the dialog
// or menu after the report, while another consumed key, or Esc with a modifier, goes no further.
TEST_F(Hook, EscIsReportedFirstAndThenStillClosesTheDialogOrMenuWhereItWasPressed) {
    m_hook->setAddCode(WinHook::hookCodeOf(27, 0));
    m_hook->setAddCode(WinHook::hookCodeOf('A', 0));
    QWidget* openWhenReported = nullptr;
    QWidget* target = nullptr;
    // A second listener on the same signal notes whether the target is still open at the moment of
    // the report. The check for state >= 0 leaves out releases, and the consumed answer is not
    // touched.
    QObject::connect(m_hook.get(), &WinHook::KeyboardEvent, [&](int& key, int& state, qint16, bool&) {
        if (key == 27 && state >= 0 && target && target->isVisible()) openWhenReported = target;
    });
    const auto pressEsc = [](QWidget* receiver) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(receiver, &press);
    };

    QDialog dialog(&m_window);
    auto* field = new QLineEdit(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    field->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    target = &dialog;
    pressEsc(field);
    // The pointer is set only if the dialog was visible during the report. Together with the next
    // check this proves the order: first the report, then the closing.
    EXPECT_EQ(openWhenReported, &dialog) << "the hook sees Esc before the dialog does";
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // Other consumed keys are still swallowed by the hook.
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    field->setFocus();
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(field, &a);
    EXPECT_TRUE(field->text().isEmpty());
    dialog.hide();

    // An open menu takes the keyboard: Esc reaches the hook through it and closes it.
    QMenu menu(&m_window);
    menu.addAction(QStringLiteral("One"));
    // popup returns at once, whereas exec would start its own event loop and hold up the test.
    menu.popup(m_window.mapToGlobal(QPoint(5, 5)));
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    target = &menu;
    openWhenReported = nullptr;
    const size_t before = m_seen.size();
    // The key goes to the widget that has focus inside the menu, if there is one. In either case
    // it must be reported exactly once.
    pressEsc(menu.focusWidget() ? menu.focusWidget() : &menu);
    EXPECT_EQ(m_seen.size(), before + 1);
    EXPECT_EQ(openWhenReported, &menu);
    EXPECT_FALSE(menu.isVisible());

    // With a modifier Esc is an ordinary key: consumed, it goes no further.
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    field->setFocus();
    // The watch on plain Esc does not cover mask 1. Without this code the hook would let Shift+Esc
    // pass unreported, and the test would say nothing about consumed keys.
    m_hook->setAddCode(WinHook::hookCodeOf(27, WinHook::shiftMaskOf(Qt::ShiftModifier)));
    QKeyEvent shiftEsc(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
    QApplication::sendEvent(field, &shiftEsc);
    EXPECT_TRUE(dialog.isVisible());
}

// A virtual key of 0 means that there is no translation, as for the plus of the main keyboard or
// an accented letter. The keypad modifier selects another code for the same Qt key: Key_0 gives 48
// without it and 96 with it.
TEST(HookTranslation, VirtualKeysAndShiftMasks) {
    struct Row {
        int qtKey;
        Qt::KeyboardModifiers mods;
        int vk;
        int shift;
    };
    const Row rows[] = {
        {Qt::Key_Escape, Qt::NoModifier, 27, 0},
        {Qt::Key_0, Qt::ControlModifier, 48, 2},
        {Qt::Key_0, Qt::KeypadModifier, 96, 0},
        {Qt::Key_G, Qt::ControlModifier, 71, 2},
        {Qt::Key_Pause, Qt::ShiftModifier | Qt::AltModifier, 19, 5},
        {Qt::Key_F1, Qt::NoModifier, 112, 0},
        {Qt::Key_F12, Qt::NoModifier, 123, 0},
        {Qt::Key_Space, Qt::NoModifier, 32, 0},
        {Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier, 107, 2},
        {Qt::Key_Minus, Qt::KeypadModifier | Qt::AltModifier, 109, 4},
        {Qt::Key_Plus, Qt::ShiftModifier, 0, 1},
        {Qt::Key_Control, Qt::NoModifier, 17, 0},
        {Qt::Key_Eacute, Qt::NoModifier, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(WinHook::virtualKeyOf(r.qtKey, r.mods), r.vk) << r.qtKey;
        // shiftMaskOf looks at the modifiers alone, so the Ctrl key without a reported modifier
        // gives 0 here. Adding the key's own bit is the work of shiftMaskOfKey, checked below.
        EXPECT_EQ(WinHook::shiftMaskOf(r.mods), r.shift) << r.qtKey;
    }
    // A modifier key alone carries its own bit on its press and on its release.
    EXPECT_EQ(uitools::shiftMaskOfKey(17, Qt::NoModifier), 2);
    EXPECT_EQ(uitools::shiftMaskOfKey(17, Qt::ControlModifier), 2);
    // Code 18 is Alt: its own bit 4 plus the held Shift 1 makes 5.
    EXPECT_EQ(uitools::shiftMaskOfKey(18, Qt::ShiftModifier), 5);
    EXPECT_EQ(uitools::shiftMaskOfKey(107, Qt::KeypadModifier), 0);
    EXPECT_EQ(uitools::virtualKeyText(107), QStringLiteral("NumKey(+)"));
    HotKeyObj key;
    key.setKeyCode(19);
    key.setShiftState(5);
    // The hook and the key object each compute the code. The two must agree, or a code taken from
    // a key would not match the one the hook forms for the pressed combination.
    EXPECT_EQ(WinHook::hookCodeOf(19, 5), key.HookCode());
}

} // namespace
