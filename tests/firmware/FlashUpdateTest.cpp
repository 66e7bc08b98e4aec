// The firmware update run on the simulated network: a full update with the
// configuration restored, the refusals that write nothing, a cable pulled
// mid-write and the recovery, and the panel's own rules while busy.

#include "FaultyFileCalls.h"
#include "FileStepFaults.h"
#include "GuiThreadFileCalls.h"
#include "ScopedEnv.h"
#include "SimFixture.h"
#include "WritableParams.h"

#include "ScriptedDialogs.h"
#include "TestPaths.h"
#include "controls/Indicators.h"
#include "halvane/firmware/FlashRecoveryStore.h"
#include "halvane/firmware/FlashRestore.h"
#include "halvane/firmware/frmFlashUpdate.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/Flasher.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"
#include "platform/FileWorker.h"
#include "platform/InterruptedSaves.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace
// beside QString and not in the unnamed namespace below. With it a failed comparison prints
// readable text in quotes.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using halvane::frmFlashUpdate;
using netlib::sim::SimNode;

namespace {

// The folder macro is a string literal and joins with "/" at compile time; the name is the file
// name of a test image in that folder.
QString rom(const char* name) {
    return QStringLiteral(HALVANE_FIRMWARE_DIR "/") + QString::fromLatin1(name);
}

/// The entries of the temporary folder an update could leave behind, once the file worker has run
/// what was handed to it (the staging folder goes there).
QStringList flashLeftovers() {
    platform::FileWorker::shared().flush();
    return QDir::temp().entryList({QStringLiteral("halvane-flash-*"), QStringLiteral("flashConfig*")},
                                  QDir::AllEntries | QDir::NoDotAndDotDot);
}

// A test starts a scenario with begin(), attaches a panel to a node, queues the answers for the
// dialogs and clicks start. The click returns when the run is over, so the messages in
// dialogs.shown and the texts in statuses can be read straight after it. Both lists keep growing
// over several runs, so a test that runs twice clears what it wants to count.
class FlashUpdateTest : public SimFixture {
protected:
    void SetUp() override {
        // The kept configurations go to a data folder of this test, which goes with it.
        ASSERT_TRUE(data.isValid());
        // The data folder is redirected before the network starts and before a panel exists, so
        // that kept configurations land in this test's own folder. The temporary folder is listed
        // first as well: TearDown() compares with that list and so blames the test just for
        // entries that are new.
        appData.emplace("HALVANE_APPDATA_DIR", data.path());
        tempBefore = flashLeftovers();
        begin(netlib::sim::Scenario::builtIn());
    }
    // Goes down in the reverse order of use: the panel is attached to lib and must go before the
    // network does, and the driver functions must let go of lib too. The leftovers are checked
    // last, when nothing is running that could still remove or add a file.
    void TearDown() override {
        panel.reset();
        netlib::setDriverNetLib(nullptr);
        SimFixture::TearDown();
        appData.reset();
        for (const QString& entry : flashLeftovers())
            EXPECT_TRUE(tempBefore.contains(entry)) << "left in the temporary folder: " << entry.toStdString();
    }
    /// The folder the updates keep the motors' configurations in.
    QString keptFolder() const { return data.path() + QStringLiteral("/Dalvor/Halvane/firmware-backups"); }
    /// Every file in the kept folder, hidden ones (unfinished saves) too, once the file worker has
    /// run the removals handed to it.
    QStringList keptFiles() const {
        platform::FileWorker::shared().flush();
        return QDir(keptFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    /// Whether path is on the disk once the file worker has run the removals handed to it.
    static bool onDisk(const QString& path) {
        platform::FileWorker::shared().flush();
        return QFile::exists(path);
    }
    // The file is named after the motor's serial, parameter 59, and not after the node object or
    // its number. That is how a motor is found again after new firmware has given it a new node
    // object. The parameter is a double, hence the rounding: a serial of 100 gives node-100.mtr.
    QString keptMotorFile(const netlib::PhysDriveObj* n) const {
        return keptFolder() +
               QStringLiteral("/node-%1.mtr").arg(std::llround(n->Param(59)->Value()->DblValue()));
    }

    /// What an update must leave as it was in a node it did not write: every writable parameter
    /// live and kept, the firmware, the user ID and the motor file name.
    struct Untouched {
        std::map<int, QString> live, kept;
        QString firmware, className, userId, fileName;
        // The defaulted comparison covers every member, so a value added to the snapshot is
        // compared without further work.
        bool operator==(const Untouched&) const = default;
    };
    static Untouched untouched(SimNode* s) {
        const netlib::PhysDriveObj* n = s->api();
        return {testsupport::writableParams(*s),
                testsupport::keptParams(*s),
                n->FirmwareRevision(),
                n->typeName(),
                n->UserID(),
                n->ConfigFileName()};
    }

    // Used at the start and again inside loops that need a fresh network per case. The driver
    // functions are set after start(), since lib must already be the new network. Node pointers
    // taken before the call belong to the previous network and have to be fetched again.
    void begin(const netlib::sim::Scenario& s) {
        start(s);
        netlib::setDriverNetLib(lib);
    }

    /// A panel attached to node n of the network object.
    frmFlashUpdate& attach(netlib::PhysDriveObj* n) {
        // Replaces the panel of an earlier attach(), so a reference returned by that call must not
        // be used any more. Tests that run twice attach again, because the panel closes itself
        // after a run.
        panel = std::make_unique<frmFlashUpdate>();
        panel->setFirmwareFolder(QStringLiteral(HALVANE_FIRMWARE_DIR "/"));
        // The pauses of a run move the simulated time forward instead of waiting, which lets the
        // simulated nodes restart while the update waits for them.
        panel->setSleeper([this](int ms) { advance(ms); });
        QObject::connect(panel.get(), &frmFlashUpdate::statusShown,
                         [this](int percent, const QString& text) { statuses.append({percent, text}); });
        netlib::NetLib* net = lib;
        QWidget* parent = nullptr;
        QObject* app = nullptr;
        panel->NetRef()->AttachFrame(net, n, parent, app);
        return *panel;
    }

    /// Start with file chosen in the dialog; afterwards the networks settle (the run ends with a reset).
    void runWith(const char* file) {
        // The answer has to be queued before the click, since the file dialog opens inside it.
        // Tests that cut the connection or want to look at the node straight after the run call
        // startCmd_Click() themselves and leave out the advance.
        dialogs.answerFile(rom(file));
        panel->startCmd_Click();
        advance(2000);
    }

    /// The node now on the network at the position of Axis A.
    netlib::PhysDriveObj* first() const { return node(1); }

    // Counts written parameters and commits in the node's log. Text commands are a separate kind
    // of entry, so a test that claims an untouched motor also checks textCommands().
    bool anyWrite(SimNode* s) const {
        return s->logCount(SimNode::LogEntry::Write) + s->logCount(SimNode::LogEntry::Commit) > 0;
    }

    /// The one message the run ended with: it says the update completed and names each node's versions.
    void expectCompleted(const QStringList& nodeLines) const {
        // The count is exact, so a question asked during the run would fail here too. ASSERT
        // leaves this helper alone; the calling test goes on.
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text,
                  QStringLiteral("The firmware update completed.\r\n\r\n") + nodeLines.join(QStringLiteral("\r\n")));
        EXPECT_EQ(dialogs.shown[0].style & platform::Msg::IconMask, platform::Msg::Information);
    }
    // The line as the end message gives it, with the node number and user ID read from n at the
    // time of the call. The last three texts go in with one arg() call, so a percent sign in the
    // user ID is not taken for a place marker.
    static QString updatedLine(const netlib::PhysDriveObj* n, const char* before, const char* after) {
        return QStringLiteral("Node %1 (%2): firmware %3 before, %4 now.")
            .arg(n->NodeNumber())
            .arg(n->UserID(), QString::fromLatin1(before), QString::fromLatin1(after));
    }

    struct Status {
        int percent;
        QString text;
    };
    QTemporaryDir data;
    std::optional<testsupport::ScopedEnv> appData;
    QStringList tempBefore;
    testsupport::ScriptedDialogs dialogs;
    std::unique_ptr<frmFlashUpdate> panel;
    QList<Status> statuses;
};

TEST_F(FlashUpdateTest, FullUpdateRestoresTheConfiguration) {
    netlib::PhysDriveObj* axis = first();
    // These values are changed from what the scenario gives so that a restore can be told from
    // defaults: two parameters, the user ID and the motor file name must all come back, and the
    // serial must stay the same.
    const double serial = axis->Param(59)->Value()->DblValue();
    axis->Param(7)->Value()->setDblValue(1500);
    axis->setUserID(QStringLiteral("Spindle"));
    axis->setConfigFileName(QStringLiteral("/machines/spindle"));
    axis->Param(58)->Value()->setDblValue(7);
    ASSERT_NE(axis->FirmwareRevision(), QStringLiteral("1.7.20"));

    attach(axis);
    runWith("brx-1.7.20.rom");

    expectCompleted({updatedLine(axis, "1.7.12", "1.7.20")});
    netlib::PhysDriveObj* after = first();
    ASSERT_NE(after, axis) << "a new firmware is a new node object";
    EXPECT_EQ(after->FirmwareRevision(), QStringLiteral("1.7.20"));
    EXPECT_EQ(after->Param(21)->Value()->DblValue(), 7020);
    EXPECT_EQ(after->Param(59)->Value()->DblValue(), serial);
    EXPECT_EQ(after->Param(7)->Value()->DblValue(), 1500);
    EXPECT_EQ(after->UserID(), QStringLiteral("Spindle"));
    EXPECT_EQ(after->ConfigFileName(), QStringLiteral("/machines/spindle"));
    EXPECT_EQ(after->Param(58)->Value()->DblValue(), 7);
    EXPECT_EQ(node(2)->FirmwareRevision(), QStringLiteral("1.7.12")) << "Axis B untouched";

    // The bar: saving at 100 %, the flasher's steps rising to 90 %, then reset, restore, done.
    QStringList texts;
    for (const Status& s : statuses)
        texts << s.text;
    ASSERT_GE(statuses.size(), 6);
    EXPECT_EQ(statuses.first().text, QStringLiteral("Flash Status: Saving Configuration"));
    // Walks the steps between saving and resetting. It starts at 1 because the first status shows
    // 100 % for the saved configuration, which would break the rising order. When the loop ends, i
    // points at the resetting step, and the tail below is taken from there.
    int last = -1;
    int i = 1;
    for (; i < statuses.size() && !statuses[i].text.endsWith(QStringLiteral("Resetting Config")); ++i) {
        EXPECT_GE(statuses[i].percent, last) << texts.join(QStringLiteral(" | ")).toStdString();
        last = statuses[i].percent;
    }
    // The flasher's own 100 % is shown as 90, which leaves the last tenth of the bar for the reset
    // and the restore.
    EXPECT_EQ(last, 90);
    EXPECT_TRUE(texts.contains(QStringLiteral("Flash Status: Programming")));
    const QStringList tail = texts.mid(i);
    EXPECT_EQ(tail, (QStringList{QStringLiteral("Flash Status: Resetting Config"),
                                 QStringLiteral("Flash Status: Restoring Original Config"),
                                 QStringLiteral("Flash Status: Completed 1 of 1"),
                                 QStringLiteral("Flash Status: Finalizing Reset")}));
    for (const Status& s : statuses)
        EXPECT_LE(s.percent, 100);
    EXPECT_EQ(statuses.last().percent, 100);
    EXPECT_FALSE(panel->busy());
}

// The first run takes both nodes of the adapter, although the panel is attached to one of them.
// The second run finds both at the version of the file and ends with a status text alone: no
// message box, and 100 % on the bar.
TEST_F(FlashUpdateTest, MultiNodeUpdatesEveryNodeOfTheAdapterThenNoneIsLeft) {
    attach(first()).multiFlashChk()->setChecked(true);
    runWith("brx-1.7.20.rom");
    expectCompleted({updatedLine(first(), "1.7.12", "1.7.20"), updatedLine(node(2), "1.7.12", "1.7.20")});
    EXPECT_EQ(first()->FirmwareRevision(), QStringLiteral("1.7.20"));
    EXPECT_EQ(node(2)->FirmwareRevision(), QStringLiteral("1.7.20"));
    QStringList texts;
    for (const Status& s : statuses)
        texts << s.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("Flash Status: Completed 2 of 2")));

