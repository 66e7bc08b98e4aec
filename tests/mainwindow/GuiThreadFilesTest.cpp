// The GUI thread never waits on the disk: the program's windows on the built-in network, walked
// as a user walks them (a motor picked in the tree and back, the scope's cursor dragged, the tuning
// The GUI thread never waits on the disk: the program's windows on the built-in network, walked
// as a user walks them (a motor picked in the tree and back, the scope's cursor dragged, the tuning
// wizard's pages with the area set by hand, a motor file saved from the File menu, the message
// log saved and printed to a PDF file) with the trace log open, with every file call that runs on
// the GUI thread noted (GuiThreadFileCalls). The settings, the registry's file, the user's saves
// and the logs are written by the file workers, so none may run there; so is every log and every
// folder a program file needs, each written as the program writes it. And Qt's own file dialog
// state is not written as a file dialog closes.

#include "MainWindowFixture.h"

#include "controls/SSCheck.h"
#include "controls/SSOption.h"
#include "controls/Tree.h"
#include "halvane/firmware/FlashRecoveryStore.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/TuneXmlObj.h"
#include "halvane/files/PrintedFile.h"
#include "halvane/tuning/wizard/frmAutotuneWizard.h"
#include "netlib/sim/SimNode.h"
#include "panels/scope/ScopeFormOwz.h"
#include "panels/scope/osc/Oscilloscope.h"
#include "panels/scope/osc/ScopeOscilloscope.h"
#include "platform/AppEventLog.h"
#include "platform/FileWorker.h"
#include "platform/RegistryHive.h"
#include "platform/TickGuard.h"
#include "platform/gui/QtDialogs.h"
#include "support/WrittenLogs.h"
#include "support/FolderFiles.h"
#include "support/GuiThreadFileCalls.h"
#include "support/OnConnectAnswer.h"
#include "support/ScopedEnv.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidgetItemIterator>
#include <future>
#include <optional>

namespace {

using testsupport::bytesOf;

class GuiThreadFiles : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // In place from the start, so the files opened before the walk are known by their names.
        m_calls = std::make_unique<testsupport::GuiThreadFileCalls>();
        // The trace log open, as a start with -D4 opens it: the walk's trace lines go in.
        halvane::DebuggingFlags::SetDebugFlags(4);
        ASSERT_TRUE(halvane::DebuggingFlags::OpenTraceLog(QStringLiteral("Halvane")));
        ToolWindowRegistry r = m_answer.registry();
        r.setModalHandler([this](uitools::ToolWindow& w) {
            if (m_answer.answer(w)) return;
            if (auto* wizard = qobject_cast<frmAutotuneWizard*>(&w); wizard && m_wizardUser) m_wizardUser(wizard);
        });
        ASSERT_NO_FATAL_FAILURE(startOnline(std::move(r)));
        m_win->activateWindow();
        m_win->WinHook1_Message(6, 1);
        ASSERT_TRUE(runUntil([&] { return !m_win->session().requests().focus; }));
        m_calls->clear(); // the program's start is not the walk
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        halvane::DebuggingFlags::resetTraceState();
        m_calls.reset();
    }
    /// A click on the tree's line of motor k, as the mouse gives it; the tick attaches it.
    bool pick(int k) {
        controls::Tree* tree = m_win->nodeTree();
        const QString name = node(k)->UserID();
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).endsWith(name)) {
                tree->scrollToItem(*it);
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(*it).center());
                return runUntil([&] {
                    return m_win->session().currentNode() == node(k) && !m_win->nodeAttach().onConnectArmed();
                });
            }
        return false;
    }
    /// Next once the wizard's supervision has enabled it.
    bool next(frmAutotuneWizard* w) {
        if (!runUntil([w] { return w->ui().cmdNext->isEnabled(); }, 2000)) return false;
        w->ui().cmdNext->click();
        return true;
    }

    testsupport::OnConnectAnswer m_answer;
    std::function<void(frmAutotuneWizard*)> m_wizardUser;
    std::unique_ptr<testsupport::GuiThreadFileCalls> m_calls;
};

