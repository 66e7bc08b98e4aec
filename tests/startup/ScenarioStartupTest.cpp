// Start-up on the named scenarios and on scenario files that cannot be read.

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/PROJECT.h"
#include "halvane/main/frmHalvaneMain.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "support/OnConnectAnswer.h"
#include "support/ScriptedDialogs.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

using namespace halvane;

namespace {

// Returns the first main window among the top-level widgets, or null, which ends the loop of
// closeMainWindows.
frmHalvaneMain* findMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<frmHalvaneMain*>(w)) return m;
    return nullptr;
}

void closeMainWindows() {
    // One at a time: a main window takes its own top-level windows with it.
    while (frmHalvaneMain* m = findMainWindow()) {
        // close() lets the window run its closing steps; the delete then removes it from the
        // top-level list, without which the loop might find the same window again.
        m->close();
        delete m;
    }
}

/// The scenario names the README offers for HALVANE_SIM (those with a file in resources/scenarios).
QStringList readmeScenarioNames() {
    // Names are read from the README itself, so a scenario added there is tested without a change
    // here. An unreadable README gives an empty list, which the caller asserts against.
    const QString root = QStringLiteral(HALVANE_SOURCE_DIR);
    QFile readme(root + QStringLiteral("/README.md"));
    if (!readme.open(QIODevice::ReadOnly)) return {};
    QStringList names;
    for (const QString& line : QString::fromUtf8(readme.readAll()).split(u'\n')) {
        // Only the table row on the simulated network is searched.
        if (!line.startsWith(QStringLiteral("| simulated network"))) continue;
        static const QRegularExpression quoted(QStringLiteral("`([A-Za-z0-9_-]+)`"));
        // The row may quote other words in backticks; a word counts as a scenario when
        // resources/scenarios holds a file of that name.
        for (const auto& m : quoted.globalMatch(line))
            if (QFile::exists(root + QStringLiteral("/resources/scenarios/") + m.captured(1) +
                              QStringLiteral(".json")))
                names << m.captured(1);
    }
    return names;
}

class ScenarioStartup : public ::testing::Test {
protected:
    // Also called by the tests themselves between two cases, so it must leave the fixture ready
    // for another start of the program.
    void SetUp() override {
        halvane::DebuggingFlags::resetTraceState();
        // The sink holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture is destroyed.
        platform::DebugOutput::setSink([this](const QString& line) { traced << line; });
    }
    void TearDown() override {
        // Windows close before the program shuts down, and the sink is removed after both, so
        // lines traced during shutdown are still collected.
        closeMainWindows();
        PROJECT::Shutdown();
        // The environment belongs to the whole process, so the scenario set by one case would
        // otherwise carry over into later tests.
        qputenv("HALVANE_SIM", "");
        platform::DebugOutput::setSink({});
        halvane::DebuggingFlags::resetTraceState();
    }
    platform::ScopedManualClock clock;
    testsupport::ScriptedDialogs dialogs;
    testsupport::OnConnectAnswer onConnect; // the motors ask on connection: "Yes"
    QStringList traced;
};

} // namespace

