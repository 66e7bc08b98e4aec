// The "Shutdown Tool" window: the rich text of the latched alerts and its two
// lights, rebuilt once on the tick after a change and never on a quiet tick;
// its release, size and printing; the host that opens, re-attaches and releases it.
#include "PanelTestHost.h"
#include "StatusWindowsHost.h"
#include "common/Twips.h"
#include "controls/Indicators.h"
#include "halvane/ProductionRegistry.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/status/ShutdownsText.h"
#include "halvane/status/frmShutdowns.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"
#include "support/FaultyFileCalls.h"
#include "support/FolderFiles.h"
#include "support/PrintedPdf.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"
#include "platform/FileCalls.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QTextDocument>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

using namespace halvane;
using Entry = netlib::sim::SimNode::LogEntry;

namespace {

// Checks the shutdown window from the inside out: first the functions that make its text and
// sizes, against literal values, then the window on a simulated node, then its printing, and last
// the window as the host opens it. A change in the alert register only marks the text as out of
// date, and the next tick builds it, so the tests latch alerts, run a tick and then look. The
// hardware light is the exception and follows its field without a tick. rebuildCount shows whether
// a tick did any work even when the text stays the same.
const QString kHead = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f2\\fnil\\fcharset2 "
    "Symbol;}}\r\n\\viewkind4\\uc1\\pard\\sa100\\sl276\\slmult1\\lang9\\i0\\b\\fs24 Current Alerts\\par\r\n");
// The last brace closes the group opened in kHead, so the two constants belong together and the
// alerts go between them. The history heading is there even when nothing is listed.
const QString kTail =
    QStringLiteral("\\pard\\sa100\\sl276\\slmult1\\lang9\\i0\\b\\fs24 Alert History\\par\r\n}\r\n");

// Gives the expected RTF of one alert as two paragraphs: a bulleted bold line of 10 points and,
// indented by 180 twips, an italic line of 8 points, since \fs counts half points. Both arguments
// are inserted as they are, so the caller has to pass them with the RTF characters already
// escaped.
QString alertLines(const QString& head, const QString& tail) {
    return QStringLiteral("\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}"
                          "\\sl276\\slmult1\\b\\i0\\fs20 ") +
           head + QStringLiteral("\\par\r\n\\pard\\li180\\sa100\\sl276\\slmult1\\i\\b0\\fs16 ") + tail +
           QStringLiteral("\\par\r\n");
}

TEST(ShutdownsText, TheRtfOfTheLatchedAlerts) {
    struct Case {
        const char* description;
        // The head is everything before the last hyphen, with its trailing blank; the tail is what
        // follows, with the blanks around it removed.
        const char* head; // the bold line, as written into the RTF
        const char* tail; // the italic line
    } cases[] = {
        // A hyphenated name: split at the last "-", the name keeps its blank.
        {"Bus Over-Voltage - the bus voltage is too high", "Bus Over-Voltage ", "the bus voltage is too high"},
        // A hyphen in the explanation moves the split there.
        {"Over Current - limit re-set", "Over Current - limit re", "set"},
        {"No explanation here", "No explanation here", ""},
        {"Trailing -   ", "Trailing ", ""},
        {"", "", ""},
        // Characters RTF reads as syntax stay text.
        {"Odd {name} \\x - why", "Odd \\{name\\} \\\\x ", "why"},
    };
    // In the first case the hyphens are at positions 8 and 17. The split is at 17, so the head is
    // the first 17 characters, "Bus Over-Voltage " with its blank. An empty description still
    // gives its two paragraphs, both without text.
    for (const Case& c : cases)
        EXPECT_EQ(ShutdownsText::alertsRtf({QString::fromLatin1(c.description)}),
                  kHead + alertLines(QString::fromLatin1(c.head), QString::fromLatin1(c.tail)) + kTail)
            << c.description;
    // None latched: the two headings only. Several: in the order given.
    EXPECT_EQ(ShutdownsText::alertsRtf({}), kHead + kTail);
    // The headings are written once around the whole list, not once for each alert.
    EXPECT_EQ(ShutdownsText::alertsRtf({QStringLiteral("A - a"), QStringLiteral("B - b")}),
              kHead + alertLines(QStringLiteral("A "), QStringLiteral("a")) +
                  alertLines(QStringLiteral("B "), QStringLiteral("b")) + kTail);
    // What the box shows of it.
    controls::RichTextBox box;
    // Comparing RTF strings does not show that the control can read them, so one text also goes
    // through the real box.
    box.setTextRTF(ShutdownsText::alertsRtf({QStringLiteral("Bus Over-Voltage - the bus voltage is too high")}));
    const QString shown = box.toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Current Alerts\n"))) << shown.toStdString();
    // Searched for rather than compared from the start, because the bullet may leave characters in
    // front of the alert's name.
    EXPECT_TRUE(shown.contains(QStringLiteral("Bus Over-Voltage \nthe bus voltage is too high\nAlert History")))
        << shown.toStdString();
}

