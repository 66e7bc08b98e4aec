// The simulated motors keep their committed values and user IDs from one run of
// the program to the next, in a state file per scenario.

#include "ScopedEnv.h"
#include "netlib/sim/SimStateStore.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimBootLoader.h"
#include "netlib/sim/SimControl.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"
#include "platform/TickGuard.h"
#include "support/FaultyFileCalls.h"
#include "support/FolderFiles.h"
#include "support/Gate.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <cerrno>
#include <functional>
#include <optional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class SimState : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.isValid());
        appData.emplace("HALVANE_APPDATA_DIR", data.path());
        fresh.emplace("HALVANE_SIM_FRESH", "");
        platform::DebugOutput::setSink([this](const QString& line) { traced << line; });
    }
    void TearDown() override {
        lib.reset();
        fresh.reset();
        appData.reset();
        platform::DebugOutput::setSink({});
    }

    /// The program starting: the application object, port 3 online.
    void start() {
        lib.reset();
        lib = netlib::createNetLib();
        lib->setPortList(QStringLiteral("3"));
        lib->setPortsOpen(true);
        clock.clock.advanceMs(1000);
        ASSERT_EQ(lib->Nodes().Count(), 2);
    }
    /// The program ending and starting again.
    void restart() { start(); }

    netlib::PhysDriveObj* node(int i) const { return lib->Nodes().Item(i); }
    double value(int i, int number) const { return node(i)->Param(number)->Value()->DblValue(); }
    void write(int i, int number, double v) { node(i)->Param(number)->Value()->setDblValue(v); }
    QString statePath() const { return netlib::sim::SimStateStore::pathFor(QStringLiteral("default")); }
    QStringList filesBeside() const {
        return QDir(QFileInfo(statePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    }
    void writeState(const QByteArray& text) const {
        QDir().mkpath(QFileInfo(statePath()).absolutePath());
        QFile f(statePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir data;
    std::optional<testsupport::ScopedEnv> appData, fresh;
    platform::ScopedManualClock clock;
    std::unique_ptr<netlib::NetLib> lib;
    QStringList traced;
};

} // namespace

TEST_F(SimState, RenameAndCommittedValuesSurviveARestart) {
    start();
    EXPECT_EQ(statePath(), data.path() + QStringLiteral("/Dalvor/Halvane/sim-state/default.json"));
    node(2)->setUserID(QStringLiteral("Spindle"));
    write(2, 23, 4000); // tracking limit, committed at once
    // Kept on the next background tick, before the program ends (a killed program keeps it too):
    // the tick hands the file to the store's writer thread.
    clock.clock.advanceMs(300);
    netlib::sim::SimControl::network(*lib).stateStore()->flush();
    QFile kept(statePath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("Spindle"));
    kept.close();

    restart();
    EXPECT_EQ(node(2)->UserID(), QStringLiteral("Spindle"));
    EXPECT_EQ(value(2, 23), 4000);
    EXPECT_EQ(node(1)->UserID(), QStringLiteral("Axis A"));
    EXPECT_EQ(value(1, 23), 8000);
    // A reset of the node goes back to the kept values, not to the scenario's.
    node(2)->ResetNode();
    clock.clock.advanceMs(1500);
    EXPECT_EQ(node(2)->UserID(), QStringLiteral("Spindle"));
    EXPECT_EQ(value(2, 23), 4000);
    // The file is replaced atomically: nothing else is left beside it.
    EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("default.json")});
}

TEST_F(SimState, ValuesThatWereNotCommittedResetWithTheNodeAndAreNotKept) {
    start();
    netlib::FieldObj* optimizer = node(1)->Param(168)->Field(QStringLiteral("Optimizer Running"));
    write(1, 1, 11000); // committed
    optimizer->setFieldVal(1);
    write(1, 1, 15000); // while the optimizer runs: the present value only
    clock.clock.advanceMs(300);
    EXPECT_EQ(value(1, 1), 15000);

    restart();
    EXPECT_EQ(value(1, 1), 11000);
    EXPECT_EQ(node(1)->Param(168)->Field(QStringLiteral("Optimizer Running"))->FieldVal(), 0);
    write(1, 1, 12000);
    node(1)->Param(1)->Value()->CommitValue(12000);
    node(1)->Param(168)->Field(QStringLiteral("Optimizer Running"))->setFieldVal(1);
    write(1, 1, 13000);
    node(1)->ResetNode();
    clock.clock.advanceMs(1500);
    EXPECT_EQ(value(1, 1), 12000);
}

