// The main window's File commands on the simulated network with scripted
// dialogs: the safety loop, the library's questions, failures shown to the
// user, factory reset, and the recent-file list in the settings.

#include "MotorFileFixture.h"

#include "common/StringTable.h"
#include "halvane/main/MainMenuBar.h"
#include "netlib/api/NetErrors.h"
#include "support/TestPaths.h"

#include <QtCore/QDir>
#include "platform/gui/QtDialogs.h"

#include <QtCore/QSettings>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeView>
#include <memory>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

using namespace halvane;

using halvane::MotorFileProcs;
using halvane::TrimFileExt;
using platform::Msg::Answer;
namespace NetErrors = netlib::NetErrors;

// Each test follows one path: it queues button answers with dialogs.answer and file names with
// dialogs.answerFile, calls a command of procs, then checks the boxes in dialogs.shown, the
// prompts, the stored recent list and Axis A's parameters. The answers must be queued first,
// because the command asks its questions during the call. Parameter 1 is the usual witness: a test
// saves one value, writes another, and the value found afterwards tells whether a load took place.
class FileCommands : public MotorFileFixture {
protected:
    /// Makes an empty file p (the recent list shows existing files only).
    QString touch(const QString& name) {
        const QString p = path(name);
        writeAll(p, "x");
        return p;
    }
    // Reads the settings, not the menu, so a test can tell a stored entry from a visible one. The
    // entries count from 1, and a missing count reads as 0 and gives an empty list.
    QStringList storedEntries() const {
        QStringList out;
        const int n = XmlRegShimware::XmlGetSettingLng(QStringLiteral("VadezOro\\mruCnt"), 0);
        for (int i = 1; i <= n; ++i)
            out << XmlRegShimware::XmlGetSetting(QStringLiteral("VadezOro\\mru%1").arg(i), QString());
        return out;
    }
    // Holds the texts of message boxes in the order shown. File dialogs are recorded apart, in
    // dialogs.prompts, so an empty list here still allows a file dialog to have run.
    QStringList shownTexts() const {
        QStringList out;
        for (const auto& s : dialogs.shown) out << s.text;
        return out;
    }

    testsupport::ScriptedDialogs dialogs;
    // Bound to the fixture's host, which as a base-class member exists before procs is built. A
    // test that changes host.node therefore changes what the next command works on.
    MotorFileProcs procs{host};
};

