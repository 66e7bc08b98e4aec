// The script window on the simulated network: its registrations, hot keys,
// settings round trip, the close that waits for a running script, and its picture.

#include "NetFixture.h"
#include "support/FaultyFileCalls.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include "halvane/expert/ScriptIde.h"
#include "halvane/expert/frmScriptTool.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/XmlRegStore.h"
#include "script/Engine.h"
#include "uitools/HotKeyObj.h"

#include <Qsci/qsciscintilla.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

using namespace halvane;
using namespace halvane::XmlRegShimware;

namespace {

class ScriptWindow : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_store.Open(QStringLiteral("ScriptWindowTest"), m_dir.path());
        SetSettingsStore(&m_store);
    }
    void TearDown() override {
        delete m_window.data();
        SetSettingsStore(nullptr);
        NetFixture::TearDown();
    }
    frmScriptTool* open() {
        m_window = new frmScriptTool;
        return m_window;
    }
    QString writeScript(const QString& name, const QByteArray& text) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    /// Runs the current script; the program's Sleep waits in real time, so the manual clock follows it.
    void runWithClock(ScriptIde* ide) {
        QTimer clockPump;
        QObject::connect(&clockPump, &QTimer::timeout, [this] { advance(20); });
        clockPump.start(1);
        run(ide);
    }
    /// Asks for a run and lets the event loop start it and carry it to its end.
    static void run(ScriptIde* ide) {
        ide->execute(ScriptIde::Run);
        waitForRun(ide);
    }
    static void waitForRun(ScriptIde* ide) {
        QElapsedTimer clock;
        clock.start();
        while (ide->runFlag() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QString setting(const QString& key) { return XmlGetSetting(key, QStringLiteral("<none>")); }

    QTemporaryDir m_dir;
    netlib::XmlRegStore m_store;
    QPointer<frmScriptTool> m_window;
    testsupport::ScriptedDialogs m_dialogs;
};

TEST_F(ScriptWindow, RegistrationsFollowTheNetworkState) {
    openOnline(QStringLiteral("3"));
    frmScriptTool* w = open();
    script::Engine& engine = w->BasicObj()->engine();
    EXPECT_TRUE(engine.registeredNames().isEmpty()); // not bound yet
    w->HookupRefs(lib.get(), nullptr);
    EXPECT_TRUE(engine.registeredNames().contains(QStringLiteral("=vyq1.")));
    w->m_netSuper_NetworkChanged(nullptr, 0);
    EXPECT_EQ(engine.registeredNames(), (QStringList{QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("*"),
                                                     QStringLiteral("=sys."), QStringLiteral("*"), QStringLiteral("*")}));
    w->m_netSuper_NetworkChanged(nullptr, 1);
    EXPECT_TRUE(engine.registeredNames().contains(QStringLiteral("=nodes.")));
    // bound again from the menu: registrations rebuilt, hot keys registered again
    w->HookupRefs(lib.get(), nullptr);
    EXPECT_EQ(engine.registeredNames().count(QStringLiteral("=vyq0.")), 1);
    EXPECT_EQ(w->hotKeys().size(), 4);
    for (uitools::HotKeyObj* hk : w->hotKeys())
        EXPECT_EQ(hk->OwnerForm(), w);
}

TEST_F(ScriptWindow, HotKeysActOnlyWhenTheWindowIsActive) {
    frmScriptTool* w = open();
    w->show();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    uitools::HotKeyObj* find = w->hotKeys().at(0);
    EXPECT_EQ(find->KeyCode(), 70);
    EXPECT_EQ(find->ShiftState(), 2);
    find->FireHit();
    EXPECT_FALSE(w->BasicObj()->findBox()->isVisible());
    QApplication::setActiveWindow(w);
    find->FireHit();
    EXPECT_TRUE(w->BasicObj()->findBox()->isVisible());
}

TEST_F(ScriptWindow, SettingsRoundTrip) {
    openOnline(QStringLiteral("3"));
    const QString a = writeScript(QStringLiteral("a.gvb"), "Print 1\n");
    const QString b = writeScript(QStringLiteral("b.gvb"), "Print 2\n");
    const QString gone = m_dir.filePath(QStringLiteral("gone.gvb"));
    XmlSaveSetting(QStringLiteral("script\\open"), a + QLatin1Char('|') + gone + QLatin1Char('|') + b);
    XmlSaveSetting(QStringLiteral("script\\sel"), QStringLiteral("2"));
    XmlSaveSetting(QStringLiteral("script\\MRU\\0"), b);
    XmlSaveSetting(QStringLiteral("script\\MRU\\1"), gone); // no longer exists: not offered
    XmlSaveSetting(QStringLiteral("script\\MRU\\2"), a);
    frmScriptTool* w = open();
    ScriptIde* ide = w->BasicObj();
    // the missing file is skipped: b becomes document 2
    ASSERT_EQ(ide->documentCount(), 2);
    EXPECT_EQ(w->ScriptFileList(), QFileInfo(a).absoluteFilePath() + QLatin1Char('|') + QFileInfo(b).absoluteFilePath());
    EXPECT_EQ(ide->selectedDocument(), 2);
    EXPECT_EQ(ide->recentEntry(1), QFileInfo(b).absoluteFilePath());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("b.gvb: Script Tool"));

    w->HookupRefs(lib.get(), nullptr);
    ide->setSelectedDocument(1);
    QTest::qWait(250); // Timer2 saves the open files shortly after a change
    EXPECT_EQ(setting(QStringLiteral("script\\sel")), QStringLiteral("1"));
    EXPECT_TRUE(w->close());
    // opening a file puts it first in the recent list, so b (opened last) leads
    EXPECT_EQ(setting(QStringLiteral("script\\open")), QFileInfo(a).absoluteFilePath() + QLatin1Char('|') + QFileInfo(b).absoluteFilePath());
    EXPECT_EQ(setting(QStringLiteral("script\\MRU\\0")), QFileInfo(b).absoluteFilePath());
    EXPECT_EQ(setting(QStringLiteral("script\\MRU\\1")), QFileInfo(a).absoluteFilePath());
    EXPECT_EQ(setting(QStringLiteral("script\\MRU\\2")), QStringLiteral("<none>"));
    EXPECT_NE(setting(QStringLiteral("script\\DbgHgt")), QStringLiteral("<none>"));
}

