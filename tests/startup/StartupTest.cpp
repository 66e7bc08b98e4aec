// The program's start-up run offscreen against the simulated network.

#include "halvane/PROJECT.h"
#include "halvane/foundation/CommandLineOptions.h"
#include "halvane/foundation/DalLibraryChecker.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/main/frmHalvaneMain.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/XmlRegStore.h"
#include "platform/RegistryHive.h"
#include "netlib/sim/FaultInjection.h"
#include "platform/Clock.h"
#include "support/OnConnectAnswer.h"
#include "support/FaultyFileCalls.h"
#include "support/ScriptedDialogs.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using namespace halvane;

namespace {

// Finds the window through the application's top-level widgets, since the tests get no pointer
// from PROJECT::Main. Null means no main window exists, which the refused starts below check for.
frmHalvaneMain* findMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<frmHalvaneMain*>(w)) return m;
    return nullptr;
}

// Both tuning keys are removed before the given values are set, so a key a case leaves out is
// truly absent and does not keep the value of the case before. An empty list therefore tests a
// store with neither key.
void writeSettings(std::initializer_list<std::pair<const char*, const char*>> values) {
    netlib::XmlRegStore store;
    store.Open(QCoreApplication::applicationName());
    store.RemoveKey(QStringLiteral("techSup"));
    store.RemoveKey(QStringLiteral("techSupDisable"));
    for (const auto& [key, value] : values)
        store.SetValue(QString::fromLatin1(key), QString::fromLatin1(value));
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override { halvane::DebuggingFlags::resetTraceState(); }
    // Some tests call this in mid-body to end one run before starting the next, and the framework
    // calls it once more at the end, so each step has to bear being repeated with no window left.
    // The window goes before PROJECT::Shutdown().
    void TearDown() override {
        if (auto* w = findMainWindow()) {
            w->close();
            delete w;
        }
        PROJECT::Shutdown();
        netlib::sim::FaultInjection::reset();
        halvane::DebuggingFlags::resetTraceState();
    }
    platform::ScopedManualClock clock;
    testsupport::ScriptedDialogs dialogs;
    testsupport::OnConnectAnswer onConnect; // the motors ask on connection: "Yes"
};

} // namespace

TEST_F(Startup, BringsTheSimulatedNetworkOnlineWithItsMotors) {
    ASSERT_TRUE(PROJECT::Main(QString(), onConnect.registry()));
    ASSERT_NE(findMainWindow(), nullptr);
    netlib::NetLib* net = PROJECT::NetworkObject();
    ASSERT_NE(net, nullptr);
    // With an empty command line the setting is 48; the -S12 test below shows the same value
    // replaced by an option.
    EXPECT_EQ(net->NetSetting(), 48);
    EXPECT_EQ(net->ProductTitle(), QStringLiteral("Halvane"));
    EXPECT_TRUE(net->VersionInfo().startsWith(QStringLiteral("V1.0.0\r\n")));

    // The test's clock is moved by hand, so the network gets its time to come online from this
    // step. The collections count from 1: with a Count() of 1, the sole network is Item(1).
    clock.clock.advanceMs(5000);
    ASSERT_EQ(net->Networks().Count(), 1);
    EXPECT_EQ(net->Networks().Item(1)->NetworkState(), 3);
    ASSERT_GE(net->Nodes().Count(), 1);
    EXPECT_EQ(net->Nodes().Item(1)->NodeType(), 96);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(onConnect.prompts, 1) << "the attached motor asks once whether its tuning fits";
}

// Both starts happen in this one process, so the refusal has to work against a lock held by the
// same process, not just by another one.
TEST_F(Startup, ASecondCopyIsRefused) {
    ASSERT_TRUE(PROJECT::Main(QString(), onConnect.registry()));
    auto* first = findMainWindow();
    ASSERT_NE(first, nullptr);
    // A second start while the first copy holds the instance lock.
    EXPECT_FALSE(PROJECT::Main(QString(), onConnect.registry()));
    // The first start must have shown nothing, because the list is not cleared between the two:
    // the single box is the one of the refusal.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Halvane is already running.")));
    EXPECT_EQ(dialogs.shown[0].style & platform::Msg::IconMask, platform::Msg::Exclamation);
}

// One text carries three options to different places: -S12 gives the library 12 both as its
// setting and as the applied one, -D5 gives 5 as the debug flags and as the logger's trace mask
// and opens the trace log, and -P3 reaches the window's session as the text "3".
TEST_F(Startup, CommandLineReachesTheLibraryAndTheWindow) {
    ASSERT_TRUE(PROJECT::Main(QStringLiteral("-S12 -D5 -P3"), onConnect.registry()));
    netlib::NetLib* net = PROJECT::NetworkObject();
    EXPECT_EQ(net->NetSetting(), 12);
    EXPECT_EQ(net->appliedNetSetting(), 12);
    EXPECT_EQ(halvane::DebuggingFlags::GetDebugFlags(), 5);
    EXPECT_EQ(net->Logger()->TraceMask(), 5);
    EXPECT_TRUE(halvane::DebuggingFlags::traceLogOpen());
    EXPECT_EQ(findMainWindow()->session().forcedPort(), QStringLiteral("3"));
}