TEST_F(GuiThreadFiles, NoFileIsWrittenOnTheGuiThreadWhileTheUserWalksTheProgram) {
    testsupport::GuiThreadFileCalls& calls = *m_calls;

    {
        SCOPED_TRACE("a motor picked in the tree, and the first one again");
        ASSERT_TRUE(pick(2));
        ASSERT_TRUE(pick(1));
        EXPECT_EQ(m_store.GetValue(QStringLiteral("VadezOro\\lastNode"), {}).isEmpty(), false);
        EXPECT_EQ(calls.diskWaits(), QStringList{});
    }
    {
        SCOPED_TRACE("the scope's cursor dragged");
        auto* scope = dynamic_cast<panels::ScopeFormOwz*>(m_win->scopePanel());
        ASSERT_NE(scope, nullptr);
        auto* osc = scope->findChild<panels::osc::ScopeOscilloscope*>();
        ASSERT_NE(osc, nullptr);
        for (int i = 1; i <= 20; ++i) {
            osc->logic().cursorMoved(1, 0.1 * i);
            runUntil([] { return false; }, 50); // one move a tick
        }
        EXPECT_EQ(calls.diskWaits(), QStringList{});
    }
    {
        SCOPED_TRACE("the tuning wizard's pages, the area set by hand");
        bool played = false;
        m_wizardUser = [&](frmAutotuneWizard* w) {
            played = true;
            w->ui().warnCheck->click();
            ASSERT_TRUE(next(w) && next(w) && next(w)); // limited rotation: the area page
            w->ui().setAreaOpt[0]->click();
            ASSERT_TRUE(next(w));
            ASSERT_EQ(w->step(), 11);
            // The shaft turned by hand, a little with every tick: the stroke grows with each.
            for (int i = 0; i < 40; ++i) {
                sim(1)->turnByHand(i < 20 ? 200 : -400);
                runUntil([] { return false; }, 50);
            }
            m_dialogs.answer(6); // "Yes": the tuning progress is given up
            w->ui().CmdCancel->click();
        };
        click("mnuOptimizeItem");
        m_wizardUser = {};
        EXPECT_TRUE(played);
        EXPECT_EQ(calls.diskWaits(), QStringList{});
    }
    {
        SCOPED_TRACE("a motor file saved (File > Save Configuration...)");
        const QString path = m_dir.filePath(QStringLiteral("axis.mtr"));
        m_dialogs.answerFile(path);
        click("mnuFileSave");
        EXPECT_TRUE(QFileInfo::exists(path)) << "saved";
        EXPECT_EQ(calls.diskWaits(), QStringList{});
    }
    {
        SCOPED_TRACE("a motor file saved where it cannot be: the reason shown after the write");
        const std::size_t shown = m_dialogs.shown.size();
        m_dialogs.answerFile(m_dir.filePath(QStringLiteral("no-such-folder/axis.mtr")));
        click("mnuFileSave");
        ASSERT_EQ(m_dialogs.shown.size(), shown + 1);
        EXPECT_TRUE(m_dialogs.shown.back().text.contains(QStringLiteral("was not written")))
            << m_dialogs.shown.back().text.toStdString();
        EXPECT_EQ(calls.diskWaits(), QStringList{});
    }
    {
        SCOPED_TRACE("the message log saved");
        const QString path = m_dir.filePath(QStringLiteral("log.txt"));
        MsgForm* log = m_win->driverEventFeed().ensureMessageLog();
        ASSERT_NE(log, nullptr);
        m_dialogs.answerFile(path);
        log->saveItem_Click();
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(calls.diskWaits(), QStringList{});
    }
    {
        SCOPED_TRACE("the logs: a handler's error logged in a tick, an event reported");
        {
            const platform::TickGuard::Scope tick;
            m_net->Logger()->LogErrorText(0x4001, QStringLiteral("SimNetwork"),
                                          QStringLiteral("a handler failed"), QStringLiteral("event 7"));
        }
        platform::AppEventLog::report(platform::AppEventLog::Kind::Error, QStringLiteral("Halvane"),
                                      QStringLiteral("Halvane.Main err=a step failed"));
        EXPECT_EQ(calls.diskWaits(), QStringList{});
    }
    {
        SCOPED_TRACE("the message log printed to a PDF file (its pages painted in memory)");
        const QString path = m_dir.filePath(QStringLiteral("log.pdf"));
        MsgForm* log = m_win->driverEventFeed().ensureMessageLog();
        ASSERT_NE(log, nullptr);
        log->setPrinterChooser([path](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });
        log->printItem_Click();
        EXPECT_TRUE(PrintedFile::wholePdf(bytesOf(path)));
        EXPECT_EQ(calls.diskWaits(), QStringList{});
    }
    // The walk did write files, off the GUI thread: the check saw them, the logs among them.
    m_store.Flush();
    platform::winreg::RegistryHive::flush();
    platform::LogAppender::flush();
    EXPECT_GT(calls.seen(), 0);
    EXPECT_TRUE(bytesOf(m_net->Logger()->libraryLogPath()).contains("a handler failed"));
    EXPECT_TRUE(bytesOf(platform::AppEventLog::path()).contains("a step failed"));
    EXPECT_GT(QFileInfo(halvane::DebuggingFlags::traceLogPath()).size(), 0) << "the walk traced nothing";
}