TEST_F(ScriptWindow, AWindowNeverBoundDoesNotSaveItsOpenFiles) {
    const QString a = writeScript(QStringLiteral("a.gvb"), "Print 1\n");
    frmScriptTool* w = open();
    w->BasicObj()->openFile(a);
    QTest::qWait(250);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(setting(QStringLiteral("script\\open")), QStringLiteral("<none>"));
}

TEST_F(ScriptWindow, AFileThatIsNotTextIsRefusedWithAMessage) {
    const QString bin = writeScript(QStringLiteral("bin.gvb"), QByteArray("Print\0\x01\x02", 8));
    frmScriptTool* w = open();
    const int before = w->BasicObj()->documentCount();
    EXPECT_FALSE(w->BasicObj()->openFile(bin));
    EXPECT_EQ(w->BasicObj()->documentCount(), before);
    EXPECT_TRUE(w->BasicObj()->debugText().contains(QStringLiteral("is not a text file")));
}

TEST_F(ScriptWindow, SavedScriptMovesAxisAndReopensFromTheRecentList) {
    openOnline(QStringLiteral("3"));
    frmScriptTool* w = open();
    w->HookupRefs(lib.get(), nullptr);
    ScriptIde* ide = w->BasicObj();
    ide->setDocumentText(1, QStringLiteral("' move Axis A\nvyq0.EnableReq = True\nDo Until vyq0.IsEnabled : Sleep 5 : Loop\nvyq0.Motion.MovePosn 4000, 1\n"
                                           "Do While Not vyq0.Motion.MoveIsDone\nSleep 10\nLoop\nSleep 500\nPrint Round(vyq0.PositionParam.Value / 100) * 100\n"));
    const QString path = m_dir.filePath(QStringLiteral("axis.gvb"));
    ASSERT_TRUE(ide->saveDocument(1, path));
    runWithClock(ide);
    EXPECT_EQ(ide->lastResult().status, script::Engine::Result::Completed) << ide->lastResult().message().toStdString();
    EXPECT_TRUE(ide->debugText().contains(QStringLiteral("\n4000\n"))) << ide->debugText().toStdString();
    ide->closeDocument(1);
    EXPECT_EQ(ide->recentEntry(1), QFileInfo(path).absoluteFilePath());
    ASSERT_TRUE(ide->openFile(ide->recentEntry(1)));
    EXPECT_TRUE(ide->documentText(ide->selectedDocument()).contains(QStringLiteral("MovePosn 4000")));
}

