// Every file the program writes is on the disk whole, or the caller hears of the failure, the user
// is told (the file or folder, the reason, what to do) and the file that was there stays byte for
// byte with nothing left beside it: one table of every writer against a full disk at a write, at
// the sync and at the close, a read-only folder, and a folder where the file should be. No writer
// keeps a buffer of its own to flush: each hands its whole text to the system in checked writes.
// The logs are appenders: they never sync, and a line the disk cannot take is lost and said once.
// The settings are told once over many failing writes and saved again once the disk takes them.

#include "MotorFileFixture.h"
#include "support/FaultyFileCalls.h"
#include "support/FolderFiles.h"
#include "support/PrintedPdf.h"
#include "support/ScopedEnv.h"

#include "halvane/expert/ScriptIde.h"
#include "halvane/files/ConfigReportCommands.h"
#include "halvane/files/PrintedFile.h"
#include "halvane/files/frmReport.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/GUIDTools.h"
#include "halvane/main/MsgForm.h"
#include "halvane/tuning/monitor/AutoTuneMonitorRules.h"
#include "halvane/tuninglog/TuningLog.h"
#include "halvane/tuninglog/TuningLogEvents.h"
#include "halvane/tuninglog/TuningLogRow.h"
#include "halvane/tuninglog/TuningLogSource.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/TuneXmlElement.h"
#include "netlib/api/TuneXmlObj.h"
#include "netlib/sim/SimStateStore.h"
#include "platform/AppEventLog.h"
#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "platform/InterruptedSaves.h"
#include "platform/RegistryHive.h"
#include "platform/SaveNotice.h"
#include "platform/SettingsNotice.h"
#include "platform/TickGuard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtPrintSupport/QPrinter>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <sys/resource.h>

using testsupport::bytesOf;
using testsupport::FaultyFileCalls;
using testsupport::namesIn;
using Call = FaultyFileCalls::Call;
namespace winreg = platform::winreg;

namespace {

/// A text value of an open registry key, as the next run reads it.
QByteArray registryText(winreg::HKEY key, const char* name) {
    winreg::DWORD size = 0;
    if (winreg::RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) != winreg::ERROR_SUCCESS)
        return "(none)";
    QByteArray data(static_cast<qsizetype>(size), '\0');
    winreg::RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<winreg::BYTE*>(data.data()),
                             &size);
    return data;
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

/// How a writer puts its text in its file.
enum class Kind {
    Whole,          ///< the whole file, synced before the save returns
    SyncsLater,     ///< the whole file, synced some seconds later (the simulated motors' kept values)
    Appends,        ///< lines added at the end, the file opened and closed for each, never synced
    AppendsKeptOpen ///< lines added at the end of a file kept open, never synced (the trace log)
};

/// How the user hears of a failed save.
enum class Tells {
    SaveMessage,     ///< where the save was asked for: platform::notSavedText of the file and the reason
    FixedPlaceMessage, ///< the same for a file whose place the user does not choose: no "another folder"
    SettingsMessage, ///< once, after the write: platform::SettingsNotice::text of the folder and the reason
    Trace,           ///< a line on the error output (or the log's own channel) naming the file and the reason
    StartUpCheck,    ///< nothing at once: the start-up check that made the files says they are missing
};

/// What one save gave: whether the caller heard of a failure, and what the user was told.
struct Outcome {
    bool failed = false;
    QString told;
};

struct Writer {
    const char* name;
    Kind kind;
    Tells tells;
    /// Makes what the writer needs below root and saves a first, good text through the writer
    /// itself; returns the file's path.
    std::function<QString(const QString& root)> place;
    /// Saves a new text as the user (or the program) does.
    std::function<Outcome()> save;
};

struct Fault {
    const char* name;
    int error;
    /// Arms calls for the files in the folder (a regular expression of its path); none: the target
    /// becomes a folder instead.
    std::function<void(FaultyFileCalls&, const QString& in)> arm;
};

class NoSource : public halvane::TuningLogSource {
public:
    void fillLogRow(halvane::TuningLogRow&) override {}
};

class NoPanels : public halvane::ConfigReportHost {
public:
    QStringList ControlVersionReport() override { return {}; }
};

class RecordedLines : public halvane::TuningLogEvents {
public:
    void debugLine(const QString& msg) override { lines << msg; }
    QStringList lines;
};

