// The simulated node's raw text commands: replies, errors and the time-out on the program clock.

#include "SimFixture.h"

#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"
#include "netlib/sim/TextCommand.h"

using netlib::OutsideError;
namespace NetErrors = netlib::NetErrors;

namespace {

/// A register reply: "0x" and eight upper-case hexadecimal digits.
QString hex32(double value) {
    // Only the digits go through toUpper(), since the call binds tighter than the +, so the x of
    // the prefix stays lower-case: 1234 gives "0x000004D2".
    return QStringLiteral("0x") + QStringLiteral("%1").arg(static_cast<quint32>(value), 8, 16, QLatin1Char('0')).toUpper();
}

// Each test talks to node 1 of its own freshly started network, so a value written, a write log or
// a silenced node in one test does not reach the next.
class TextCommandTest : public SimFixture {
protected:
    void SetUp() override { start(netlib::sim::Scenario::builtIn()); }

    // An OutsideError from the node passes through to the caller, which is how the error tests
    // catch it. The time-out counts milliseconds of the simulated clock, not real time.
    QString send(const QString& cmd, int timeoutMs = 2000) {
        QString reply;
        node(1)->TextCommand(cmd, timeoutMs, 0, reply);
        return reply;
    }
};

TEST_F(TextCommandTest, RepliesOfTheGrammar) {
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"F", "DAL32BRX12 1.7.12"},
        {"  f ", "DAL32BRX12 1.7.12"},
        {"# L 00 00", "0x0107000C"},
        {"# l 3b 00", nullptr}, // serial number, checked below
        {"X", "OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const QString reply = send(QString::fromLatin1(c.command));
        // A null reply skips the comparison, but the command has still been sent and counts in the
        // total below.
        if (c.reply) EXPECT_EQ(reply, QString::fromLatin1(c.reply));
    }
    // Register addresses are hexadecimal while P takes decimal: 3B is 3 * 16 + 11 = 59, so both
    // commands below read this one parameter.
    const double serial = node(1)->Param(59)->raw();
    // Twelve significant digits keep a long serial number from being rounded or printed with an
    // exponent.
    EXPECT_EQ(send(QStringLiteral("P 59")), QString::number(serial, 'g', 12));
    EXPECT_EQ(send(QStringLiteral("# L 3B 00")), hex32(serial));
    // Five commands from the table and the two above; the log keeps them in the order sent.
    EXPECT_EQ(sim(1)->textCommands().size(), 7);
    EXPECT_EQ(sim(1)->textCommands().first(), QStringLiteral("F"));
}

TEST_F(TextCommandTest, CommittedBankDiffersFromAnUncommittedLiveValue) {
    node(1)->Param(7)->setFromNode(1234); // the live value moves, the committed one stays
    const double committed = sim(1)->committed(7);
    // With equal values the two replies below would match whichever bank was read, and the test
    // would prove nothing.
    ASSERT_NE(committed, 1234);
    // The last field picks the bank: 00 reads the live value, 01 the committed one.
    EXPECT_EQ(send(QStringLiteral("# L 07 00")), hex32(1234));
    EXPECT_EQ(send(QStringLiteral("# L 07 01")), hex32(committed));
}

