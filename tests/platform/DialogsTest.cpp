// The dialog layer's two rules of its own: nothing opens inside the network's tick (a message with
// only OK is shown after it, a question is answered as cancelled and reported), and the file
// choosers start in the user's documents folder, then in the last folder used.

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/LastFolder.h"
#include "platform/TickGuard.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

/// Records what it was asked and answers with the first button, the text "typed", the file
/// chosen.
class RecordingDialogs : public platform::Dialogs {
public:
    QStringList asked;
    QString chosen = QStringLiteral("/tmp/chosen.mtr");
    QString lastStart;

protected:
    int showMsgBox(const QString& text, int style, const QString&) override {
        asked << text;
        return (style & platform::Msg::ButtonMask) == platform::Msg::YesNo ||
                       (style & platform::Msg::ButtonMask) == platform::Msg::YesNoCancel
                   ? platform::Msg::Yes
                   : platform::Msg::OK;
    }
    std::optional<QString> showInputBox(const QString& prompt, const QString&, const QString&) override {
        asked << prompt;
        return QStringLiteral("typed");
    }
    std::optional<QString> showOpenFile(const QString& title, const QString& folder, const QString&,
                                        const QString&) override {
        asked << title;
        lastStart = folder;
        return chosen;
    }
    std::optional<QString> showSaveFile(const QString& title, const QString& suggested, const QString&,
                                        const QString&) override {
        asked << title;
        lastStart = suggested;
        return chosen;
    }
};

class DialogsInTick : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Dialogs::setInstance(&dialogs);
        platform::TickGuard::setHandler([this](const QString& what) { reported << what; });
    }
    void TearDown() override {
        platform::Dialogs::setInstance(nullptr);
        platform::TickGuard::setHandler([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
    }
    platform::ScopedManualClock clock;
    RecordingDialogs dialogs;
    QStringList reported;
};

TEST_F(DialogsInTick, NothingOpensInsideATickAMessageComesAfterItAndAQuestionIsAnsweredAsCancelled) {
    using namespace platform;
    const struct {
        const char* what;
        std::function<QString(Dialogs&)> ask; ///< the answer as text
        QString cancelled;                    ///< the answer inside a tick
        bool shownAfter;                      ///< shown once the tick has returned
    } cases[] = {
        {"a message", [](Dialogs& d) { return QString::number(d.msgBox(QStringLiteral("a message"))); },
         QString::number(Msg::OK), true},
        {"OK or Cancel",
         [](Dialogs& d) { return QString::number(d.msgBox(QStringLiteral("OK or Cancel"), Msg::OKCancel)); },
         QString::number(Msg::Cancel), false},
        {"Yes or No", [](Dialogs& d) { return QString::number(d.msgBox(QStringLiteral("Yes or No"), Msg::YesNo)); },
         QString::number(Msg::No), false},
        {"Yes, No or Cancel",
         [](Dialogs& d) { return QString::number(d.msgBox(QStringLiteral("Yes, No or Cancel"), Msg::YesNoCancel)); },
         QString::number(Msg::Cancel), false},
        {"Abort, Retry or Ignore",
         [](Dialogs& d) {
             return QString::number(d.msgBox(QStringLiteral("Abort, Retry or Ignore"), Msg::AbortRetryIgnore));
         },
         QString::number(Msg::Abort), false},
        {"an input box",
         [](Dialogs& d) { return d.inputBox(QStringLiteral("an input box")).value_or(QStringLiteral("none")); },
         QStringLiteral("none"), false},
        {"an open chooser",
         [](Dialogs& d) {
             return d.openFileName(QStringLiteral("an open chooser"), {}, {}).value_or(QStringLiteral("none"));
         },
         QStringLiteral("none"), false},
        {"a save chooser",
         [](Dialogs& d) {
             return d.saveFileName(QStringLiteral("a save chooser"), {}, {}).value_or(QStringLiteral("none"));
         },
         QStringLiteral("none"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.asked.clear();
        reported.clear();
        {
            const TickGuard::Scope tick;
            EXPECT_EQ(c.ask(dialogs), c.cancelled);
            EXPECT_TRUE(dialogs.asked.isEmpty()) << "opened inside the tick";
        }
        clock.clock.advanceMs(1);
        EXPECT_EQ(dialogs.asked, c.shownAfter ? QStringList{QString::fromLatin1(c.what)} : QStringList{});
        // A question is reported (a failed test; in the program a trace, a stop in a debug build).
        EXPECT_EQ(reported.size(), c.shownAfter ? 0 : 1);
        // Outside a tick each opens as asked.
        dialogs.asked.clear();
        c.ask(dialogs);
        EXPECT_EQ(dialogs.asked, QStringList{QString::fromLatin1(c.what)});
    }
}

/// Keeps the last folder in memory, as the settings do in the program.
class KeptFolder : public platform::LastFolder {
public:
    QString kept;
    QString folder() const override { return kept; }
    void setFolder(const QString& folder) override { kept = folder; }
};

TEST(DialogsFileChoosers, StartInTheDocumentsFolderThenInTheLastFolderUsed) {
    using platform::Dialogs;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The user's documents folder, named where the platform reads it.
    const QString documents = dir.filePath(QStringLiteral("Documents"));
    const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
    ASSERT_FALSE(qEnvironmentVariable("XDG_CONFIG_HOME").isEmpty()) << "the test's own configuration folder";
    {
        QFile f(userDirs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8());
    }
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);
    RecordingDialogs dialogs;
    KeptFolder kept;
    Dialogs::setLastFolder(&kept);

    // No documents folder: the home folder, and nothing is created.
    dialogs.saveFileName(QStringLiteral("Save"), QStringLiteral("Axis A"), {});
    EXPECT_EQ(dialogs.lastStart, QDir::homePath() + QStringLiteral("/Axis A"));
    EXPECT_FALSE(QFileInfo::exists(documents));
    kept.kept.clear();

    ASSERT_TRUE(QDir().mkpath(documents));
    const struct {
        const char* what;
        QString given;
        QString start;
    } fresh[] = {
        {"no folder", QString(), documents},
        {"a file name", QStringLiteral("Axis A"), documents + QStringLiteral("/Axis A")},
        {"a pattern", QStringLiteral("*.txt"), documents + QStringLiteral("/*.txt")},
        {"an absolute folder", dir.path(), dir.path()},
    };
    for (const auto& c : fresh) {
        SCOPED_TRACE(c.what);
        kept.kept.clear();
        dialogs.openFileName(QStringLiteral("Open"), c.given, {});
        EXPECT_EQ(dialogs.lastStart, c.start);
    }
    // The folder of the file chosen is kept, and the next chooser starts there.
    const QString other = dir.filePath(QStringLiteral("motors"));
    ASSERT_TRUE(QDir().mkpath(other));
    dialogs.chosen = other + QStringLiteral("/axis.mtr");
    dialogs.saveFileName(QStringLiteral("Save"), QStringLiteral("Axis A"), {});
    EXPECT_EQ(kept.kept, other);
    dialogs.openFileName(QStringLiteral("Open"), {}, {});
    EXPECT_EQ(dialogs.lastStart, other);
    // A kept folder that is gone: the documents folder again.
    ASSERT_TRUE(QDir(other).removeRecursively());
    dialogs.openFileName(QStringLiteral("Open"), {}, {});
    EXPECT_EQ(dialogs.lastStart, documents);

    Dialogs::setLastFolder(nullptr);
    QFile::remove(userDirs);
}

} // namespace