class WholeFiles : public MotorFileFixture {
protected:
    void SetUp() override {
        MotorFileFixture::SetUp();
        platform::SettingsNotice::reset();
        m_hiveFolder = winreg::RegistryHive::folder();
        platform::DebugOutput::setSink([this](const QString& line) { debug << line; });
    }
    void TearDown() override {
        tuningLog.reset();
        halvane::DebuggingFlags::resetTraceState();
        platform::DebugOutput::setSink({});
        winreg::RegistryHive::setFolder(m_hiveFolder);
        platform::SettingsNotice::reset();
        MotorFileFixture::TearDown();
    }
    /// What was told after mark: the message boxes shown (once the event loop ran) and the
    /// lines of the error output and of the tuning log that name path.
    QString toldSince(std::size_t shownMark, qsizetype debugMark, qsizetype tuningMark, const QString& path) {
        QCoreApplication::processEvents();
        QStringList told;
        for (std::size_t i = shownMark; i < dialogs.shown.size(); ++i)
            told << dialogs.shown[i].text;
        for (qsizetype i = debugMark; i < debug.size(); ++i)
            if (debug[i].contains(path)) told << debug[i];
        for (qsizetype i = tuningMark; i < tuningEvents.lines.size(); ++i)
            if (tuningEvents.lines[i].contains(path)) told << tuningEvents.lines[i];
        return told.join(QLatin1Char('\n'));
    }
    /// Runs save and gathers what was told meanwhile about path.
    Outcome telling(const QString& path, const std::function<bool()>& save) {
        const std::size_t shown = dialogs.shown.size();
        const qsizetype lines = debug.size();
        const qsizetype tuning = tuningEvents.lines.size();
        Outcome o;
        o.failed = save();
        o.told = toldSince(shown, lines, tuning, path);
        return o;
    }

    testsupport::ScriptedDialogs dialogs;
    halvane::MotorFileProcs procs{host};
    QStringList debug;
    RecordedLines tuningEvents;
    NoSource tuningSource;
    std::unique_ptr<halvane::TuningLog> tuningLog;
    std::optional<testsupport::ScopedEnv> env;

private:
    QString m_hiveFolder;
};