TEST_F(ScriptWindow, RunHotKeyOnlyAsksForTheRun) {
    // F5 is dispatched inside the network library's tick: the script must not run there
    frmScriptTool* w = open();
    w->show();
    QApplication::setActiveWindow(w);
    ScriptIde* ide = w->BasicObj();
    ide->setDocumentText(1, QStringLiteral("Print \"ran\""));
    uitools::HotKeyObj* f5 = w->hotKeys().at(2);
    ASSERT_EQ(f5->KeyCode(), 116);
    f5->FireHit();
    EXPECT_FALSE(ide->debugText().contains(QStringLiteral("ran"))) << "the script ran inside the hot key's dispatch";
    EXPECT_TRUE(ide->runFlag()) << "the run is asked for";
    EXPECT_EQ(ide->closeQuery(), -1) << "a close waits for the run asked for";
    f5->FireHit(); // a second F5 before it starts asks for nothing more
    waitForRun(ide);
    EXPECT_EQ(ide->debugText().count(QStringLiteral("ran")), 1) << ide->debugText().toStdString();
    EXPECT_EQ(ide->lastResult().status, script::Engine::Result::Completed);
    // a run asked for and stopped before it began does not start
    ide->execute(ScriptIde::Run);
    ide->setRunFlag(false);
    waitForRun(ide);
    QCoreApplication::processEvents();
    EXPECT_EQ(ide->debugText().count(QStringLiteral("ran")), 1);
}

TEST_F(ScriptWindow, ErrorsMarkTheLineInTheEditor) {
    frmScriptTool* w = open();
    ScriptIde* ide = w->BasicObj();
    ide->setDocumentText(1, QStringLiteral("x = 1\ny = x / 0\n"));
    run(ide);
    EXPECT_EQ(ide->errorLine(), 2);
    EXPECT_TRUE(ide->debugText().contains(QStringLiteral("Script1.gvb(2): Division by zero (error 11)"))) << ide->debugText().toStdString();
}

TEST_F(ScriptWindow, CloseWhileRunningStopsTheScriptAndClosesSoonAfter) {
    frmScriptTool* w = open();
    w->show();
    ScriptIde* ide = w->BasicObj();
    ide->setDocumentText(1, QStringLiteral("Do\nLoop"));
    m_dialogs.answer(platform::Msg::No); // the unsaved script is not kept
    QElapsedTimer sinceStop;
    bool closedDuringRun = true;
    QTimer::singleShot(50, w, [&] {
        closedDuringRun = w->close(); // refused: the script still runs and is asked to stop
        sinceStop.start();
    });
    run(ide);
    EXPECT_FALSE(closedDuringRun);
    EXPECT_EQ(ide->lastResult().status, script::Engine::Result::Stopped);
    ASSERT_TRUE(m_window);
    EXPECT_TRUE(w->Timer1()->isActive());
    // Timer1 closes the window on its next tick
    for (int i = 0; i < 40 && m_window && w->isVisible(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(m_window && w->isVisible());
    EXPECT_LT(sinceStop.elapsed(), 300);
}

TEST_F(ScriptWindow, AScriptNotSavedAtTheEndComesForwardWithItsQuestionAndWhyItWasNotSaved) {
    // The program's end asks the script window while the main window is in front of it: the
    // window comes forward for its question, so the user sees which script it is about and, when
    // the save fails, the reason in its pane; the program stays open and the file stays as it was.
    const QString path = writeScript(QStringLiteral("kept.gvb"), "Print 1\n");
    frmScriptTool* w = open();
    ScriptIde* ide = w->BasicObj();
    ASSERT_TRUE(ide->openFile(path));
    ide->setDocumentText(ide->selectedDocument(), QStringLiteral("Print 2\n"));
    w->show();
    QWidget main;
    main.show();
    QApplication::setActiveWindow(&main);
    QWidget* inFrontWhileAsked = nullptr;
    m_dialogs.whileShown = [&] {
        QApplication::processEvents();
        inFrontWhileAsked = QApplication::activeWindow();
    };
    m_dialogs.answer(platform::Msg::Yes);
    {
        testsupport::FaultyFileCalls disk;
        disk.diskFull();
        EXPECT_FALSE(w->close());
    }
    QApplication::processEvents();
    EXPECT_EQ(inFrontWhileAsked, w) << "the question came while another window was in front";
    EXPECT_EQ(QApplication::activeWindow(), w) << "the reason is in a window behind another one";
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(ide->debugText().contains(QStringLiteral("was not written")))
        << ide->debugText().toStdString();
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("Print 1\n"));
    m_dialogs.answer(platform::Msg::No); // the end of the test discards it
}

TEST_F(ScriptWindow, PictureWithTheSampleScript) {
    openOnline(QStringLiteral("3"));
    frmScriptTool* w = open();
    w->HookupRefs(lib.get(), nullptr);
    w->resize(820, 600);
    w->show();
    ScriptIde* ide = w->BasicObj();
    ASSERT_TRUE(ide->openFile(QStringLiteral(HALVANE_SCRIPTS_DIR "/sample.gvb")));
    ide->setDebugPaneHeight(110);
    runWithClock(ide);
    EXPECT_TRUE(ide->debugText().contains(QStringLiteral("Axis A is at "))) << ide->debugText().toStdString();
    QApplication::processEvents();
    const QString path = testsupport::screenPath(QStringLiteral("frmScriptTool"));
    EXPECT_TRUE(w->grab().save(path));
}

} // namespace
