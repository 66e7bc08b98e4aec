// Opening a setup dialog or a window of the motor writes nothing to the motor: not the first copy,
// and not a second copy opened on the same motor while the first is open. Every setting that can
// be written and the enable are compared, and the motor's record of writes is read.

#include "SetupDialogCases.h"

#include "netlib/sim/SimNode.h"

#include <QtWidgets/QPushButton>
#include <memory>

using namespace setuptest;
using namespace halvane;

namespace {

class OpeningADialog : public SetupDialogTable {
protected:
    /// The writes in the motor's record, "number=value" in order.
    QStringList writesMade() const {
        QStringList out;
        for (const auto& e : sim()->log())
            if (e.kind == Log::Write) out << QStringLiteral("%1=%2").arg(e.number).arg(e.value, 0, 'g', 17);
        return out;
    }
    /// Closes d as its Cancel (or its close box) does.
    static void closeIt(SetupDialog& d) {
        if (d.findChild<QPushButton*>(QStringLiteral("CancelCmd")))
            d.CancelCmd_Click();
        else
            d.close();
        QApplication::processEvents();
    }
};

TEST_F(OpeningADialog, NoSetupDialogWritesToTheMotorAsItOpensAlsoASecondCopyBesideTheFirst) {
    // The motor enabled, as it stands on a machine.
    sim()->setEnableReq(true);
    host.ticks(5);
    for (const WindowRegistration& r : program.registrations()) {
        // The windows the program attaches as it attaches a setup dialog.
        if (r.bind || !made(r.type)) continue;
        SCOPED_TRACE(r.type.toStdString());
        const SetupDialogCase* c = setupDialogCase(r.type);
        if (c && c->before) c->before(*this);
        const Motor start = motor();
        ASSERT_TRUE(start.enableRequested);
        sim()->clearLog();
        std::unique_ptr<SetupDialog> first = opened(r.type, false);
        EXPECT_TRUE(writesMade().isEmpty())
            << "the first copy wrote as it opened: " << writesMade().join(u' ').toStdString();
        EXPECT_TRUE(motor() == start) << "the first copy changed the motor as it opened";
        std::unique_ptr<SetupDialog> second = opened(r.type, false);
        EXPECT_TRUE(writesMade().isEmpty())
            << "the second copy wrote as it opened: " << writesMade().join(u' ').toStdString();
        EXPECT_TRUE(motor() == start) << "the second copy changed the motor as it opened";
        closeIt(*second);
        closeIt(*first);
        putBack(start);
    }
}

} // namespace