TEST_F(WholeFiles, EveryWriterKeepsTheFileThatWasThereAndSaysWhyWhenTheDiskFails) {
    QString target; // the file of the writer under test
    // The writers' own objects, made by place and used by save.
    std::unique_ptr<halvane::MsgForm> msgForm;
    std::unique_ptr<halvane::ConfigReportCommands> report;
    std::unique_ptr<netlib::XmlRegStore> settings;
    std::unique_ptr<netlib::TuneXmlObj> tuneXml;
    std::unique_ptr<halvane::ScriptIde> ide;
    std::unique_ptr<netlib::sim::SimStateStore> simState;
    std::unique_ptr<netlib::LoggerObj> logger;
    NoPanels panels;
    winreg::HKEY hiveKey = 0;
    int saves = 0;
    bool traceOpened = false;
    // The folder of the user's files in a cell.
    const auto userFolder = [](const QString& root) {
        QDir().mkpath(root + QStringLiteral("/files"));
        return QDir(root + QStringLiteral("/files"));
    };

    const Writer writers[] = {
        {"motor file (File > Save Configuration...)", Kind::Whole, Tells::SaveMessage,
         [&](const QString& root) {
             const QString path = userFolder(root).filePath(QStringLiteral("axis.mtr"));
             axisA->SaveConfigFile(path, false);
             axisA->setConfigFileName(QStringLiteral("the file loaded before"));
             return path;
         },
         [&] {
             write(1, 1000 + ++saves); // a configuration the file does not hold yet
             dialogs.answerFile(target);
             return telling(target, [&] {
                 const QString recent = XmlRegShimware::XmlGetSetting(QStringLiteral("VadezOro\\mru1"), {});
                 procs.mnuFileSave_Click();
                 // Nothing as after a good save: the title names the file loaded before, the
                 // recent list does not name this one.
                 return axisA->ConfigFileName() == QStringLiteral("the file loaded before") &&
                        XmlRegShimware::XmlGetSetting(QStringLiteral("VadezOro\\mru1"), {}) == recent &&
                        recent != target;
             });
         }},
        {"drive state (File > Export Drive State in XML)", Kind::Whole, Tells::SaveMessage,
         [&](const QString& root) {
             const QString path = userFolder(root).filePath(QStringLiteral("state.xml"));
             dialogs.answerFile(path);
             procs.mnuFileExportXMLitem_Click();
             return path;
         },
         [&] {
             dialogs.answerFile(target);
             return telling(target, [&] {
                 procs.mnuFileExportXMLitem_Click();
                 return true; // a failure shows its message
             });
         }},
        {"configuration report (its Save)", Kind::Whole, Tells::SaveMessage,
         [&](const QString& root) {
             report = std::make_unique<halvane::ConfigReportCommands>(host, &panels);
             report->ShowConfigReport();
             const QString path = userFolder(root).filePath(QStringLiteral("report.txt"));
             dialogs.answerFile(path);
             report->reportWindow()->fileSaveItem_Click();
             return path;
         },
         [&] {
             dialogs.answerFile(target);
             return telling(target, [&] {
                 report->reportWindow()->fileSaveItem_Click();
                 return true;
             });
         }},
        {"message log (Messages, Save)", Kind::Whole, Tells::SaveMessage,
         [&](const QString& root) {
             msgForm = std::make_unique<halvane::MsgForm>();
             msgForm->ShowLine(QStringLiteral("the first line"));
             const QString path = userFolder(root).filePath(QStringLiteral("log.txt"));
             EXPECT_TRUE(msgForm->SaveLogTo(path));
             return path;
         },
         [&] {
             msgForm->ShowLine(QStringLiteral("one more line"));
             dialogs.answerFile(target);
             return telling(target, [&] {
                 QString error;
                 const bool failed = !msgForm->SaveLogTo(target, &error);
                 msgForm->saveItem_Click();
                 return failed && !error.isEmpty();
             });
         }},
        {"tuning document (Save Tuning To XML)", Kind::Whole, Tells::FixedPlaceMessage,
         [&](const QString& root) {
             const QString path = userFolder(root).filePath(QStringLiteral("tuning.xml"));
             tuneXml = std::make_unique<netlib::TuneXmlObj>(nullptr, path);
             tuneXml->SaveTuningXml();
             return path;
         },
         [&] {
             tuneXml->TuningElement()->setAttributeText(QStringLiteral("Kv"), QString::number(++saves));
             return telling(target, [&] {
                 // What the auto-tune monitor shows of a save that failed.
                 try {
                     tuneXml->SaveTuningXml();
                     return false;
                 } catch (const netlib::OutsideError& e) {
                     dialogs.msgBox(halvane::AutoTuneMonitorRules::saveFailedText(e.description()));
                     return e.number() == netlib::NetErrors::WriteFailed;
                 }
             });
         }},
        {"script (script editor, Save)", Kind::Whole, Tells::SaveMessage,
         [&](const QString& root) {
             ide = std::make_unique<halvane::ScriptIde>();
             ide->newDocument();
             ide->setDocumentText(1, QStringLiteral("Print 1\n"));
             const QString path = userFolder(root).filePath(QStringLiteral("script.gvb"));
             EXPECT_TRUE(ide->saveDocument(1, path));
             return path;
         },
         [&] {
             ide->setDocumentText(1, QStringLiteral("Print %1\n").arg(++saves));
             const qsizetype before = ide->debugText().size();
             Outcome o;
             o.failed = !ide->saveDocument(1, target);
             o.told = ide->debugText().mid(before); // the editor's output pane
             return o;
         }},
        {"settings (Halvane.xml)", Kind::Whole, Tells::SettingsMessage,
         [&](const QString& root) {
             settings = std::make_unique<netlib::XmlRegStore>();
             settings->Open(QStringLiteral("Halvane"), root + QStringLiteral("/Dalvor"));
             settings->SetValue(QStringLiteral("VadezOro\\lastNode"), QStringLiteral("1"));
             EXPECT_TRUE(settings->Flush());
             return settings->FilePath();
         },
         [&] {
             return telling(QFileInfo(target).absolutePath(), [&] {
                 // Written behind: Flush (the program's end) says whether the file has it.
                 settings->SetValue(QStringLiteral("VadezOro\\lastNode"), QString::number(++saves));
                 return !settings->Flush();
             });
         }},
        {"registry (registry-user.json)", Kind::Whole, Tells::SettingsMessage,
         [&](const QString& root) {
             winreg::RegistryHive::setFolder(root + QStringLiteral("/Halvane"));
             EXPECT_EQ(winreg::RegCreateKeyExA(winreg::HKEY_CURRENT_USER, "Software\\Halvane", 0, nullptr, 0,
                                               winreg::KEY_ALL_ACCESS, nullptr, &hiveKey, nullptr),
                       winreg::ERROR_SUCCESS);
             return winreg::RegistryHive::userFile();
         },
         [&] {
             return telling(QFileInfo(target).absolutePath(), [&] {
                 const QByteArray data = QByteArray::number(++saves);
                 return winreg::RegSetValueExA(hiveKey, "AcqMode", 0, winreg::REG_SZ,
                                               reinterpret_cast<const winreg::BYTE*>(data.constData()),
                                               static_cast<winreg::DWORD>(data.size())) ==
                        winreg::ERROR_CANTWRITE;
             });
         }},
        {"window-hook control's files", Kind::Whole, Tells::StartUpCheck,
         [&](const QString& root) {
             winreg::RegistryHive::setFolder(root);
             EXPECT_TRUE(halvane::GUIDTools::RegisterWindowHookControl());
             return QDir(halvane::GUIDTools::WindowHookFolder())
                 .filePath(halvane::GUIDTools::WindowHookFiles.first());
         },
         [&] {
             return Outcome{!halvane::GUIDTools::RegisterWindowHookControl(), {}};
         }},
        {"simulated motors' kept values", Kind::SyncsLater, Tells::Trace,
         [&](const QString& root) {
             const QString path = root + QStringLiteral("/sim-state/default.json");
             simState =
                 std::make_unique<netlib::sim::SimStateStore>(netlib::sim::SimControl::network(*lib), path);
             simState->forceSave();
             simState->saveIfChanged(0);
             simState->sync();
             return path;
         },
         [&] {
             return telling(target, [&] {
                 simState->forceSave();
                 simState->saveIfChanged(0);
                 simState->sync(); // the sync that waits some seconds in the program
                 return true;      // a failure is traced
             });
         }},
        {"trace log (-D4)", Kind::AppendsKeptOpen, Tells::Trace,
         [&](const QString& root) {
             env.emplace("HALVANE_APPDATA_DIR", root);
             halvane::DebuggingFlags::OpenTraceLog(QStringLiteral("Halvane"));
             halvane::DebuggingFlags::WriteLog(QStringLiteral("the first line"), QString());
             const QString path = halvane::DebuggingFlags::traceLogPath();
             halvane::DebuggingFlags::resetTraceState(); // the next run opens it again
             traceOpened = false;
             return path;
         },
         [&] {
             return telling(target, [&] {
                 if (!std::exchange(traceOpened, true)) {
                     try { // the run's start: a log that cannot be opened stays closed for the run
                         halvane::DebuggingFlags::OpenTraceLog(QStringLiteral("Halvane"));
                     } catch (const netlib::OutsideError& e) {
                         debug << e.description(); // shown by the start-up's error handler
                         return e.number() == 75;
                     }
                 }
                 halvane::DebuggingFlags::WriteLog(QStringLiteral("one more line"), QString());
                 platform::LogAppender::flush(); // the log worker has written it: a failure is said now
                 return true; // a failure is said on the error output
             });
         }},
        {"event log", Kind::Appends, Tells::Trace,
         [&](const QString& root) {
             env.emplace("HALVANE_APPDATA_DIR", root);
             platform::AppEventLog::report(platform::AppEventLog::Kind::Information, QStringLiteral("test"),
                                           QStringLiteral("the first entry"));
             platform::LogAppender::flush();
             return platform::AppEventLog::path();
         },
         [&] {
             return telling(target, [&] {
                 platform::AppEventLog::report(platform::AppEventLog::Kind::Error, QStringLiteral("test"),
                                               QStringLiteral("one more entry"));
                 platform::LogAppender::flush();
                 return true;
             });
         }},
        {"library log", Kind::Appends, Tells::Trace,
         [&](const QString& root) {
             env.emplace("HALVANE_LOG_DIR", root + QStringLiteral("/logs"));
             logger = std::make_unique<netlib::LoggerObj>();
             logger->LogLine(QStringLiteral("the first line"));
             platform::LogAppender::flush();
             return logger->libraryLogPath();
         },
         [&] {
             return telling(target, [&] {
                 logger->LogLine(QStringLiteral("one more line"));
                 platform::LogAppender::flush();
                 return true;
             });
         }},
        {"tuning log", Kind::Appends, Tells::Trace,
         [&](const QString& root) {
             env.emplace("TMPDIR", root);
             tuningLog = std::make_unique<halvane::TuningLog>(tuningEvents, tuningSource);
             tuningLog->WriteLogLine(QStringLiteral("first"));
             tuningLog->flush();
             return halvane::TuningLog::filePath(0);
         },
         [&] {
             return telling(target, [&] {
                 tuningLog->WriteLogLine(QStringLiteral("more"));
                 tuningLog->flush(); // the writer's thread has written it: a failure is told now
                 return true;
             });
         }},
    };

    const auto diskFullAt = [](Call call) {
        return [call](FaultyFileCalls& calls, const QString& in) { calls.add({call, ENOSPC, 0, in}); };
    };
    const Fault faults[] = {
        {"the disk is full at a write", ENOSPC, diskFullAt(Call::Write)},
        {"the disk is full at the sync", ENOSPC, diskFullAt(Call::Sync)},
        {"the disk is full at the close", ENOSPC, diskFullAt(Call::Close)},
        {"the folder is read-only", EROFS,
         [](FaultyFileCalls& calls, const QString& in) {
             for (Call c : {Call::Create, Call::Rename, Call::Remove})
                 calls.add({c, EROFS, 0, in});
         }},
        {"a folder stands where the file is", EISDIR, {}},
    };

    for (const Writer& w : writers) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(w.name) + ": " + f.name);
            QTemporaryDir cell;
            ASSERT_TRUE(cell.isValid());
            target = w.place(cell.path());
            ASSERT_FALSE(target.isEmpty());
            const QString folder = QFileInfo(target).absolutePath();
            QCoreApplication::processEvents();
            const QByteArray old = bytesOf(target);
            ASSERT_FALSE(old.isEmpty()) << "a good file first";
            if (!f.arm) {
                ASSERT_TRUE(QFile::remove(target));
                ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/kept")));
            }
            const QStringList before = namesIn(folder);

            Outcome first, second;
            int failures = 0;
            {
                FaultyFileCalls calls;
                if (f.arm) f.arm(calls, QRegularExpression::escape(QDir::cleanPath(folder) + u'/'));
                first = w.save();
                second = w.kind == Kind::Whole ? Outcome{} : w.save(); // a failure that repeats
                failures = calls.failures();
            }

            // A log never syncs, and the trace log closes its file only at the end of the run:
            // their lines go in as ever.
            const std::string fault = f.name;
            const bool unaffected =
                (w.kind == Kind::Appends && fault == "the disk is full at the sync") ||
                (w.kind == Kind::AppendsKeptOpen &&
                 (fault == "the disk is full at the sync" || fault == "the disk is full at the close"));
            if (unaffected) {
                EXPECT_TRUE(bytesOf(target).startsWith(old) && bytesOf(target).size() > old.size());
                EXPECT_TRUE(first.told.isEmpty()) << first.told.toStdString();
                continue;
            }
            if (f.arm) EXPECT_GT(failures, 0) << "the fault was reached";
            EXPECT_TRUE(first.failed) << "the caller hears of it";
            const QString reason = platform::errorText(f.error);
            switch (w.tells) {
            case Tells::SaveMessage:
                EXPECT_TRUE(first.told.contains(platform::notSavedText(target, f.error)))
                    << first.told.toStdString();
                break;
            case Tells::FixedPlaceMessage:
                EXPECT_TRUE(first.told.contains(
                    platform::notSavedText(target, f.error, platform::SavedTo::FixedPlace)))
                    << first.told.toStdString();
                EXPECT_FALSE(first.told.contains(QStringLiteral("folder you may write to")) ||
                             first.told.contains(QStringLiteral("another folder")))
                    << "advice the user cannot follow from that button: " << first.told.toStdString();
                break;
            case Tells::SettingsMessage:
                EXPECT_TRUE(first.told.contains(platform::SettingsNotice::text(folder, f.error)))
                    << first.told.toStdString();
                break;
            case Tells::Trace:
                EXPECT_TRUE(first.told.contains(native(target)) && first.told.contains(reason))
                    << first.told.toStdString();
                EXPECT_TRUE(second.told.isEmpty()) << "once: " << second.told.toStdString();
                break;
            case Tells::StartUpCheck:
                break;
            }
            // The file that was there, byte for byte (a log: its lines, with the new one at most
            // when only the close failed), and nothing beside it.
            if (!f.arm) {
                EXPECT_TRUE(QFileInfo(target).isDir());
                EXPECT_EQ(namesIn(target), QStringList{QStringLiteral("kept")});
            } else if (w.kind == Kind::Appends && fault == "the disk is full at the close") {
                EXPECT_TRUE(bytesOf(target).startsWith(old));
            } else {
                EXPECT_EQ(bytesOf(target), old);
            }
            EXPECT_EQ(namesIn(folder), before) << "no temporary file left";

            tuningLog.reset();
            halvane::DebuggingFlags::resetTraceState();
            env.reset();
            platform::SettingsNotice::reset();
            if (hiveKey) winreg::RegCloseKey(std::exchange(hiveKey, 0));
        }
    }
}

