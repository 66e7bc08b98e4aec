/*
 * Drives MsgForm, a log window, through its public calls and compares two views of it: the log
 * string with CR LF line ends, and the text box that displays it. Text enters through AppendStr or
 * ShowLine, then menu handlers, close events and show or hide act on it. The fixture points the
 * application's settings at a store in a temporary directory, so window placements under one key
 * can be planted, removed and read back. Scripted dialogs answer the file prompt and record the
 * messages raised. Placement tests depend on order: the key must be set or removed before the form
 * shows, and a real close writes it again.
 */
#include "halvane/main/MsgForm.h"
#include "halvane/foundation/FormFuncsXML.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtGui/QCloseEvent>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QSpontaneKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

using namespace halvane;

namespace {

/// A close asked for from the window's close box (a spontaneous close event).
void closeBox(QWidget* w) {
    QCloseEvent e;
    // QWidget::close() sends an event that is not spontaneous, so a user's click has to be
    // imitated by setting the flag by hand, before delivery. notify() delivers at once, which is
    // why the event can live on the stack.
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(w, &e);
}

// Member order matters here: dir is declared before store, so the store is destroyed while its
// directory still exists.
class MsgFormFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs against a store
        // without a directory.
        ASSERT_TRUE(dir.isValid());
        store.Open(QStringLiteral("PorttreeMsgForm"), dir.path());
        XmlRegShimware::SetSettingsStore(&store);
    }
    // The settings code holds a bare pointer to a member of this fixture. It has to be withdrawn
    // before the fixture is destroyed, or the next user would follow a dangling pointer.
    void TearDown() override { XmlRegShimware::SetSettingsStore(nullptr); }

    QTemporaryDir dir;
    netlib::XmlRegStore store;
    testsupport::ScriptedDialogs dialogs;
};

TEST_F(MsgFormFixture, AppendStrRules) {
    // The three line-end cases fit one rule: a CR yields CR LF and an LF yields nothing. So
    // "one\r\ntwo" keeps its single line end, "one\ntwo" runs together, and a bare CR gains its
    // LF. For backspaces, "abcd\b\bx" loses d and then c before x arrives.
    const struct {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"backspace takes the character before it", QStringLiteral("ab\bc"), QStringLiteral("ac")},
        {"leading backspace is dropped alone", QStringLiteral("\babc"), QStringLiteral("abc")},
        {"two backspaces take two characters", QStringLiteral("abcd\b\bx"), QStringLiteral("abx")},
        {"CR LF line ends are kept", QStringLiteral("one\r\ntwo\r\n"), QStringLiteral("one\r\ntwo\r\n")},
        {"bare LF line ends are lost", QStringLiteral("one\ntwo\n"), QStringLiteral("onetwo")},
        {"bare CR becomes CR LF", QStringLiteral("one\rtwo"), QStringLiteral("one\r\ntwo")},
    };
    for (const auto& c : cases) {
        // A fresh form per case, because AppendStr adds to the log and an earlier case would
        // otherwise show up in the next result.
        MsgForm form;
        form.AppendStr(c.text);
        EXPECT_EQ(form.LogText(), c.expected) << c.name;
        // QPlainTextEdit reports line ends as a plain LF, so the expected text is converted first.
        // The conversion works on a copy, since replace() changes its string in place.
        EXPECT_EQ(form.MsgText()->toPlainText(), QString(c.expected).replace(QStringLiteral("\r\n"), "\n"))
            << c.name;
    }
}