TEST_F(SimState, FreshStartsFromTheScenarioAndKeepsThatFromThenOn) {
    start();
    node(2)->setUserID(QStringLiteral("Spindle"));
    write(2, 23, 4000);
    restart();
    ASSERT_EQ(node(2)->UserID(), QStringLiteral("Spindle"));

    qputenv("HALVANE_SIM_FRESH", "1");
    restart();
    EXPECT_EQ(node(2)->UserID(), QStringLiteral("Axis B"));
    EXPECT_EQ(value(2, 23), 8000);
    qunsetenv("HALVANE_SIM_FRESH");
    restart();
    EXPECT_EQ(node(2)->UserID(), QStringLiteral("Axis B"));
    EXPECT_EQ(value(2, 23), 8000);
}

TEST_F(SimState, ADamagedFileIsKeptAsideAndChangesNoNode) {
    const QByteArray good =
        R"({"port":3,"position":0,"serial":1700101,"userId":"Kept","values":{"23":4000},"texts":{}})";
    const auto file = [](const QByteArray& nodes) {
        return R"({"format":"halvane-sim-state","version":1,"scenario":"default","nodes":[)" + nodes + "]}";
    };
    const struct {
        QByteArray text;
        const char* fault;
    } cases[] = {
        {"{\"format\":\"halvane-sim-state\",", "not valid JSON"},
        {R"({"format":"halvane-sim-state","version":2,"scenario":"default","nodes":[]})", "\"version\""},
        {file(good + R"(,{"port":3,"position":1,"serial":1700102,"colour":1,"values":{},"texts":{}})"),
         "unknown key \"colour\""},
        {file(good + R"(,{"port":3,"position":1,"serial":1700102,"values":{"23":-5},"texts":{}})"),
         "parameter 23 must be a number between"},
        {file(good + R"(,{"port":3,"position":1,"serial":1700102,"values":{"18":1},"texts":{}})"),
         "parameter \"18\" is not a kept number"}, // read-only
        {file(good + R"(,{"port":3,"position":1,"serial":1700102,"values":{"175":1},"texts":{}})"),
         "parameter \"175\" is not a kept number"}, // volatile
        {file(R"({"port":1e300,"position":0,"serial":1,"values":{},"texts":{}})"), "\"port\""},
        {file(good + R"(,{"port":3,"position":1,"serial":1700102,"values":{},"texts":{},"firmware":{"class":)"
                     R"("nodeNone","nodeType":96,"version":"1.7.20","chip":"DAL32BRX12","imageCode":7020,)"
                     R"("flashedClass":"nodeZORBMotor","flashedNodeType":96}})"),
         "unknown class \"nodeNone\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        lib.reset();
        for (const QString& f : filesBeside())
            QFile::remove(QFileInfo(statePath()).absolutePath() + u'/' + f);
        writeState(c.text);
        traced.clear();
        start();
        // Nothing of the file reached a node, not even its sound first entry.
        EXPECT_EQ(node(1)->UserID(), QStringLiteral("Axis A"));
        EXPECT_EQ(value(1, 23), 8000);
        const QStringList aside = filesBeside().filter(QStringLiteral("default.json.damaged-"));
        ASSERT_EQ(aside.size(), 1) << filesBeside().join(u' ').toStdString();
        QFile kept(QFileInfo(statePath()).absolutePath() + u'/' + aside[0]);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.text);
        ASSERT_EQ(traced.size(), 1);
        EXPECT_TRUE(traced[0].contains(statePath())) << traced[0].toStdString();
        EXPECT_TRUE(traced[0].contains(QLatin1String(c.fault))) << traced[0].toStdString();
        // The saves since write a sound file of the present state, which the next start reads.
        node(1)->setUserID(QStringLiteral("After"));
        restart();
        EXPECT_EQ(node(1)->UserID(), QStringLiteral("After"));
        EXPECT_EQ(filesBeside().size(), 2);
    }
}