// A full disk under the settings: every change is kept in memory and each write that fails
// leaves the file as it was (Flush says so), the user is told once (not once per write, not inside a network tick, and
// once more at the end if the event loop never showed it), and once the disk takes the file again
// the next change (or the end of the program) writes every change kept.
TEST_F(WholeFiles, TheSettingsAreToldOnceAndSavedAgainWhenTheDiskTakesThem) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    netlib::XmlRegStore settings;
    settings.Open(QStringLiteral("Halvane"), root.filePath(QStringLiteral("Dalvor")));
    settings.SetValue(QStringLiteral("VadezOro\\mruCnt"), QStringLiteral("0"));
    ASSERT_TRUE(settings.Flush()); // written behind: on the disk before the disk fills
    winreg::RegistryHive::setFolder(root.filePath(QStringLiteral("Halvane")));
    winreg::HKEY key = 0;
    ASSERT_EQ(winreg::RegCreateKeyExA(winreg::HKEY_CURRENT_USER, "Software\\Scope", 0, nullptr, 0,
                                      winreg::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              winreg::ERROR_SUCCESS);
    const QByteArray settingsBefore = bytesOf(settings.FilePath());
    const QByteArray hiveBefore = bytesOf(winreg::RegistryHive::userFile());
    const auto setHive = [&](const char* name, const QByteArray& data) {
        return winreg::RegSetValueExA(key, name, 0, winreg::REG_SZ,
                                      reinterpret_cast<const winreg::BYTE*>(data.constData()),
                                      static_cast<winreg::DWORD>(data.size()));
    };
    const QString told = platform::SettingsNotice::text(root.filePath(QStringLiteral("Dalvor")), ENOSPC);
    {
        FaultyFileCalls full;
        full.diskFull();
        // Inside a network tick nothing opens; afterwards the one message.
        {
            platform::TickGuard::Scope tick;
            settings.SetValue(QStringLiteral("FormLoc\\frmHalvaneMain"), QStringLiteral("1 2 3 4 0"));
            QCoreApplication::processEvents();
            EXPECT_TRUE(dialogs.shown.empty());
        }
        EXPECT_FALSE(settings.Flush()) << "the failed write was reported as written";
        online.clock().advanceMs(1); // the step after the tick
        for (int i = 1; i <= 20; ++i) {
            settings.SetValue(QStringLiteral("VadezOro\\mru%1").arg(i), QStringLiteral("/m/axis%1.mtr").arg(i));
            if (i % 5 == 0) EXPECT_FALSE(settings.Flush()) << "a failed write reported as written";
            EXPECT_EQ(setHive("AcqMode", QByteArray::number(i)), winreg::ERROR_CANTWRITE);
            QCoreApplication::processEvents();
        }
        {
            winreg::RegistryHive::WriteBehind behind; // the scope's settings, written off the tick
            EXPECT_EQ(setHive("Trigger", "rising"), winreg::ERROR_SUCCESS);
        }
        winreg::RegistryHive::flush();
        QCoreApplication::processEvents();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, told);
        // The changes are there to read; the files are as they were.
        EXPECT_EQ(settings.GetValue(QStringLiteral("VadezOro\\mru20"), {}), QStringLiteral("/m/axis20.mtr"));
        EXPECT_EQ(bytesOf(settings.FilePath()), settingsBefore);
        EXPECT_EQ(bytesOf(winreg::RegistryHive::userFile()), hiveBefore);
        EXPECT_FALSE(settings.Flush()) << "still a full disk at the end";
        platform::SettingsNotice::tellNow();
        EXPECT_EQ(dialogs.shown.size(), 1u) << "told already";
    }
    // Room again: the end of the program writes what was kept, and the next run has it.
    EXPECT_TRUE(settings.Flush());
    winreg::RegistryHive::flush();
    netlib::XmlRegStore next;
    next.Open(QStringLiteral("Halvane"), root.filePath(QStringLiteral("Dalvor")));
    EXPECT_EQ(next.GetValue(QStringLiteral("VadezOro\\mru20"), {}), QStringLiteral("/m/axis20.mtr"));
    EXPECT_EQ(next.GetValue(QStringLiteral("FormLoc\\frmHalvaneMain"), {}), QStringLiteral("1 2 3 4 0"));
    winreg::RegCloseKey(key);
    winreg::RegistryHive::reload();
    ASSERT_EQ(winreg::RegOpenKeyExA(winreg::HKEY_CURRENT_USER, "Software\\Scope", 0, winreg::KEY_READ, &key),
              winreg::ERROR_SUCCESS);
    EXPECT_EQ(registryText(key, "Trigger"), QByteArray("rising"))
        << "a change written behind is written again";
    EXPECT_FALSE(platform::SettingsNotice::unsaved());

    // A new spell of failures, first met as the program closes (no event loop shows it): told then.
    {
        FaultyFileCalls readOnly;
        readOnly.readOnly();
        settings.SetValue(QStringLiteral("VadezOro\\lastNode"), QStringLiteral("2"));
        EXPECT_FALSE(settings.Flush());
        platform::SettingsNotice::tellNow();
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[1].text,
                  platform::SettingsNotice::text(root.filePath(QStringLiteral("Dalvor")), EROFS));
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.shown.size(), 2u);
    }
    winreg::RegCloseKey(key);
}

} // namespace

