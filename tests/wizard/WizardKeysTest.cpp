// The wizard's held keys through real key events on its window, in every order a
// user can let go of them: the Ctrl dead-man key of the powered set-area page
// (other modifiers joining it, the window losing the keyboard, a release the
// wizard never heard) and the Ctrl/Alt + keypad jogs of the disable page.
#include "WizardFixture.h"

#include <optional>
#include <string>
#include <vector>

namespace wizardtest {
namespace {

class Keys : public WizardFixture {
protected:
    /// Another window takes the keyboard for two ticks, then the wizard gets it back; returns the
    /// jog direction while the keyboard was away.
    int jogWhileKeyboardAway() {
        int away = 0;
        {
            QWidget other;
            other.show();
            QApplication::setActiveWindow(&other);
            QCoreApplication::processEvents();
            ticks(2);
            away = wizard->motion().jogDir();
            QApplication::setActiveWindow(wizard);
        }
        QCoreApplication::processEvents();
        return away;
    }
};

/// One key event: pressed or released, the key, and the modifiers the platform reports
/// with it (X11: a modifier's own bit on its press, not on its release).
struct KeyStep {
    bool press;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
};
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kPad = Qt::KeypadModifier;

TEST_F(Keys, EveryReleaseOfTheDeadManKeyDisablesTheMotorWhateverElseIsDown) {
    open();
    walkToSetArea(1);
    struct Case {
        const char* what;
        std::vector<KeyStep> steps; ///< after Ctrl was pressed alone
        int enabledUntil;           ///< the motor stays enabled through this many steps
    };
    const Case cases[] = {
        {"Ctrl released alone", {{false, Qt::Key_Control, kNone}}, 0},
        {"Shift joins, Ctrl released first",
         {{true, Qt::Key_Shift, kCtrl | kShift},
          {false, Qt::Key_Control, kShift},
          {false, Qt::Key_Shift, kNone}},
         1},
        {"Shift joins, Shift released first",
         {{true, Qt::Key_Shift, kCtrl | kShift},
          {false, Qt::Key_Shift, kCtrl},
          {false, Qt::Key_Control, kNone}},
         2},
        {"Alt joins, Ctrl released first",
         {{true, Qt::Key_Alt, kCtrl | kAlt}, {false, Qt::Key_Control, kAlt}, {false, Qt::Key_Alt, kNone}},
         1},
        {"Alt joins, Alt released first",
         {{true, Qt::Key_Alt, kCtrl | kAlt}, {false, Qt::Key_Alt, kCtrl}, {false, Qt::Key_Control, kNone}},
         2},
        {"Shift and Alt join, Ctrl released first",
         {{true, Qt::Key_Shift, kCtrl | kShift},
          {true, Qt::Key_Alt, kCtrl | kShift | kAlt},
          {false, Qt::Key_Control, kShift | kAlt},
          {false, Qt::Key_Alt, kShift},
          {false, Qt::Key_Shift, kNone}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctrl(true);
        ticks(1); // the dispatcher fires the key at the start of the next tick
        ASSERT_TRUE(node()->EnableReq());
        ASSERT_TRUE(runUntil([this] { return ui().ccwCmd->isEnabled(); }, 300));
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const KeyStep& k = c.steps[i];
            key(k.press ? QEvent::KeyPress : QEvent::KeyRelease, k.key, k.mods);
            ticks(1);
            EXPECT_EQ(node()->EnableReq(), int(i) < c.enabledUntil) << "after key event " << i;
        }
        ticks(2);
        EXPECT_FALSE(node()->EnableReq());
        EXPECT_FALSE(ui().ccwCmd->isEnabled()) << "no push without the dead-man key";
        EXPECT_EQ(node()->Param(286)->Field(QStringLiteral("Volts-Q Cmd Mode"))->FieldVal(), 0);
    }

    // The window loses the keyboard while Ctrl is held: its release may go elsewhere.
    ctrl(true);
    ticks(1);
    ASSERT_TRUE(node()->EnableReq());
    {
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QCoreApplication::processEvents();
        EXPECT_FALSE(node()->EnableReq()) << "the window lost the keyboard";
        QApplication::setActiveWindow(wizard);
    }
    ctrl(false);
    ticks(1);

    // A release that never reached the wizard: the keyboard says Ctrl is up.
    bool ctrlDown = true;
    wizard->setCtrlHeldSource([&ctrlDown] { return ctrlDown; });
    ctrl(true);
    ticks(3);
    ASSERT_TRUE(node()->EnableReq()) << "Ctrl really held: the supervision leaves it";
    ctrlDown = false;
    ticks(2); // one supervision tick
    EXPECT_FALSE(node()->EnableReq()) << "the supervision found Ctrl up";
    ctrlDown = true;
    ticks(4);
    EXPECT_FALSE(node()->EnableReq()) << "only a new press enables again";
}

TEST_F(Keys, AJogStopsWhenItsKeysAreReleasedInAnyOrderAndWhenTheWindowLosesTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(walkToDisable());

    struct Chord {
        const char* what;
        Qt::Key modifierKey;
        Qt::KeyboardModifiers modifier;
        Qt::Key padKey;
        int mult;
    };
    const Chord chords[] = {
        {"Ctrl+keypad plus", Qt::Key_Control, kCtrl, Qt::Key_Plus, 1},
        {"Ctrl+keypad minus", Qt::Key_Control, kCtrl, Qt::Key_Minus, -1},
        {"Alt+keypad plus", Qt::Key_Alt, kAlt, Qt::Key_Plus, 5},
        {"Alt+keypad minus", Qt::Key_Alt, kAlt, Qt::Key_Minus, -5},
    };
    enum Ending { KeyFirst, ModifierFirst, ShiftJoinsKeyFirst, ShiftJoinsModifierFirst, FocusLost };
    const char* endings[] = {"keypad key released first", "modifier released first",
                             "Shift joins, keypad key released first", "Shift joins, modifier released first",
                             "the window loses the keyboard"};
    for (const Chord& c : chords) {
        for (int e = KeyFirst; e <= FocusLost; ++e) {
            SCOPED_TRACE(std::string(c.what) + ", " + endings[e]);
            key(QEvent::KeyPress, c.modifierKey, c.modifier);
            key(QEvent::KeyPress, c.padKey, c.modifier | kPad);
            ticks(4);
            ASSERT_EQ(wizard->motion().jogDir(), c.mult);
            const double moving = value(68);
            ticks(2);
            ASSERT_NE(value(68), moving) << "the jog runs";

            sim()->clearLog();
            Qt::KeyboardModifiers down = c.modifier;
            if (e == ShiftJoinsKeyFirst || e == ShiftJoinsModifierFirst) {
                key(QEvent::KeyPress, Qt::Key_Shift, down | kShift);
                down |= kShift;
            }
            std::optional<QWidget> other;
            switch (e) {
            case KeyFirst:
            case ShiftJoinsKeyFirst:
                key(QEvent::KeyRelease, c.padKey, down | kPad);
                break;
            case ModifierFirst:
            case ShiftJoinsModifierFirst:
                key(QEvent::KeyRelease, c.modifierKey, down & ~c.modifier);
                break;
            case FocusLost:
                other.emplace();
                other->show();
                QApplication::setActiveWindow(&*other);
                QCoreApplication::processEvents();
                break;
            }
            ticks(1);
            EXPECT_EQ(wizard->motion().jogDir(), 0) << "the jog stopped at once";
            ASSERT_EQ(motions(QStringLiteral("NodeStop")).size(), 1);
            EXPECT_EQ(motions(QStringLiteral("NodeStop")).first().number, 65);
            // The rest of the keys come up; nothing starts again.
            if (other) {
                QApplication::setActiveWindow(wizard);
                other.reset();
                QCoreApplication::processEvents();
            }
            key(QEvent::KeyRelease, c.padKey, down | kPad);
            key(QEvent::KeyRelease, c.modifierKey, down & ~c.modifier);
            if (down & kShift) key(QEvent::KeyRelease, Qt::Key_Shift, kNone);
            ticks(10);
            const double rest = value(68);
            ticks(10);
            EXPECT_NEAR(value(68), rest, 4) << "the position stopped changing (the servo holds it)";
            EXPECT_EQ(motions(QStringLiteral("MoveVelocity")).size(), 0);
        }
    }
}

TEST_F(Keys, AJogChordStillHeldWhenTheWindowGetsTheKeyboardBackDoesNotStartAJogAgain) {
    ASSERT_NO_FATAL_FAILURE(walkToDisable());
    key(QEvent::KeyPress, Qt::Key_Control, kCtrl);
    key(QEvent::KeyPress, Qt::Key_Plus, kCtrl | kPad);
    ticks(4);
    ASSERT_EQ(wizard->motion().jogDir(), 1);
    ASSERT_EQ(jogWhileKeyboardAway(), 0) << "losing the keyboard ends the jog";
    sim()->clearLog();
    // The keys are still down: the keyboard's repeat reaches the window again, the first
    // repeat without its mark.
    key(QEvent::KeyPress, Qt::Key_Plus, kCtrl | kPad);
    QTest::simulateEvent(wizard->windowHandle(), true, Qt::Key_Plus, kCtrl | kPad, QString(), true);
    ticks(6);
    EXPECT_EQ(wizard->motion().jogDir(), 0);
    EXPECT_TRUE(motions(QStringLiteral("MoveVelocity")).isEmpty()) << "no jog without a new press";
    // A real press after the release starts one.
    key(QEvent::KeyRelease, Qt::Key_Plus, kCtrl | kPad);
    ticks(2);
    key(QEvent::KeyPress, Qt::Key_Plus, kCtrl | kPad);
    ticks(4);
    EXPECT_EQ(wizard->motion().jogDir(), 1);
    key(QEvent::KeyRelease, Qt::Key_Plus, kCtrl | kPad);
    key(QEvent::KeyRelease, Qt::Key_Control, kNone);
    ticks(2);
    EXPECT_EQ(wizard->motion().jogDir(), 0);
}

TEST_F(Keys, AnAutoRepeatPairIsNoPressAJogStartsOnlyOnAPressAfterASeenRelease) {
    ASSERT_NO_FATAL_FAILURE(walkToDisable());
    struct Chord {
        const char* what;
        Qt::Key modifierKey;
        Qt::KeyboardModifiers modifier;
        Qt::Key padKey;
        int mult;
    };
    const Chord chords[] = {
        {"Ctrl+keypad plus", Qt::Key_Control, kCtrl, Qt::Key_Plus, 1},
        {"Alt+keypad minus", Qt::Key_Alt, kAlt, Qt::Key_Minus, -5},
    };
    // The chord is held while X11 repeats it: release and press with one time stamp, unmarked.
    enum Repeats { PadKey, ModifierThenPadKey, PadKeyThenModifier };
    const char* repeats[] = {"the keypad key repeats", "the modifier, then the keypad key repeat",
                             "the keypad key, then the modifier repeat"};
    const char* away[] = {"the window kept the keyboard", "the window got the keyboard back"};
    const char* order[] = {"keypad key released first", "modifier released first"};
    for (const Chord& c : chords)
        for (int r = PadKey; r <= PadKeyThenModifier; ++r)
            for (int a = 0; a < 2; ++a)
                for (int o = 0; o < 2; ++o) {
                    SCOPED_TRACE(std::string(c.what) + ", " + repeats[r] + ", " + away[a] + ", " + order[o]);
                    key(QEvent::KeyPress, c.modifierKey, c.modifier);
                    key(QEvent::KeyPress, c.padKey, c.modifier | kPad);
                    ticks(4);
                    ASSERT_EQ(wizard->motion().jogDir(), c.mult);
                    if (a == 1) ASSERT_EQ(jogWhileKeyboardAway(), 0) << "losing the keyboard ends the jog";
                    sim()->clearLog();
                    for (int i = 0; i < 3; ++i) {
                        if (r == ModifierThenPadKey) repeatPair(c.modifierKey, c.modifier);
                        repeatPair(c.padKey, c.modifier | kPad);
                        if (r == PadKeyThenModifier) repeatPair(c.modifierKey, c.modifier);
                        ticks(2);
                    }
                    ticks(4);
                    EXPECT_EQ(wizard->motion().jogDir(), 0) << "a repeat pair is no press";
                    EXPECT_TRUE(motions(QStringLiteral("MoveVelocity")).isEmpty()) << "no jog started";
                    // The keys come up in either order; a new press of the chord jogs again.
                    if (o == 0) {
                        key(QEvent::KeyRelease, c.padKey, c.modifier | kPad);
                        key(QEvent::KeyRelease, c.modifierKey, kNone);
                    } else {
                        key(QEvent::KeyRelease, c.modifierKey, kNone);
                        key(QEvent::KeyRelease, c.padKey, kPad);
                    }
                    ticks(2);
                    EXPECT_TRUE(motions(QStringLiteral("MoveVelocity")).isEmpty());
                    key(QEvent::KeyPress, c.modifierKey, c.modifier);
                    key(QEvent::KeyPress, c.padKey, c.modifier | kPad);
                    ticks(4);
                    EXPECT_EQ(wizard->motion().jogDir(), c.mult) << "a press after the release jogs";
                    key(QEvent::KeyRelease, c.padKey, c.modifier | kPad);
                    key(QEvent::KeyRelease, c.modifierKey, kNone);
                    ticks(10);
                    ASSERT_EQ(wizard->motion().jogDir(), 0);
                }
}

} // namespace
} // namespace wizardtest