TEST(ShutdownsText, TheUserErrorLight) {
    struct Case {
        int latched;
        std::optional<long long> hwFailure;
        bool on;
    } cases[] = {
        {0, 0, false}, {1, 0, true},  {3, 0, true}, {2, 1, false}, {0, 1, false},
        // A node without the "HW Failure" field: the light follows the alerts.
        {0, std::nullopt, false}, {2, std::nullopt, true},
    };
    // The light needs at least one latched alert and a hardware failure value that is not 1. So 3
    // alerts with 0 light it, 2 with 1 do not, and without the field only the number of alerts
    // decides.
    for (const Case& c : cases)
        EXPECT_EQ(ShutdownsText::userErrorLight(c.latched, c.hwFailure), c.on)
            << c.latched << " latched, HW Failure " << (c.hwFailure ? int(*c.hwFailure) : -1);
}

TEST(ShutdownsText, TheAlertBoxStaysInsideTheWindow) {
    // The corner stays at 120, 540 with a margin of 120 on the right and at the bottom: 6600 - 240
    // = 6360 wide and 4800 - 660 = 4140 high. At 100 by 300 both results would be negative and are
    // held at 0.
    EXPECT_EQ(ShutdownsText::alertBoxTwips(6600, 4800), QRect(120, 540, 6360, 4140));
    EXPECT_EQ(ShutdownsText::alertBoxTwips(800, 700), QRect(120, 540, 560, 40));
    EXPECT_EQ(ShutdownsText::alertBoxTwips(100, 300), QRect(120, 540, 0, 0));
}

// ---- on the simulated node ----------------------------------------------------

class ShutdownsOnNode : public ::testing::Test {
protected:
    // Binds and shows the window but runs no tick, so each test starts with a text that has not
    // been built yet.
    void SetUp() override {
        node = host.node(1);
        sim = host.simNode(1);
        ASSERT_TRUE(node && sim);
        alerts = node->Param(175);
        win = std::make_unique<frmShutdowns>();
        win->MyApp(&host.net(), node);
        win->show();
    }
    // The window is destroyed while the host and its node still exist, and events left over from
    // that are handled before the host goes.
    void TearDown() override {
        win.reset();
        QApplication::processEvents();
    }
    QString description(const char* field) const {
        // The expected wording is taken from the register's own field, so these tests depend on
        // the alert names and not on the explanations.
        return alerts->Field(QString::fromLatin1(field))->FieldDescription();
    }
    // Counts the reads logged since the last clearLog, so a test clears the log before the ticks
    // it wants to measure.
    int reads() const { return sim->logCount(Entry::Read); }

    testsupport::PanelTestHost host;
    netlib::PhysDriveObj* node = nullptr;
    netlib::sim::SimNode* sim = nullptr;
    netlib::ValueObj* alerts = nullptr;
    std::unique_ptr<frmShutdowns> win;
};