    statuses.clear();
    dialogs.shown.clear();
    attach(first()).multiFlashChk()->setChecked(true);
    runWith("brx-1.7.20.rom");
    EXPECT_TRUE(dialogs.shown.empty()) << "nothing was written";
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last().text, QStringLiteral("Flash Status: No nodes required updates."));
    EXPECT_EQ(statuses.last().percent, 100);
}

// Each file goes through a fresh network and must end in one message that names the reason and the
// version still running. The first two files are sound but do not suit the motor; the others are
// refused for the image itself.
TEST_F(FlashUpdateTest, RefusedFilesWriteNothing) {
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"fyk50-1.7.5.rom", "The selected firmware is not compatible with your drive."},
        {"brx-1.8.0.rom", "version=1.8.0, max allowed version=1.7.65535"},
        // A damaged image, one that holds nothing and one with bytes after its image: the same refusal.
        {"brx-1.7.20-badcrc.rom", "brx-1.7.20-badcrc.rom: the firmware image is damaged (its checksum does not match)"},
        {"brx-1.7.20-empty.rom", "brx-1.7.20-empty.rom: the firmware image is damaged (it holds no image bytes)"},
        {"brx-1.7.20-trailing.rom", "brx-1.7.20-trailing.rom: the firmware image is damaged (4101 bytes follow the image)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        begin(netlib::sim::Scenario::builtIn());
        // The log is emptied after the network has started, so an entry found below can come just
        // from the update.
        sim(1)->clearLog();
        dialogs.shown.clear();
        attach(first());
        dialogs.answerFile(rom(c.file));
        panel->startCmd_Click();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Firmware update refused: ")))
            << dialogs.shown[0].text.toStdString();
        EXPECT_TRUE(dialogs.shown[0].text.contains(QString::fromLatin1(c.says))) << dialogs.shown[0].text.toStdString();
        EXPECT_TRUE(dialogs.shown[0].text.endsWith(
            QStringLiteral("The update was refused before anything was written: the motor still runs firmware 1.7.12.")))
            << dialogs.shown[0].text.toStdString();
        // The three checks complement each other: no parameter or commit was written, no text
        // command asked for the boot loader, and the node did not end up in it by another way.
        EXPECT_FALSE(anyWrite(sim(1)));
        EXPECT_TRUE(sim(1)->textCommands().isEmpty());
        EXPECT_FALSE(sim(1)->inBootLoader());
        EXPECT_EQ(first()->FirmwareRevision(), QStringLiteral("1.7.12"));
    }
}

TEST_F(FlashUpdateTest, IncompatibleReportListsNodeAndFileLines) {
    attach(first());
    dialogs.answerFile(rom("fyk50-1.7.5.rom"));
    panel->startCmd_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // The whole text is compared, with its blank lines and the order of the node and file lines.
    // The node number is the one part that varies.
    const QString expected = QStringLiteral("Firmware update refused: The selected firmware is not compatible with your "
                                            "drive.\r\n\r\nNode %1[Chip=DAL32BRX12, version=1.7.12]\r\n\r\n"
                                            "Flash file: Chip=DAL32FYK50, version=1.7.5\r\n\r\n"
                                            "The update was refused before anything was written: the motor still "
                                            "runs firmware 1.7.12.")
                                 .arg(first()->NodeNumber());
    EXPECT_EQ(dialogs.shown[0].text, expected);
    EXPECT_EQ(dialogs.shown[0].style & platform::Msg::IconMask, platform::Msg::Critical);
}

