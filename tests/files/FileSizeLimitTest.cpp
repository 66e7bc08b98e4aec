// A real write that fails as on a full disk: a file-size limit (setrlimit(RLIMIT_FSIZE), with
// SIGXFSZ ignored) makes the system refuse the bytes beyond it (EFBIG), with no root and no special
// file system. Qt's own buffered saves report success then and leave an empty file; every save
// here must report the failure, keep the file that was there byte for byte, and leave nothing
// beside it.

#include "MotorFileFixture.h"

#include "halvane/expert/ScriptIde.h"
#include "halvane/main/MsgForm.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/TuneXmlElement.h"
#include "netlib/api/TuneXmlObj.h"

#include <QtCore/QDir>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

/// While it lives, no file of this process grows past limit bytes: a write beyond fails with
/// EFBIG, as a write to a full disk fails with ENOSPC.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit lower = m_before;
        lower.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
};

class SizeLimit : public MotorFileFixture {
protected:
    testsupport::ScriptedDialogs dialogs;
    halvane::MotorFileProcs procs{host};
};

TEST_F(SizeLimit, ASaveTheDiskRefusesReportsItAndKeepsTheFileThatWasThere) {
    struct Writer {
        const char* name;
        const char* file;
        /// Saves a text of more than the limit's bytes to path: true when the caller hears the
        /// save failed.
        std::function<bool(const QString& path)> save;
    };
    std::unique_ptr<netlib::XmlRegStore> settings;
    halvane::MsgForm msgForm;
    msgForm.ShowLine(QString(200, QLatin1Char('m')));
    halvane::ScriptIde ide;
    ide.newDocument();
    ide.setDocumentText(1, QStringLiteral("Print \"%1\"\n").arg(QString(200, QLatin1Char('s'))));
    int round = 0;

    const Writer writers[] = {
        {"motor file (File > Save Configuration...)", "axis.mtr",
         [&](const QString& path) {
             write(1, 1000 + ++round);
             const QString before = axisA->ConfigFileName();
             const std::size_t shown = dialogs.shown.size();
             dialogs.answerFile(path);
             procs.mnuFileSave_Click();
             // Told, and nothing as after a good save.
             return dialogs.shown.size() == shown + 1 && axisA->ConfigFileName() == before;
         }},
        {"settings (Halvane.xml)", "Halvane.xml",
         [&](const QString& path) {
             if (!settings) {
                 settings = std::make_unique<netlib::XmlRegStore>();
                 settings->Open(QStringLiteral("Halvane"), QFileInfo(path).absolutePath());
             }
             // Written behind: Flush (the program's end) says whether the file has it.
             settings->SetValue(QStringLiteral("VadezOro\\lastNode"), QString(200, QLatin1Char('0' + ++round % 10)));
             return !settings->Flush();
         }},
        {"message log (Messages, Save)", "log.txt",
         [&](const QString& path) {
             msgForm.ShowLine(QStringLiteral("line %1").arg(++round));
             return !msgForm.SaveLogTo(path);
         }},
        {"tuning document (Save Tuning To XML)", "tuning.xml",
         [&](const QString& path) {
             netlib::TuneXmlObj xml(nullptr, path);
             xml.TuningElement()->setAttributeText(QStringLiteral("Kv"), QString(200, QLatin1Char('7')));
             try {
                 xml.SaveTuningXml();
                 return false;
             } catch (const netlib::OutsideError&) {
                 return true;
             }
         }},
        {"script (script editor, Save)", "script.gvb",
         [&](const QString& path) {
             ide.setDocumentText(1, ide.documentText(1) + QStringLiteral("Print %1\n").arg(++round));
             return !ide.saveDocument(1, path);
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QString::fromLatin1(w.file));
        ASSERT_FALSE(w.save(path)) << "a good file first";
        const QByteArray old = bytesOf(path);
        ASSERT_GT(old.size(), 64);
        bool failed = false;
        // The settings the good save changed (its recent files) are written behind it: on the disk
        // before the limit, so that only the save under test meets it.
        ASSERT_TRUE(store.Flush());
        {
            const FileSizeLimit limit(64);
            failed = w.save(path);
        }
        EXPECT_TRUE(failed) << "the caller hears of it";
        EXPECT_EQ(bytesOf(path), old) << "the file that was there";
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QString::fromLatin1(w.file)})
            << "nothing beside it";
    }
}

} // namespace