// Every log, and every folder a program file needs, is written as the program writes it with no
// file call on the GUI thread: the library log (an error logged in a network tick) and a data log,
// the event log, the trace log (opened, its folder made, rolling over), the tuning document saved
// into a folder not made yet, and the folder the firmware update keeps configurations in, made and
// checked. Each leaves its text where it belongs once the logs are flushed.
TEST(GuiThreadLogs, EveryLogAndEveryFolderIsWrittenOffTheGuiThread) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Folders not made yet: each writer makes its own.
    const testsupport::LogFolder logs(dir.filePath(QStringLiteral("logs")));
    const testsupport::ScopedEnv appData("HALVANE_APPDATA_DIR", dir.filePath(QStringLiteral("appdata")));
    netlib::LoggerObj logger;
    struct Writer {
        const char* name;
        /// Writes as the program does; returns the file (or folder) that must then hold text.
        std::function<QString()> write;
        QByteArray text; ///< what the file holds afterwards (empty: a folder that must be there)
    };
    const Writer writers[] = {
        {"the library log: an error logged in a network tick",
         [&] {
             const platform::TickGuard::Scope tick;
             logger.LogErrorText(0x4001, QStringLiteral("SimNetwork"), QStringLiteral("a handler failed"),
                                 QStringLiteral("event 7"));
             return logger.libraryLogPath();
         },
         "event 7: 0x00004001 SimNetwork: a handler failed\n"},
        {"a data log (Logging on, a file of its own in a folder of its own)",
         [&] {
             logger.setLogFileName(QStringLiteral("calibration/acc.txt"));
             logger.setLogging(true);
             for (int i = 1; i <= 3; ++i)
                 logger.LogData(QStringLiteral("%1,%2").arg(i).arg(i * i));
             return QDir(netlib::LoggerObj::logFolder()).filePath(QStringLiteral("calibration/acc.txt"));
         },
         "1,1\n2,4\n3,9\n"},
        {"the event log",
         [&] {
             platform::AppEventLog::report(platform::AppEventLog::Kind::Error, QStringLiteral("Halvane"),
                                           QStringLiteral("Halvane.Main err=a step failed"));
             return platform::AppEventLog::path();
         },
         " Error Halvane: Halvane.Main err=a step failed\r\n"},
        {"the trace log: opened at the start, its folder made, rolling over",
         [&] {
             halvane::DebuggingFlags::setLogLineLimit(2);
             halvane::DebuggingFlags::SetDebugFlags(4);
             halvane::DebuggingFlags::OpenTraceLog(QStringLiteral("Halvane"));
             for (int i = 1; i <= 5; ++i)
                 halvane::DebuggingFlags::DebugTrace(QStringLiteral("trace line %1").arg(i), 1);
             const QString path = halvane::DebuggingFlags::traceLogPath();
             halvane::DebuggingFlags::resetTraceState();
             halvane::DebuggingFlags::setLogLineLimit(0);
             return path;
         },
         "\ttrace line 5\r\n"},
        {"the tuning document saved into a folder not made yet",
         [&] {
             const QString path = dir.filePath(QStringLiteral("tuning/of-today/tuning.xml"));
             netlib::TuneXmlObj(nullptr, path).SaveTuningXml();
             return path;
         },
         "<Tuning"},
        {"the firmware update's folder, made and checked before a motor is touched",
         [&] {
             const QString folder = dir.filePath(QStringLiteral("firmware-backups"));
             halvane::FlashRecoveryStore(folder).checkWritable();
             return folder;
         },
         {}},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        testsupport::GuiThreadFileCalls calls;
        const QString file = w.write();
        platform::LogAppender::flush();
        EXPECT_EQ(calls.calls(), QStringList{});
        EXPECT_GT(calls.seen(), 0) << "nothing was written";
        if (w.text.isEmpty())
            EXPECT_TRUE(QFileInfo(file).isDir());
        else
            EXPECT_TRUE(bytesOf(file).contains(w.text)) << bytesOf(file).toStdString();
    }
}