// Pins the rule that a dot is cut off with what follows it when exactly three characters follow:
// "a.mtrs" and "x.mt" stay whole, and "a.b.mtr" loses just its last part and becomes "a.b". A name
// that is nothing but an extension becomes empty.
TEST(TrimFileExt, RemovesOnlyAThreeLetterExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\m\\axis1.mtr", "D:\\m\\axis1"}, {".mtr", ""}, {"a.mtrs", "a.mtrs"},
        {"abc", "abc"},                       {"", ""},     {"a.b.mtr", "a.b"},
        {"x.mt", "x.mt"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(TrimFileExt(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// Qt expects the filters of a file dialog to be separated by ";;", so the strings of the table
// must come out in that form.
TEST(DialogFilter, TurnsTheStoredFiltersIntoTheDialogsForm) {
    const std::pair<int, const char*> cases[] = {
        {4052, "Configuration Files (*.mtr);;All Files (*)"}, {4086, "XML Files (*.xml);;All Files (*)"}};
    for (const auto& [id, out] : cases) EXPECT_EQ(halvane::DialogFilter(common::LoadResString(id)), QString::fromUtf8(out));
}

// The result tells the caller how to go on: 1 after OK to the enabled-drive question, 2 after OK
// to a model or firmware question, and 0 for Cancel or a plain failure.
TEST_F(FileCommands, LoadErrorPromptAnswersByCodeAndButton) {
    struct Case {
        std::int32_t code;
        int answer;
        int result;
        int textId; // the message's string, 0: the library's text
    };
    // The last two rows answer OK and still expect 0: a plain failure offers nothing to agree to,
    // and a code of 0 is treated in the same way.
    const Case cases[] = {
        {NetErrors::LoadWhileEnabled, Answer::OK, 1, 4054}, {NetErrors::LoadWhileEnabled, Answer::Cancel, 0, 4054},
        {NetErrors::LoadOtherModel, Answer::OK, 2, 0},      {NetErrors::LoadOtherModel, Answer::Cancel, 0, 0},
        {NetErrors::LoadOtherFirmware, Answer::OK, 2, 0},   {NetErrors::LoadOtherFirmware, Answer::Cancel, 0, 0},
        {NetErrors::ReadFailed, Answer::OK, 0, 4044},       {0, Answer::OK, 0, 4044},
    };
    for (const Case& c : cases) {
        // The cast to unsigned keeps a code with its top bit set free of a minus sign in the
        // hexadecimal trace.
        SCOPED_TRACE(QString::number(static_cast<std::uint32_t>(c.code), 16).toStdString());
        // The scripted dialogs are shared by the cases, so without this the size check and
        // shown[0] below would see the box of an earlier case.
        dialogs.shown.clear();
        dialogs.answer(c.answer);
        EXPECT_EQ(procs.LoadErrorPrompt(c.code, QStringLiteral("why"), QStringLiteral("cap")), c.result);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        // A plain failure puts the library's text under the heading of string 4044, with a blank
        // line between, and takes the caller's caption. Its box has just an OK button, while the
        // questions need OK and Cancel.
        if (c.textId == 4044) {
            EXPECT_EQ(dialogs.shown[0].text, common::LoadResString(4044) + QStringLiteral("\r\n\r\nwhy"));
            EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("cap"));
            EXPECT_EQ(dialogs.shown[0].style & platform::Msg::ButtonMask, platform::Msg::OKOnly);
        } else {
            // A textId of 0 means that the library's own text, here "why", is shown unchanged.
            EXPECT_EQ(dialogs.shown[0].text, c.textId ? common::LoadResString(c.textId) : QStringLiteral("why"));
            EXPECT_EQ(dialogs.shown[0].style & platform::Msg::ButtonMask, platform::Msg::OKCancel);
        }
    }
}

// Takes 12345 through a file and back: the value is saved, overwritten with 500 and restored by
// the load, which must also clear the modified flag.
TEST_F(FileCommands, SaveThenOpenRestoresTheGainsAndListsTheFile) {
    write(1, 12345);
    dialogs.answerFile(path("axis-a")); // no extension typed: ".mtr" is added
    procs.mnuFileSave_Click();
    // The prompt names the node, so the user sees which motor is meant: string 4057, then the node
    // number and the user ID in angle brackets.
    EXPECT_EQ(dialogs.prompts.value(0), common::LoadResString(4057) + QString::number(axisA->NodeNumber()) +
                                            QStringLiteral(" <Axis A>"));
    EXPECT_TRUE(QFileInfo::exists(path("axis-a.mtr")));
    // The node keeps the path without its extension, while the file on disk and the recent list
    // carry ".mtr".
    EXPECT_EQ(axisA->ConfigFileName(), path("axis-a"));
    write(1, 500);
    EXPECT_TRUE(axisA->ConfigModified());

    dialogs.answerFile(path("axis-a.mtr"));
    EXPECT_TRUE(procs.mnuFileOpen_Click());
    EXPECT_FALSE(procs.loadCancelled());
    EXPECT_EQ(value(1), 12345);
    EXPECT_FALSE(axisA->ConfigModified());
    // The save and the load both used this file, yet it is listed once.
    EXPECT_EQ(storedEntries(), QStringList{path("axis-a.mtr")});
    EXPECT_TRUE(dialogs.shown.empty());

    // An empty optional stands for a cancelled file dialog. That is no failure: the command
    // returns false and sets loadCancelled, but shows no message.
    dialogs.answerFile(std::nullopt);
    EXPECT_FALSE(procs.mnuFileOpen_Click());
    EXPECT_TRUE(procs.loadCancelled());
    EXPECT_TRUE(dialogs.shown.empty());
}

// With no current node the dialog still opens, with "< >" in place of the node's number and name,
// but the chosen file is neither loaded nor listed.
TEST_F(FileCommands, OpenWithoutANodeLoadsNothing) {
    host.node = nullptr;
    // The file is written through axisA directly, so that a missing file cannot be the reason why
    // the command returns false.
    axisA->SaveConfigFile(path("f.mtr"), false);
    dialogs.answerFile(path("f.mtr"));
    EXPECT_FALSE(procs.mnuFileOpen_Click());
    EXPECT_EQ(dialogs.prompts.value(0), common::LoadResString(4056) + QStringLiteral("< >"));
    EXPECT_TRUE(storedEntries().isEmpty());
}

// Before a load into an enabled drive, LoadMotorProc asks question 4111 and disables through
// host.DisableNow, which host.disables counts. The three parts share one node, so each depends on
// the enable request and the lock level that the part before it left behind.
TEST_F(FileCommands, SafetyLoopByAccessLevelAndNodeState) {
    const QString file = path("safe.mtr");
    write(1, 12345);
    axisA->SaveConfigFile(file, false);

    // Level 2: OK disables, the load runs, the enable request comes back.
    write(1, 1);
    axisA->setEnableReq(true);
    dialogs.answer(Answer::OK);
    procs.LoadMotorProc(file, {});
    // One box is expected: the drive is already disabled when the load runs, so the library does
    // not ask its own question about an enabled drive.
    EXPECT_EQ(shownTexts(), QStringList{common::LoadResString(4111)});
    EXPECT_EQ(dialogs.shown[0].title, common::LoadResString(4073));
    EXPECT_EQ(host.disables, 1);
    EXPECT_EQ(value(1), 12345);
    EXPECT_TRUE(axisA->EnableReq());

    // Level 1: OK cannot disable, so the question repeats until Cancel.
    dialogs.shown.clear();
    // The first part left the count at 1, and the check below needs to see that this part added
    // nothing.
    host.disables = 0;
    write(1, 1);
    axisA->NodeLockLevel()->setLevel(1);
    // Two OKs repeat the question and the Cancel ends the loop, which makes the three boxes
    // counted below. Without the Cancel there would be no queued answer that ends it.
    for (int a : {Answer::OK, Answer::OK, Answer::Cancel}) dialogs.answer(a);
    procs.LoadMotorProc(file, {});
    EXPECT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(host.disables, 0);
    EXPECT_EQ(value(1), 1);
    EXPECT_TRUE(axisA->EnableReq());
    // Goes back to the level the fixture sets, so that the last part is decided by the node state
    // and not by level 1.
    axisA->NodeLockLevel()->setLevel(2);

    // State 7: no question, and the first load already goes without the check
    // (a file of another model would otherwise be questioned).
    QByteArray other = readAll(file);
    // Puts "Other " in front of the model name, so the file no longer matches the node but stays
    // well formed.
    other.replace("model=\"", "model=\"Other ");
    writeAll(path("other.mtr"), other);
    dialogs.shown.clear();
    // The enable request was still on after the part before, so it is the node state that keeps
    // the question away.
    sim()->setUpdatingFirmware(true);
    ASSERT_EQ(axisA->NodeState(), 7);
    procs.LoadMotorProc(path("other.mtr"), {});
    sim()->setUpdatingFirmware(false);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(value(1), 12345);
}

// Covers the two places where the library itself asks: loading a file of another model, and saving
// over a file that belongs to another motor.
TEST_F(FileCommands, LibraryQuestionsOnLoadAndSave) {
    const QString file = path("q.mtr");
    write(1, 12345);
    axisA->SaveConfigFile(file, false);
    QByteArray other = readAll(file);
    other.replace("model=\"", "model=\"Other ");
    writeAll(file, other);

    for (int answer : {Answer::Cancel, Answer::OK}) {
        SCOPED_TRACE(answer);
        // Both rounds start from value 1 with the drive enabled, so the value and the enable
        // request afterwards show what this round did.
        write(1, 1);
        axisA->setEnableReq(true);
        dialogs.shown.clear();
        dialogs.answer(Answer::OK); // the safety question
        dialogs.answer(answer);     // the library's question
        procs.LoadMotorProc(file, {});
        // The order is fixed: the safety question comes first, and the library's question follows
        // once the load has looked into the file.
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("Load it anyway?")));
        EXPECT_EQ(value(1), answer == Answer::OK ? 12345 : 1);
        // Declined: the drive stays disabled; loaded: its enable request is back.
        EXPECT_EQ(axisA->EnableReq(), answer == Answer::OK);
        EXPECT_EQ(storedEntries().size(), answer == Answer::OK ? 1 : 0);
    }

    // Saving over Axis B's file asks; Cancel keeps B's file, OK writes A's.
    netlib::PhysDriveObj* axisB = lib->Nodes().Item(2);
    // Parameter 59 is what tells the two motors apart here. If both nodes report the same value,
    // the save has no reason to ask and the rest of the test would check nothing.
    if (axisB->Param(59)->raw() == axisA->Param(59)->raw()) GTEST_SKIP() << "same serial";
    const QString bFile = path("b.mtr");
    axisB->SaveConfigFile(bFile, false);
    const QByteArray bData = readAll(bFile);
    // Cancel has to run first. After OK the file holds Axis A's data and its path is in the recent
    // list, so a later Cancel round could not show that both were left alone.
    for (int answer : {Answer::Cancel, Answer::OK}) {
        SCOPED_TRACE(answer);
        dialogs.shown.clear();
        dialogs.answerFile(bFile);
        dialogs.answer(answer);
        procs.mnuFileSave_Click();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("another motor")));
        EXPECT_EQ(readAll(bFile) == bData, answer == Answer::Cancel);
        EXPECT_EQ(storedEntries().contains(bFile), answer == Answer::OK);
    }
}