TEST_F(MsgFormFixture, LongLogIsCutBeforeTheNextTextAndTextsAlwaysGoToTheEnd) {
    MsgForm form;
    // The head is as long as one cut, 8191 characters, and the tail fills the rest: 16384 - 8191 =
    // 8193. The next text must therefore remove every h and no t.
    const QString head = QString(8191, QLatin1Char('h'));
    const QString tail = QString(MsgForm::kCutLength - 8191, QLatin1Char('t'));
    form.AppendStr(head + tail); // exactly 16,384 characters: no cut yet
    EXPECT_EQ(form.LogText().size(), MsgForm::kCutLength);
    form.ShowLine(QStringLiteral("next"));
    EXPECT_EQ(form.LogText(), tail + QStringLiteral("next\r\n"));

    // A text longer than the 16-bit range is kept whole, at the end.
    MsgForm big;
    big.AppendStr(QString(10000, QLatin1Char('a')));
    const QString huge = QString(40000, QLatin1Char('b'));
    big.AppendStr(huge);
    EXPECT_EQ(big.LogText().size(), 50000);
    EXPECT_TRUE(big.LogText().endsWith(huge));
    big.AppendStr(QStringLiteral("end"));
    // One cut takes a fixed 8191 characters, however far the log is over the limit: 50000 - 8191 +
    // 3 = 41812, still well above 16384. Of the 10000 a's, 1809 remain in front.
    EXPECT_EQ(big.LogText().size(), 50000 - 8191 + 3);
    EXPECT_TRUE(big.LogText().endsWith(QStringLiteral("bbbend")));
    // This log holds no line ends, so the two views can be compared without conversion.
    EXPECT_EQ(big.MsgText()->toPlainText(), big.LogText());
}

TEST_F(MsgFormFixture, SaveWritesTheLogAndOneLineEndCancelWritesNothing) {
    MsgForm form;
    form.ShowLine(QStringLiteral("12/14/2024 08:40:00: COM3:  Found: Loading..."));
    const QString path = dir.filePath(QStringLiteral("log"));
    // The answer must be queued before the click, because the handler asks for the file name while
    // it runs.
    dialogs.answerFile(path);
    form.saveItem_Click();
    QFile f(path + QStringLiteral(".txt")); // the default extension is added
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The first CR LF belongs to the line ShowLine wrote; the second is the extra line end that
    // saving adds after the log.
    EXPECT_EQ(f.readAll(), QByteArray("12/14/2024 08:40:00: COM3:  Found: Loading...\r\n\r\n"));
    EXPECT_TRUE(dialogs.shown.empty());

    // An empty optional plays the user cancelling the file prompt, which must pass without a
    // message.
    dialogs.answerFile(std::nullopt);
    form.saveItem_Click();
    EXPECT_TRUE(dialogs.shown.empty());

    // The folders in this path do not exist, so the file cannot be created and the failure has to
    // reach the user as exactly one message.
    dialogs.answerFile(dir.filePath(QStringLiteral("missing/folder/log.txt")));
    form.saveItem_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Messages"));
    EXPECT_FALSE(dialogs.shown[0].text.isEmpty());
}

