// The report window and the report commands on the simulated network: one
// window kept and refilled, Refresh showing new values, Save writing exactly the
// exported text (and refusing bad paths with a message), printing to PDF, and the
// pictures of the window and of the first printed sheet.

#include "ReportFixture.h"

#include "halvane/files/ConfigReportCommands.h"
#include "halvane/files/frmReport.h"
#include "halvane/files/qbnConfigReportUtils.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/XmlRegStore.h"

#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/FileCalls.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <cerrno>

using namespace halvane;

namespace {

// The tests call the report window's own menu handlers and compare the window, the saved file or
// the printout with the values of a simulated node. Host stands in for the program: it supplies
// the current node, the network and the version text from which ConfigReportCommands fills the
// window. File dialogs are answered by a script that also records each message shown, so an answer
// must be set before the click that asks for it. Settings go to a temporary folder. On the way out
// the window closes before the network it reads is taken down.
class Host : public ConfigReportHost, public AttachedNode {
public:
    netlib::PhysDriveObj* node = nullptr;
    netlib::NetLib* net = nullptr;
    netlib::PhysDriveObj* currentNode() const override { return node; }
    netlib::NetLib* network() const override { return net; }
    QStringList ControlVersionReport() override { return {QStringLiteral("2.1.0\r\n/opt/halvane/DalZorbCtl")}; }
};

class ReportWindowTest : public ReportNetFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_store.Open(QStringLiteral("ReportWindowTest"), m_dir.path());
        // The shim holds a plain pointer to this store, so it is set before the network starts and
        // cleared again in TearDown.
        XmlRegShimware::SetSettingsStore(&m_store);
        start(QString());
        // Nodes are counted from 1; start() has checked that at least one exists.
        host.node = node(1);
        host.net = lib;
    }
    void TearDown() override {
        // The order matters: the window shows values of the network's nodes, so it closes, and the
        // event pass lets that finish, before the base class drops the network. The store is
        // detached last, while it is still alive.
        commands.closeReport();
        QApplication::processEvents();
        ReportNetFixture::TearDown();
        XmlRegShimware::SetSettingsStore(nullptr);
    }
    // Looks through the top-level windows of the whole application, so a second report window is
    // found even if the commands have lost track of it. Hidden windows do not count.
    int reportWindows() const {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<frmReport*>(w) && w->isVisible()) ++n;
        return n;
    }

    // Declared before the store that writes into it, so the folder is removed only after the store
    // is gone.
    QTemporaryDir m_dir;
    netlib::XmlRegStore m_store;
    Host host;
    // The same object is passed twice, once as the attached node and once as the source of the
    // version report. It must be declared above, since the commands keep using it.
    ConfigReportCommands commands{host, &host};
    testsupport::ScriptedDialogs dialogs;
};

TEST_F(ReportWindowTest, SecondRequestRefillsTheSameWindowAndAClosedOneIsMadeAgain) {
    commands.ShowConfigReport();
    // A QPointer turns null when the window is deleted, so it can be held across the close further
    // down.
    QPointer<frmReport> first = commands.reportWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Configuration Report - Node %1").arg(node(1)->NodeNumber()));
    // A second request must also bring a minimized window back, not just refill it out of sight.
    first->showMinimized();
    commands.ShowConfigReport();
    EXPECT_EQ(commands.reportWindow(), first);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(reportWindows(), 1);
    first->close();
    QApplication::processEvents();
    EXPECT_EQ(commands.reportWindow(), nullptr);
    commands.ShowConfigReport();
    EXPECT_NE(commands.reportWindow(), nullptr);
    EXPECT_EQ(reportWindows(), 1);
}

