// The recording stand-in: call record, scripted results and failures, events.

#include "support/StandInWindow.h"

#include "netlib/api/OutsideError.h"

#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace halvane;

namespace {

// Property writes, calls and reads made by name land in the same log as the typed attach and
// release, so one list can check their order across both routes. A null network is logged as
// "Nothing" and a boolean as "True".
TEST(StandInWindow, RecordsCallsInOrder) {
    StandInWindow w(QStringLiteral("ScopeFormOwz"));
    w.UIRef()->AttachControl(nullptr, nullptr, nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    w.letMember(QStringLiteral("FrameText"), QStringLiteral("note"));
    w.setProperty("Initializing", true);
    w.invoke(QStringLiteral("ClearAlerts"));
    w.getMember(QStringLiteral("frametext"));
    w.UIRef()->ReleaseControl();
    // The log keeps each name as the caller spelled it, hence "get frametext" beside "let
    // FrameText".
    EXPECT_EQ(w.callLog(),
              (QStringList{"AttachControl(Nothing)", "let FrameText=note", "let Initializing=True",
                           "invoke ClearAlerts()", "get frametext", "ReleaseControl"}));
    EXPECT_EQ(w.getMember(QStringLiteral("FRAMETEXT")).toString(), QStringLiteral("note"));
    // Names are counted without regard to case, and reads count too: the let, the logged get and
    // the FRAMETEXT read just above make 3.
    EXPECT_EQ(w.count(QStringLiteral("frameText")), 3);
}

TEST(StandInWindow, ScriptedResultsFailuresAndEvents) {
    StandInWindow w(QStringLiteral("frmOnConnect"));
    w.scriptResult(QStringLiteral("ExitType"), 2);
    EXPECT_EQ(w.getMember(QStringLiteral("ExitType")).toInt(), 2);
    w.scriptFailure(QStringLiteral("AttachControl"), QStringLiteral("no node"));
    EXPECT_THROW(w.UIRef()->AttachControl(nullptr, nullptr, nullptr, {}, {}), netlib::OutsideError);
    EXPECT_FALSE(w.isAttached());
    // Scripting the same call again replaces the earlier failure, so this attach goes through.
    w.scriptFailure(QStringLiteral("AttachControl"), {});
    EXPECT_NO_THROW(w.UIRef()->AttachControl(nullptr, nullptr, nullptr, {}, {}));

    // The spy records only signals emitted after it is built, so it must exist before the event is
    // raised.
    QSignalSpy spy(&w, &StandInWindow::eventRaised);
    w.raiseEvent(QStringLiteral("WizardExit"), {4});
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("WizardExit"));
}

} // namespace