TEST_F(MsgFormFixture, PrintGoesToTheChosenPrinterAndNothingWithoutOne) {
    MsgForm form;
    for (int i = 0; i < 80; ++i)
        form.ShowLine(QStringLiteral("line %1").arg(i));
    const QString pdf = dir.filePath(QStringLiteral("log.pdf"));
    // The chooser stands in for the print dialog: it sets up the printer it is given, and its
    // result says whether to go on. Sending the output to a PDF file lets the test look at what
    // was printed.
    form.setPrinterChooser([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    form.printItem_Click();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == QByteArray("%PDF-"));
    f.close();

    const QString none = dir.filePath(QStringLiteral("none.pdf"));
    // The file name is set even though the choice is refused, so printing that ignored the false
    // result would leave a file behind to be found.
    form.setPrinterChooser([&](QPrinter& printer) {
        printer.setOutputFileName(none);
        return false;
    });
    form.printItem_Click();
    EXPECT_FALSE(QFile::exists(none));
}

TEST_F(MsgFormFixture, CloseBoxHidesUntilClosedForRealAndUnloadStoresThePlacement) {
    auto* form = new MsgForm;
    form->setCloseForReal(false);
    int closing = 0;
    // The signal is counted for both kinds of close: once when the close box merely hides the
    // window, and a second time when it closes for real.
    QObject::connect(form, &MsgForm::ClosingDown, [&] { ++closing; });
    form->ShowLine(QStringLiteral("kept"));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    closeBox(form);
    EXPECT_EQ(closing, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->LogText(), QStringLiteral("kept\r\n"));
    // GetValue falls back to the empty string given here, so an empty result means that hiding the
    // window wrote no placement.
    EXPECT_TRUE(store.GetValue(QStringLiteral("FormLoc\\MsgForm"), QString()).isEmpty());

    form->show();
    form->resize(520, 300);
    form->AppendStr(QStringLiteral("12/14/2024 08:40:01: COM3:  Searching For Brixel System...\r\n"));
    form->AppendStr(QStringLiteral("12/14/2024 08:40:02: COM3:  Found: Loading... 2\r\n"));
    form->grab().save(testsupport::screenPath(QStringLiteral("MsgForm")));

    // Must come before close(): with the flag still false, the close would hide the window again
    // and store nothing.
    form->setCloseForReal(true);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(closing, 2);
    EXPECT_FALSE(store.GetValue(QStringLiteral("FormLoc\\MsgForm"), QString()).isEmpty());
    // The form is still alive after a real close, so the test that created it deletes it.
    delete form;
}

TEST_F(MsgFormFixture, KeysDoNotEditTheLogAndClearEmptiesIt) {
    MsgForm form;
    form.ShowLine(QStringLiteral("abc"));
    form.show();
    // QTest sends these keys straight to the text box, whether or not it has the focus, so the
    // unchanged text shows that the box itself refuses typing.
    QTest::keyClicks(form.MsgText(), QStringLiteral("xyz"));
    QTest::keyClick(form.MsgText(), Qt::Key_Backspace);
    EXPECT_EQ(form.MsgText()->toPlainText(), QStringLiteral("abc\n"));
    form.clearItem_Click();
    EXPECT_TRUE(form.LogText().isEmpty());
    EXPECT_TRUE(form.MsgText()->toPlainText().isEmpty());
}

} // namespace

namespace {

TEST(MsgFormTimes, LocalTimeWithSecondsAndNoZoneName) {
    // 13:07:05 in Berlin in winter is 12:07:05 UTC.
    const QDateTime when(QDate(2026, 12, 14), QTime(12, 7, 5), QTimeZone::utc());
    // The conversion uses the zone of the machine running the test, so the expected parts below
    // are derived from this value instead of being written out for one zone.
    const QDateTime local = when.toLocalTime();
    for (const char* name : {"en_US", "de_DE", "fr_FR", "ja_JP", "C"}) {
        SCOPED_TRACE(name);
        const QLocale locale{QLatin1String(name)};
        const QString stamp = MsgForm::timeStamp(when, locale);
        EXPECT_TRUE(stamp.startsWith(locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')))
            << stamp.toStdString();
        EXPECT_TRUE(stamp.contains(QStringLiteral("05"))) << stamp.toStdString();
        // The minute is computed because some zones are off by part of an hour: at UTC+5:30,
        // 12:07:05 becomes 17:37:05. The seconds stay 05 in either case.
        EXPECT_TRUE(
            stamp.contains(QString::number(local.time().minute()).rightJustified(2, QLatin1Char('0'))));
        for (const QString& zone : {local.timeZoneAbbreviation(), QStringLiteral("UTC"),
                                    QStringLiteral("GMT"), QStringLiteral("CET")})
            EXPECT_FALSE(stamp.contains(zone)) << stamp.toStdString();
        // simplified() trims the ends and turns each run of white space into one plain space.
        // Equality therefore also rules out a gap left by a removed zone name and special spaces
        // such as a no-break space.
        EXPECT_EQ(stamp, stamp.simplified());
    }
}

TEST_F(MsgFormFixture, OpensSizedToItsLinesAndCentredOnTheMainWindow) {
    QWidget mainWindow;
    mainWindow.setGeometry(40, 40, 700, 500);
    mainWindow.show();
    QApplication::setActiveWindow(&mainWindow);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));

    struct Case {
        int lines;
        int length;
    };
    QSize previous;
    for (const Case c : {Case{2, 20}, Case{12, 60}}) {
        SCOPED_TRACE(c.lines);
        // The first pass ends by storing its placement. Without this removal the second form would
        // take that size instead of fitting its 12 lines.
        store.RemoveKey(QStringLiteral("FormLoc\\MsgForm")); // no placement stored yet
        QApplication::setActiveWindow(&mainWindow);          // where Expert > Messages was chosen
        MsgForm form;
        for (int i = 0; i < c.lines; ++i)
            form.ShowLine(QStringLiteral("12/14/26 13:07:%1: ").arg(i, 2, 10, QLatin1Char('0')) +
                          QString(c.length, QLatin1Char('x')));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QPlainTextEdit* text = form.MsgText();
        // A scroll bar whose maximum is 0 has nowhere to go, which means the whole text fits in
        // that direction.
        EXPECT_EQ(text->verticalScrollBar()->maximum(), 0) << "every line shows";
        EXPECT_EQ(text->horizontalScrollBar()->maximum(), 0) << "the longest line shows whole";
        // A default QSize is invalid, so the first pass has nothing to compare with; the second
        // must come out both taller and wider.
        if (previous.isValid()) {
            EXPECT_GT(form.height(), previous.height());
            EXPECT_GT(form.width(), previous.width());
        }
        previous = form.size();
        // One pixel of slack covers the rounding when a window of odd size is centred on one of
        // even size.
        EXPECT_NEAR(form.frameGeometry().center().x(), mainWindow.frameGeometry().center().x(), 1);
        EXPECT_NEAR(form.frameGeometry().center().y(), mainWindow.frameGeometry().center().y(), 1);
        if (c.lines == 12) form.grab().save(testsupport::screenPath(QStringLiteral("MsgFormFitted")));
        form.setCloseForReal(true);
        form.close();
    }
    // Closing stored the placement: the next log opens where the last one was.
    const QString stored = store.GetValue(QStringLiteral("FormLoc\\MsgForm"), QString());
    ASSERT_FALSE(stored.isEmpty());
    mainWindow.move(200, 100);
    // This form holds no lines, so fitting it to its text could not give the size of the 12-line
    // log; the match has to come from the stored placement.
    MsgForm again;
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.size(), previous);
}