TEST_F(ReportWindowTest, RefreshShowsANewGainAndKeepsThePosition) {
    commands.ShowConfigReport();
    frmReport* w = commands.reportWindow();
    ASSERT_TRUE(w);
    netlib::ValueObj* gain = nullptr;
    // Takes the first writable parameter of group 2, so the test does not depend on a particular
    // parameter name.
    for (netlib::ValueObj* v : node(1)->ParamsByName())
        if (v->ParamGroup() == 2 && !v->IsReadOnly()) {
            gain = v;
            break;
        }
    ASSERT_TRUE(gain);
    // Built the way the report exports a row: label, colon, tab, then the number as displayed.
    const QString oldLine = gain->Value()->LabelText() + ":\t" + gain->DisplayNumber()->Text();
    EXPECT_TRUE(w->GenericContents().contains(oldLine));
    gain->Value()->WriteValue(gain->Value()->DblValue() + 1);
    const QString newLine = gain->Value()->LabelText() + ":\t" + gain->DisplayNumber()->Text();
    // If the display rounded the change away, both lines would be equal and the check after
    // Refresh would pass without proving anything.
    ASSERT_NE(oldLine, newLine);
    w->resize(500, 300);
    w->scrollTo(1500);
    // Read back instead of assuming 1500, because the scroll range may limit the request.
    const double pos = w->scrollPosition();
    w->fileRefreshItem_Click();
    EXPECT_TRUE(w->GenericContents().contains(newLine));
    EXPECT_EQ(w->scrollPosition(), pos);
}

TEST_F(ReportWindowTest, TheSectionBarsRunToTheRightMarginAsTheLeftOne) {
    commands.ShowConfigReport();
    frmReport* w = commands.reportWindow();
    ASSERT_TRUE(w);
    QWidget* view = w->findChild<QScrollArea*>("SSScroll1")->viewport();
    // A width of 0 leaves the window at the size it opened with.
    for (const int width : {0, 900}) { // as it opens, and widened by the user
        SCOPED_TRACE(width);
        if (width) w->resize(width, w->height());
        QApplication::processEvents();
        const QList<QLabel*> bars = view->findChildren<QLabel*>("MajorHeadingLbl");
        // Makes sure the loop below has bars to check.
        ASSERT_GE(bars.size(), 3);
        for (QLabel* bar : bars) {
            // Its right margin as wide as the left one; narrower only where the report's columns are
            // wider than the view.
            const QRect r(bar->mapTo(view, QPoint(0, 0)), bar->size());
            // QRect::right() is the last pixel inside the rectangle, hence the - 1. In a view 600
            // wide, a bar at x 10 with width 580 ends at pixel 589, and 599 - 589 gives a right
            // margin of 10, equal to the left one.
            const int right = view->width() - 1 - r.right();
            EXPECT_LE(right, r.left()) << bar->text().toStdString() << " ends " << right << " pixels short";
            EXPECT_GE(right, 0) << bar->text().toStdString();
            if (bar->parentWidget()->width() <= view->width()) EXPECT_EQ(right, r.left());
        }
    }
}