TEST_F(ScenarioStartup, EveryNamedScenarioOfTheReadmeStartsWithItsNodesOnline) {
    // Port -> user IDs of the nodes, in network order.
    QMap<QString, QMap<int, QStringList>> expected = {
        {QStringLiteral("two-hubs"),
         {{3, {QStringLiteral("Axis A"), QStringLiteral("Axis B")}}, {5, {QStringLiteral("Axis C")}}}},
        {QStringLiteral("other-edition"), {{3, {QStringLiteral("Brixel 1"), QStringLiteral("Axis B")}}}},
        {QStringLiteral("firmware-too-new"), {{3, {QStringLiteral("Axis A")}}}},
        {QStringLiteral("rear-usb"), {{4, {QStringLiteral("Axis A")}}}},
        {QStringLiteral("firmware-platform1"), {{3, {QStringLiteral("Axis A")}}}},
        {QStringLiteral("driver-hub"), {{3, {QStringLiteral("Axis A"), QStringLiteral("Axis B")}}}},
        {QStringLiteral("ac-power"), {{3, {QStringLiteral("Axis A"), QStringLiteral("Axis B")}}}},
        {QStringLiteral("standard-model"), {{3, {QStringLiteral("Axis A")}}}},
    };
    // The loads worth tuning: one motor each on the default port.
    for (const char* load : {"inertia-mismatch", "resonance-250", "resonance-700", "varying-stiffness", "high-friction"})
        expected[QString::fromLatin1(load)] = {{3, {QStringLiteral("Axis A")}}};
    const QStringList names = readmeScenarioNames();
    ASSERT_FALSE(names.isEmpty()) << "the README lists no scenario names";
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // A scenario new to the README stops the test here until its ports and nodes are entered
        // in the table above.
        ASSERT_TRUE(expected.contains(name)) << "a scenario of the README without expected nodes here";
        // The choice must be in place before Main, which builds the network from it.
        qputenv("HALVANE_SIM", name.toUtf8());
        // The dialogs belong to the fixture and outlast the restart at the end of each round, so
        // those of the previous scenario are dropped.
        dialogs.shown.clear();
        ASSERT_TRUE(PROJECT::Main(QString(), onConnect.registry()));
        clock.clock.advanceMs(5000);
        // Only the motor whose firmware is too new is told so.
        QStringList shown;
        for (const auto& d : dialogs.shown)
            shown << d.text;
        if (name == QStringLiteral("firmware-too-new"))
            EXPECT_TRUE(shown.size() == 1 && shown[0].contains(QStringLiteral("firmware is too new")))
                << shown.join(u'\n').toStdString();
        else
            EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();

        netlib::NetLib* net = PROJECT::NetworkObject();
        ASSERT_NE(net, nullptr);
        // Nodes are grouped under their adapter's port in list order. For "two-hubs" this gives
        // port 3 with Axis A and Axis B, and port 5 with Axis C; an extra node, a missing one or a
        // wrong order makes the maps differ.
        QMap<int, QStringList> found;
        for (netlib::NetAdapter* adapter : net->Networks()) {
            EXPECT_EQ(adapter->LastTransition(), 1) << adapter->NetName().toStdString();
            EXPECT_EQ(adapter->NetworkState(), 3);
            for (netlib::PhysDriveObj* node : adapter->NodeList())
                found[adapter->PortNumber()] << node->UserID();
        }
        EXPECT_EQ(found, expected.value(name));
        // Each scenario needs a fresh start of the program, so the fixture is taken down and set
        // up by hand. The closing SetUp leaves a valid state for the TearDown that the test
        // framework runs at the end.
        TearDown();
        SetUp();
    }
}

TEST_F(ScenarioStartup, AScenarioThatCannotBeReadIsReportedWithItsFileAndFault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Returns the full path, which serves both as the scenario choice and as the text the message
    // must mention. The file is closed when f goes out of scope, before the program reads it.
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    const QString syntax =
        write("syntax.json", "{\n  \"format\": \"halvane-scenario\",\n  \"version\": 1,,\n}");
    // This file is valid JSON, so the fault is found when its keys are checked. Hubs are counted
    // from 1 in the message.
    const QString unknown = write("unknown.json", R"({"format":"halvane-scenario","version":1,
        "hubs":[{"port":3,"colour":"red","nodes":[]}]})");
    // Only the path is made and no file is written, which gives a path that leads nowhere.
    const QString missing = dir.filePath(QStringLiteral("missing.json"));
    const struct {
        QString choice;
        QStringList mentions;
    } cases[] = {
        {syntax, {syntax, QStringLiteral("line 3, column 17")}},
        {unknown, {unknown, QStringLiteral("unknown key \"colour\" in hub 1")}},
        {missing, {missing, QStringLiteral("no such scenario name or file")}},
        {QStringLiteral("no-such-name"),
         {QStringLiteral("no-such-name"), QStringLiteral("no such scenario")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice.toStdString());
        dialogs.shown.clear();
        traced.clear();
        qputenv("HALVANE_SIM", c.choice.toUtf8());
        // Start-up must give up, and with exactly one message; a second dialog on the same fault
        // would fail the count below.
        EXPECT_FALSE(PROJECT::Main(QString(), onConnect.registry()));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        const QString text = dialogs.shown[0].text;
        // The style also carries bits other than the icon, so the mask singles out the icon before
        // the comparison.
        EXPECT_EQ(dialogs.shown[0].style & platform::Msg::IconMask, platform::Msg::Critical);
        // A scenario fault must be reported as such and not be covered by the general message
        // about a missing library.
        EXPECT_FALSE(text.contains(QStringLiteral("library not installed"))) << text.toStdString();
        for (const QString& m : c.mentions)
            EXPECT_TRUE(text.contains(m)) << text.toStdString();
        // The same text on standard error and in the trace.
        EXPECT_TRUE(std::any_of(traced.cbegin(), traced.cend(), [&](const QString& l) {
            // Compares the end of the line, since a traced line may have a prefix before the
            // message.
            return l.endsWith(text);
        })) << traced.join(u'\n').toStdString();
        // Clears away what the failed start left behind, so the next case begins from the same
        // state as the first.
        TearDown();
        SetUp();
    }
}