TEST_F(MsgFormFixture, AWindowNeverShownStoresNoPlacementAndOneOverTheMenuBarIsPlacedAnew) {
    // A session that never showed the log stores nothing at its end.
    {
        auto* never = new MsgForm;
        never->ShowLine(QStringLiteral("a message nobody looked at"));
        never->setCloseForReal(true);
        never->close();
        delete never;
    }
    EXPECT_TRUE(store.GetValue(QStringLiteral("FormLoc\\MsgForm"), QString()).isEmpty());

    // A placement stored over the main window's menu bar (as an earlier session that never showed
    // the log stored it) is not kept: the log opens centred, below the menu bar.
    QMainWindow mainWindow;
    mainWindow.menuBar()->addMenu(QStringLiteral("&File"));
    mainWindow.setCentralWidget(new QWidget);
    mainWindow.setGeometry(0, 0, 900, 600);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    QApplication::setActiveWindow(&mainWindow);
    FormFuncsXML::SetPlacementOwner(&mainWindow);
    // Taken in screen coordinates and after the window is exposed, when the menu bar has its final
    // place, so that it can be compared with the log's frame.
    const QRect bar(mainWindow.menuBar()->mapToGlobal(QPoint(0, 0)), mainWindow.menuBar()->size());
    const struct {
        const char* what;
        QString stored;
        bool kept;
    } cases[] = {
        {"over the menu bar", QStringLiteral("0 0 7200 4800 0"), false},
        {"below the menu bar", QStringLiteral("3000 1500 7200 3000 0"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew in each pass, since the close at the end of the previous pass replaces the
        // stored value.
        store.SetValue(QStringLiteral("FormLoc\\MsgForm"), c.stored);
        MsgForm form;
        form.ShowLine(QStringLiteral("a line"));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        EXPECT_FALSE(form.frameGeometry().intersects(bar)) << "over the main window's menu bar";
        if (c.kept) EXPECT_NEAR(form.frameGeometry().top(), 200, 30) << "the stored placement is kept";
        form.setCloseForReal(true);
        form.close();
    }
    // The owner is a window on this function's stack, so it has to be withdrawn before that window
    // is destroyed.
    FormFuncsXML::SetPlacementOwner(nullptr);
}

TEST_F(MsgFormFixture, AHiddenLogLaysOutNoLineAndItsTextBoxTakesTheWholeLogWhenItShows) {
    MsgForm form;
    // The box is looked up by name on purpose. AppendStrRules gets the full text through MsgText()
    // from a form that was never shown, so calling it here would fill the box and spoil the check
    // that it is still empty.
    auto* box = form.findChild<QPlainTextEdit*>(QStringLiteral("MsgText"));
    ASSERT_NE(box, nullptr);
    const auto boxShowsTheLog = [&] {
        return box->toPlainText() == QString(form.LogText()).replace(QStringLiteral("\r\n"), "\n");
    };
    for (int i = 0; i < 3; ++i)
        form.ShowLine(QStringLiteral("line %1").arg(i));
    EXPECT_TRUE(box->document()->isEmpty()) << "the hidden log's lines wait for the window";
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("line 0\nline 1\nline 2\n"));
    form.ShowLine(QStringLiteral("line 3")); // shown: at once
    EXPECT_TRUE(boxShowsTheLog());
    // Hidden again: a long text cuts the log before the next line, and the window shows it cut.
    form.hide();
    // The four short lines take 32 characters, so the log now holds 16416. The next line first
    // cuts 8191 from the front, which removes those lines and some x's and leaves an x at the
    // start.
    form.AppendStr(QString(MsgForm::kCutLength, QLatin1Char('x')));
    form.ShowLine(QStringLiteral("after the cut"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.LogText().startsWith(QLatin1Char('x')));
    EXPECT_TRUE(boxShowsTheLog());
    // Read further up, then hidden while lines come: shown again, the view stays where it was left.
    for (int i = 0; i < 400; ++i)
        form.ShowLine(QStringLiteral("line %1").arg(i));
    QScrollBar* bar = box->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10);
    // The log is at about 12130 characters here, below the cut length. The line added while hidden
    // therefore cuts nothing from the front, and position 10 still means the same place in the
    // text.
    bar->setValue(10);
    form.hide();
    form.ShowLine(QStringLiteral("while hidden"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(boxShowsTheLog());
    EXPECT_EQ(bar->value(), 10);
    // Cleared while hidden: nothing comes back.
    form.hide();
    form.ShowLine(QStringLiteral("gone"));
    // Clearing has to drop the waiting line as well as the log, or showing the window would bring
    // it back.
    form.clearItem_Click();
    form.show();
    EXPECT_TRUE(box->toPlainText().isEmpty());
    form.setCloseForReal(true);
    form.close();
}

TEST_F(MsgFormFixture, OpensAtTheNewestLineAndFollowsNewLinesOnlyFromTheEnd) {
    // More lines than the window shows: a log opened anew, and one opened again with its size kept.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        if (stored)
            store.SetValue(QStringLiteral("FormLoc\\MsgForm"), QStringLiteral("1500 1500 7200 3000 0"));
        else
            store.RemoveKey(QStringLiteral("FormLoc\\MsgForm"));
        MsgForm form;
        for (int i = 0; i < 400; ++i)
            form.ShowLine(QStringLiteral("line %1").arg(i));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QScrollBar* bar = form.MsgText()->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "the log is longer than the window";
        EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line is in view";

        // A new line while the newest is in view comes into view; one while the user reads
        // further up leaves the view where it is.
        form.ShowLine(QStringLiteral("line 400"));
        EXPECT_EQ(bar->value(), bar->maximum());
        // Moving the bar off its end is what marks the user as reading further up; from then on
        // new lines must not move the view.
        bar->setValue(10);
        form.ShowLine(QStringLiteral("line 401"));
        EXPECT_EQ(bar->value(), 10);
        if (!stored) form.grab().save(testsupport::screenPath(QStringLiteral("MsgFormNewest")));
        form.setCloseForReal(true);
        form.close();
    }
}

} // namespace