TEST_F(FlashUpdateTest, TraceFlagOverrideIsConfirmedAndTheBootLoaderStillRefusesAnotherChip) {
    // The value 3 has the bits 1 and 2 set; the message expected below names flag 2. The flags are
    // global and not part of the network, so begin() does not clear them and the test sets them
    // back to 0 at its end.
    halvane::DebuggingFlags::SetDebugFlags(3);
    for (const int answer : {int(platform::Msg::Cancel), int(platform::Msg::OK)}) {
        SCOPED_TRACE(answer);
        begin(netlib::sim::Scenario::builtIn());
        dialogs.shown.clear();
        sim(1)->clearLog();
        attach(first());
        dialogs.answer(answer);
        // The image is for a FYK50 chip while the node runs a BRX12. With OK the panel's own test
        // is passed over, and the boot loader is the one to refuse, which gives the second
        // message. With Cancel the run ends at the question.
        runWith("fyk50-1.7.5.rom");
        ASSERT_GE(dialogs.shown.size(), 1u);
        EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("The compatibility test is overridden (trace flag 2)")));
        if (answer == platform::Msg::Cancel) {
            EXPECT_EQ(dialogs.shown.size(), 1u);
            EXPECT_TRUE(sim(1)->textCommands().isEmpty());
        } else {
            ASSERT_EQ(dialogs.shown.size(), 2u);
            EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("refused an image for chip DAL32FYK50")))
                << dialogs.shown[1].text.toStdString();
        }
        // After OK the node may be waiting in its boot loader. The restart shows that the firmware
        // it had before is still there and runs.
        lib->RestartNetworks();
        advance(2000);
        EXPECT_EQ(first()->FirmwareVersionText(), QStringLiteral("DAL32BRX12")) << "the old firmware still runs";
        EXPECT_EQ(first()->FirmwareRevision(), QStringLiteral("1.7.12"));
    }
    halvane::DebuggingFlags::SetDebugFlags(0);
}

TEST_F(FlashUpdateTest, FactoryLevelFlashesEnabledMotorWithoutQuestionAndKeepsTheBackup) {
    // Level 8 is what makes this a factory-level run. The motor is enabled as well, which would
    // bring up a question otherwise, as the safety test below shows. The user ID is set to a value
    // the new firmware does not have by default, so its absence proves that no configuration was
    // put back.
    lib->Networks().Item(1)->setAccessLevel(8);
    first()->setEnableReq(true);
    advance(200);
    first()->setUserID(QStringLiteral("Spindle"));
    attach(first());
    runWith("brx-1.7.20.rom");
    EXPECT_EQ(first()->FirmwareRevision(), QStringLiteral("1.7.20"));
    EXPECT_NE(first()->UserID(), QStringLiteral("Spindle")) << "a factory-level run restores no configuration";
    ASSERT_EQ(dialogs.shown.size(), 1u) << "no safety question, only the end note";
    const QString note = dialogs.shown[0].text;
    EXPECT_TRUE(note.contains(QStringLiteral("the configuration was not restored (the factory access level")))
        << note.toStdString();
    // Cuts the path out of the note. The marker is 11 characters long, so the path starts at + 11,
    // and the last character is dropped because the sentence ends with a full stop.
    const qsizetype at = note.indexOf(QStringLiteral("is kept in "));
    ASSERT_GT(at, 0);
    const QString backup = note.mid(at + 11).chopped(1);
    EXPECT_TRUE(onDisk(backup));
}

TEST_F(FlashUpdateTest, CancelledFileDialogChangesNothing) {
    attach(first());
    // The switch is set beforehand because entering the boot loader clears it; that it is still on
    // shows that the entry was not begun. An empty answer to the file dialog stands for Cancel.
    lib->setEntrySwitch(true);
    dialogs.answerFile(std::nullopt);
    panel->startCmd_Click();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(lib->EntrySwitch());
    EXPECT_FALSE(anyWrite(sim(1)));
}

// Three states of the motor in which an update must not go ahead. The first two are refused
// outright; the third is a question answered with Cancel, after which the motor must still be
// enabled.
TEST_F(FlashUpdateTest, SafetyRefusals) {
    enum Setup { SpinOnPower, EnableInput, EnabledCancel };
    const struct {
        Setup setup;
        const char* says;
    } cases[] = {
        {SpinOnPower, "Cannot update firmware while in Spin on Power mode."},
        {EnableInput, "Hardware enable input is asserted."},
        {EnabledCancel, "Motor(s) Enabled."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        begin(netlib::sim::Scenario::load(QStringLiteral("firmware-platform1")));
        dialogs.shown.clear();
        switch (c.setup) {
        case SpinOnPower:
            first()->Param(171)->Field(QStringLiteral("Operational Mode"))->setFieldVal(2);
            break;
        case EnableInput:
            sim(1)->setHardwareEnable(true);
            break;
        case EnabledCancel:
            first()->setEnableReq(true);
            // Gives the enable request time to take effect before the update looks at the motor.
            advance(200);
            dialogs.answer(platform::Msg::Cancel);
            break;
        }
        // The setup above may have written to the node itself, so the log is emptied after it and
        // before the run.
        sim(1)->clearLog();
        attach(first());
        dialogs.answerFile(rom("brx-1.6.3.rom"));
        panel->startCmd_Click();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_TRUE(dialogs.shown[0].text.startsWith(QString::fromLatin1(c.says))) << dialogs.shown[0].text.toStdString();
        EXPECT_FALSE(anyWrite(sim(1)));
        EXPECT_TRUE(sim(1)->textCommands().isEmpty());
        EXPECT_EQ(first()->FirmwareRevision(), QStringLiteral("1.6.2"));
        if (c.setup == EnabledCancel) EXPECT_TRUE(first()->EnableReq());
    }
}

// The file is version 1.6.2, one build below the minimum of platform 1, and the node itself
// already runs 1.6.2. The running version is therefore no excuse for writing a file below the
// minimum.
TEST_F(FlashUpdateTest, PlatformOneRefusesFirmwareBelowItsMinimum) {
    begin(netlib::sim::Scenario::load(QStringLiteral("firmware-platform1")));
    attach(first());
    dialogs.answerFile(rom("brx-1.6.2.rom"));
    panel->startCmd_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("This hardware requires firmware version 1.6.3 or later.")));
}

// The run goes through three states: firmware with a configuration, a boot loader with half an
// image, and new firmware with the old configuration. The second update knows the configuration
// just from the files the first one kept, since a node in its boot loader has nothing to save.
TEST_F(FlashUpdateTest, CablePulledMidWriteThenTheNextUpdateBringsTheMotorBackAsItWas) {
    auto* hub = netlib::sim::SimControl::hub(*lib, 3);
    netlib::PhysDriveObj* axis = first();
    axis->setUserID(QStringLiteral("Spindle"));
    axis->setConfigFileName(QStringLiteral("/machines/spindle"));
    axis->Param(7)->Value()->setDblValue(1500);
    axis->Param(58)->Value()->setDblValue(7);
    attach(axis);
    bool pulled = false;
    QObject::connect(lib->Flasher(), &netlib::Flasher::Progress, [&](int percent, const QString&) {
        // The flag makes the cut happen once. The connection stays in place during the second
        // update, which has to run to its end with the cable in.
        if (percent >= 50 && !pulled) {
            pulled = true;
            hub->setCablePulled(true);
        }
    });
    dialogs.answerFile(rom("brx-1.7.20.rom"));
    panel->startCmd_Click();
    ASSERT_TRUE(pulled);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const QString message = dialogs.shown[0].text;
    // The text stops after the 5 on purpose: the cut comes at the first step at or above 50 %, and
    // the exact figure in the fifties depends on the size of the flasher's steps.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Flash Failed due to: Connection to the node lost at 5")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("network cable was disconnected")));
    EXPECT_FALSE(message.contains(QStringLiteral("refused"))) << "half an image was written";
    EXPECT_TRUE(message.contains(QStringLiteral("The next update of this motor (File > Firmware Update...) restores it")))
        << message.toStdString();
    const qsizetype at = message.indexOf(QStringLiteral("is kept in "));
    ASSERT_GT(at, 0) << message.toStdString();
    // More text follows the path in this message, so the path is taken up to the first ".mtr" and
    // the extension is put back on.
    const QString backup = message.mid(at + 11).section(QStringLiteral(".mtr"), 0, 0) + QStringLiteral(".mtr");
    EXPECT_TRUE(onDisk(backup)) << backup.toStdString();
    EXPECT_TRUE(backup.startsWith(keptFolder())) << backup.toStdString();
    EXPECT_EQ(dialogs.shown[0].style & platform::Msg::IconMask, platform::Msg::Critical);

    // The cable back and the network restarted: the node waits in its boot loader.
    hub->setCablePulled(false);
    lib->RestartNetworks();
    advance(2000);
    // A node that has no valid firmware shows up as DriveVirgin with version 0. This must hold
    // before the second update, or the test would be an ordinary update and not a recovery.
    ASSERT_EQ(first()->typeName(), QStringLiteral("DriveVirgin"));
    EXPECT_EQ(first()->FirmwareVersion(), 0u);
    EXPECT_EQ(node(2)->FirmwareRevision(), QStringLiteral("1.7.12")) << "the other node keeps running";

    // The next update writes the firmware and puts back what the motor was before the first.
    dialogs.shown.clear();
    statuses.clear();
    attach(first());
    runWith("brx-1.7.20.rom");
    // There was no version to report before this run, so the line says "boot loader only" in its
    // place.
    expectCompleted({updatedLine(first(), "boot loader only", "1.7.20")});
    netlib::PhysDriveObj* back = first();
    EXPECT_EQ(back->typeName(), QStringLiteral("nodeZORBMotor"));
    EXPECT_EQ(back->FirmwareRevision(), QStringLiteral("1.7.20"));
    EXPECT_EQ(back->UserID(), QStringLiteral("Spindle"));
    EXPECT_EQ(back->ConfigFileName(), QStringLiteral("/machines/spindle"));
    EXPECT_EQ(back->Param(7)->Value()->DblValue(), 1500);
    EXPECT_EQ(back->Param(58)->Value()->DblValue(), 7);
    QStringList texts;
    for (const Status& s : statuses)
        texts << s.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("Flash Status: Restoring Original Config")));
    EXPECT_FALSE(onDisk(backup)) << "nothing is left to recover";
    EXPECT_TRUE(QDir(keptFolder()).entryList(QDir::Files).isEmpty());
}