// The folder does not exist, so nothing can be written. The command must report that and must not
// list a file that is not there.
TEST_F(FileCommands, AFailedSaveIsShownAndTheListIsUnchanged) {
    dialogs.answerFile(path("no-such-folder/a.mtr"));
    procs.mnuFileSave_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("was not written")));
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Motor File")) << "a title in words";
    EXPECT_TRUE(storedEntries().isEmpty());
}

// A parameter that cannot be read does not stop the save: the rest is written and the library
// reports the gap. The command shows this as a warning and lists the file, unlike after a save
// that wrote nothing.
TEST_F(FileCommands, AWarningOfTheSaveIsShownAndTheFileIsListed) {
    // The fault stays set for the whole test, and the fixture's TearDown removes it.
    sim()->failRead(7, NetErrors::ReadFailed);
    dialogs.answerFile(path("w.mtr"));
    procs.mnuFileSave_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("could not be read")));
    EXPECT_EQ(storedEntries(), QStringList{path("w.mtr")});
}

// A load that fails brings the enable request back, whereas in LibraryQuestionsOnLoadAndSave a
// declined question leaves the drive disabled.
TEST_F(FileCommands, ADamagedFileGivesOneMessageAndTheEnableRequestComesBack) {
    // The text breaks off inside the node tag, so the file starts like a motor file but is not
    // complete XML.
    writeAll(path("bad.mtr"), "<motorFile format=\"halvane-motor-file\" version=\"1\"><node");
    write(1, 777);
    axisA->setEnableReq(true);
    dialogs.answer(Answer::OK); // safety question
    procs.LoadMotorProc(path("bad.mtr"), {});
    // The first box is the safety question and the second is the failure, so the failure is
    // reported once.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(dialogs.shown[1].text.startsWith(common::LoadResString(4044)));
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("bad.mtr")));
    EXPECT_EQ(dialogs.shown[1].title, QStringLiteral("Motor File")) << "a title in words";
    EXPECT_EQ(value(1), 777);
    EXPECT_TRUE(axisA->EnableReq());
    EXPECT_TRUE(storedEntries().isEmpty());
}