// What the program removes or sets aside is removed on the file worker too, with no file call on the
// GUI thread, and the files afterwards are those the change means: a firmware update's kept record
// forgotten (its motor file and record gone), a kept configuration an update may not write over set
// aside and kept anew (the earlier one beside it under a name of its own, the new one not taken by the
// removal queued before it), and a damaged tuning document set aside as the tuner binds in a network
// tick, then saved (the damaged bytes under a name of their own, "<file>.damaged-<date>-<time>", beside
// a damaged one kept before, the document whole). Each is read as the
// program reads it at once (before the worker ran), then the worker is let run.
TEST(GuiThreadLogs, EveryRemovalAndSetAsideIsMadeOffTheGuiThread) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto motorFile = [](const char* value) {
        return QByteArray("<motorFile format=\"halvane-motor-file\"><node serial=\"77\"/>"
                          "<param number=\"7\" value=\"") +
               value + "\"/></motorFile>\n";
    };
    const halvane::FlashRecoveryStore::Record record{77, 2, QStringLiteral("Spindle"), QStringLiteral("axis.mtr"), 0,
                                                     QStringLiteral("hw-1")};
    const QString tuning = dir.filePath(QStringLiteral("logs/tuning.xml"));
    std::optional<halvane::FlashRecoveryStore> store;
    QString aside;
    struct Change {
        const char* name;
        std::function<void()> before; ///< what is on the disk first, written as the program writes it
        std::function<void()> act;    ///< the change, made on the GUI thread as the program makes it
        std::function<void()> after;  ///< the files once the worker has run
    };
    const Change changes[] = {
        {"a kept firmware record forgotten (the motor reads back as kept)",
         [&] {
             store.emplace(dir.filePath(QStringLiteral("fw1")));
             store->checkWritable(); // the folder made, as an update makes it first
             store->keep(store->backupPath(77), motorFile("1400"), &record);
         },
         [&] {
             // The worker held: what the store reads before the removal has run.
             std::promise<void> release;
             platform::FileWorker::shared().post([held = release.get_future().share()] { held.wait(); });
             store->forget(77, false);
             EXPECT_TRUE(QFileInfo::exists(store->backupPath(77))) << "not removed on the GUI thread";
             EXPECT_FALSE(store->keepsAnything(77)) << "read as gone at once";
             EXPECT_FALSE(store->find(77).has_value());
             release.set_value();
         },
         [&] { EXPECT_EQ(testsupport::namesIn(store->folder()), QStringList{}); }},
        {"a kept configuration not put back set aside, and the motor's configuration kept anew",
         [&] {
             store.emplace(dir.filePath(QStringLiteral("fw2")));
             store->checkWritable(); // the folder made, as an update makes it first
             store->keep(store->backupPath(77), motorFile("1400"), &record);
         },
         [&] {
             aside = store->setAside(store->backupPath(77), 77.0);
             EXPECT_FALSE(store->keepsAnything(77)) << "read as gone at once";
             store->keep(store->backupPath(77), motorFile("2000"), &record);
             EXPECT_EQ(store->find(77), record);
         },
         [&] {
             const QStringList names = testsupport::namesIn(store->folder());
             ASSERT_EQ(names.size(), 3) << names.join(QLatin1Char(' ')).toStdString();
             EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^node-77-earlier-\d{8}-\d{6}\.mtr$)"))
                             .match(names[0])
                             .hasMatch())
                 << names[0].toStdString();
             EXPECT_EQ(bytesOf(aside), motorFile("1400"));
             EXPECT_EQ(bytesOf(store->backupPath(77)), motorFile("2000")) << "the new one is not removed";
             EXPECT_EQ(store->find(77), record);
         }},
        {"a damaged tuning document set aside as the tuner binds in a network tick, then saved",
         [&] {
             QDir().mkpath(dir.filePath(QStringLiteral("logs")));
             QFile f(tuning);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("not xml at all");
             QFile old(tuning + QStringLiteral(".damaged-20240102-030405"));
             ASSERT_TRUE(old.open(QIODevice::WriteOnly));
             old.write("an older damaged one");
         },
         [&] {
             std::optional<netlib::TuneXmlObj> x;
             {
                 const platform::TickGuard::Scope tick;
                 x.emplace(nullptr, tuning);
             }
             const QString note = x->loadNote();
             const QRegularExpression kept(QStringLiteral("; kept as %1\\.damaged-\\d{8}-\\d{6}$")
                                               .arg(QRegularExpression::escape(tuning)));
             EXPECT_TRUE(note.endsWith(QStringLiteral("; being kept aside")) || kept.match(note).hasMatch())
                 << note.toStdString();
             x->SaveTuningXml(); // after the set-aside: it is not moved aside in its turn
             EXPECT_TRUE(kept.match(x->loadNote()).hasMatch()) << x->loadNote().toStdString();
         },
         [&] {
             const QStringList names = testsupport::namesIn(dir.filePath(QStringLiteral("logs")));
             ASSERT_EQ(names.size(), 3) << names.join(QLatin1Char(' ')).toStdString();
             EXPECT_EQ(names[0], QStringLiteral("tuning.xml"));
             EXPECT_EQ(names[1], QStringLiteral("tuning.xml.damaged-20240102-030405"));
             EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("logs/") + names[1])), "an older damaged one")
                 << "the damaged one kept before is never replaced";
             EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("logs/") + names[2])), "not xml at all");
             EXPECT_TRUE(bytesOf(tuning).contains("<Tuning")) << bytesOf(tuning).toStdString();
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.before();
        platform::FileWorker::shared().flush();
        testsupport::GuiThreadFileCalls calls;
        c.act();
        platform::FileWorker::shared().flush();
        EXPECT_EQ(calls.calls(), QStringList{});
        EXPECT_GT(calls.seen(), 0) << "nothing was changed";
        c.after();
    }
}