// Breaks one step at a time while the two files are kept, the motor file and its record. Whatever
// the step, the update must name the file or folder and the reason, tell the user what to do, and
// leave the motor and the folder as they were.
TEST_F(FlashUpdateTest, AConfigurationNotKeptWholeStopsTheUpdateBeforeTheMotorIsTouched) {
    using Step = testsupport::FileStepFaults::Step;
    // The files' unfinished saves ("<file>.XXXXXX"); any file (the folder's write check first).
    const QString motorFile = QStringLiteral("/node-\\d+\\.mtr\\.");
    // Both patterns end in a dot after the extension, so they match the temporary name a save
    // writes to and not the finished file. A rename is matched by its source name, which is why
    // the same patterns serve for that step too.
    const QString record = QStringLiteral("/node-\\d+\\.json\\.");
    const QString any = QStringLiteral(".");
    // Returns a function that makes the fault, not the fault itself. A FileStepFaults takes effect
    // as soon as it is constructed, so building it in the table would break the file calls of
    // other rows. shared_ptr<void> lets two unrelated types share a column and still runs the
    // right destructor.
    const auto seam = [](QString pattern, Step step, int error) {
        return [=]() -> std::shared_ptr<void> {
            return std::make_shared<testsupport::FileStepFaults>(step, error, pattern);
        };
    };
    // A real full disk as the system gives it: no file may grow (the signal ignored, write() fails).
    const auto noFileMayGrow = []() -> std::shared_ptr<void> {
        // Lowers the soft limit alone, so the earlier value can be set again without special
        // rights. By default SIGXFSZ ends the process; when it is ignored, write() fails with
        // "File too large". The destructor restores the limit before the signal handler, so no
        // write can meet the default action while the limit is still zero.
        struct Limit {
            rlimit before{};
            void (*signalBefore)(int) = nullptr;
            Limit() {
                getrlimit(RLIMIT_FSIZE, &before);
                signalBefore = std::signal(SIGXFSZ, SIG_IGN);
                rlimit none = before;
                none.rlim_cur = 0;
                setrlimit(RLIMIT_FSIZE, &none);
            }
            ~Limit() {
                setrlimit(RLIMIT_FSIZE, &before);
                std::signal(SIGXFSZ, signalBefore);
            }
        };
        return std::make_shared<Limit>();
    };
    // The advice follows from the kind of error. No space, an exceeded quota or a file that may
    // not grow ask for free space; a read-only folder or a denied permission ask for write access;
    // an input/output error or a file that reads back empty ask for a check of the disk.
    const QString freeSpace =
        QStringLiteral("Free space on the disk that holds %3, then start the update again.");
    const QString writable = QStringLiteral("Make the folder %3 writable, then start the update again.");
    const QString checkDisk = QStringLiteral("Check the disk that holds %3, then start the update again.");
    const QString notWritten = QStringLiteral("the file %1 could not be written (%4)");
    const QString readBack = QStringLiteral("the file %1 did not read back as it was written (it is empty)");
    // The rows that match any path fail at the write check of the folder, before a motor file is
    // made, so their text names the folder. The later rows let that check pass and fail at one
    // step of one file. A write that lies reports no error, so it is found when the file is read
    // back, and its row has no system reason.
    const struct {
        const char* what;
        std::function<std::shared_ptr<void>()> fault;
        QString says; // %1 the motor file, %2 the record, %3 the folder, %4 the system's reason
        const char* reason;
        QString todo;
    } cases[] = {
        {"full disk", seam(any, Step::Write, ENOSPC), QStringLiteral("no file can be written in %3 (%4)"),
         "No space left on device", freeSpace},
        {"no file may grow", noFileMayGrow, QStringLiteral("no file can be written in %3 (%4)"),
         "File too large", freeSpace},
        {"read-only folder", seam(any, Step::Make, EROFS),
         QStringLiteral("no file can be written in %3 (%4)"), "Read-only file system", writable},
        {"motor file made", seam(motorFile, Step::Make, ENOSPC), notWritten, "No space left on device",
         freeSpace},
        {"motor file written", seam(motorFile, Step::Write, ENOSPC), notWritten, "No space left on device",
         freeSpace},
        {"motor file written as if whole", seam(motorFile, Step::LyingWrite, 0), readBack, "", checkDisk},
        {"motor file synced", seam(motorFile, Step::Sync, ENOSPC), notWritten, "No space left on device",
         freeSpace},
        {"motor file closed", seam(motorFile, Step::Close, EIO), notWritten, "Input/output error", checkDisk},
        {"motor file renamed", seam(motorFile, Step::Rename, EROFS), notWritten, "Read-only file system",
         writable},
        {"record written", seam(record, Step::Write, ENOSPC),
         QString(notWritten).replace(QStringLiteral("%1"), QStringLiteral("%2")), "No space left on device",
         freeSpace},
        {"record written as if whole", seam(record, Step::LyingWrite, 0),
         QString(readBack).replace(QStringLiteral("%1"), QStringLiteral("%2")), "", checkDisk},
        {"record synced", seam(record, Step::Sync, EDQUOT),
         QString(notWritten).replace(QStringLiteral("%1"), QStringLiteral("%2")), "Disk quota exceeded",
         freeSpace},
        {"record closed", seam(record, Step::Close, ENOSPC),
         QString(notWritten).replace(QStringLiteral("%1"), QStringLiteral("%2")), "No space left on device",
         freeSpace},
        {"record renamed", seam(record, Step::Rename, EACCES),
         QString(notWritten).replace(QStringLiteral("%1"), QStringLiteral("%2")), "Permission denied",
         writable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        begin(netlib::sim::Scenario::builtIn());
        netlib::PhysDriveObj* axis = first();
        axis->setUserID(QStringLiteral("Spindle"));
        axis->setConfigFileName(QStringLiteral("/machines/spindle"));
        axis->Param(7)->Value()->setDblValue(1500);
        // Lets the values just set settle before the snapshot, so that a difference found later
        // comes from the update.
        advance(200);
        const Untouched before = untouched(sim(1));
        const QString backup = keptMotorFile(axis);
        const QString recordFile = QString(backup).replace(QStringLiteral(".mtr"), QStringLiteral(".json"));
        sim(1)->clearLog();
        dialogs.shown.clear();
        attach(axis);
        {
            // The fault lasts for the click alone. It must be gone before the checks below, which
            // read the folder and run the next round with working file calls.
            const std::shared_ptr<void> fault = c.fault();
            dialogs.answerFile(rom("brx-1.7.20.rom"));
            panel->startCmd_Click();
        }
        advance(2000);

        ASSERT_EQ(dialogs.shown.size(), 1u);
        // The markers are filled with replace() and not with arg(), because a row uses just some
        // of them. arg() fills the lowest number present, so in a text with %3 and %4 it would put
        // the motor file where the folder belongs.
        const QString expected =
            QStringLiteral(
                "Firmware update refused: The motor's configuration could not be kept before the update: ") +
            QString(c.says + QStringLiteral(". ") + c.todo)
                .replace(QStringLiteral("%1"), backup)
                .replace(QStringLiteral("%2"), recordFile)
                .replace(QStringLiteral("%3"), keptFolder())
                .replace(QStringLiteral("%4"), QString::fromLatin1(c.reason)) +
            QStringLiteral("\r\n\r\nThe update was refused before anything was written: the motor still runs "
                           "firmware 1.7.12.");
        EXPECT_EQ(dialogs.shown[0].text, expected);
        EXPECT_FALSE(dialogs.shown[0].text.contains(QStringLiteral("is kept in")));
        // The motor as it was: nothing written into it, no boot loader, every writable value the same.
        EXPECT_FALSE(anyWrite(sim(1)));
        EXPECT_TRUE(sim(1)->textCommands().isEmpty());
        EXPECT_FALSE(sim(1)->inBootLoader());
        // The same object must still be there, since a reset node would come back as a new one. It
        // is an ASSERT because axis is used again below.
        ASSERT_EQ(first(), axis);
        EXPECT_TRUE(untouched(sim(1)) == before);
        EXPECT_EQ(axis->ConfigFileName(), QStringLiteral("/machines/spindle"));
        // Nothing left behind: no kept file, no unfinished save, no entry of a save in progress.
        EXPECT_EQ(keptFiles(), QStringList());
        // An entry left in this journal would make a later start treat the save as interrupted, so
        // a clean refusal has to remove it along with the temporary file.
        EXPECT_TRUE(QDir(platform::InterruptedSaves::journalFolder()).entryList(QDir::Files).isEmpty());
    }
}

// Fixes an order: the folder is tested for writing before the user is asked about disabling the
// motor. The other way round, the motor would be disabled for an update that cannot start.
TEST_F(FlashUpdateTest, AFullDiskIsFoundBeforeAnEnabledMotorIsDisabled) {
    first()->setEnableReq(true);
    advance(200);
    attach(first());
    {
        testsupport::FileStepFaults full(testsupport::FileStepFaults::Step::Write, ENOSPC,
                                         QStringLiteral("."));
        runWith("brx-1.7.20.rom");
    }
    ASSERT_EQ(dialogs.shown.size(), 1u) << "no question about disabling the motor";
    EXPECT_TRUE(
        dialogs.shown[0].text.startsWith(QStringLiteral("Firmware update refused: The motor's configuration "
                                                        "could not be kept before the update")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(first()->EnableReq()) << "the motor is as the user left it";
}

TEST_F(FlashUpdateTest, AllNodesStopBeforeTheNodeWhoseConfigurationCannotBeKept) {
    // The serial is needed for the name of the second node's motor file, so that the fault below
    // strikes this node and the first one is updated normally.
    const double serial2 = node(2)->Param(59)->Value()->DblValue();
    advance(200);
    const Untouched before = untouched(sim(2));
    attach(first()).multiFlashChk()->setChecked(true);
    {
        testsupport::FileStepFaults full(testsupport::FileStepFaults::Step::Write, ENOSPC,
                                         QStringLiteral("/node-%1\\.mtr\\.").arg(std::llround(serial2)));
        sim(2)->clearLog();
        runWith("brx-1.7.20.rom");
        // One failed write is enough to stop: the save is not tried a second time.
        EXPECT_EQ(full.failures(), 1);
    }
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const QString message = dialogs.shown[0].text;
    // The message begins as a failure and not as a refusal, because the first node has been
    // written by now. It ends with the line of the node that was completed, so the user can tell
    // which motor runs which version.
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("Flash Failed due to: The motor's configuration could not be kept "
                                          "before the update: the file %1 could not be written (No space "
                                          "left on device).")
                               .arg(keptMotorFile(node(2)))))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(
        QStringLiteral("The update stopped before node %1 was written: it still runs firmware "
                       "1.7.12.\r\n\r\n")
            .arg(node(2)->NodeNumber()) +
        updatedLine(first(), "1.7.12", "1.7.20")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("is kept in")));
    EXPECT_EQ(first()->FirmwareRevision(), QStringLiteral("1.7.20"));
    EXPECT_FALSE(anyWrite(sim(2)));
    EXPECT_TRUE(untouched(sim(2)) == before);
    // The first node's files were dropped after its configuration had been put back, and for the
    // second node no file was finished.
    EXPECT_EQ(keptFiles(), QStringList());
}