// The upper-case -S12 is accepted above, while this lower-case form is refused before any main
// window is made. The message quotes the option as it was typed.
TEST_F(Startup, AnIllegalOptionEndsTheProgramWithItsMessage) {
    EXPECT_FALSE(PROJECT::Main(QStringLiteral("-s48"), onConnect.registry()));
    EXPECT_EQ(findMainWindow(), nullptr);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Illegal options code on command line: -s48"));
    EXPECT_EQ(dialogs.shown[0].style & platform::Msg::IconMask, platform::Msg::Critical);
}

TEST_F(Startup, ADamagedSettingsFileIsSetAsideAndTheUserToldOnceWhereItIs) {
    QString path;
    {
        netlib::XmlRegStore store;
        store.Open(QCoreApplication::applicationName());
        path = store.FilePath();
    }
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text stops inside an attribute value, so it cannot be parsed as XML. The enclosing
        // block closes the file, which flushes it, before the start reads it.
        f.write("<settings application=\"Halvane\" version=\"1\"><key name=\"Form"); // cut off
    }
    ASSERT_TRUE(PROJECT::Main(QString(), onConnect.registry()));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].style & platform::Msg::IconMask, platform::Msg::Exclamation);
    // The kept copy lies beside the original under its name plus a .damaged- suffix. entryList
    // sorts by name by default, so last() below is the copy with the highest suffix if earlier
    // ones are still there.
    const QStringList aside =
        QFileInfo(path).dir().entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")});
    ASSERT_FALSE(aside.isEmpty());
    const QString kept = QDir::toNativeSeparators(QFileInfo(path).dir().filePath(aside.last()));
    EXPECT_TRUE(dialogs.shown[0].text.contains(kept)) << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("default settings")));
    ASSERT_NE(findMainWindow(), nullptr) << "the program runs on";
    // Ends the first run; without it the second PROJECT::Main would be refused as a second copy.
    TearDown();
    for (const QString& name : aside)
        QFile::remove(QFileInfo(path).dir().filePath(name));

    // The next start finds a sound file and says nothing.
    dialogs.shown.clear();
    ASSERT_TRUE(PROJECT::Main(QString(), onConnect.registry()));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Startup, OptionsQtTakesForItselfAreIllegalOptionsToo) {
    // The command line is read from argv before the Qt application object
    // removes the options it knows; none of them is in the program's table.
    const std::vector<std::vector<const char*>> cases = {
        {"Halvane", "-reverse"},
        {"Halvane", "-style", "fusion"},
        {"Halvane", "-stylesheet", "x.qss"},
        {"Halvane", "-platform", "offscreen"},
        {"Halvane", "-S12", "-qwindowgeometry", "100x100"},
    };
    for (const auto& argv : cases) {
        // The program's own name is left out of the text: for "Halvane", "-S12",
        // "-qwindowgeometry", "100x100" it begins with -S12. That case is refused as a whole
        // although -S12 alone is legal, and the message repeats the full text.
        const QString text = PROJECT::commandLineText(static_cast<int>(argv.size()), argv.data());
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(argv[1])));
        EXPECT_FALSE(PROJECT::Main(text, onConnect.registry()));
        EXPECT_EQ(findMainWindow(), nullptr);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Illegal options code on command line: ") + text);
        // The box count is checked as exactly one for each case, so the list has to be emptied
        // before the next.
        dialogs.shown.clear();
        TearDown();
    }
}

TEST_F(Startup, TuningSupportIsSwitchedOnOnlyWhenNotDisabled) {
    struct Case {
        std::initializer_list<std::pair<const char*, const char*>> settings;
        bool expected;
    };
    // Tuning support needs both an explicit techSupDisable of False and a techSup of True. The
    // second row shows that a missing techSupDisable counts as disabled. The initializer lists
    // merely refer to arrays that live as long as this table, so a Case must not be copied to
    // outlive it.
    const Case cases[] = {
        {{}, false},
        {{{"techSup", "True"}}, false},
        {{{"techSupDisable", "False"}, {"techSup", "True"}}, true},
        {{{"techSupDisable", "False"}, {"techSup", "False"}}, false},
        {{{"techSupDisable", "True"}, {"techSup", "True"}}, false},
    };
    for (const Case& c : cases) {
        // The values have to be stored before the start, and TearDown() ends each run so that the
        // next start meets no running copy.
        writeSettings(c.settings);
        ASSERT_TRUE(PROJECT::Main(QString(), onConnect.registry()));
        EXPECT_EQ(PROJECT::NetworkObject()->TechSupport(), c.expected);
        TearDown();
    }
}