TEST_F(ReportWindowTest, EndAndPageDownReachTheBottomOfALongReport) {
    commands.ShowConfigReport();
    frmReport* w = commands.reportWindow();
    w->resize(500, 300);
    // Lets the resize reach the scroll bar, so that its maximum is up to date before the keys are
    // sent.
    QApplication::processEvents();
    auto* bar = w->findChild<QScrollArea*>("SSScroll1")->verticalScrollBar();
    QTest::keyClick(w, Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(w, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    // The limit of 400 key presses turns a scroll bar that stops moving into a failure instead of
    // an endless loop.
    for (int i = 0; i < 400 && bar->value() < bar->maximum(); ++i) QTest::keyClick(w, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ReportWindowTest, SaveWritesTheExportedTextByteForByte) {
    commands.ShowConfigReport();
    frmReport* w = commands.reportWindow();
    QTemporaryDir dir;
    const QString path = dir.filePath("nodeReport.txt");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The file already has content, so the byte comparison also shows that a save replaces it and
    // does not append.
    old.write("an older, longer report that must be replaced entirely ...........................");
    old.close();
    dialogs.answerFile(path);
    w->fileSaveItem_Click();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file is read without text mode, so the comparison covers line endings exactly as they
    // are on the disk.
    EXPECT_EQ(bytes, w->GenericContents().toUtf8());
    EXPECT_TRUE(bytes.contains("\r\n"));
    EXPECT_FALSE(bytes.endsWith("\r\n\r\n"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ReportWindowTest, BadSavePathsShowTheMessageAndChangeNothing) {
    commands.ShowConfigReport();
    frmReport* w = commands.reportWindow();
    QTemporaryDir dir;
    const QString readOnly = dir.filePath("locked.txt");
    QFile lf(readOnly);
    ASSERT_TRUE(lf.open(QIODevice::WriteOnly));
    lf.write("keep me");
    lf.close();
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    // Three ways to fail: a folder that does not exist, a file without write permission, and no
    // name at all.
    const QString paths[] = {dir.filePath("no/such/folder/report.txt"), readOnly, QString()};
    for (const QString& p : paths) {
        dialogs.shown.clear();
        dialogs.answerFile(p);
        w->fileSaveItem_Click();
        // Fatal, because the next line reads the first entry. The list is cleared on every pass,
        // so exactly one message belongs to each path.
        ASSERT_EQ(dialogs.shown.size(), 1u) << p.toStdString();
        EXPECT_TRUE(dialogs.shown[0].text.startsWith("Problems Writing File: ")) << p.toStdString();
    }
    QFile check(readOnly);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "keep me");
    // A cancelled dialog does nothing.
    dialogs.shown.clear();
    // No value means the dialog was cancelled. That differs from the empty name above, which
    // counts as an answer and brings up the message.
    dialogs.answerFile(std::nullopt);
    w->fileSaveItem_Click();
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ReportWindowTest, PrintsTwoColumnsToAPdfAndSavesThePictures) {
    commands.ShowConfigReport();
    frmReport* w = commands.reportWindow();
    w->resize(620, 520);
    QApplication::processEvents();
    w->grab().save(testsupport::screenPath("frmReport"));

    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const PrintResult r = w->ExternalPrint(&printer);
    EXPECT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
    EXPECT_GE(r.sheets, 2);
    EXPECT_TRUE(dialogs.shown.empty());
    ASSERT_GT(QFileInfo(pdf).size(), 1000);

    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    // The skip comes after the checks of the print result and the file, so those run even where
    // the tool is not installed.
    if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    const QString base = QFileInfo(testsupport::screenPath("report-page1")).absolutePath() + "/report-page1";
    QProcess p;
    // Renders only the first page at 60 dots per inch. With -singlefile the tool adds just ".png"
    // to the base name and no page number, which is the name loaded below.
    p.start(pdftoppm, {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf, base});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    QImage page(base + ".png");
    ASSERT_FALSE(page.isNull());
    // Ink in both halves of the sheet: two report columns.
    const auto inkIn = [&](int x0, int x1) {
        // Only the middle three fifths of the height are scanned, to keep the title and footer out
        // of the count: a page 660 pixels high is read from 132 to 527. Every second pixel is
        // sampled in both directions, so 50 hits stand for roughly 200 dark pixels.
        int dark = 0;
        for (int y = page.height() / 5; y < page.height() * 4 / 5; y += 2)
            for (int x = x0; x < x1; x += 2)
                if (qGray(page.pixel(x, y)) < 128) ++dark;
        return dark;
    };
    EXPECT_GT(inkIn(0, page.width() / 2), 50);
    EXPECT_GT(inkIn(page.width() / 2, page.width()), 50);
}

TEST_F(ReportWindowTest, PdfInAFolderWithoutWritePermissionIsReported) {
    commands.ShowConfigReport();
    frmReport* w = commands.reportWindow();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Nobody can create folders under /proc, not even root, so the failure does not depend on the
    // account that runs the tests.
    printer.setOutputFileName("/proc/no-such-place/report.pdf");
    const PrintResult r = w->ExternalPrint(&printer);
    // The sheets are painted in memory; the save names the file chosen and why it was not written.
    EXPECT_EQ(r.failure, platform::notSavedText(QStringLiteral("/proc/no-such-place/report.pdf"), ENOENT));
    // The user sees one message, with the same text that the caller gets in the result.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, r.failure);
}

TEST_F(ReportWindowTest, PreviewShowsASheetAndCloseWaitsForTheRunToEnd) {
    commands.ShowConfigReport();
    QPointer<frmReport> w = commands.reportWindow();
    bool sawSheet = false;
    // Queued before the preview opens, because the click below returns only when the preview has
    // ended. The timer fires inside the preview's own event loop.
    QTimer::singleShot(50, [&] {
        ASSERT_TRUE(w->preview());
        sawSheet = !w->preview()->sheet().isNull();
        // Refresh and close of the report while the preview waits.
        w->fileRefreshItem_Click();
        // The window's preview handler is still on the call stack here, so the window must not be
        // destroyed until that handler has returned.
        w->close();
    });
    w->mnuFilePrintPreview_Click();
    QApplication::processEvents();
    // processEvents() does not carry out deferred deletions when called outside an event loop, so
    // they are sent explicitly before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sawSheet);
    EXPECT_FALSE(w); // closed once the preview run ended
    EXPECT_EQ(commands.reportWindow(), nullptr);
}

} // namespace
