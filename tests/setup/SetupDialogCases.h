#pragma once
// Every setup dialog of the program with an OK, for the tables over them: how the motor is set up
// for the dialog to open, and a change of the user's that its OK writes.

#include "SetupDialogFixture.h"

#include "halvane/ProductionRegistry.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/windowkit/SetupDialog.h"
#include "netlib/api/PhysDriveObj.h"
#include "support/WritableParams.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace setuptest {

/// The user's change in a dialog; returns the control it was made in: the field typed into (left with
/// Tab, which confirms the field alone), or the box or list chosen, which keeps the keyboard.
using DialogChange = std::function<QWidget*(halvane::SetupDialog&)>;

/// One setup dialog of the program.
struct SetupDialogCase {
    const char* type;
    /// How the motor is set up for the dialog to open (none: as the network starts).
    std::function<void(SetupFixture&)> before = {};
    /// None: OK writes nothing (the dialog's controls act at once, OK only closes it).
    DialogChange change = {};
    /// What the dialog then does with its own size while a note shows (none: nothing).
    std::function<void(halvane::SetupDialog&)> resizesItself = {};
    /// Settings that the dialog's controls write at once, not its OK (a procedure that holds the
    /// motor's settings leaves them free).
    QList<int> free = {};
    /// The dialog asks its own question before OK writes.
    bool asks = false;
};

template <class W> W* named(halvane::SetupDialog& d, const char* name) {
    return d.findChild<W*>(QString::fromLatin1(name));
}

/// The first parameter editor the user can type into: its value and one more (or one less when the
/// motor refuses that), left with Tab.
inline QWidget* typeAnotherValue(halvane::SetupDialog& d) {
    for (controls::ParamEditor* e : d.findChildren<controls::ParamEditor*>()) {
        if (!e->isVisible() || !e->Enabled() || !e->ValueObjRef()) continue;
        const double now = e->ValueObjRef()->Value()->DblValue();
        testsupport::PanelTestHost::typeAndPress(e->editor(), QString::number(now + 1, 'f', 0), Qt::Key_Tab);
        if (!e->Refused()) return e->editor();
        testsupport::PanelTestHost::typeAndPress(e->editor(), QString::number(now - 1, 'f', 0), Qt::Key_Tab);
        if (!e->Refused()) return e->editor();
    }
    ADD_FAILURE() << "no editor took another value";
    return nullptr;
}

/// The first option, box or list of the dialog that is not chosen now, chosen.
inline QWidget* chooseAnother(halvane::SetupDialog& d) {
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>()) {
        if (qobject_cast<QPushButton*>(b) || !b->isCheckable() || !b->isVisible() || !b->isEnabled() ||
            b->isChecked())
            continue;
        b->click();
        b->setFocus(Qt::OtherFocusReason);
        return b;
    }
    ADD_FAILURE() << "nothing to choose";
    return nullptr;
}

/// What the dialog's choices show: every option and box, list and field, one line each.
inline QStringList shownChoices(halvane::SetupDialog& d) {
    QStringList out;
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
        if (b->isCheckable() && !qobject_cast<QPushButton*>(b))
            out << QStringLiteral("%1: %2").arg(b->objectName(), b->isChecked() ? u"on" : u"off");
    for (QComboBox* c : d.findChildren<QComboBox*>())
        out << QStringLiteral("%1: %2").arg(c->objectName(), c->currentText());
    for (QLineEdit* e : d.findChildren<QLineEdit*>())
        out << QStringLiteral("%1: %2").arg(e->objectName(), e->text());
    return out;
}

/// The limit switch dialog's polarity of Input A turned the other way.
inline QWidget* limitSwitchPolarity(halvane::SetupDialog& d) {
    auto* combo = named<QComboBox>(d, "comboPolA");
    combo->setCurrentIndex(combo->currentIndex() == 1 ? 2 : 1);
    combo->setFocus(Qt::OtherFocusReason);
    return combo;
}

