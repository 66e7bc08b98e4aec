#pragma once
// A procedure that writes to its motor in the network's tick, beside a setup dialog's message: the
// Input Actions dialog (Input A ticked as a limit, OK) asks "Choose Limit Switch Settings" before it
// writes, and while that message is open the network ticks on, the procedure writes, and the user
// edits a setting the procedure holds from a window control or a script. The procedure's writes are
// its own whichever motor the dialog is for; the user's edit is refused and writes nothing. Link
// with halvane_app and the test host.

#include "controls/ParamEditor.h"
#include "halvane/expert/ScriptObjects.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/setup/frmInputSetup.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/SimNode.h"
#include "script/Value.h"
#include "support/PanelTestHost.h"
#include "support/ScriptedDialogs.h"
#include "support/WritableParams.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <utility>
#include <vector>

namespace testsupport {

/// One way the user writes parameter number of node to value: the reason the write was refused,
/// empty when it was taken.
struct UserEditWay {
    const char* how;
    std::function<QString(netlib::PhysDriveObj& node, int number, double value)> write;
};

/// An editor of the parameter in a window without a message area (the reason comes in a message
/// after the edit), and a script's write (run-time error kRefusedEdit with the reason).
inline const std::vector<UserEditWay>& userEditWays() {
    static const std::vector<UserEditWay> ways = {
        {"a window control",
         [](netlib::PhysDriveObj& node, int number, double value) {
             QWidget window;
             auto* editor = new controls::ParamEditor(&window);
             editor->setValueObjRef(node.Param(number));
             editor->setEditorEnabled(true);
             QString why;
             QObject::connect(editor, &controls::ParamEditor::Error, [&](int, const QString& reason) { why = reason; });
             PanelTestHost::typeAndEnter(editor, QString::number(value));
             return why;
         }},
        {"a script's write",
         [](netlib::PhysDriveObj& node, int number, double value) {
             try {
                 halvane::ScriptNode::of(&node)->setParamValue(number, value);
             } catch (const script::ScriptError& e) {
                 EXPECT_EQ(e.number, halvane::kRefusedEdit);
                 return e.description;
             }
             return QString();
         }},
    };
    return ways;
}

/// The procedure beside the message: its motor, a parameter it holds and the value the user
/// tries there, and why it is not going on as it should (empty while it is).
struct ProcedureBeside {
    const char* owner; ///< as the journal names it: "The tuner"
    netlib::PhysDriveObj& motor;
    const netlib::sim::SimNode& sim;
    int held;
    double userValue;
    std::function<QString()> trouble;
};

/// The Input Actions dialog of dialogMotor on net, Input A ticked as a limit and OK clicked: while
/// its "Choose Limit Switch Settings" message is open the network ticks (ticks(40)) and the
/// procedure writes to its motor and keeps going, then the user writes p's held setting the way
/// given: refused as the journal says (its owner holds the setting until it ends) and nothing
/// written. The procedure still goes on once the dialog is cancelled.
inline void expectTheProcedureGoesOnBesideTheLimitQuestion(netlib::NetLib& net, netlib::PhysDriveObj& dialogMotor,
                                                            ScriptedDialogs& dialogs,
                                                            const std::function<void(int)>& ticks,
                                                            const ProcedureBeside& p, const UserEditWay& user) {
    using Entry = netlib::sim::SimNode::LogEntry;
    halvane::frmInputSetup d;
    d.AttachControl(&net, &dialogMotor, nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    d.show();
    QApplication::processEvents();
    d.chkActionA(3)->setChecked(true);
    int writes = -1;
    QString refused;
    bool first = true;
    dialogs.whileShown = [&] {
        if (!std::exchange(first, false)) return;
        const int before = p.sim.logCount(Entry::Write);
        ticks(40);
        writes = p.sim.logCount(Entry::Write) - before;
        EXPECT_EQ(p.trouble(), QString()) << "while the message is open";
        const std::map<int, QString> during = writableParams(p.sim);
        refused = user.write(p.motor, p.held, p.userValue);
        EXPECT_EQ(writableParams(p.sim), during) << "the user's edit wrote nothing";
    };
    const std::size_t shownBefore = dialogs.shown.size();
    d.OKCmd_Click();
    dialogs.whileShown = nullptr;
    ASSERT_GT(dialogs.shown.size(), shownBefore);
    EXPECT_EQ(dialogs.shown[shownBefore].title, QStringLiteral("Choose Limit Switch Settings"));
    EXPECT_GT(writes, 0) << "the procedure wrote while the message was open";
    const QString heldText = QStringLiteral("%1 holds %2 until it ends")
                                 .arg(QLatin1String(p.owner), halvane::MotorJournal::labelOf(*p.motor.Param(p.held)));
    EXPECT_TRUE(refused.startsWith(heldText)) << refused.toStdString();
    d.CancelCmd_Click();
    EXPECT_EQ(p.trouble(), QString()) << "after the message";
}

} // namespace testsupport
