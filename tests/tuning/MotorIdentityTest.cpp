// The motor identity dialog: what OK writes (a decision table without a
// window), and the dialog on "Axis A" opened as Edit > Motor ID... opens it.

#include "TuningFixture.h"

#include "halvane/windowkit/SetupDialog.h"
#include "halvane/tuning/windows/frmMotorID.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

namespace {

using halvane::frmMotorID;
using tuningtest::TuningFixture;

// Checks the motor identity dialog in two layers: the pure decision of what OK would write, and
// the real dialog working on a simulated motor. The decision compares the values found at opening
// with those in the controls and yields an optional for each target, where empty means no write.
// The dialog tests do their typing and clicking in a callback that runs while the dialog is shown,
// and look at the motor after it has closed. They also cover the length limits, the access level,
// a motor without the description parameter, and a lost connection.
TEST(MotorIdentityWrites, OkWritesOnlyWhatChangedAndNothingWithoutTheRight) {
    struct Case {
        const char* what;
        frmMotorID::Edits in;
        // Empty means the item is not written, which is different from writing an empty text or 0.
        std::optional<QString> userId;
        std::optional<QString> description;
        std::optional<std::int64_t> dontAsk;
    };
    // Builds the input of one row in a fixed order: the right to edit, then old and new name, then
    // whether there is a description with its old and new text, then whether there is a field with
    // its stored value and the state of the box.
    const auto edits = [](bool canEdit, const char* origId, const char* id, bool hasDesc,
                          const char* origDesc, const char* desc, bool hasField, std::int64_t stored,
                          Qt::CheckState box) {
        frmMotorID::Edits e;
        e.canEdit = canEdit;
        e.origUserId = QString::fromUtf8(origId);
        e.userId = QString::fromUtf8(id);
        e.hasDescription = hasDesc;
        e.origDescription = QString::fromUtf8(origDesc);
        e.description = QString::fromUtf8(desc);
        e.hasDontAsk = hasField;
        e.storedDontAsk = stored;
        e.box = box;
        return e;
    };
    // The comparison comes before the trimming: "Belt  " differs from "Belt", so it is written
    // although the trimmed text equals the stored one. For the box, the number it stands for is
    // compared with the stored one: ticked is 1, so a stored 2 gives a write of 1, while cleared
    // and grey are both 0.
    const Case cases[] = {
        {"nothing changed",
         edits(true, "Axis A", "Axis A", true, "Belt", "Belt", true, 0, Qt::Unchecked),
         {},
         {},
         {}},
        {"a new name",
         edits(true, "Axis A", "Gantry", true, "Belt", "Belt", true, 0, Qt::Unchecked),
         QStringLiteral("Gantry"),
         {},
         {}},
        {"a name that differs in case only",
         edits(true, "Axis A", "axis a", true, "", "", true, 0, Qt::Unchecked),
         QStringLiteral("axis a"),
         {},
         {}},
        {"trailing blanks: written, stored trimmed",
         edits(true, "A", "A", true, "Belt", "Belt  ", true, 0, Qt::Unchecked),
         {},
         QStringLiteral("Belt"),
         {}},
        {"a new description with blanks around it",
         edits(true, "A", "A", true, "Belt", " Screw ", true, 0, Qt::Unchecked),
         {},
         QStringLiteral("Screw"),
         {}},
        {"no description parameter",
         edits(true, "A", "A", false, "N/A", "Other", true, 0, Qt::Unchecked),
         {},
         {},
         {}},
        {"box ticked", edits(true, "A", "A", true, "", "", true, 0, Qt::Checked), {}, {}, 1},
        {"box cleared", edits(true, "A", "A", true, "", "", true, 1, Qt::Unchecked), {}, {}, 0},
        {"grey box writes 0", edits(true, "A", "A", true, "", "", true, 1, Qt::PartiallyChecked), {}, {}, 0},
        {"a stored 2 is written back as 1",
         edits(true, "A", "A", true, "", "", true, 2, Qt::Checked),
         {},
         {},
         1},
        {"no field", edits(true, "A", "A", true, "", "", false, 0, Qt::Checked), {}, {}, {}},
        {"access level below 2: nothing, not even a stored 2",
         edits(false, "A", "B", true, "Belt", "Screw", true, 2, Qt::Checked),
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const frmMotorID::Writes w = frmMotorID::plannedWrites(c.in);
        // Comparing optionals tells a missing write from a write of the same value, so a needless
        // write fails the row too.
        EXPECT_EQ(w.userId, c.userId);
        EXPECT_EQ(w.description, c.description);
        EXPECT_EQ(w.dontAsk, c.dontAsk);
    }
}

// Fixture for the dialog tests. open() hands the steps of a test to the user hook, which gets the
// dialog while it is on the screen; the steps have to close it themselves with OK or Cancel.
class MotorIdentity : public TuningFixture {
protected:
    netlib::FieldObj* dontAsk() const {
        return node()->Param(168)->Field(QStringLiteral("Don't Ask About Load Change"));
    }
    QString description() const { return node()->Param(388)->Value()->Text(); }
    /// Opens the dialog as the Edit menu does; play runs while it is shown.
    void open(std::function<void(frmMotorID&)> play) {
        user = [play](uitools::ToolWindow& w) {
            auto* d = dynamic_cast<frmMotorID*>(&w);
            // A fatal assertion leaves only this lambda, not open() or the test, so play is
            // skipped for a window of another type.
            ASSERT_NE(d, nullptr);
            play(*d);
        };
        // Emptied for each opening, so that a test that opens the dialog twice still counts 1.
        shown.clear();
        rig->windows.openFromMenu(QStringLiteral("mnuEditMotorIDitem"));
        // Without this a menu entry that opened nothing would pass unnoticed, because none of the
        // checks in play would have run.
        ASSERT_EQ(shown.count(QStringLiteral("frmMotorID")), 1);
    }
    // A missing child is reported by name but still returned as null, and the callers use it at
    // once.
    template <class T> static T* child(QWidget& w, const char* name) {
        auto* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

TEST_F(MotorIdentity, OkWritesTheNameTheTrimmedDescriptionAndTheBox) {
    node()->Param(388)->Value()->SetText(QStringLiteral("Old belt"));
    sim()->clearLog();
    open([&](frmMotorID& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Motor Identity Setup"));
        EXPECT_EQ(child<QLineEdit>(d, "userIDedit")->text(), QStringLiteral("Axis A"));
        EXPECT_EQ(child<QPlainTextEdit>(d, "descEdit")->toPlainText(), QStringLiteral("Old belt"));
        EXPECT_TRUE(child<QLabel>(d, "Label1")->text().contains(QStringLiteral("Motor List"))) << "IsForVyq";
        auto* name = child<QLineEdit>(d, "userIDedit");
        // The old text is selected so that the first key replaces it. Keys are sent one by one,
        // which takes the same path as real typing.
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Gantry X"));
        auto* desc = child<QPlainTextEdit>(d, "descEdit");
        desc->selectAll();
        QTest::keyClicks(desc, QStringLiteral("Gantry, 2 kg head   "));
        // The text typed has 20 characters including the three blanks at its end, and 124 - 20 =
        // 104. The blanks count here although they are cut off when the text is stored.
        EXPECT_EQ(child<QLabel>(d, "charsLbl")->text(), QStringLiteral("Available characters = 104"));
        child<QCheckBox>(d, "dontOptimizeChk")->click();
        testsupport::PanelTestHost::save(&d, QStringLiteral("frmMotorID"));
        click(d, "OKCmd");
    });
    EXPECT_EQ(node()->UserID(), QStringLiteral("Gantry X"));
    EXPECT_EQ(description(), QStringLiteral("Gantry, 2 kg head"));
    EXPECT_EQ(dontAsk()->FieldVal(), 1);
    // The description is written before the box. The new name is not in this list although it was
    // changed, so it is checked through UserID() above.
    EXPECT_EQ(writes(), (QList<int>{388, 168}));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MotorIdentity, TheBoxesKeepTheirLimitsWhateverIsTypedOrPasted) {
    open([&](frmMotorID& d) {
        auto* name = child<QLineEdit>(d, "userIDedit");
        name->clear();
        QTest::keyClicks(name, QString(26, QLatin1Char('n')));
        EXPECT_EQ(name->text(), QString(25, QLatin1Char('n'))) << "the 26th character is refused";
        name->clear();
        // insert() brings the whole text at once, as pasting does. Typing drops the one key too
        // many, while this has to keep the first 25 of 30.
        name->insert(QString(30, QLatin1Char('p')));
        EXPECT_EQ(name->text(), QString(25, QLatin1Char('p'))) << "pasted text is cut to 25";
        name->setText(QStringLiteral("Axis"));
        // Puts the caret at the end with nothing selected, so the inserts below would add to the
        // text and not replace it.
        name->end(false);
        // The insert is refused as a whole: the B after the tab does not get in either.
        name->insert(QStringLiteral("\tB"));
        name->insert(QStringLiteral("\nC"));
        EXPECT_EQ(name->text(), QStringLiteral("Axis")) << "tab and line breaks are refused";

        auto* desc = child<QPlainTextEdit>(d, "descEdit");
        auto* left = child<QLabel>(d, "charsLbl");
        desc->clear();
        EXPECT_EQ(left->text(), QStringLiteral("Available characters = 124"));
        // 130 characters into an empty box with room for 124: the last 6 are dropped and the
        // counter stops at 0.
        desc->insertPlainText(QString(130, QLatin1Char('d')));
        EXPECT_EQ(desc->toPlainText(), QString(124, QLatin1Char('d')));
        EXPECT_EQ(left->text(), QStringLiteral("Available characters = 0"));
        EXPECT_EQ(desc->textCursor().position(), 124) << "the caret is at the end";
        click(d, "OKCmd");
    });
    // What OK stores is what the boxes showed after their limits were applied, so nothing is cut a
    // second time.
    EXPECT_EQ(node()->UserID(), QStringLiteral("Axis"));
    EXPECT_EQ(description(), QString(124, QLatin1Char('d')));
}

TEST_F(MotorIdentity, ACharacterOutsideTheBasicPlaneCountsOnceAndIsNeverCutInHalf) {
    // U+1D11E, one character in two UTF-16 units.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    auto repeated = [](const QString& s, int n) { return s.repeated(n); };
    // True if every high surrogate is followed by a low one and every low one comes after a high
    // one, that is, if no pair was split.
    auto whole = [](const QString& s) {
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i].isHighSurrogate() && (i + 1 >= s.size() || !s[i + 1].isLowSurrogate())) return false;
            if (s[i].isLowSurrogate() && (i == 0 || !s[i - 1].isHighSurrogate())) return false;
        }
        return true;
    };
    open([&](frmMotorID& d) {
        auto* name = child<QLineEdit>(d, "userIDedit");
        name->clear();
        name->insert(QStringLiteral("Axis ") + repeated(clef, 12));
        // 5 + 12 = 17 characters, but 5 + 24 = 29 UTF-16 units: a limit that counted units would
        // have cut this text at 25.
        EXPECT_EQ(name->text(), QStringLiteral("Axis ") + repeated(clef, 12)) << "17 characters fit";
        name->clear();
        name->insert(QStringLiteral("A") + repeated(clef, 30));
        // The A and 24 clefs make 25 characters in 49 units, so 6 of the 30 clefs are dropped,
        // each as a whole pair.
        EXPECT_EQ(name->text(), QStringLiteral("A") + repeated(clef, 24)) << "cut to 25 characters";
        EXPECT_TRUE(whole(name->text()));
        // The caret is counted in UTF-16 units, like size(), so the end is at 49 and not at 25.
        EXPECT_EQ(name->cursorPosition(), name->text().size()) << "the caret is at the end";

        auto* desc = child<QPlainTextEdit>(d, "descEdit");
        auto* left = child<QLabel>(d, "charsLbl");
        desc->clear();
        desc->insertPlainText(repeated(clef, 100));
        EXPECT_EQ(left->text(), QStringLiteral("Available characters = 24"));
        desc->insertPlainText(QStringLiteral("x") + repeated(clef, 30));
        // 24 places are left after the first 100 clefs; the x takes one and 23 of the next 30
        // clefs fill the rest.
        EXPECT_EQ(desc->toPlainText(), repeated(clef, 100) + QStringLiteral("x") + repeated(clef, 23));
        EXPECT_TRUE(whole(desc->toPlainText()));
        EXPECT_EQ(left->text(), QStringLiteral("Available characters = 0"));
        click(d, "OKCmd");
    });
    EXPECT_EQ(node()->UserID(), QStringLiteral("A") + repeated(clef, 24));
    EXPECT_EQ(description(), repeated(clef, 100) + QStringLiteral("x") + repeated(clef, 23));
}

TEST_F(MotorIdentity, BelowAccessLevelTwoNothingIsEditableOrWritten) {
    // Level 1 is enough for the fine tuning controls but not for this dialog, which needs 2.
    node()->Adapter()->setAccessLevel(1);
    sim()->clearLog();
    open([&](frmMotorID& d) {
        for (const char* name : {"userIDedit", "descEdit", "dontOptimizeChk"})
            EXPECT_FALSE(child<QWidget>(d, name)->isEnabled()) << name;
        click(d, "OKCmd");
    });
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_EQ(node()->UserID(), QStringLiteral("Axis A"));

    // The level given back while the dialog is open enables the controls.
    open([&](frmMotorID& d) {
        // No tick follows the change of level, so the controls have to react to the change itself.
        node()->Adapter()->setAccessLevel(2);
        for (const char* name : {"userIDedit", "descEdit", "dontOptimizeChk"})
            EXPECT_TRUE(child<QWidget>(d, name)->isEnabled()) << name;
        click(d, "CancelCmd");
    });
}

TEST_F(MotorIdentity, WithoutADescriptionParameterItShowsNotAvailable) {
    // Removed before the dialog opens, so the dialog finds out while filling its controls.
    sim()->removeParam(388);
    sim()->clearLog();
    open([&](frmMotorID& d) {
        auto* desc = child<QPlainTextEdit>(d, "descEdit");
        // The N/A is only shown: OK must not treat it as a text to store, which the empty list of
        // writes confirms. The name stays editable because it does not depend on the parameter.
        EXPECT_EQ(desc->toPlainText(), QStringLiteral("N/A"));
        EXPECT_FALSE(desc->isEnabled());
        EXPECT_TRUE(child<QWidget>(d, "userIDedit")->isEnabled());
        click(d, "OKCmd");
    });
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(MotorIdentity, APulledCableDisablesItAndOkWritesNothingAndSaysSo) {
    sim()->clearLog();
    open([&](frmMotorID& d) {
        auto* name = child<QLineEdit>(d, "userIDedit");
        // The name is changed first, so there is something OK would write if the connection were
        // still there.
        name->setText(QStringLiteral("Lost"));
        hub()->setCablePulled(true);
        ticksWhileShown(1);
        for (const char* n : {"userIDedit", "descEdit", "dontOptimizeChk"})
            EXPECT_FALSE(child<QWidget>(d, n)->isEnabled()) << n;
        click(d, "OKCmd");
        // OK closes the dialog even though nothing could be written; the user learns of it from
        // the message.
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, halvane::SetupDialog::nothingWrittenText());
    // The message is a single line, with no further details below it.
    EXPECT_FALSE(dialogs.shown[0].text.contains(QLatin1Char('\n')));
    EXPECT_TRUE(writes().isEmpty());
}

} // namespace