namespace {

/// While it lives, no file of this process may grow past bytes (the soft limit; the signal
/// ignored, as the program ignores it): what a disk that fills up does to the printer's writes.
class FilesMayNotGrowPast {
public:
    explicit FilesMayNotGrowPast(rlim_t bytes) {
        platform::ignoreFileSizeSignal();
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FilesMayNotGrowPast() { ::setrlimit(RLIMIT_FSIZE, &m_before); }

private:
    rlimit m_before{};
};

} // namespace

// Print to PDF over an existing PDF (the configuration report, the message log): the pages are
// painted in memory, checked whole and saved in place by the file worker (nothing written while they
// are painted, no file call on the GUI thread, the page count the window printed), or the old PDF
// stays byte for byte, the user is told the file, the reason and what to do, and nothing is left
// beside it; under each fault, the printing done again once the disk takes it puts a whole PDF there.
TEST_F(WholeFiles, PrintToPdfReplacesTheOldPdfOnlyWithAWholeOne) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("printed"));
    ASSERT_TRUE(QDir().mkpath(folder));
    NoPanels panels;
    halvane::ConfigReportCommands report(host, &panels);
    report.ShowConfigReport();
    halvane::MsgForm log;
    for (int i = 0; i < 150; ++i)
        log.ShowLine(QStringLiteral("line %1 of the message log").arg(i));

    struct Printer {
        const char* name;
        /// Prints to pdf as the user does; returns the pages the printer itself makes of it.
        std::function<int(const QString& pdf)> print;
    };
    const Printer printers[] = {
        {"configuration report (File > Print)",
         [&](const QString& pdf) {
             QPrinter printer(QPrinter::HighResolution);
             printer.setOutputFormat(QPrinter::PdfFormat);
             printer.setOutputFileName(pdf);
             return report.reportWindow()->ExternalPrint(&printer).sheets;
         }},
        {"message log (Print)",
         [&](const QString& pdf) {
             log.setPrinterChooser([pdf](QPrinter& printer) {
                 printer.setOutputFormat(QPrinter::PdfFormat);
                 printer.setOutputFileName(pdf);
                 return true;
             });
             log.printItem_Click();
             QPrinter own;
             own.setOutputFormat(QPrinter::PdfFormat);
             own.setOutputFileName(root.filePath(QStringLiteral("the printer's own.pdf")));
             log.PrintLog(own);
             return testsupport::PdfPages::ofFile(own.outputFileName()).count;
         }},
    };
    struct Fault {
        const char* name;
        int error; ///< what the user is told (0: the save goes through)
        std::function<std::shared_ptr<void>(const QString& in)> arm;
    };
    const Fault faults[] = {
        {"no fault", 0, [](const QString&) { return std::shared_ptr<void>(); }},
        {"a file-size limit smaller than the PDF (a disk that fills up)", EFBIG,
         [](const QString&) { return std::make_shared<FilesMayNotGrowPast>(2048); }},
        {"the disk is full at the save", ENOSPC,
         [](const QString& in) {
             auto calls = std::make_shared<FaultyFileCalls>();
             calls->add({Call::Write, ENOSPC, 0, in});
             calls->add({Call::Sync, ENOSPC, 0, in});
             return calls;
         }},
        {"the sync of the saved PDF fails", EIO,
         [](const QString& in) {
             auto calls = std::make_shared<FaultyFileCalls>();
             calls->add(FaultyFileCalls::nth(Call::Sync, 1, EIO, in));
             return calls;
         }},
        {"the rename is refused", EROFS,
         [](const QString& in) {
             auto calls = std::make_shared<FaultyFileCalls>();
             calls->add({Call::Rename, EROFS, 0, in});
             return calls;
         }},
    };
    const QByteArray old = "%PDF-1.4 the user's own PDF, kept byte for byte\n%%EOF\n";
    for (const Printer& p : printers) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(p.name) + ": " + f.name);
            const QString pdf = QDir(folder).filePath(QStringLiteral("printed.pdf"));
            {
                QFile file(pdf);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(old);
            }
            const QStringList before = namesIn(folder);
            const std::size_t shown = dialogs.shown.size();
            std::unique_ptr<testsupport::FolderAtTheSave> watch;
            int pages = 0;
            {
                const std::shared_ptr<void> fault = f.arm(QRegularExpression::escape(folder + u'/'));
                if (!fault) watch = std::make_unique<testsupport::FolderAtTheSave>(folder, pdf);
                pages = p.print(pdf);
            }
            QCoreApplication::processEvents();
            QStringList told;
            for (std::size_t i = shown; i < dialogs.shown.size(); ++i)
                told << dialogs.shown[i].text;
            EXPECT_EQ(namesIn(folder), before) << "nothing left beside it";
            if (f.error == 0) {
                EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
                EXPECT_TRUE(halvane::PrintedFile::wholePdf(bytesOf(pdf)));
                EXPECT_NE(bytesOf(pdf), old);
                EXPECT_GE(pages, 2);
                EXPECT_EQ(testsupport::PdfPages::ofFile(pdf).count, pages);
                EXPECT_EQ(watch->guiCallsInTheFolder(), QStringList{}) << "the save ran on the file worker";
                const auto atTheSave = watch->atTheSave();
                ASSERT_TRUE(atTheSave.has_value());
                EXPECT_EQ(atTheSave->names, before) << "the painting made nothing beside the old PDF";
                EXPECT_EQ(atTheSave->bytes, old) << "the painting wrote nothing over the old PDF";
                continue;
            }
            EXPECT_EQ(bytesOf(pdf), old) << "the old PDF byte for byte";
            ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
            EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(pdf))) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(platform::errorText(f.error))) << told[0].toStdString();
            EXPECT_FALSE(told[0].contains(QLatin1String(platform::InterruptedSaves::kMarker)))
                << "the temporary file is no business of the user's: " << told[0].toStdString();
            // The disk takes it again: the same print puts a whole PDF there.
            p.print(pdf);
            EXPECT_TRUE(halvane::PrintedFile::wholePdf(bytesOf(pdf)));
            EXPECT_EQ(namesIn(folder), before);
        }
    }
}