// Goes through a declined reset, a reset that works and a reset that fails. The units menu may
// change after the second alone.
TEST_F(FileCommands, FactoryResetAsksResetsAndWritesTheUnitsOnlyWhenItWorked) {
    write(1, 12345);
    // Cancel at the first warning ends the command: parameter 1 keeps 12345 and no further
    // question appears.
    dialogs.answer(Answer::Cancel);
    procs.driveClearMotorFileItem_Click();
    EXPECT_EQ(value(1), 12345);
    EXPECT_EQ(shownTexts(), QStringList{common::LoadResString(4042)});

    dialogs.shown.clear();
    // An enabled drive adds a second question after the warning. It is string 4112 here, where a
    // load uses 4111.
    axisA->setEnableReq(true);
    dialogs.answer(Answer::OK); // reset warning
    dialogs.answer(Answer::OK); // safety question 4112
    procs.driveClearMotorFileItem_Click();
    EXPECT_EQ(shownTexts(), (QStringList{common::LoadResString(4042), common::LoadResString(4112)}));
    // 26000 is the simulated node's default for parameter 1, the same value that ResetConfig gives
    // in the file format tests.
    EXPECT_EQ(value(1), 26000);
    // Unlike after a load, the enable request does not come back, so the motor stays off with its
    // default gains.
    EXPECT_FALSE(axisA->EnableReq());
    EXPECT_EQ(host.unitsWrites, QList<int>{2});

    dialogs.shown.clear();
    host.unitsWrites.clear();
    // The reset above left the enable request off, so no safety question is due: the first box is
    // the warning and the second reports the failed reset.
    sim()->setCommLost(true);
    dialogs.answer(Answer::OK);
    procs.driveClearMotorFileItem_Click();
    sim()->setCommLost(false);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(host.unitsWrites.isEmpty());
}