TEST_F(ShutdownsOnNode, ShowsTheLatchedAlertsOnTheNextTickWithOneRebuildForSeveralChanges) {
    EXPECT_EQ(win->rebuildCount(), 0) << "the text is built on the first tick";
    host.ticks(1);
    EXPECT_EQ(win->rebuildCount(), 1);
    // A bound node without alerts still gives the two headings. A box that is really empty means
    // that no text was built for a node.
    EXPECT_EQ(win->AlertBox->TextRTF(), ShutdownsText::alertsRtf({}));
    EXPECT_FALSE(win->UseErrorLED->State());
    EXPECT_FALSE(win->hwErrorLED->State());

    // Three alerts latched between two ticks: one rebuild, the register's order.
    ASSERT_TRUE(sim->latchAlert(QStringLiteral("Soft Limit Exceeded")));
    // The alerts are latched in the reverse of the order expected below, which shows that the list
    // follows the fields of the register and not the time of latching.
    ASSERT_TRUE(sim->latchAlert(QStringLiteral("Bus Over-Voltage")));
    ASSERT_TRUE(sim->latchAlert(QStringLiteral("Tracking Error Limit")));
    EXPECT_EQ(win->rebuildCount(), 1) << "alert changes only mark the text";
    host.ticks(1);
    EXPECT_EQ(win->rebuildCount(), 2);
    EXPECT_EQ(win->AlertBox->TextRTF(),
              ShutdownsText::alertsRtf({description("Tracking Error Limit"), description("Bus Over-Voltage"),
                                        description("Soft Limit Exceeded")}));
    EXPECT_TRUE(win->AlertBox->toPlainText().contains(QStringLiteral("Bus Over-Voltage")));
    EXPECT_TRUE(win->UseErrorLED->State());
    EXPECT_FALSE(win->hwErrorLED->State());

    // Quiet ticks read nothing and rebuild nothing.
    sim->clearLog();
    host.ticks(5);
    EXPECT_EQ(win->rebuildCount(), 2);
    // The window has to learn of changes from the fields' events; a tick that polled the node
    // would show up here as reads.
    EXPECT_EQ(reads(), 0);
    EXPECT_EQ(sim->logCount(Entry::Write), 0);

    sim->clearAlerts();
    host.ticks(1);
    // Clearing is a change like any other and costs one rebuild, which brings back the text with
    // the headings only.
    EXPECT_EQ(win->rebuildCount(), 3);
    EXPECT_EQ(win->AlertBox->TextRTF(), ShutdownsText::alertsRtf({}));
    EXPECT_FALSE(win->UseErrorLED->State());
}

TEST_F(ShutdownsOnNode, AHardwareFailureLightsItsOwnLightAndNotTheUserError) {
    // The window must have found the field, otherwise the light would have nothing to follow and
    // the user light would go by the alerts alone.
    ASSERT_NE(win->hwFailureField(), nullptr);
    ASSERT_TRUE(sim->latchHardwareFailure());
    EXPECT_TRUE(win->hwErrorLED->State()) << "the light follows its field at once";
    EXPECT_EQ(node->Param(181)->Field(QStringLiteral("HW Failure"))->FieldVal(), 1);
    host.ticks(1);
    // One alert is latched, yet the light stays off because the failure field is 1, the same rule
    // as in the table for userErrorLight.
    EXPECT_FALSE(win->UseErrorLED->State());
    // The hardware failure is an alert as well, so it is listed in the text besides lighting its
    // own light.
    EXPECT_EQ(win->AlertBox->TextRTF(), ShutdownsText::alertsRtf({description("Hardware Failure")}));
    // Cleared with the alerts.
    sim->clearAlerts();
    // No tick in between: going off is as immediate as coming on.
    EXPECT_FALSE(win->hwErrorLED->State());
    EXPECT_EQ(node->Param(181)->Field(QStringLiteral("HW Failure"))->FieldVal(), 0);
}

TEST_F(ShutdownsOnNode, TwoLatchedAlertsPicture) {
    ASSERT_TRUE(sim->latchAlert(QStringLiteral("Bus Over-Voltage")));
    ASSERT_TRUE(sim->latchAlert(QStringLiteral("Move Target to Large")));
    host.ticks(1);
    win->resize(win->sizeHint());
    // Lets the new size reach the layout before the picture is taken.
    QApplication::processEvents();
    ASSERT_TRUE(win->grab().save(testsupport::screenPath(QStringLiteral("frmShutdowns"))));
}