/// Every setup dialog of the program with an OK.
inline const std::vector<SetupDialogCase>& setupDialogCases() {
    static const std::vector<SetupDialogCase> cases = {
        {"frmTrackingLimitSetup", {}, typeAnotherValue},
        {"frmMoveDoneSetup", {}, typeAnotherValue},
        {"frmSoftLimSetup", {}, chooseAnother},
        {"frmFiltering", {}, typeAnotherValue},
        {"frmRegenSetup", {}, chooseAnother},
        {"frmOnDisableSetup", {}, chooseAnother},
        {"frmBlowerSetup", {}, chooseAnother, {}, {}, true},
        {"frmEstopDecelSetup", {}, typeAnotherValue},
        // A tick writes the input's flags of P413 at once; OK writes the actions.
        {"frmInputSetup", {}, chooseAnother, {}, {413}},
        // Input A as a limit switch, set up: the user turns it the other way.
        {"frmLimitSwitchSetup",
         [](SetupFixture& t) {
             t.setField(413, "Input A as Limit Sensor", 1);
             t.setField(171, "Limit Switch Mode", 1);
             t.setField(390, "In Positive Limit", 1);
             t.setField(403, "Input A", 1);
         },
         limitSwitchPolarity,
         // Its summary: the dialog moves its buttons and fixes its height again.
         [](halvane::SetupDialog& d) {
             auto* dir = named<QAbstractButton>(d, "optDirA");
             limitSwitchPolarity(d);
             if (dir) dir->click();
         }},
        {"frmNodeStopSetup", {}, chooseAnother},
        {"frmTrqLimitSetup", {}, typeAnotherValue},
        {"frmHomingSetup",
         {},
         [](halvane::SetupDialog& d) -> QWidget* {
             named<QAbstractButton>(d, "HomeTargetOpt_0")->click();
             auto* sw = named<QAbstractButton>(d, "HomeSwitchOpt_0");
             sw->click();
             sw->setFocus(Qt::OtherFocusReason);
             return sw;
         }},
        {"frmOpMode", {}, chooseAnother},
        // The box "Verify Tuning Upon Connection" (the motor's name is no setting a procedure holds).
        {"frmMotorID",
         {},
         [](halvane::SetupDialog& d) -> QWidget* {
             auto* box = named<QAbstractButton>(d, "dontOptimizeChk");
             box->click();
             box->setFocus(Qt::OtherFocusReason);
             return box;
         }},
        // Its boxes switch the inputs at once; OK and Cancel only close it.
        {"frmSoftInputs"},
    };
    return cases;
}

/// The case of the dialog of type name (null: none).
inline const SetupDialogCase* setupDialogCase(const QString& type) {
    for (const SetupDialogCase& c : setupDialogCases())
        if (QString::fromLatin1(c.type) == type) return &c;
    return nullptr;
}

/// The dialogs made as the program makes them, opened on "Axis A", and the motor they act on.
class SetupDialogTable : public SetupFixture {
protected:
    /// The motor: every setting that can be written (but the counters it keeps itself), and its
    /// enable.
    struct Motor {
        std::map<int, QString> settings;
        bool enableRequested = false;
        bool operator==(const Motor&) const = default;
    };
    Motor motor() const {
        Motor m{testsupport::writableParams(*sim()), sim()->enableReq()};
        std::erase_if(m.settings, [](const auto& p) { return testsupport::isMotorCounter(p.first); });
        return m;
    }
    /// Writes back every setting that differs from was, and the enable.
    void putBack(const Motor& was) const {
        const auto now = testsupport::writableParams(*sim());
        for (const auto& [number, text] : was.settings) {
            if (now.at(number) == text) continue;
            netlib::ValueObj* v = axis()->Param(number);
            if (v->isTextValue())
                v->writeText(text);
            else
                v->PutValue(text.toDouble());
        }
        if (sim()->enableReq() != was.enableRequested) sim()->setEnableReq(was.enableRequested);
    }

    /// The window of type as the program makes it (null: it is no setup dialog).
    std::unique_ptr<halvane::SetupDialog> made(const QString& type) const {
        std::unique_ptr<uitools::ToolWindow> w(program.create(type));
        if (!qobject_cast<halvane::SetupDialog*>(w.get())) return nullptr;
        return std::unique_ptr<halvane::SetupDialog>(static_cast<halvane::SetupDialog*>(w.release()));
    }
    /// The window of type opened on the axis as the program opens it, shown modally or left open
    /// beside the others (null: it is no setup dialog).
    std::unique_ptr<halvane::SetupDialog> opened(const QString& type, bool modal) {
        std::unique_ptr<halvane::SetupDialog> d = made(type);
        if (!d) return nullptr;
        if (modal) d->setWindowModality(Qt::ApplicationModal);
        open(*d, axis());
        return d;
    }

    const halvane::ToolWindowRegistry program = halvane::productionRegistry();
};

} // namespace setuptest