// Follows a refused write from the simulated node up to the message box. The drive is not enabled,
// so no safety question comes first and the failure is the one box shown.
TEST_F(FileCommands, AValueTheNodeRefusesIsReportedWithTheFileTheParameterAndTheValue) {
    write(1, 12345);
    axisA->SaveConfigFile(path("axisA.mtr"), false);
    write(1, 1);
    // Set after the write above, so that the fault meets the load's write and not the test's own.
    // The literal does not fit a signed 32-bit number, hence the cast.
    sim()->failWrite(1, static_cast<std::int32_t>(0x80040300u));
    procs.LoadMotorProc(path("axisA.mtr"), QString());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const QString text = dialogs.shown[0].text;
    EXPECT_TRUE(text.startsWith(common::LoadResString(4044))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("axisA.mtr"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("the value 12345 of parameter 1 (Velocity Gain (Kv))"))) << text.toStdString();
    EXPECT_EQ(value(1), 1);
    sim()->clearFaults();
}

// Checks both halves of the rule: first what the command asks of the dialog, then whether the real
// dialog built with the same start name and suffix opens the right file.
TEST_F(FileCommands, TheLoadDialogStartsAtTheLastNameAndAddsTheMotorFileExtension) {
    axisA->SaveConfigFile(path("axisA.mtr"), false);
    // The first load: chosen by its full name.
    dialogs.answerFile(path("axisA.mtr"));
    EXPECT_TRUE(procs.mnuFileOpen_Click());
    // The next load starts at "axisA" without its extension, and the dialog is told
    // to add "mtr" to a name typed without one, so Enter opens axisA.mtr.
    dialogs.answerFile(std::nullopt);
    procs.mnuFileOpen_Click();
    // The cancelled dialog counts too, since its start name and suffix are recorded when it is
    // asked for.
    ASSERT_EQ(dialogs.fileStarts.size(), 2);
    EXPECT_EQ(dialogs.fileStarts[1], path("axisA"));
    EXPECT_EQ(dialogs.fileSuffixes, (QStringList{QStringLiteral("mtr"), QStringLiteral("mtr")}));

    // The program's own dialog does so.
    std::unique_ptr<QFileDialog> d(platform::QtDialogs::makeFileDialog(nullptr, QStringLiteral("Load"), path("axisA"),
                                                                       QStringLiteral("Configuration Files (*.mtr)"),
                                                                       QStringLiteral("mtr"), false));
    // Uses Qt's own widget dialog, because a native one could not be driven from the test through
    // accept.
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->show();
    // accept is a protected slot of QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(d.get(), "accept"); // as Enter in the name field
    // Without the added suffix the dialog would look for "axisA", find no such file and stay open.
    ASSERT_EQ(d->result(), int(QDialog::Accepted)) << "\"File not found\"";
    EXPECT_EQ(d->selectedFiles(), QStringList{path("axisA.mtr")});
}