// Here the firmware is written in full and the restore fails. The advice must therefore differ
// from the one after a broken write: the user is told to load the file by hand, as another update
// would start by saving the defaults the motor now has.
TEST_F(FlashUpdateTest, AFailedRestoreSaysHowTheKeptConfigurationComesBack) {
    netlib::PhysDriveObj* axis = first();
    axis->Param(7)->Value()->setDblValue(1500);
    const QString backup = keptMotorFile(axis);
    attach(axis);
    // The kept motor file is damaged on the disk while the firmware is written.
    QByteArray whole;
    const auto c =
        QObject::connect(lib->Flasher(), &netlib::Flasher::Progress, [&](int percent, const QString&) {
            // whole also serves as the mark that the damage is done. Without that test the file
            // would be halved again at each later step above 50 %.
            if (percent < 50 || !whole.isEmpty()) return;
            QFile f(backup);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            whole = f.readAll();
            f.resize(whole.size() / 2);
        });
    runWith("brx-1.7.20.rom");
    QObject::disconnect(c);
    // Shows that the damage really took place, so the failure below has the cause this test is
    // about.
    ASSERT_FALSE(whole.isEmpty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const QString message = dialogs.shown[0].text;
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("Flash Failed due to: The file %1 was not loaded").arg(backup)))
        << message.toStdString();
    EXPECT_TRUE(
        message.contains(QStringLiteral("The configuration saved before the update is kept in %1. The motor "
                                        "runs its new firmware without it: load that file with File > Load "
                                        "Configuration... to put it back.")
                             .arg(backup)))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("The next update")))
        << "it would save the motor's defaults there";
    EXPECT_EQ(first()->FirmwareRevision(), QStringLiteral("1.7.20"));
}

TEST_F(FlashUpdateTest, WhatAnEarlierUpdateKeptIsUsedOnlyWhenWhole) {
    // A cable pulled mid-write leaves the motor in its boot loader and its configuration kept.
    auto* hub = netlib::sim::SimControl::hub(*lib, 3);
    first()->setUserID(QStringLiteral("Spindle"));
    attach(first());
    const QString backup = keptMotorFile(first());
    const auto c =
        QObject::connect(lib->Flasher(), &netlib::Flasher::Progress, [&](int percent, const QString&) {
            // Cuts the first run in the middle of the write, when the configuration is already
            // kept and the old firmware can no longer run.
            if (percent >= 50) hub->setCablePulled(true);
        });
    dialogs.answerFile(rom("brx-1.7.20.rom"));
    panel->startCmd_Click();
    // The next run uses the same flasher and would be cut as well if this connection stayed.
    QObject::disconnect(c);
    hub->setCablePulled(false);
    lib->RestartNetworks();
    advance(2000);
    ASSERT_EQ(first()->typeName(), QStringLiteral("DriveVirgin"));
    // The motor file emptied on the disk (as a save that trusted a full disk left it).
    ASSERT_TRUE(QFile(backup).resize(0));

    dialogs.shown.clear();
    attach(first());
    runWith("brx-1.7.20.rom");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const QString message = dialogs.shown[0].text;
    // A damaged backup does not stop the firmware from being written: a motor waiting in its boot
    // loader is better off with defaults than without firmware. The message still has to say which
    // file is damaged and how.
    EXPECT_TRUE(message.startsWith(QStringLiteral("The firmware update completed.")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(
        QStringLiteral("the configuration was not restored (what an earlier update kept of it "
                       "cannot be used: the motor file %1 is damaged (it is empty))")
            .arg(backup)))
        << message.toStdString();
    EXPECT_EQ(first()->FirmwareRevision(), QStringLiteral("1.7.20"));
    EXPECT_NE(first()->UserID(), QStringLiteral("Spindle"));
}

TEST_F(FlashUpdateTest, ANodeInItsBootLoaderWithNothingKeptGetsFirmwareAndDefaults) {
    // A failed verify is the second way into the boot loader, after the pulled cable. It strikes
    // the first run; the second one succeeds although the test does not take the setting back.
    sim(1)->setFlashVerifyFails(true);
    attach(first());
    dialogs.answerFile(rom("brx-1.7.20.rom"));
    panel->startCmd_Click();
    lib->RestartNetworks();
    advance(2000);
    ASSERT_EQ(first()->typeName(), QStringLiteral("DriveVirgin"));
    // What the first update kept is gone (another computer, a cleaned folder).
    QDir(keptFolder()).removeRecursively();
    dialogs.shown.clear();
    attach(first());
    runWith("brx-1.7.20.rom");
    EXPECT_EQ(first()->FirmwareRevision(), QStringLiteral("1.7.20"));
    // With no kept files the reason given is that there was no firmware to save from, and not that
    // something kept is damaged as in the test before.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(
        QStringLiteral("the configuration was not restored (it had no firmware to save a configuration from)")))
        << dialogs.shown[0].text.toStdString();
}