// The folder's sync failing after a settings file was renamed into place: the file holds the
// change (the next run has it), so the store neither undoes it in memory nor returns a write
// error; the user hears once that it is saved but not yet certain to survive a power cut.
TEST_F(WholeFiles, ASettingsFileWhoseFolderSyncFailsIsSavedAndSaidSo) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    netlib::XmlRegStore settings;
    settings.Open(QStringLiteral("Halvane"), root.filePath(QStringLiteral("Dalvor")));
    winreg::RegistryHive::setFolder(root.filePath(QStringLiteral("Halvane")));
    winreg::HKEY key = 0;
    ASSERT_EQ(winreg::RegCreateKeyExA(winreg::HKEY_CURRENT_USER, "Software\\Scope", 0, nullptr, 0,
                                      winreg::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              winreg::ERROR_SUCCESS);
    platform::SaveNotice::reset();
    const std::size_t shown = dialogs.shown.size();
    {
        FaultyFileCalls calls;
        calls.add({Call::FolderSync, EIO}); // every folder's sync, both files'
        EXPECT_NO_THROW(settings.SetValue(QStringLiteral("VadezOro\\mru1"), QStringLiteral("/m/axis1.mtr")));
        // Both are written behind: the settings first, so the one notice names that file.
        EXPECT_TRUE(settings.Flush()) << "a file on the disk is saved, its folder's sync aside";
        EXPECT_EQ(winreg::RegSetValueExA(key, "AcqMode", 0, winreg::REG_SZ, reinterpret_cast<const winreg::BYTE*>("7"), 1),
                  winreg::ERROR_SUCCESS);
        winreg::RegistryHive::flush();
        EXPECT_GE(calls.failures(), 2);
        EXPECT_EQ(settings.GetValue(QStringLiteral("VadezOro\\mru1"), {}), QStringLiteral("/m/axis1.mtr"));
        EXPECT_EQ(registryText(key, "AcqMode"), QByteArray("7"));
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(dialogs.shown.size(), shown + 1);
    EXPECT_EQ(dialogs.shown.back().text, platform::notSyncedText(settings.FilePath(), EIO));
    EXPECT_FALSE(platform::SettingsNotice::unsaved()) << "nothing kept in memory that the file lacks";
    // The next run has both.
    netlib::XmlRegStore next;
    next.Open(QStringLiteral("Halvane"), root.filePath(QStringLiteral("Dalvor")));
    EXPECT_EQ(next.GetValue(QStringLiteral("VadezOro\\mru1"), {}), QStringLiteral("/m/axis1.mtr"));
    winreg::RegCloseKey(key);
    winreg::RegistryHive::reload();
    ASSERT_EQ(winreg::RegOpenKeyExA(winreg::HKEY_CURRENT_USER, "Software\\Scope", 0, winreg::KEY_READ, &key),
              winreg::ERROR_SUCCESS);
    EXPECT_EQ(registryText(key, "AcqMode"), QByteArray("7"));
    winreg::RegCloseKey(key);
    platform::SaveNotice::reset();
}