TEST_F(ShutdownsOnNode, ReleasedItShowsNothingOfTheNodeAndNoLongerFollowsIt) {
    ASSERT_TRUE(sim->latchAlert(QStringLiteral("Over Current")));
    host.ticks(1);
    // Checked before the hardware failure is latched, because the next tick after that would turn
    // this light off. With no tick following, both lights are on when the window is released.
    ASSERT_TRUE(win->UseErrorLED->State());
    ASSERT_TRUE(sim->latchHardwareFailure());
    ASSERT_TRUE(win->hwErrorLED->State());

    // Two null pointers are the release: the window must drop its fields and clear itself at once,
    // without waiting for a tick.
    win->MyApp(nullptr, nullptr);
    EXPECT_EQ(win->alertRegister(), nullptr);
    EXPECT_EQ(win->hwFailureField(), nullptr);
    EXPECT_TRUE(win->AlertBox->toPlainText().isEmpty());
    EXPECT_FALSE(win->UseErrorLED->State());
    EXPECT_FALSE(win->hwErrorLED->State());
    const int rebuilds = win->rebuildCount();
    sim->clearLog();
    // The released node changes in both directions. A connection left behind would mark the text
    // and the ticks below would rebuild it.
    sim->clearAlerts();
    ASSERT_TRUE(sim->latchAlert(QStringLiteral("Bus Low")));
    host.ticks(3);
    EXPECT_EQ(win->rebuildCount(), rebuilds);
    EXPECT_TRUE(win->AlertBox->toPlainText().isEmpty());
    EXPECT_EQ(reads(), 0);

    // Attached again: the register as it is now.
    win->MyApp(&host.net(), node);
    host.ticks(1);
    // Only the alert latched during the release is listed. The earlier ones were cleared meanwhile
    // and must not come back from a remembered text.
    EXPECT_EQ(win->AlertBox->TextRTF(), ShutdownsText::alertsRtf({description("Bus Low")}));
}

TEST_F(ShutdownsOnNode, AnotherNodeNeverShowsThePreviousNodesAlerts) {
    ASSERT_TRUE(sim->latchAlert(QStringLiteral("Over Current")));
    host.ticks(1);
    netlib::PhysDriveObj* other = host.node(2);
    ASSERT_NE(other, nullptr);
    // Bound straight to the second node without a release in between, so MyApp itself has to let
    // go of the first.
    win->MyApp(&host.net(), other);
    EXPECT_TRUE(win->AlertBox->toPlainText().isEmpty()) << "until the next tick builds the new node's text";
    EXPECT_FALSE(win->UseErrorLED->State());
    EXPECT_EQ(win->alertRegister(), other->Param(175));
    host.ticks(1);
    EXPECT_EQ(win->AlertBox->TextRTF(), ShutdownsText::alertsRtf({}));
    // The first node's alerts no longer reach the window.
    const int rebuilds = win->rebuildCount();
    // A change on the old node: if the window were still connected to it, the next tick would
    // count one more rebuild.
    sim->clearAlerts();
    host.ticks(1);
    EXPECT_EQ(win->rebuildCount(), rebuilds);
}

TEST_F(ShutdownsOnNode, ANodeWithoutTheStatusRegisterStillShowsItsAlerts) {
    // Without P181 there is no "HW Failure" field: the "User Error" light follows the alerts.
    win->MyApp(nullptr, nullptr);
    // Removed while the window is released, so that the window holds nothing of the parameter when
    // it goes and has to cope with its absence on binding.
    sim->removeParam(181);
    win->MyApp(&host.net(), node);
    EXPECT_EQ(win->hwFailureField(), nullptr);
    host.ticks(1);
    EXPECT_FALSE(win->UseErrorLED->State());
    ASSERT_TRUE(sim->latchAlert(QStringLiteral("Bus Low")));
    host.ticks(1);
    EXPECT_EQ(win->AlertBox->TextRTF(), ShutdownsText::alertsRtf({description("Bus Low")}));
    // Without the failure field one latched alert is enough, as in the table rows with no value.
    EXPECT_TRUE(win->UseErrorLED->State());
    EXPECT_FALSE(win->hwErrorLED->State());
}