// Compares the width of each column with the text it has to show, for the load and the save form
// of the dialog.
TEST_F(FileCommands, TheFileDialogShowsEveryColumnWhole) {
    // The toolkit keeps the dialog's column widths of the last use: a first use starts without.
    QSettings(QSettings::UserScope, QStringLiteral("QtProject")).remove(QStringLiteral("FileDialog"));
    // Gives the list at least one row, as the widths are also checked against an entry.
    writeAll(path("axisA.mtr"), "x");
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save);
        std::unique_ptr<QFileDialog> d(platform::QtDialogs::makeFileDialog(
            nullptr, QStringLiteral("Load"), path(""), QStringLiteral("Configuration Files (*.mtr)"),
            QStringLiteral("mtr"), save));
        d->setOption(QFileDialog::DontUseNativeDialog);
        d->show();
        QApplication::processEvents();
        auto* tree = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        // Qt's file system model fills in the background, so the rows can arrive after the dialog
        // is shown. Reading row 0 earlier would give empty texts that fit any width.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) > 0; }, 5000));
        // Lets the dialog finish its layout after the rows have arrived, before the widths are
        // read.
        QApplication::processEvents();
        const QHeaderView* header = tree->header();
        ASSERT_EQ(header->count(), 4);
        const QFontMetrics fm(header->font());
        for (int column = 0; column < header->count(); ++column) {
            const QString title = header->model()->headerData(column, Qt::Horizontal).toString();
            SCOPED_TRACE(title.toStdString());
            // The title needs its own width plus two average characters as a margin; the entry
            // below needs 4 pixels more than its text.
            EXPECT_GE(header->sectionSize(column), fm.horizontalAdvance(title) + 2 * fm.averageCharWidth())
                << "the title fits";
            const QString entry = tree->model()->index(0, column, tree->rootIndex()).data().toString();
            EXPECT_GE(header->sectionSize(column), fm.horizontalAdvance(entry) + 4)
                << "the file's entry \"" << entry.toStdString() << "\" fits";
            // The right edge must lie inside the viewport: a column at 300 that is 100 wide needs
            // a viewport of at least 400.
            EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column), tree->viewport()->width())
                << "the column is in view";
        }
        if (!save) d->grab().save(testsupport::screenPath(QStringLiteral("file_dialog")));
        d->reject();
    }
}