// Ends where the recovery tests begin: after a restart the node has no firmware it could run and
// is shown as DriveVirgin.
TEST_F(FlashUpdateTest, VerifyFailureLeavesTheNodeInItsBootLoader) {
    sim(1)->setFlashVerifyFails(true);
    attach(first());
    dialogs.answerFile(rom("brx-1.7.20.rom"));
    panel->startCmd_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("Verify failed")));
    lib->RestartNetworks();
    advance(2000);
    EXPECT_EQ(first()->typeName(), QStringLiteral("DriveVirgin"));
}

TEST_F(FlashUpdateTest, BusyPanelRefusesStartCancelEscAndClose) {
    attach(first());
    panel->show();
    bool probed = false;
    // The probe runs inside the flasher's signal, so the update is still on the call stack while
    // the buttons, the key and the close request arrive. That is the situation a user creates by
    // clicking during a run.
    QObject::connect(lib->Flasher(), &netlib::Flasher::Progress, [&](int percent, const QString&) {
        // probed limits this to one step; it also proves afterwards that the probe was made at
        // all, as otherwise the checks in it would pass by not running.
        if (percent < 50 || probed) return;
        probed = true;
        EXPECT_TRUE(panel->busy());
        EXPECT_FALSE(panel->startCmd()->isEnabled());
        panel->CancelCmd_Click();
        panel->startCmd_Click(); // ignored: no second run, no file dialog
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(panel.get(), &esc);
        // close() returns false when the window refuses the close event. The panel was shown
        // before the run so that it has something to close and to draw.
        EXPECT_FALSE(panel->close());
        EXPECT_TRUE(panel->isVisible());
        panel->grab().save(testsupport::screenPath(QStringLiteral("frmFlashUpdate")));
    });
    dialogs.answerFile(rom("brx-1.7.20.rom"));
    panel->startCmd_Click();
    EXPECT_TRUE(probed);
    // The second click on start left no trace: it would have opened a file dialog of its own.
    EXPECT_EQ(dialogs.prompts.size(), 1) << "one file dialog only";
    EXPECT_FALSE(panel->isVisible()) << "the panel closes itself after the run";
}

TEST_F(FlashUpdateTest, PanelDisplayRules) {
    frmFlashUpdate& p = attach(first());
    EXPECT_EQ(p.nodeIndex(), 1);
    EXPECT_FALSE(p.multiFlashChk()->isHidden());
    // Values outside the bar's range are brought to its ends: -5 becomes 0 and 150 becomes 100.
    p.ShowFlashStatus(-5, QStringLiteral("x"));
    EXPECT_EQ(p.progressBar()->value(), 0);
    p.ShowFlashStatus(150, QStringLiteral("y"));
    EXPECT_EQ(p.progressBar()->value(), 100);
    EXPECT_EQ(p.flashFrame()->title(), QStringLiteral("Flash Status: y"));
    EXPECT_EQ(p.windowTitle(), QStringLiteral("Firmware Update: Axis A"));
    // The label with the count appears when there is more than one node to update and stays hidden
    // for a single one.
    p.ShowNodeCount(1, 1);
    EXPECT_TRUE(p.multiProgressLbl()->isHidden());
    p.ShowNodeCount(1, 2);
    EXPECT_FALSE(p.multiProgressLbl()->isHidden());

    // A flasher event outside a run does nothing.
    bool failed = false;
    // The panel listens to the flasher as long as it is attached, also between runs. Without a run
    // it must not send the node into its boot loader.
    emit lib->Flasher()->StartBooter(first(), failed, 0);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(sim(1)->textCommands().isEmpty());

    // Half of the flasher's progress goes to the bar as 0.9 of it.
    emit lib->Flasher()->Progress(50, QStringLiteral("Programming"));
    EXPECT_EQ(p.progressBar()->value(), 45);
    emit lib->Flasher()->Progress(100, QStringLiteral("Verified"));
    EXPECT_EQ(p.progressBar()->value(), 90);

    // Two nodes: the second one's index.
    frmFlashUpdate& q = attach(node(2));
    EXPECT_EQ(q.nodeIndex(), 2);
}

TEST_F(FlashUpdateTest, SingleNodeNetworkHidesTheCheckBoxAndForeignNodeIsRefused) {
    begin(netlib::sim::Scenario::load(QStringLiteral("firmware-platform1")));
    EXPECT_TRUE(attach(first()).multiFlashChk()->isHidden());
    // A node of a second network that is online at the same time. foreign keeps that network alive
    // while its node is handed to a panel on lib.
    const auto foreign = online(netlib::sim::Scenario::builtIn());
    // Made here and not by attach(), because attaching is the very step that has to throw.
    auto p = std::make_unique<frmFlashUpdate>();
    netlib::NetLib* net = lib;
    netlib::PhysDriveObj* n = foreign->net().Nodes().Item(1);
    QWidget* parent = nullptr;
    QObject* app = nullptr;
    try {
        p->NetRef()->AttachFrame(net, n, parent, app);
        ADD_FAILURE() << "no error";
    } catch (const netlib::OutsideError& e) {
        // Compared without a sign: the top bit is set, so as a signed 32-bit number the code would
        // be negative.
        EXPECT_EQ(static_cast<std::uint32_t>(e.number()), 0x80040000u);
        EXPECT_EQ(e.description(), QStringLiteral("Node to flash is not on this adapter!"));
    }
}


TEST_F(FlashUpdateTest, ATemporaryFolderThatTakesNoFileIsNamedWithWhatTheUserCanDoThere) {
    // The node saves its motor file in the temporary folder; the folder takes no file (a full disk,
    // a read-only folder). The user has no choice of folder there: the message says what to do.
    const QString temp = QRegularExpression::escape(QDir::tempPath());
    // Limited to the staging names and the write check. This test's own data folder is made in the
    // temporary folder too, and a pattern on the folder alone would also break the kept files and
    // lead to another refusal.
    const QString staging = temp + QStringLiteral("/(halvane-flash-|\\.write-check)");
    const struct {
        const char* what;
        testsupport::FileStepFaults::Step step;
        int error;
        const char* reason;
        QString todo;
    } cases[] = {
        {"full", testsupport::FileStepFaults::Step::Write, ENOSPC, "No space left on device",
         QStringLiteral("Free space in the temporary folder %1, then start the update again.")},
        {"read-only", testsupport::FileStepFaults::Step::Make, EROFS, "Read-only file system",
         QStringLiteral("Make the temporary folder %1 writable for your user, then start the update again.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        begin(netlib::sim::Scenario::builtIn());
        dialogs.shown.clear();
        // The motor is enabled to bring up the question first. This shows that the configuration
        // is saved after the user has agreed, and that a failure at this later point still counts
        // as a refusal with nothing written.
        first()->setEnableReq(true);
        advance(200);
        attach(first());
        {
            testsupport::FileStepFaults fault(c.step, c.error, staging);
            dialogs.answer(platform::Msg::OK);
            runWith("brx-1.7.20.rom");
        }
        ASSERT_EQ(dialogs.shown.size(), 2u) << "the disable question, then the refusal";
        const QString message = dialogs.shown[1].text;
        EXPECT_TRUE(message.startsWith(QStringLiteral("Firmware update refused: The configuration of node %1 could "
                                                      "not be saved before the update: the file ")
                                           .arg(first()->NodeNumber())))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral(" was not written: %1. ").arg(QString::fromLatin1(c.reason)) +
                                     c.todo.arg(QDir::toNativeSeparators(QDir::tempPath()))))
            << message.toStdString();
        // The user did not choose this folder, so advice to pick another one would lead nowhere.
        EXPECT_FALSE(message.contains(QStringLiteral("another folder"))) << message.toStdString();
        EXPECT_EQ(first()->FirmwareRevision(), QStringLiteral("1.7.12"));
        EXPECT_EQ(keptFiles(), QStringList());
        ASSERT_FALSE(statuses.isEmpty());
        EXPECT_EQ(statuses.last().text, QStringLiteral("Flash Status: Refused, nothing was written"))
            << "the window does not read as if it still saved";
    }
}