TEST_F(ShutdownsOnNode, KeepsItsMinimumSizeAndTheBoxUnderTheLights) {
    win->resize(10, 10);
    QApplication::processEvents();
    // One pixel of tolerance, because the minimum is given in twips and the window can only be a
    // whole number of pixels in size.
    EXPECT_GE(common::Twips::formWidth(win.get()), ShutdownsText::kMinimumTwips - common::Twips::perPixelX());
    EXPECT_GE(common::Twips::formHeight(win.get()), ShutdownsText::kMinimumTwips - common::Twips::perPixelY());

    win->resize(win->sizeHint());
    QApplication::processEvents();
    // The box is laid out inside its parent, so the sizes come from there and not from the window
    // with its frame and menu.
    QWidget* client = win->AlertBox->parentWidget();
    const QRect box = ShutdownsText::alertBoxTwips(qRound(common::Twips::fromPixelsX(client->width())),
                                                   qRound(common::Twips::fromPixelsY(client->height())));
    // Converted from pixels to twips, laid out and converted back, so that the expected rectangle
    // has gone through the rounding too and can be compared exactly.
    EXPECT_EQ(win->AlertBox->geometry(), common::Twips::toPixelsRect(box.x(), box.y(), box.width(), box.height()));
    EXPECT_TRUE(client->rect().contains(win->AlertBox->geometry()));
    EXPECT_LE(win->hwErrorLED->geometry().bottom(), win->AlertBox->geometry().top());
    EXPECT_LE(win->UseErrorLED->geometry().bottom(), win->AlertBox->geometry().top());
}

// ---- printing -------------------------------------------------------------------

class ShutdownsPrinting : public ShutdownsOnNode {
protected:
    // Starts from the bound window and adds two alerts and a tick, so that there is text to select
    // and print when a test begins.
    void SetUp() override {
        ShutdownsOnNode::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(sim->latchAlert(QStringLiteral("Bus Over-Voltage")));
        ASSERT_TRUE(sim->latchAlert(QStringLiteral("Bus Low")));
        host.ticks(1);
    }
    /// A chooser that prints to pdf (selection: chooses the selection) or cancels.
    void choose(const QString& pdf, bool selection, bool cancel = false) {
        // Takes the place of the print dialog. The lambda is kept by the window and runs after
        // choose has returned, so the path and the flags are copied into it; only the counters are
        // reached through this.
        win->setPrinterChooser([=, this](QPrinter& printer, bool offered) {
            ++asked;
            // Records whether the window said that a selection could be printed, which the tests
            // compare with the state of the box.
            selectionOffered = offered;
            // Returning false stands for the Cancel button. The printer is left untouched, so no
            // file name is set.
            if (cancel) return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            // Without this the printer keeps its default range, which is the whole document.
            if (selection) printer.setPrintRange(QPrinter::Selection);
            return true;
        });
    }
    void select(const QString& text) {
        // The position is counted in the plain text, the same text that SelStart refers to. The
        // first occurrence is used, and the check on SelText shows that the two countings agree.
        const int at = static_cast<int>(win->AlertBox->toPlainText().indexOf(text));
        ASSERT_GE(at, 0);
        win->AlertBox->setSelStart(at);
        win->AlertBox->setSelLength(static_cast<int>(text.size()));
        ASSERT_EQ(win->AlertBox->SelText(), text);
    }
    // -1 means that the file does not exist, which keeps a print that made nothing apart from one
    // that left an empty file.
    static qint64 sizeOf(const QString& path) { return QFileInfo(path).exists() ? QFileInfo(path).size() : -1; }

    QTemporaryDir dir;
    int asked = 0;
    bool selectionOffered = false;
};

TEST_F(ShutdownsPrinting, TheSelectionOrTheWholeTextToPdf) {
    const QString selected = QStringLiteral("the bus voltage is too high");
    select(selected);
    EXPECT_EQ(win->documentToPrint(true)->toPlainText(), selected);

    const QString selectionPdf = dir.filePath(QStringLiteral("selection.pdf"));
    choose(selectionPdf, true);
    // Calls the handler directly. The chooser runs inside it, so the counters are up to date when
    // it returns.
    win->printItem_Click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(selectionOffered);
    EXPECT_GT(sizeOf(selectionPdf), 0);
    EXPECT_EQ(win->AlertBox->SelText(), selected) << "printing the selection keeps it";

    // All pages chosen while text is selected: the selection goes and the whole text prints.
    const QString allPdf = dir.filePath(QStringLiteral("all.pdf"));
    choose(allPdf, false);
    win->printItem_Click();
    EXPECT_TRUE(selectionOffered);
    // Choosing the whole text clears the selection in the box itself, and the next print below
    // relies on that.
    EXPECT_EQ(win->AlertBox->SelLength(), 0);
    EXPECT_GT(sizeOf(allPdf), 0);
    EXPECT_EQ(win->documentToPrint(false)->toPlainText(), win->AlertBox->toPlainText());

    // Nothing selected: the selection is not offered.
    const QString againPdf = dir.filePath(QStringLiteral("again.pdf"));
    // No selection is cleared here by the test, so an offer made now would mean that the print
    // before had left one behind.
    choose(againPdf, false);
    win->printItem_Click();
    EXPECT_FALSE(selectionOffered);
    EXPECT_GT(sizeOf(againPdf), 0);
}