TEST(LibraryCheck, StopsAtTheFirstLibraryThatCannotBeCreated) {
    EXPECT_EQ(halvane::DalLibraryChecker::CheckLibraries(), QString());
    // Two creations are made to fail, and the text must name the first and not the second, which
    // shows that the check ends at the first failure. An empty text, as above, means every library
    // could be created.
    netlib::sim::FaultInjection::failCreate(QStringLiteral("ISerialChannel"));
    netlib::sim::FaultInjection::failCreate(QStringLiteral("NetLib"));
    const QString text = halvane::DalLibraryChecker::CheckLibraries();
    // This test has no fixture whose TearDown() would clear the faults, so they are cleared here,
    // before they can reach another test.
    netlib::sim::FaultInjection::reset();
    EXPECT_TRUE(text.startsWith(QStringLiteral("ISerialChannel, Serial Port Driver\r\nErr=")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("NetLib")));
}

// A first start (no settings, no registry yet) on a settings folder the program cannot write, full
// or read-only: the program starts on the defaults, says in one box which folder and why, and
// runs on; nothing else is told of it, not at the start and not at the end.
TEST_F(Startup, ASettingsFolderThatCannotBeWrittenAtTheFirstStartIsToldInOneBox) {
    using testsupport::FaultyFileCalls;
    using Call = FaultyFileCalls::Call;
    using platform::winreg::RegistryHive;
    QString storeFile;
    {
        netlib::XmlRegStore store;
        store.Open(QCoreApplication::applicationName());
        storeFile = store.FilePath();
    }
    const QString storeFolder = QFileInfo(storeFile).absolutePath();
    // Both settings folders lie in the user's configuration folder.
    const QString configRoot = QFileInfo(storeFolder).absolutePath();
    // The faults below are matched by paths under configRoot. Were the registry's user file
    // elsewhere, its writes would succeed and the cases would test less than they claim.
    ASSERT_TRUE(RegistryHive::userFile().startsWith(configRoot + u'/'));
    const struct {
        const char* what;
        int error;
        std::function<void(FaultyFileCalls&, const QString&)> arm;
    } cases[] = {
        {"a full disk", ENOSPC,
         [](FaultyFileCalls& calls, const QString& in) {
             // On a full disk files can still be created, but writing and syncing them fails; the
             // read-only case fails earlier, at creating, renaming and removing.
             calls.add({Call::Write, ENOSPC, 0, in});
             calls.add({Call::Sync, ENOSPC, 0, in});
         }},
        {"a read-only folder", EROFS,
         [](FaultyFileCalls& calls, const QString& in) {
             for (const Call c : {Call::Create, Call::Rename, Call::Remove})
                 calls.add({c, EROFS, 0, in});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has to be a first start again, so the files go first and the hive is reloaded
        // after, leaving it no earlier contents to hold on to. This happens before the faults are
        // armed, which would make the removals fail.
        for (const QString& file : {storeFile, RegistryHive::userFile(), RegistryHive::machineFile()})
            QFile::remove(file);
        RegistryHive::reload();
        dialogs.shown.clear();
        {
            FaultyFileCalls calls;
            // The path is escaped so that a dot in it matches just a dot, and the closing slash
            // keeps out neighbours: a root of /a/conf does not match /a/config2/x.
            c.arm(calls, QStringLiteral("^") + QRegularExpression::escape(configRoot + u'/'));
            ASSERT_TRUE(PROJECT::Main(QString(), onConnect.registry())) << "the program runs on";
            ASSERT_NE(findMainWindow(), nullptr);
            // Twenty steps of 50 ms make one second of the test's clock, with events served after
            // each, so that late reports of the failure would show up before the boxes are
            // counted.
            for (int i = 0; i < 20; ++i) {
                clock.clock.advanceMs(50);
                QApplication::processEvents();
            }
            ASSERT_EQ(dialogs.shown.size(), 1u);
            const QString told = dialogs.shown[0].text;
            EXPECT_TRUE(told.contains(QDir::toNativeSeparators(storeFolder))) << told.toStdString();
            EXPECT_TRUE(told.contains(platform::errorText(c.error))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("default settings"))) << told.toStdString();
            EXPECT_FALSE(told.contains(QStringLiteral("anti-virus")) || told.contains(QStringLiteral("reg key")))
                << told.toStdString();
            // Run inside the block while the faults are still armed. The list is not cleared, so a
            // count still at one proves that ending the program added no box.
            TearDown(); // the end of the program, the disk still failing
            EXPECT_EQ(dialogs.shown.size(), 1u) << "one box";
        }
    }
    // The folder writable again: the next start says nothing.
    dialogs.shown.clear();
    ASSERT_TRUE(PROJECT::Main(QString(), onConnect.registry()));
    QApplication::processEvents();
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text.toStdString();
}