// Qt saves a file dialog's state (QtProject.conf, synced to the disk) when the dialog is destroyed:
// the program keeps its one file dialog, so closing it writes nothing; the state is written once,
// at the program's end.
TEST(KeptFileDialog, ClosingTheFileDialogWritesNoFileAndItsStateIsWrittenAtTheEnd) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    const QString state = QDir(config.path()).filePath(QStringLiteral("QtProject.conf"));
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    std::optional<platform::QtDialogs> dialogs(std::in_place);
    platform::Dialogs::setInstance(&*dialogs);
    QFileDialog* seen[2] = {};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the first dialog" : "the second");
        // The user looks, then cancels.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) {
                    seen[round] = d;
                    look.stop();
                    d->reject();
                }
        });
        look.start(10);
        const auto chosen = platform::Dialogs::instance().saveFileName(
            QStringLiteral("Save Configuration"), QDir(files.path()).filePath(QStringLiteral("axis.mtr")),
            QStringLiteral("Motor files (*.mtr)"), QStringLiteral("mtr"));
        EXPECT_FALSE(chosen.has_value());
        ASSERT_NE(seen[round], nullptr) << "no file dialog opened";
        QApplication::processEvents();
        EXPECT_FALSE(QFileInfo::exists(state)) << "the dialog's state was written as it closed";
    }
    EXPECT_EQ(seen[0], seen[1]) << "one dialog for the program's life";
    EXPECT_EQ(seen[1]->parent(), nullptr) << "no window takes the kept dialog along";
    platform::Dialogs::setInstance(nullptr);
    dialogs.reset(); // the program's end
    EXPECT_TRUE(QFileInfo::exists(state)) << "the state is kept, at the end";
}

} // namespace