// Walks one list through its changes, so the steps depend on each other. The newest entry comes
// first, and eight are kept at most.
TEST_F(FileCommands, RecentListAddsMovesAndDropsEntries) {
    QStringList files;
    // Nine files are one more than the list holds, and all must exist, since a missing file is not
    // shown in the menu.
    for (int i = 1; i <= 9; ++i) files << touch(QStringLiteral("f%1.mtr").arg(i));

    procs.UpdateMRU(); // empty list
    EXPECT_TRUE(host.shownEntries().isEmpty());
    EXPECT_FALSE(host.mruSeparator()->isVisible());

    // Adding f1 to f8 in turn leaves f8 at the top and f1 at the bottom.
    for (int i = 0; i < 8; ++i) procs.AddMRUitem(files[i]);
    EXPECT_EQ(storedEntries().size(), 8);
    EXPECT_EQ(storedEntries().first(), files[7]);
    EXPECT_EQ(storedEntries().last(), files[0]);

    // Now f9 is at the top, f8 to f2 follow, and f1 is gone.
    procs.AddMRUitem(files[8]); // the ninth: the oldest falls off
    EXPECT_EQ(storedEntries().size(), 8);
    EXPECT_EQ(storedEntries().first(), files[8]);
    EXPECT_FALSE(storedEntries().contains(files[0]));

    // The same file again moves to the top, keeping the count.
    procs.AddMRUitem(files[3]);
    EXPECT_EQ(storedEntries().size(), 8);
    EXPECT_EQ(storedEntries().first(), files[3]);
    EXPECT_EQ(storedEntries().count(files[3]), 1);
    // Under other letter case it is another file on this file system: both are kept.
    const QString upper = touch(QStringLiteral("F4.MTR"));
    // This is a new entry in a full list, so f2 drops off the end while f4 stays in second place.
    procs.AddMRUitem(upper);
    EXPECT_EQ(storedEntries().size(), 8);
    EXPECT_EQ(storedEntries().first(), upper);
    EXPECT_EQ(storedEntries().count(files[3]), 1) << "f4.mtr and F4.MTR are two files";

    // A missing file stays in the settings but its entry is hidden; no entry
    // left shown hides the separator.
    QFile::remove(files[8]);
    // Deleting a file does not touch the menu; the entry is hidden when UpdateMRU looks at the
    // files again. Here f9 is gone, so eight are stored and seven shown.
    procs.UpdateMRU();
    EXPECT_EQ(host.shownEntries().size(), 7);
    EXPECT_TRUE(storedEntries().contains(files[8]));
    for (const QString& f : files) QFile::remove(f);
    QFile::remove(upper);
    procs.UpdateMRU();
    EXPECT_TRUE(host.shownEntries().isEmpty());
    EXPECT_FALSE(host.mruSeparator()->isVisible());
}

// The count comes from settings that may hold anything, so it must be brought into 0 to 8 before
// it is used as a limit: "-3" and "abc" give 0, "9" and "1000" give 8.
TEST_F(FileCommands, StoredCountIsKeptWithinTheList) {
    const std::pair<const char*, int> cases[] = {{"-3", 0}, {"9", 8}, {"1000", 8}, {"abc", 0}, {"3", 3}};
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(stored);
        // Fills all eight places with existing files, so that the stored count alone decides how
        // many are shown. It also overwrites what the case before left in the list.
        for (int i = 1; i <= 8; ++i)
            XmlRegShimware::XmlSaveSetting(QStringLiteral("VadezOro\\mru%1").arg(i), touch(QStringLiteral("g%1.mtr").arg(i)));
        // Hides what the last case made visible, so the number shown comes from this UpdateMRU.
        for (int i = 1; i <= 8; ++i) host.mruItem(i)->setVisible(false);
        XmlRegShimware::XmlSaveSetting(QStringLiteral("VadezOro\\mruCnt"), QString::fromLatin1(stored));
        procs.UpdateMRU();
        EXPECT_EQ(host.shownEntries().size(), shown);
        procs.AddMRUitem(touch(QStringLiteral("new.mtr")));
        // Adding starts from the corrected count: a stored 3 becomes 4, while a stored 1000 counts
        // as 8 and stays 8.
        EXPECT_EQ(storedEntries().size(), std::min(shown + 1, 8));
        EXPECT_EQ(storedEntries().first(), path("new.mtr"));
        QFile::remove(path("new.mtr"));
    }
}

