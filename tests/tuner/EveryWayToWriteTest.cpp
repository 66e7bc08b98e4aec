// Every way the program writes to a motor, while a procedure holds the setting: the wizard's area
// page with its start gains in (what the page calls, AutoTuner::SetInitGains), and a run the
// auto-tune monitor paused in its Kv/Kp search. Each write is refused in the node's one check of
// every write, with the procedure's note; nothing is written; and the procedure's end leaves every
// writable parameter as it was before the procedure, live and over a power cycle.

#include "TunerFixture.h"
#include "support/BesideTheLimitQuestion.h"
#include "support/WritableParams.h"

#include "netlib/api/EditGuard.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/OutsideError.h"

using namespace halvane;
using testsupport::MayDiffer;
using testsupport::writableParams;

namespace {

class EveryWayToWrite : public tunertest::TunerFixture {
public:
    void SetUp() override {
        TunerFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(start());
        node()->Adapter()->setAccessLevel(2);
        setStroke(-8000, 8000);
        // A tuned motor: the procedures' values differ from the user's.
        const std::pair<int, double> values[] = {{1, 15000}, {296, 6000}, {295, 4000}, {298, 3},  {297, 2},
                                                 {10, 500},  {4, 150},    {5, 2000},   {6, 9000}, {49, 7}};
        for (const auto& [n, v] : values)
            param(n)->Value()->setDblValue(v);
        ticks(2);
    }
    /// A motor file of Axis A as it is but for Kv (P1) at kv.
    QString motorFileWithKv(double kv) {
        const double was = value(1);
        param(1)->Value()->setDblValue(kv);
        const QString path = dir.filePath(QStringLiteral("kv.mtr"));
        node()->SaveConfigFile(path, false);
        param(1)->Value()->setDblValue(was);
        return path;
    }
};

/// What a write raised: its description (empty when nothing was raised).
QString raisedBy(const std::function<void()>& write) {
    try {
        write();
    } catch (const netlib::OutsideError& e) {
        return e.description();
    }
    return {};
}

struct Way {
    const char* how;
    /// Writes a value other than the motor's into Kv (P1) or "Optimizer Running" (P168), which both
    /// procedures hold; returns why it was refused (empty: it was not).
    std::function<QString(EveryWayToWrite&)> write;
};

struct Procedure {
    const char* what;
    std::function<void(EveryWayToWrite&)> start;
    std::function<void(EveryWayToWrite&)> end;
    MayDiffer mayDiffer;
};

TEST_F(EveryWayToWrite, AHeldSettingIsRefusedToEveryWriterButItsProcedureAndTheEndLeavesTheMotorAsBefore) {
    std::vector<Way> ways = {
        {"the program's write of the parameter",
         [](EveryWayToWrite& t) { return raisedBy([&] { t.param(1)->writeRaw(12345); }); }},
        {"the program's write of its view", [](EveryWayToWrite& t) {
             return raisedBy([&] { t.param(1)->Value()->setDblValue(12345); });
         }},
        {"the node's parameter write", [](EveryWayToWrite& t) {
             return raisedBy([&] { t.node()->setParamValue(1, 12345); });
         }},
        {"a bit field (Input Actions, setup dialogs)", [](EveryWayToWrite& t) {
             return raisedBy([&] { t.param(168)->Field(QStringLiteral("Optimizer Running"))->setFieldVal(0); });
         }},
        {"a motor file", [](EveryWayToWrite& t) {
             const QString path = t.dir.filePath(QStringLiteral("kv.mtr"));
             return raisedBy([&] { t.node()->LoadConfigFile(path, false); });
         }},
        {"File > Reset Config File to Factory Defaults",
         [](EveryWayToWrite& t) { return raisedBy([&] { t.node()->ResetConfig(); }); }},
        {"the console's text command", [](EveryWayToWrite& t) {
             QString reply;
             return raisedBy([&] { t.node()->TextCommand(QStringLiteral("P1 12345"), 100, 0, reply); });
         }},
    };
    for (const testsupport::UserEditWay& user : testsupport::userEditWays())
        ways.push_back({user.how, [&user](EveryWayToWrite& t) { return user.write(*t.node(), 1, 12345); }});

    const Procedure procedures[] = {
        {"the wizard's area page",
         [](EveryWayToWrite& t) {
             t.tuner->SetInitGains();
             ASSERT_EQ(t.value(1), 10000) << "the page's start Kv";
         },
         // Cancel: the wizard's exit stops the tuner, which puts back what the page wrote.
         [](EveryWayToWrite& t) {
             t.tuner->StopTuning();
             t.ticks(10);
         },
         MayDiffer{{}, {}, false}},
        {"a run the monitor paused",
         [](EveryWayToWrite& t) {
             t.onlyInit();
             t.tuner->options().TuneKvKp = true;
             t.tuner->SaveTuning();
             t.tuner->StartTuning();
             ASSERT_TRUE(t.toKvKpSearch()) << t.tuner->stopReason().toStdString();
             t.tuner->PauseTuning();
             t.ticks(4);
             ASSERT_EQ(t.tuner->RunState(), 3) << "paused";
         },
         [](EveryWayToWrite& t) {
             t.tuner->StopTuning();
             ASSERT_TRUE(t.runUntil([&] { return t.ended(); }, 60000));
             t.ticks(10);
         },
         MayDiffer{}},
    };
    for (const Procedure& p : procedures) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(p.what) + ", " + way.how);
            TearDown();
            SetUp();
            motorFileWithKv(12345);
            const std::map<int, QString> before = writableParams(*sim());
            ASSERT_NO_FATAL_FAILURE(p.start(*this));
            const std::map<int, QString> during = writableParams(*sim());
            const double kvDuring = value(1);

            const QString why = way.write(*this);
            EXPECT_TRUE(why.contains(QStringLiteral("The tuner holds"))) << "refused with the note: " << why.toStdString();
            EXPECT_EQ(writableParams(*sim()), during) << "nothing written";
            EXPECT_EQ(value(1), kvDuring);
            ticks(2);

            ASSERT_NO_FATAL_FAILURE(p.end(*this));
            EXPECT_TRUE(journal().empty()) << journal().heldLabels().join(u',').toStdString();
            // A paused run stopped by the user keeps the gains found so far: none yet at its Kv/Kp
            // search, so the whole table is as before.
            testsupport::expectAllBackAsBefore(*sim(), before, writableParams(*sim()), p.mayDiffer);
            ASSERT_NO_FATAL_FAILURE(powerCycle(1));
            SCOPED_TRACE("after a power cycle");
            testsupport::expectAllBackAsBefore(*sim(), before, writableParams(*sim()), p.mayDiffer);
        }
    }
}

} // namespace