// The refusal's advice comes from a test write in the temporary folder: it is made on the file worker
// as the node's save is, and the update's window makes no file call on the GUI thread on the way to it.
TEST_F(FlashUpdateTest, TheTemporaryFolderIsProbedOffTheGuiThread) {
    attach(first());
    const QString staging =
        QRegularExpression::escape(QDir::tempPath()) + QStringLiteral("/(halvane-flash-|\\.write-check)");
    // Declared outside the block so that the list can be checked after the recorder and the fault
    // are gone; file calls of the checks themselves are then not recorded.
    QStringList onGui;
    {
        // The temporary folder takes no new file (read-only); every file call on the GUI thread noted.
        testsupport::FileStepFaults readOnly(testsupport::FileStepFaults::Step::Make, EROFS, staging);
        testsupport::GuiThreadFileCalls calls;
        runWith("brx-1.7.20.rom");
        onGui = calls.calls();
        // One refused call would be the node's save alone. More than one shows that the probe was
        // made too, so an empty list of GUI-thread calls cannot come from a probe that was left
        // out.
        EXPECT_GT(readOnly.failures(), 1) << "the node's save and the probe were refused";
    }
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(
        QStringLiteral("Make the temporary folder %1 writable for your user, then start the update again.")
            .arg(QDir::toNativeSeparators(QDir::tempPath()))))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(onGui.isEmpty()) << onGui.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(first()->FirmwareRevision(), QStringLiteral("1.7.12"));
}

TEST_F(FlashUpdateTest, AKeptConfigurationNotPutBackIsNeverWrittenOver) {
    // The update stops after the write, before the configuration is back (the node goes as it is reset).
    netlib::PhysDriveObj* axis = first();
    const double serial = axis->Param(59)->Value()->DblValue();
    axis->setUserID(QStringLiteral("Spindle"));
    axis->setConfigFileName(QStringLiteral("/machines/spindle"));
    axis->Param(7)->Value()->setDblValue(1500);
    axis->Param(58)->Value()->setDblValue(7);
    advance(200);
    // Taken before the update, with the changed values already in it, as the measure for what the
    // last update has to bring back.
    const std::map<int, QString> before = testsupport::writableParams(*sim(1));
    attach(axis);
    auto* hub = netlib::sim::SimControl::hub(*lib, 3);
    bool cut = false;
    // Cuts the cable at the status shown after the write and before the restore. The connection
    // belongs to the panel and goes with it, so the runs after the next attach() are not
    // disturbed.
    QObject::connect(panel.get(), &frmFlashUpdate::statusShown, [&](int, const QString& text) {
        if (cut || text != QStringLiteral("Flash Status: Resetting Config")) return;
        cut = true;
        hub->setCablePulled(true);
    });
    runWith("brx-1.7.20.rom");
    ASSERT_TRUE(cut);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("The program also offers to put it back")))
        << dialogs.shown[0].text.toStdString();
    hub->setCablePulled(false);
    lib->RestartNetworks();
    advance(2000);
    ASSERT_EQ(first()->FirmwareRevision(), QStringLiteral("1.7.20"));
    // The motor runs new firmware with defaults at this point. An update that simply saved its
    // configuration first would put these defaults over the one copy of the user's settings.
    ASSERT_NE(first()->UserID(), QStringLiteral("Spindle")) << "the motor runs its defaults";
    const QString backup = keptMotorFile(first());
    QFile f(backup);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes are held so that the file can be compared after Cancel; its mere presence would
    // not show that it was left alone.
    const QByteArray keptBytes = f.readAll();
    f.close();

    // The next update asks first; Cancel leaves the motor and the kept files as they are.
    for (const int answer : {int(platform::Msg::Cancel), int(platform::Msg::OK)}) {
        SCOPED_TRACE(answer);
        dialogs.shown.clear();
        sim(1)->clearLog();
        attach(first());
        dialogs.answer(answer);
        runWith("brx-1.7.20.rom");
        ASSERT_GE(dialogs.shown.size(), 1u);
        EXPECT_TRUE(dialogs.shown[0].text.startsWith(
            QStringLiteral("An earlier firmware update of Node %1 stopped before its configuration was put back: the "
                           "motor runs firmware 1.7.20 without it. Its configuration and name are kept in %2.")
                .arg(first()->NodeNumber())
                .arg(backup)))
            << dialogs.shown[0].text.toStdString();
        if (answer == platform::Msg::Cancel) {
            EXPECT_EQ(dialogs.shown.size(), 1u);
            EXPECT_FALSE(anyWrite(sim(1)));
            QFile again(backup);
            ASSERT_TRUE(again.open(QIODevice::ReadOnly));
            EXPECT_EQ(again.readAll(), keptBytes) << "not written over";
            continue;
        }
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_TRUE(dialogs.shown[1].text.startsWith(QStringLiteral("The firmware update completed.")))
            << dialogs.shown[1].text.toStdString();
    }
    netlib::PhysDriveObj* back = first();
    EXPECT_EQ(back->UserID(), QStringLiteral("Spindle"));
    EXPECT_EQ(back->ConfigFileName(), QStringLiteral("/machines/spindle"));
    EXPECT_EQ(back->Param(58)->Value()->DblValue(), 7);
    const std::map<int, QString> after = testsupport::writableParams(*sim(1));
    for (const auto& [n, value] : before) {
        if (n == 103) continue;
        // A parameter the motor no longer has is compared as "(none)", so it shows up as a
        // difference with its number where at() alone would throw.
        EXPECT_EQ(after.count(n) ? after.at(n) : QStringLiteral("(none)"), value) << "P" << n;
    }
    EXPECT_EQ(keptFiles(), QStringList()) << "put back and read back equal: nothing is kept";
    // The record has to go together with the files, or the program would go on offering a restore
    // that has been done.
    EXPECT_FALSE(halvane::FlashRecoveryStore().find(serial));
}