// A recent entry picks its loader by the extension, and letter case matters: ".mts" goes to the
// network load, and "cell.MTS" is loaded as a motor file.
TEST_F(FileCommands, RecentEntryGoesToTheNetworkLoadOnlyForTheLowerCaseExtension) {
    write(1, 12345);
    axisA->SaveConfigFile(path("cell.MTS"), false); // a motor file under an upper-case name
    write(1, 1);
    procs.AddMRUitem(path("cell.MTS"));
    // Index 1 is the top entry, which is the file just added.
    procs.mnuFileMRU_Click(1);
    EXPECT_EQ(value(1), 12345);
    EXPECT_TRUE(dialogs.shown.empty());

    // The same content as ".mts" is read as a network file: refused, one message.
    QFile::copy(path("cell.MTS"), path("cell.mts"));
    procs.AddMRUitem(path("cell.mts"));
    procs.mnuFileMRU_Click(1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(common::LoadResString(4044)));
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("not a network file")));
}

// Runs the recent list against the real menu bar, where the other tests use the plain actions of
// the recording host.
TEST_F(FileCommands, PictureOfTheFileMenuWithFourRecentFiles) {
    QMainWindow window;
    MainMenuBar menus(window.menuBar());
    // Replaces just the two functions that hand out menu actions. Node and network stay null,
    // which is enough because AddMRUitem is the one command called.
    struct MenuHost : RecordingFileHost {
        MainMenuBar* m = nullptr;
        QAction* mruItem(int i) const override { return m->item(QStringLiteral("mnuFileMRU"), i); }
        QAction* mruSeparator() const override { return m->action(QStringLiteral("fileNil1")); }
    } menuHost;
    menuHost.m = &menus;
    MotorFileProcs files(menuHost);
    const QDir folder(dir.filePath(QStringLiteral("machines")));
    QDir().mkpath(folder.path());
    // Added from oldest to newest, so axis-a.mtr, the last one, must end up as entry 1.
    for (const char* name : {"press-line.mtr", "axis-b.mtr", "conveyor.mtr", "axis-a.mtr"}) {
        writeAll(folder.filePath(QString::fromLatin1(name)), "x");
        files.AddMRUitem(folder.filePath(QString::fromLatin1(name)));
    }
    QMenu* file = menus.menu(QStringLiteral("mnuFile"));
    ASSERT_NE(file, nullptr);
    int shown = 0;
    // A visible entry adds 1 and a hidden one 0, so the sum is the number of entries shown.
    for (int i = 1; i <= 8; ++i) shown += menus.item(QStringLiteral("mnuFileMRU"), i)->isVisible();
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(menus.item(QStringLiteral("mnuFileMRU"), 1)->text(), folder.filePath(QStringLiteral("axis-a.mtr")));
    EXPECT_TRUE(menus.action(QStringLiteral("fileNil1"))->isVisible());
    window.resize(640, 120);
    window.show();
    // popup returns at once, whereas exec would wait for a choice that does not come.
    file->popup(window.mapToGlobal(QPoint(0, window.menuBar()->height())));
    QApplication::processEvents();
    EXPECT_TRUE(file->grab().save(testsupport::screenPath(QStringLiteral("file-menu-mru"))));
    file->hide();
}

// An exported state is not a motor file to be opened again, so it must not enter the recent list.
TEST_F(FileCommands, ExportWritesTheFileUnderItsTitleAndLeavesTheRecentListAlone) {
    dialogs.answerFile(path("state")); // ".xml" is added
    procs.mnuFileExportXMLitem_Click();
    EXPECT_EQ(dialogs.prompts.value(0), common::LoadResString(4085) + QLatin1Char(' ') +
                                            QString::number(axisA->NodeNumber()) + QStringLiteral(" <Axis A>"));
    EXPECT_TRUE(QFileInfo::exists(path("state.xml")));
    EXPECT_TRUE(storedEntries().isEmpty());

    // A failed export is titled with string 4085, the export's own, and not with "Motor File" as a
    // failed save is.
    dialogs.answerFile(path("no-such-folder/state.xml"));
    procs.mnuFileExportXMLitem_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, common::LoadResString(4085));
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("was not written")));
}
