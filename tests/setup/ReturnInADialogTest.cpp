// Return in a setup dialog's field, list or box presses its OK, whether the dialog is shown modally
// or left open beside the others: what reaches the motor, the messages and the dialog closing are
// those of a click on OK. A multi-line field keeps its Return.

#include "SetupDialogCases.h"

#include "halvane/setup/frmTrackingLimitSetup.h"

#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <map>
#include <memory>

using namespace setuptest;
using namespace halvane;

namespace {

class ReturnInADialog : public SetupDialogTable {
protected:
    /// What one way of confirming the change did.
    struct Outcome {
        QList<QString> writes; ///< "number=value", in order
        Motor after;
        QStringList messages;
        bool open = false;
        bool operator==(const Outcome&) const = default;
    };
    Outcome outcome(const SetupDialog& d) const {
        Outcome o;
        for (const auto& e : sim()->log())
            if (e.kind == Log::Write)
                o.writes << QStringLiteral("%1=%2").arg(e.number).arg(e.value, 0, 'g', 17);
        o.after = motor();
        for (const auto& m : dialogs.shown)
            o.messages << m.text;
        o.open = d.isVisible();
        return o;
    }
};

/// Where the user presses Return when there is no change to make: the first control that takes the
/// keyboard and is no push button, or the window itself where none does.
QWidget* firstControl(SetupDialog& d) {
    for (QWidget* w : d.findChildren<QWidget*>())
        if (!qobject_cast<QPushButton*>(w) && w->isVisible() && w->isEnabled() &&
            w->focusPolicy() != Qt::NoFocus && !w->focusProxy())
            return w;
    return &d;
}

TEST_F(ReturnInADialog, ReturnInAFieldListOrBoxOfEverySetupDialogDoesWhatAClickOnOkDoes) {
    for (const WindowRegistration& r : program.registrations()) {
        if (const auto d = made(r.type); !d || !d->findChild<QPushButton*>(QStringLiteral("OKCmd"))) continue;
        const SetupDialogCase* c = setupDialogCase(r.type);
        if (!c) {
            ADD_FAILURE() << "no case for the setup dialog " << r.type.toStdString();
            continue;
        }
        if (c->before) c->before(*this);
        const Motor start = motor();
        for (const bool modal : {false, true}) {
            SCOPED_TRACE(r.type.toStdString() + (modal ? " shown modally" : " left open beside the others"));
            // The user's change, then a click on OK.
            std::unique_ptr<SetupDialog> clicked = opened(r.type, modal);
            ASSERT_TRUE(clicked && clicked->isVisible());
            sim()->clearLog();
            dialogs.shown.clear();
            QWidget* at = c->change ? c->change(*clicked) : nullptr;
            auto* field = qobject_cast<QLineEdit*>(at);
            const QString typed = field ? field->text() : QString();
            const int fieldIndex = clicked->findChildren<QLineEdit*>().indexOf(field);
            QTest::mouseClick(clicked->findChild<QPushButton*>(QStringLiteral("OKCmd")), Qt::LeftButton);
            const Outcome byClick = outcome(*clicked);
            EXPECT_FALSE(byClick.open) << "OK did not close the dialog";
            if (c->change && c->free.isEmpty()) {
                EXPECT_FALSE(byClick.after == start) << "OK wrote nothing";
            }
            clicked.reset();
            putBack(start);
            ASSERT_EQ(motor(), start);

            // The same change, typed and not confirmed in a field, then Return there.
            std::unique_ptr<SetupDialog> returned = opened(r.type, modal);
            ASSERT_TRUE(returned && returned->isVisible());
            sim()->clearLog();
            dialogs.shown.clear();
            if (field) {
                QLineEdit* same = returned->findChildren<QLineEdit*>().value(fieldIndex);
                ASSERT_NE(same, nullptr);
                testsupport::PanelTestHost::typeAndEnter(same, typed);
            } else {
                // The box or list chosen keeps the keyboard; where nothing is chosen, the first control.
                QWidget* control = c->change ? c->change(*returned) : firstControl(*returned);
                ASSERT_NE(control, nullptr);
                returned->activateWindow();
                control->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(control, Qt::Key_Return);
            }
            const Outcome byReturn = outcome(*returned);
            EXPECT_EQ(byReturn.writes, byClick.writes);
            EXPECT_TRUE(byReturn.after == byClick.after) << "the motor differs from a click on OK";
            EXPECT_EQ(byReturn.messages, byClick.messages);
            EXPECT_FALSE(byReturn.open) << "Return did not press OK";
            returned.reset();
            putBack(start);
        }
    }
}

TEST_F(ReturnInADialog, EnterOnTheKeypadPressesOkAReturnWithCtrlOrShiftOrInAMultiLineFieldDoesNot) {
    struct Key {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool pressesOk;
    };
    const Key keys[] = {
        {"Enter on the keypad", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, false},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false},
    };
    const Motor start = motor();
    for (const bool modal : {false, true}) {
        for (const Key& k : keys) {
            SCOPED_TRACE(std::string(k.what) + (modal ? ", shown modally" : ", left open"));
            std::unique_ptr<SetupDialog> d = opened(QStringLiteral("frmTrackingLimitSetup"), modal);
            sim()->clearLog();
            controls::ParamEditor* e = editor(*d, QStringLiteral("ParamItem"));
            ASSERT_NE(e, nullptr);
            e->editor()->setFocus(Qt::OtherFocusReason);
            e->editor()->selectAll();
            QTest::keyClicks(e->editor(), QStringLiteral("4000"));
            QTest::keyClick(e->editor(), k.key, k.modifiers);
            EXPECT_EQ(d->isVisible(), !k.pressesOk);
            EXPECT_EQ(value(frmTrackingLimitSetup::kParam) == 4000, k.pressesOk)
                << value(frmTrackingLimitSetup::kParam);
            if (d->isVisible()) d->CancelCmd_Click();
            putBack(start);
        }
        // The description of the motor's mechanics: Return starts a new line in it; the dialog
        // stays open and writes nothing.
        SCOPED_TRACE(modal ? "description, shown modally" : "description, left open");
        std::unique_ptr<SetupDialog> id = opened(QStringLiteral("frmMotorID"), modal);
        sim()->clearLog();
        auto* description = id->findChild<QPlainTextEdit*>(QStringLiteral("descEdit"));
        ASSERT_NE(description, nullptr);
        ASSERT_TRUE(description->isEnabled());
        description->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents(); // a box that gains the keyboard selects its whole text
        QTest::keyClicks(description, QStringLiteral("first"));
        QTest::keyClick(description, Qt::Key_Return);
        QTest::keyClicks(description, QStringLiteral("second"));
        EXPECT_TRUE(id->isVisible());
        EXPECT_EQ(description->toPlainText(), QStringLiteral("first\nsecond"));
        EXPECT_TRUE(writes().isEmpty());
        id->CancelCmd_Click();
    }
}

} // namespace