TEST_F(FlashUpdateTest, WhatAnEarlierUpdateKeptAndCannotBeUsedStaysAndIsNamed) {
    // A cable pulled mid-write leaves the motor in its boot loader and its configuration kept; then
    // one of the two kept files is damaged on the disk.
    const struct {
        const char* what;
        bool motorFile; // else the record
    } cases[] = {{"the motor file emptied", true}, {"the record damaged", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        begin(netlib::sim::Scenario::builtIn());
        // The round before leaves a motor file that was moved aside, and this round must start
        // with an empty folder.
        QDir(keptFolder()).removeRecursively();
        dialogs.shown.clear();
        auto* hub = netlib::sim::SimControl::hub(*lib, 3);
        first()->setUserID(QStringLiteral("Spindle"));
        attach(first());
        const QString backup = keptMotorFile(first());
        const QString record = QString(backup).replace(QStringLiteral(".mtr"), QStringLiteral(".json"));
        const auto conn =
            QObject::connect(lib->Flasher(), &netlib::Flasher::Progress, [&](int percent, const QString&) {
                if (percent >= 50) hub->setCablePulled(true);
            });
        dialogs.answerFile(rom("brx-1.7.20.rom"));
        panel->startCmd_Click();
        QObject::disconnect(conn);
        hub->setCablePulled(false);
        lib->RestartNetworks();
        advance(2000);
        ASSERT_EQ(first()->typeName(), QStringLiteral("DriveVirgin"));
        // Damages one file and leaves the other whole: the motor file is emptied, or the record is
        // cut to 10 bytes. Either damage is enough to make the kept configuration unusable for the
        // update.
        ASSERT_TRUE(QFile(c.motorFile ? backup : record).resize(c.motorFile ? 0 : 10));
        QFile m(backup);
        ASSERT_TRUE(m.open(QIODevice::ReadOnly));
        // Read after the damage, since this is the state that has to survive. It is empty in the
        // first case and a complete motor file in the second.
        const QByteArray kept = m.readAll();
        m.close();

        dialogs.shown.clear();
        attach(first());
        runWith("brx-1.7.20.rom");
        ASSERT_EQ(dialogs.shown.size(), 1u);
        const QString message = dialogs.shown[0].text;
        EXPECT_TRUE(message.startsWith(QStringLiteral("The firmware update completed."))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("the configuration was not restored (what an earlier update kept "
                                                    "of it cannot be used: ")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("The motor file is still kept in %1.").arg(backup)))
            << message.toStdString();
        EXPECT_EQ(first()->FirmwareRevision(), QStringLiteral("1.7.20"));
        // The file stays although the update has completed. With a damaged record it may still be
        // good, and the user can load it by hand.
        ASSERT_TRUE(onDisk(backup));

        // The next update of the motor (it runs firmware now) keeps its configuration anew and moves the
        // earlier motor file aside, whole, rather than writing over it.
        dialogs.shown.clear();
        attach(first());
        runWith("brx-1.7.20.rom");
        ASSERT_EQ(dialogs.shown.size(), 1u);
        // Cuts out the path of the file that was moved aside. The marker is 28 characters long,
        // hence at + 28, and the path ends at the first ".mtr".
        const qsizetype at = dialogs.shown[0].text.indexOf(QStringLiteral("did not put back is kept in "));
        ASSERT_GT(at, 0) << dialogs.shown[0].text.toStdString();
        const QString aside = dialogs.shown[0].text.mid(at + 28).section(QStringLiteral(".mtr"), 0, 0) +
                              QStringLiteral(".mtr");
        QFile a(aside);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly)) << aside.toStdString();
        EXPECT_EQ(a.readAll(), kept);
        // The usual name was free again for this update's own configuration, which has been put
        // back and removed. The earlier file remains under its new name.
        EXPECT_FALSE(onDisk(backup)) << "the update's own configuration was put back and dropped";
    }
}


// The restore is followed by a check that reads the parameters back. If one cannot be read, the
// kept files must stay, even though the firmware itself is in place.
TEST_F(FlashUpdateTest, AConfigurationThatDoesNotReadBackStaysKeptUntilItDoes) {
    netlib::PhysDriveObj* axis = first();
    const double serial = axis->Param(59)->Value()->DblValue();
    axis->setUserID(QStringLiteral("Spindle"));
    axis->Param(7)->Value()->setDblValue(1500);
    attach(axis);
    // The motor's parameter 7 cannot be read as the configuration is put back.
    QObject::connect(panel.get(), &frmFlashUpdate::statusShown, [&](int, const QString& text) {
        // The status text is sent before the configuration is put back, so setting the fault here
        // leaves the save before the update unharmed and strikes the check afterwards.
        if (text == QStringLiteral("Flash Status: Restoring Original Config")) sim(1)->failRead(7, netlib::NetErrors::NodeNotResponding);
    });
    runWith("brx-1.7.20.rom");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const QString backup = keptMotorFile(first());
    EXPECT_TRUE(dialogs.shown[0].text.contains(
        QStringLiteral("Node %1: the configuration did not read back as it was kept (parameter 7 cannot be read")
            .arg(first()->NodeNumber())))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown[0].text.contains(
        QStringLiteral("It is kept in %1; the program offers to put it back, with the motor's name, when it next "
                       "finds the motor.")
            .arg(backup)))
        << dialogs.shown[0].text.toStdString();
    ASSERT_TRUE(halvane::FlashRecoveryStore().find(serial)) << "kept until it reads back";

    // Readable again: what the program offers puts it back and then nothing is kept.
    sim(1)->clearFaults();
    const halvane::FlashRecoveryStore store;
    const QList<halvane::FlashRestore::Pending> pending = halvane::FlashRestore::pendingRestores(*lib, store);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].node, first());
    EXPECT_EQ(halvane::FlashRestore::restore(pending[0], store), QString());
    EXPECT_EQ(first()->UserID(), QStringLiteral("Spindle"));
    EXPECT_EQ(first()->Param(7)->Value()->DblValue(), 1500);
    EXPECT_EQ(keptFiles(), QStringList());
}

} // namespace

// What an update kept of a motor goes in two removals, its motor file first: a program killed
// between them (here the second removal never comes) leaves a record without its motor file, which
// the next look at the motors drops, never a motor file without its record. A motor file an update
// kept on purpose without its record (its configuration not restored: the user was told to load it)
// stays where it is.
TEST_F(FlashUpdateTest, ARemovalOfWhatWasKeptCutOffBetweenItsTwoFilesLeavesNothingBehind) {
    // The store is used directly here, without a panel, so that a removal can be broken off at an
    // exact point. store and kept are shared by both cases, and keepAxis() sets up the same two
    // files for each.
    const halvane::FlashRecoveryStore store;
    netlib::PhysDriveObj* axis = first();
    const double serial = axis->Param(59)->Value()->DblValue();
    const QString serialText = QString::number(std::llround(serial));
    const QString motorFile = QStringLiteral("node-%1.mtr").arg(serialText);
    const QString record = QStringLiteral("node-%1.json").arg(serialText);
    const halvane::FlashRecoveryStore::Record kept{serial, axis->NodeNumber(), QStringLiteral("Spindle"),
                                                   QStringLiteral("axis.mtr"), 0, axis->HardwareID()};
    const auto keepAxis = [&] {
        // Saved beside the kept folder and not in it, so this copy does not appear in keptFiles().
        const QString saved = data.filePath(QStringLiteral("saved.mtr"));
        axis->SaveConfigFile(saved, false);
        QFile f(saved);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        store.checkWritable();
        store.keep(store.backupPath(serial), f.readAll(), &kept);
        // The list comes sorted by name, so the .json file stands before the .mtr file.
        ASSERT_EQ(keptFiles(), (QStringList{record, motorFile}));
    };
    const struct {
        const char* what;
        std::function<void()> removal;
        QStringList onDisk; ///< what the removal left
        QStringList after;  ///< what is left after the next look at the motors
    } cases[] = {
        {"the second removal never comes",
         [&] {
             // Lets the first removal through and fails the second, which is the state a killed
             // program would leave. The flush has to come while faults still exists: the removals
             // run on the file worker, and one that ran later would succeed.
             testsupport::FaultyFileCalls faults;
             faults.add(testsupport::FaultyFileCalls::nth(testsupport::FaultyFileCalls::Call::Remove, 2, EIO,
                                                          QStringLiteral("firmware-backups")));
             store.forget(serial, false);
             platform::FileWorker::shared().flush();
         },
         {record}, {}},
        {"the motor file kept on purpose", [&] { store.forget(serial, true); }, {motorFile}, {motorFile}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An ASSERT inside the lambda leaves just the lambda. This wrapper makes the test stop as
        // well, since the rest has no meaning without the two files.
        ASSERT_NO_FATAL_FAILURE(keepAxis());
        c.removal();
        EXPECT_EQ(keptFiles(), c.onDisk);
        // This call is also the look at the motors that tidies up: it drops a record that has lost
        // its motor file. That is why the folder is compared before it and again after it, and the
        // order of these lines matters.
        EXPECT_TRUE(halvane::FlashRestore::pendingRestores(*lib, store).isEmpty()) << "nothing to put back";
        EXPECT_EQ(keptFiles(), c.after);
        // The motor file kept on purpose is still there after its case, so what remains is removed
        // to leave the folder empty for a further round.
        for (const QString& name : keptFiles())
            QFile::remove(QDir(keptFolder()).filePath(name));
    }
}