TEST_F(TextCommandTest, ErrorsNameTheFault) {
    const struct {
        const char* command;
        const char* text;
    } cases[] = {
        {"ZAP", "ERR 1: unknown command \"ZAP\""},
        {"", "ERR 1: unknown command \"\""},
        {"P 9999", "ERR 2: no parameter 9999"},
        {"# L 00 02", "ERR 3: no bank 02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const double before = nowMs();
        try {
            send(QString::fromLatin1(c.command));
            ADD_FAILURE() << "no error";
        } catch (const OutsideError& e) {
            // The faults in the table share this one number, so only the description tells them
            // apart.
            EXPECT_EQ(e.number(), NetErrors::CommandUnknown);
            EXPECT_EQ(e.description(), QString::fromLatin1(c.text));
        }
        EXPECT_EQ(nowMs(), before) << "an answered command does not wait";
    }
}

TEST_F(TextCommandTest, WriteGoesThroughTheNodesWritePath) {
    using Log = netlib::sim::SimNode::LogEntry;
    netlib::ValueObj* kip = node(1)->Param(7); // limits 0 to 32767
    // The committed value must differ beforehand, or the bank 01 read below would pass without the
    // write having been kept.
    ASSERT_NE(sim(1)->committed(7), 1234);

    EXPECT_EQ(send(QStringLiteral("P 7 1234")), QStringLiteral("1234"));
    EXPECT_EQ(kip->raw(), 1234);
    // Stops the test on a wrong count, so last() is not called on an empty log.
    ASSERT_EQ(sim(1)->logCount(Log::Write, 7), 1);
    EXPECT_EQ(sim(1)->log().last().kind, Log::Write);
    EXPECT_EQ(sim(1)->log().last().value, 1234);
    EXPECT_EQ(send(QStringLiteral("# L 07 01")), hex32(1234)) << "kept like any write of a non-volatile value";
    EXPECT_EQ(send(QStringLiteral("P 7")), QStringLiteral("1234"));

    // Any case, spacing and sign as the read takes them; the value as the node holds it.
    EXPECT_EQ(send(QStringLiteral("  p7   +32767 ")), QStringLiteral("32767"));
    EXPECT_EQ(send(QStringLiteral("P 16 -359")), QStringLiteral("-359"));
    EXPECT_EQ(node(1)->Param(16)->raw(), -359);
    // The writes of 1234, 32767 and -359; the reads in between add no write entry.
    EXPECT_EQ(sim(1)->logCount(Log::Write), 3);
}

TEST_F(TextCommandTest, RefusedOrMalformedWriteChangesNothing) {
    using Log = netlib::sim::SimNode::LogEntry;
    // The value 5 sent to parameter 8 is then refused by the node itself, a different path from
    // the range check on parameter 7.
    sim(1)->failWrite(8, NetErrors::WriteFailed);
    const struct {
        const char* command;
        int number;       // the parameter that must keep its value
        const char* text; // the error's description starts so
    } cases[] = {
        {"P 7 32768", 7, "ERR 5: parameter 7 not written: Value out of range (0 to 32767)"},
        {"P 7 -1", 7, "ERR 5: parameter 7 not written: Value out of range (0 to 32767)"},
        {"P 7 99999999999", 7, "ERR 4: bad value \"99999999999\""},
        {"P 14 100", 14, "ERR 5: parameter 14 not written: "}, // read-only
        {"P 8 5", 8, "ERR 5: parameter 8 not written: "},      // the node refuses it
        {"P 7 12.5", 7, "ERR 4: bad value \"12.5\""},
        {"P 7 0x10", 7, "ERR 4: bad value \"0x10\""},
        {"P 7 abc", 7, "ERR 4: bad value \"abc\""},
        {"P 7 1 2", 7, "ERR 1: unknown command \"P 7 1 2\""},
        {"P 9999 1", 7, "ERR 2: no parameter 9999"},
    };
    // Size decides the error: 32768 is read as a number and fails the range with ERR 5, while
    // 99999999999 is already turned down as a value with ERR 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Parameter 9999 does not exist, so its case watches parameter 7 instead.
        const double before = node(1)->Param(c.number)->raw();
        try {
            send(QString::fromLatin1(c.command));
            ADD_FAILURE() << "no error";
        } catch (const OutsideError& e) {
            EXPECT_EQ(e.number(), NetErrors::CommandUnknown);
            EXPECT_TRUE(e.description().startsWith(QString::fromLatin1(c.text))) << e.description().toStdString();
            // A table text ending in ": " leaves the reason open, so the prefix match alone would
            // accept an empty one.
            if (QString::fromLatin1(c.text).endsWith(QLatin1String(": ")))
                EXPECT_GT(e.description().size(), qstrlen(c.text)) << "the refusal names its reason";
        }
        EXPECT_EQ(node(1)->Param(c.number)->raw(), before);
    }
    // Even the write refused by the node leaves no entry, so the log holds completed writes only.
    EXPECT_EQ(sim(1)->logCount(Log::Write), 0);
}

TEST_F(TextCommandTest, SilentNodeTimesOutAfterTheGivenProgramTime) {
    const auto expectTimeout = [&](int timeoutMs) {
        const double before = nowMs();
        try {
            send(QStringLiteral("F"), timeoutMs);
            ADD_FAILURE() << "no error";
        } catch (const OutsideError& e) {
            EXPECT_EQ(e.number(), NetErrors::CommandTimeout);
            EXPECT_TRUE(e.description().contains(QStringLiteral("within %1 ms").arg(timeoutMs)));
        }
        // The wait must use up exactly the time given, ending neither early nor late.
        EXPECT_EQ(nowMs() - before, timeoutMs);
    };
    sim(1)->setSilent(true);
    expectTimeout(2000);
    // The node answers again before the cable is pulled, so the second time-out can only come from
    // the cable.
    sim(1)->setSilent(false);
    netlib::sim::SimControl::hub(*lib, 3)->setCablePulled(true);
    // A second, different limit shows that the wait follows the argument and not a fixed time.
    expectTimeout(750);
}

TEST_F(TextCommandTest, BootCodeSwitchesIntoTheBootLoaderUntilTheNetworkRestarts) {
    EXPECT_EQ(send(QString::fromLatin1(netlib::sim::TextCommand::BootCodeB), 50), QStringLiteral("BOOT"));
    EXPECT_TRUE(sim(1)->inBootLoader());
    // In the boot loader the node no longer answers text commands, so even F fails.
    EXPECT_THROW(send(QStringLiteral("F"), 100), OutsideError);
    EXPECT_FALSE(node(1)->IsOnline());
    lib->RestartNetworks();
    // The restarted network needs program time to bring the node back; this is the same second the
    // fixture allows after opening the ports.
    advance(1000);
    EXPECT_FALSE(sim(1)->inBootLoader());
    EXPECT_EQ(send(QStringLiteral("F")), QStringLiteral("DAL32BRX12 1.7.12"));
}

} // namespace