TEST_F(SimState, ANodeTheScenarioNoLongerHasIsLeftOut) {
    writeState(R"({"format":"halvane-sim-state","version":1,"scenario":"default","nodes":[
        {"port":3,"position":1,"serial":999,"userId":"Other motor","values":{},"texts":{}},
        {"port":3,"position":0,"serial":1700101,"userId":"Kept","values":{"23":4000},"texts":{}}]})");
    start();
    EXPECT_EQ(node(1)->UserID(), QStringLiteral("Kept"));
    EXPECT_EQ(value(1, 23), 4000);
    // Asked to keep what it committed, the motor answers once the file holds what the nodes keep, and
    // only that: the entry left out is gone from it.
    EXPECT_EQ(node(1)->WaitCommittedKept(5000), QString());
    EXPECT_FALSE(testsupport::bytesOf(statePath()).contains("Other motor"));
    EXPECT_TRUE(testsupport::bytesOf(statePath()).contains("\"Kept\""));
    EXPECT_EQ(node(2)->UserID(), QStringLiteral("Axis B"));
    EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("default.json")});
}

TEST_F(SimState, EachKeptChangeReachesTheFileAfterQuietTicks) {
    start();
    const auto kept = [this] {
        netlib::sim::SimControl::network(*lib).stateStore()->flush(); // what the writer thread holds
        QFile f(statePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const struct {
        const char* what;
        std::function<void()> change;
        const char* shows;   // in the file after the change
        const char* goneOf;  // no longer in it (empty: nothing)
    } changes[] = {
        {"a rename", [&] { node(2)->setUserID(QStringLiteral("Spindle")); }, "\"Spindle\"", ""},
        {"a committed value", [&] { write(1, 23, 4000); }, "\"23\": 4000", ""},
        {"a value committed without a write", [&] { node(2)->Param(23)->Value()->CommitValue(5000); },
         "\"23\": 5000", ""},
        {"the value back to the scenario's", [&] { write(1, 23, 8000); }, "\"23\": 5000", "\"23\": 4000"},
        {"the name back", [&] { node(2)->setUserID(QStringLiteral("Axis B")); }, "\"23\": 5000", "\"Spindle\""},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        clock.clock.advanceMs(2000); // background ticks with nothing new
        const QByteArray before = kept();
        c.change();
        clock.clock.advanceMs(300);
        const QByteArray after = kept();
        EXPECT_NE(after, before);
        EXPECT_TRUE(after.contains(c.shows)) << after.toStdString();
        if (*c.goneOf) EXPECT_FALSE(after.contains(c.goneOf)) << after.toStdString();
    }
    // What the file holds is what the next run starts with.
    restart();
    EXPECT_EQ(node(2)->UserID(), QStringLiteral("Axis B"));
    EXPECT_EQ(value(1, 23), 8000);
    EXPECT_EQ(value(2, 23), 5000);
}

TEST_F(SimState, EachChangeReachesTheFileAtOnceWhileItsSyncToTheDiskIsCoalesced) {
    start();
    auto& store = *netlib::sim::SimControl::network(*lib).stateStore();
    const auto kept = [&] {
        store.flush(); // the writer thread has run: what a killed program leaves
        QFile f(statePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const int syncsBefore = store.syncs();
    // A tuning run commits one value after the other: twenty changes, each with a background tick.
    for (int i = 1; i <= 20; ++i) {
        write(1, 23, 4000 + i);
        clock.clock.advanceMs(300);
        const QByteArray text = kept();
        ASSERT_TRUE(text.contains(QByteArray("\"23\": ") + QByteArray::number(4000 + i))) << i << text.toStdString();
    }
    // Six seconds of changes: synced once, when the first write not synced was five seconds old.
    EXPECT_EQ(store.syncs() - syncsBefore, 1);
    // The last changes are synced five seconds after the first of them, and nothing more then.
    clock.clock.advanceMs(netlib::sim::SimStateStore::kSyncMs);
    store.flush();
    EXPECT_EQ(store.syncs() - syncsBefore, 2);
    clock.clock.advanceMs(3 * netlib::sim::SimStateStore::kSyncMs);
    store.flush();
    EXPECT_EQ(store.syncs() - syncsBefore, 2);
    // A change just before the program ends is synced as the network goes, and the next run has it.
    write(1, 23, 4100);
    restart();
    EXPECT_EQ(value(1, 23), 4100);
    EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("default.json")});
    // Written through a temporary file, readable as any file the program saves.
    EXPECT_TRUE(QFileInfo(statePath()).permissions().testFlag(QFileDevice::ReadOther));
}

TEST_F(SimState, AChangeUndoneBeforeTheNextBackgroundTickWritesAndSyncsNothing) {
    start();
    auto& store = *netlib::sim::SimControl::network(*lib).stateStore();
    write(1, 23, 4000);
    clock.clock.advanceMs(300);
    clock.clock.advanceMs(netlib::sim::SimStateStore::kSyncMs);
    store.flush();
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(statePath()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t written = inode(); // each write renames a new file over the old one
    ASSERT_NE(written, ino_t(0));
    const int syncs = store.syncs();
    // The node's name changes and changes back between two background ticks: the file's text
    // would be the same, so the file is neither written again nor synced.
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(*lib, 3, 0);
    const QString name = sim->userId();
    sim->setUserId(QStringLiteral("Spindle"));
    sim->setUserId(name);
    clock.clock.advanceMs(300);
    clock.clock.advanceMs(2 * netlib::sim::SimStateStore::kSyncMs);
    store.flush();
    EXPECT_EQ(inode(), written);
    EXPECT_EQ(store.syncs(), syncs);
    // The next real change is written and synced.
    write(1, 23, 4002);
    clock.clock.advanceMs(300);
    clock.clock.advanceMs(netlib::sim::SimStateStore::kSyncMs);
    store.flush();
    EXPECT_NE(inode(), written);
    EXPECT_EQ(store.syncs(), syncs + 1);
}

TEST_F(SimState, AChangeTheFileCouldNotTakeIsWrittenOnceItCan) {
    start();
    auto& network = netlib::sim::SimControl::network(*lib);
    // The writes the start handed to the writer thread are done first: one still under way would
    // put the file back after it was removed.
    network.stateStore()->flush();
    // A folder where the file belongs: the write fails.
    QFile::remove(statePath());
    ASSERT_TRUE(QDir().mkpath(statePath() + QStringLiteral("/in-the-way")));
    node(2)->setUserID(QStringLiteral("Spindle"));
    clock.clock.advanceMs(300);
    network.stateStore()->flush();
    ASSERT_FALSE(QFileInfo(statePath()).isFile());
    // Once the way is clear the next background tick writes the change, with nothing new to tell.
    ASSERT_TRUE(QDir(statePath()).removeRecursively());
    clock.clock.advanceMs(300);
    network.stateStore()->flush();
    QFile kept(statePath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("\"Spindle\""));
}

TEST_F(SimState, TheFirmwareTheBootLoaderLeftIsKeptOverARestart) {
    const netlib::FirmwareImage newer{QStringLiteral("DAL32BRX12"), 0x01070014, QStringLiteral("1.7.20"), 7020, {}};
    const auto flash = [&](bool interrupted) {
        netlib::sim::SimNode* sim = netlib::sim::SimControl::node(*lib, 3, 0);
        ASSERT_TRUE(sim->startBootLoader());
        netlib::sim::SimBootLoader loader;
        const auto progress = [&](int percent, const QString&) {
            if (interrupted && percent >= 50) sim->setPoweredOff(true); // power lost mid-write
        };
        try {
            loader.writeImage(*sim, newer, progress);
        } catch (const netlib::OutsideError&) {
            ASSERT_TRUE(interrupted);
        }
    };
    const struct {
        const char* what;
        std::function<void()> before; // what the run before the restart did
        const char* className;
        std::uint32_t firmware;
        bool inBootLoader;
        double trackingLimit; // P23 of the node after the restart
    } cases[] = {
        {"updated, the network restarted",
         [&] {
             flash(false);
             lib->RestartNetworks();
             clock.clock.advanceMs(1000);
             write(1, 23, 4000);
         },
         "nodeZORBMotor", 0x01070014, false, 4000},
        {"updated, the program ended before the network restarted", [&] { flash(false); }, "nodeZORBMotor",
         0x01070014, false, 8000},
        {"the boot loader left mid-write", [&] { flash(true); }, "DriveVirgin", 0, true, 8000},
        {"a file without the firmware",
         [&] {
             lib.reset();
             writeState(R"({"format":"halvane-sim-state","version":1,"scenario":"default","nodes":[
                 {"port":3,"position":0,"serial":1700101,"values":{"23":4000},"texts":{}}]})");
         },
         "nodeZORBMotor", 0x0107000C, false, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qputenv("HALVANE_SIM_FRESH", "1");
        start();
        qunsetenv("HALVANE_SIM_FRESH");
        c.before();
        restart();
        const netlib::sim::SimNode* sim = netlib::sim::SimControl::node(*lib, 3, 0);
        EXPECT_EQ(sim->identity().className, QLatin1String(c.className));
        EXPECT_EQ(sim->identity().firmware, c.firmware);
        EXPECT_EQ(sim->inBootLoader(), c.inBootLoader);
        EXPECT_EQ(sim->committed(23), c.trackingLimit);
        if (c.firmware == newer.version) EXPECT_EQ(sim->param(21)->raw(), newer.imageCode);
        // The other node keeps the scenario's firmware; a second restart changes nothing.
        EXPECT_EQ(netlib::sim::SimControl::node(*lib, 3, 1)->identity().firmware, 0x0107000Cu);
        restart();
        EXPECT_EQ(netlib::sim::SimControl::node(*lib, 3, 0)->identity().firmware, c.firmware);
        EXPECT_FALSE(filesBeside().join(u' ').contains(QLatin1String("damaged")));
    }
}

namespace {

/// A disk that keeps other bytes than it was given for the simulated motors' file, and says it kept them.
class ChangingDisk : public platform::FileCalls {
public:
    ChangingDisk() { m_before = platform::FileCalls::set(this); }
    ~ChangingDisk() override { platform::FileCalls::set(m_before); }
    ChangingDisk(const ChangingDisk&) = delete;
    ChangingDisk& operator=(const ChangingDisk&) = delete;
    ssize_t write(int fd, const void* data, size_t size) override {
        QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
        if (bytes.contains("halvane-sim-state")) bytes.replace("4000", "4001");
        const ssize_t n = platform::FileCalls::write(fd, bytes.constData(), size);
        return n;
    }

private:
    platform::FileCalls* m_before = nullptr;
};

} // namespace

// A motor asked to keep what it committed answers only once its memory holds it: the file holds the
// values, synced, and reads back as written, without waiting for the network's next tick. A memory
// that cannot take them, a motor that does not answer or cannot keep anything now, and a writer held
// past the wait are told as such, never as kept.
TEST_F(SimState, AMotorSaysItKeepsWhatItCommittedOnlyOnceItsFileHoldsIt) {
    const netlib::FirmwareImage newer{QStringLiteral("DAL32BRX12"), 0x01070014, QStringLiteral("1.7.20"), 7020, {}};
    using Call = testsupport::FaultyFileCalls::Call;
    const QString onState = QStringLiteral("sim-state");
    std::optional<testsupport::FaultyFileCalls> faults;
    std::optional<ChangingDisk> changing;
    std::optional<testsupport::Gate> gate;
    const struct {
        const char* what;
        std::function<void()> before; ///< after the value is committed, before the motor is asked
        double waitMs;
        QString fault; ///< what the answer starts with (empty: kept)
        bool onDisk;   ///< the file holds the committed value after the answer
    } cases[] = {
        {"its memory takes it", [] {}, 5000, {}, true},
        {"the file's rename refused",
         [&] { faults.emplace().add({Call::Rename, EROFS, 0, onState}); },
         5000, QStringLiteral("its memory could not be written (%1)").arg(platform::errorText(EROFS)), false},
        {"the file's sync failing",
         [&] { faults.emplace().add({Call::Sync, EIO, 0, onState}); },
         5000, QStringLiteral("its memory could not be written (%1)").arg(platform::errorText(EIO)), true},
        {"the disk keeping other bytes", [&] { changing.emplace(); }, 5000,
         QStringLiteral("its memory reads back otherwise than it was written"), false},
        {"its writer held past the wait",
         [&] { netlib::sim::SimControl::network(*lib).stateStore()->postToWriter([&] { gate->wait(); }); }, 200,
         QStringLiteral("the motor did not answer within 0.2 s"), false},
        {"the cable pulled", [&] { netlib::sim::SimControl::hub(*lib, 3)->setCablePulled(true); }, 5000,
         QStringLiteral("the node does not answer"), false},
        {"its firmware written, its network not restarted",
         [&] {
             netlib::sim::SimNode* sim = netlib::sim::SimControl::node(*lib, 3, 0);
             ASSERT_TRUE(sim->startBootLoader());
             netlib::sim::SimBootLoader().writeImage(*sim, newer, [](int, const QString&) {});
             sim->leaveBootLoader(); // as the flasher's end leaves it
         },
         5000, QStringLiteral("the node's firmware was written and its network has not restarted"), false},
        {"only its boot loader left (its write cut off, its network restarted)",
         [&] {
             netlib::sim::SimNode* sim = netlib::sim::SimControl::node(*lib, 3, 0);
             ASSERT_TRUE(sim->startBootLoader());
             try {
                 netlib::sim::SimBootLoader().writeImage(*sim, newer, [&](int percent, const QString&) {
                     if (percent >= 50) sim->setPoweredOff(true);
                 });
             } catch (const netlib::OutsideError&) {
             }
             lib->RestartNetworks();
             clock.clock.advanceMs(1000);
             ASSERT_TRUE(netlib::sim::SimControl::node(*lib, 3, 0)->bootLoaderOnly());
         },
         5000, QStringLiteral("the node runs only its boot loader"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gate.emplace();
        qputenv("HALVANE_SIM_FRESH", "1");
        start();
        qunsetenv("HALVANE_SIM_FRESH");
        netlib::sim::SimStateStore& store = *netlib::sim::SimControl::network(*lib).stateStore();
        store.flush();
        const int syncs = store.syncs();
        write(1, 23, 4000); // committed; no tick hands it over before the motor is asked
        c.before();
        const QString answer = node(1)->WaitCommittedKept(c.waitMs);
        // What the file holds once the motor has answered, before any tick or flush.
        const QByteArray onDisk = testsupport::bytesOf(statePath());
        faults.reset();
        changing.reset();
        if (c.fault.isEmpty()) {
            EXPECT_EQ(answer, QString());
            EXPECT_GT(store.syncs(), syncs) << "synced before the answer";
        } else {
            EXPECT_TRUE(answer.startsWith(c.fault)) << answer.toStdString();
        }
        EXPECT_EQ(onDisk.contains("\"23\": 4000"), c.onDisk) << onDisk.toStdString();
        gate->open();
        netlib::sim::SimControl::hub(*lib, 3)->setCablePulled(false);
        lib.reset();
    }
}

// The motor's answer comes once: from the writer thread after the wait has given up, nobody hears it.
TEST_F(SimState, AnAnswerAfterTheWaitGaveUpIsDropped) {
    start();
    netlib::sim::SimStateStore& store = *netlib::sim::SimControl::network(*lib).stateStore();
    testsupport::Gate gate;
    store.postToWriter([&] { gate.wait(); });
    write(1, 23, 4000);
    EXPECT_EQ(node(1)->WaitCommittedKept(50), QStringLiteral("the motor did not answer within 0.05 s"));
    gate.open();
    store.flush(); // the late answer runs here, into nothing
    EXPECT_EQ(node(1)->WaitCommittedKept(5000), QString());
    EXPECT_TRUE(testsupport::bytesOf(statePath()).contains("\"23\": 4000"));
}

// Inside the network's tick no event loop may run: the wait for the motor's answer is reported (a
// caller to move out of the tick) and waits without one.
TEST_F(SimState, AWaitForTheMotorsMemoryInsideATickIsReportedAndRunsNoEventLoop) {
    start();
    write(1, 23, 4000);
    QString answer = QStringLiteral("(not asked)");
    bool loopRan = false;
    QObject context; // the call goes with the test when no loop ran it
    QTimer::singleShot(0, &context, [&] { loopRan = true; });
    {
        const platform::TickGuard::Scope tick;
        EXPECT_NONFATAL_FAILURE(answer = node(1)->WaitCommittedKept(5000), "a wait for a motor's memory");
    }
    EXPECT_EQ(answer, QString());
    EXPECT_FALSE(loopRan) << "no event loop ran inside the tick";
    EXPECT_TRUE(testsupport::bytesOf(statePath()).contains("\"23\": 4000"));
}