// Print to PDF over an existing PDF: the list is painted in memory and saved whole by the file
// worker, with the pages the printer makes of it itself, nothing written while it is painted and no
// file call on the GUI thread; on a full disk or a read-only folder the old PDF stays byte for byte,
// nothing is left beside it, and the user is told the file and the reason.
TEST_F(ShutdownsPrinting, ToPdfOverAnOldOneWholeOrNotAtAll) {
    using testsupport::bytesOf;
    using testsupport::FaultyFileCalls;
    using Call = FaultyFileCalls::Call;
    // Collects the messages shown to the user instead of opening them. It outlives the loop, so
    // the list is emptied on every pass.
    testsupport::ScriptedDialogs dialogs;
    const QString folder = dir.filePath(QStringLiteral("printed"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pdf = folder + QStringLiteral("/shutdowns.pdf");
    const QByteArray old = "%PDF-1.4 the user's own list of shutdowns\n%%EOF\n";
    // Each row names the file call that fails and the error it gives. With error 0 no fault is
    // installed and the call in that row is not used.
    const struct {
        const char* name;
        int error; ///< 0: saved
        Call call;
    } faults[] = {
        {"no fault", 0, Call::Write},
        {"a full disk", ENOSPC, Call::Write},
        {"a read-only folder", EROFS, Call::Create},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        {
            // Every pass puts the old PDF back. The inner block closes the file, so its bytes are
            // on disk before the folder is listed and the print starts.
            QFile file(pdf);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(old);
        }
        const QStringList before = testsupport::namesIn(folder);
        dialogs.shown.clear();
        choose(pdf, false);
        {
            // Only one of the two is installed on a pass. Both end with this block, so the checks
            // after it read the folder and the files without a fault or a watcher in place.
            std::unique_ptr<testsupport::FolderAtTheSave> watch;
            std::unique_ptr<FaultyFileCalls> calls;
            if (f.error == 0) {
                watch = std::make_unique<testsupport::FolderAtTheSave>(folder, pdf);
            } else {
                calls = std::make_unique<FaultyFileCalls>();
                // The folder's path is escaped because it is used as a regular expression, and the
                // slash at its end limits the fault to files inside that folder.
                calls->add({f.call, f.error, 0, QRegularExpression::escape(folder + u'/')});
            }
            win->printItem_Click();
            QApplication::processEvents();
            if (watch) {
                EXPECT_EQ(watch->guiCallsInTheFolder(), QStringList{}) << "the save ran on the file worker";
                const auto atTheSave = watch->atTheSave();
                // A value is there only if the save was seen, so this also shows that the print
                // got as far as saving.
                ASSERT_TRUE(atTheSave.has_value());
                EXPECT_EQ(atTheSave->names, before) << "the painting made nothing beside the old PDF";
                EXPECT_EQ(atTheSave->bytes, old) << "the painting wrote nothing over the old PDF";
            }
        }
        EXPECT_EQ(testsupport::namesIn(folder), before) << "nothing left beside it";
        if (f.error == 0) {
            EXPECT_TRUE(dialogs.shown.empty());
            QPrinter own;
            own.setOutputFormat(QPrinter::PdfFormat);
            // Written to the outer folder, so that it does not end up beside the file under test.
            own.setOutputFileName(dir.filePath(QStringLiteral("the printer's own.pdf")));
            win->documentToPrint(false)->print(&own);
            const testsupport::PdfPages expected = testsupport::PdfPages::ofFile(own.outputFileName());
            const testsupport::PdfPages saved = testsupport::PdfPages::ofFile(pdf);
            EXPECT_GE(expected.count, 1);
            // Page count and page sizes are compared, not bytes, because two PDFs of the same text
            // may differ in details such as their creation time.
            EXPECT_EQ(saved.count, expected.count);
            EXPECT_EQ(saved.mediaBoxes, expected.mediaBoxes);
            // The checks below are for the failing passes, where the old file has to survive.
            continue;
        }
        EXPECT_EQ(bytesOf(pdf), old) << "the old PDF byte for byte";
        // Exactly one message, even though a failing save can be noticed at more than one step.
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, platform::notSavedText(pdf, f.error));
    }
}

TEST_F(ShutdownsPrinting, CancelPrintsNothingAndKeepsTheSelection) {
    select(QStringLiteral("Bus Low"));
    const QString pdf = dir.filePath(QStringLiteral("cancelled.pdf"));
    choose(pdf, false, true);
    win->printItem_Click();
    EXPECT_EQ(asked, 1);
    // The file must not exist at all; an empty one would give 0.
    EXPECT_EQ(sizeOf(pdf), -1);
    EXPECT_EQ(win->AlertBox->SelText(), QStringLiteral("Bus Low"));
    // The menu item runs the same print.
    win->printItem->trigger();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(sizeOf(pdf), -1);
}

// ---- through the host -----------------------------------------------------------

class ShutdownsThroughTheMenu : public ::testing::Test, protected statustest::StatusWindowsHost {
protected:
    // Hides the base's template of the same name, so that one is called with its class in front.
    // The tests call this again after each step to see which window the host has now.
    frmShutdowns* open() { return StatusWindowsHost::open<frmShutdowns>("frmShutdowns"); }
};

TEST_F(ShutdownsThroughTheMenu, OpensOnTheCurrentNodeFollowsANodeChangeAndLetsGoWhenTheCableIsPulled) {
    EXPECT_TRUE(productionRegistry().has(QStringLiteral("frmShutdowns")));
    // Opened by its registered name, the way the host does it, so the node comes from the session
    // and not from the test.
    windows.open(QStringLiteral("frmShutdowns"));
    frmShutdowns* win = open();
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(win->node(), host.node(1));
    EXPECT_EQ(win->alertRegister(), host.node(1)->Param(175));
    ASSERT_TRUE(host.simNode(1)->latchAlert(QStringLiteral("Travel Past Max")));
    host.ticks(1);
    EXPECT_TRUE(win->AlertBox->toPlainText().contains(QStringLiteral("Travel Past Max")));

    // Another node attached: the same window follows it.
    session.setCurrentNode(host.node(2));
    windows.ReattachToolWindows();
    // The same pointer as before: the window is bound again, not closed and made anew.
    EXPECT_EQ(open(), win);
    EXPECT_EQ(win->alertRegister(), host.node(2)->Param(175));
    host.ticks(1);
    EXPECT_FALSE(win->AlertBox->toPlainText().contains(QStringLiteral("Travel Past Max")));

    // The cable pulled: the host's release leaves the window empty and quiet.
    host.simNode(2)->hub()->setCablePulled(true);
    // One tick runs with the cable out and the window still bound, so that case is covered before
    // the release.
    host.ticks(1);
    windows.ReleaseToolWindows();
    EXPECT_EQ(open(), win);
    EXPECT_EQ(win->node(), nullptr);
    EXPECT_EQ(win->alertRegister(), nullptr);
    EXPECT_TRUE(win->AlertBox->toPlainText().isEmpty());
    EXPECT_FALSE(win->UseErrorLED->State());
    // Taken after the release, so that the three ticks are measured against a window that has
    // already been cleared.
    const int rebuilds = win->rebuildCount();
    host.ticks(3);
    EXPECT_EQ(win->rebuildCount(), rebuilds);

    // Closed, it goes; the menu makes it again.
    win->close();
    // Lets the closing finish before the window is asked for again. The old pointer is not used
    // after this point.
    QApplication::processEvents();
    // The session still had node 2, so a window that appears on node 1 must have taken the current
    // node when it was opened.
    session.setCurrentNode(host.node(1));
    windows.open(QStringLiteral("frmShutdowns"));
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(open()->node(), host.node(1));
}

} // namespace
