// A firmware update of Axis A killed with SIGKILL, the program in a process of its own
// (FlashKillChild.cpp: the program's start with its user played), at every status the update
// window shows and at every 10 ms after the motor read back its restored configuration until the
// update's record is gone from the disk; the same with the simulated motors' memory slow to write
// and held (its kept values not yet on its disk). Each kill is followed by a start of the program on
// what the killed one left on the disk, which finishes the update as the user would (its offer
// taken, or the update run again from the File menu): every writable value of the motor, its name
// and its new firmware are back each time, and nothing the update kept is left over.

#include "FolderFiles.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>

namespace {

const QString kRom = QStringLiteral(HALVANE_FIRMWARE_DIR "/brx-1.7.20.rom");

/// A program's folders (HOME and the XDG folders beneath it); the update's kept records are in its data.
struct Home {
    QString root;
    QString keptFolder() const { return root + QStringLiteral("/data/Dalvor/Halvane/firmware-backups"); }
    /// The update's records on the disk now (its motor files aside).
    QStringList records() const { return QDir(keptFolder()).entryList({QStringLiteral("*.json")}, QDir::Files); }
};

struct Ended {
    bool killed = false; ///< ended by SIGKILL
    int exitCode = -1;   ///< its exit code when it was not killed
    QString output;
};

/// What a run of the program reported of Axis A.
struct Report {
    QString firmware, userId;
    std::map<QString, QString> values;
    QStringList kept, said;
};

class FlashKill : public ::testing::Test {
protected:
    /// Runs the program in home as run (prepare, update, check) with the extra settings.
    static Ended runProgram(const Home& home, const QString& run, const std::map<QString, QString>& extra = {}) {
        for (const char* sub : {"config", "data", "cache", "tmp"})
            QDir().mkpath(home.root + QLatin1Char('/') + QLatin1String(sub));
        const QString runtime = home.root + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HALVANE_APPDATA_DIR", "HALVANE_CONFIG_DIR", "HALVANE_LOG_DIR", "HALVANE_KILL_AT",
                                 "HALVANE_KILL_WRITER"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home.root);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.root + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("TMPDIR"), home.root + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The program's time ten times real time: its waits (the erase, each block, the networks'
        // restart) pass sooner; the disk, the file workers and the kill keep real time.
        env.insert(QStringLiteral("HALVANE_KILL_CLOCK"), QStringLiteral("10"));
        env.insert(QStringLiteral("HALVANE_SIM"), QString());
        env.insert(QStringLiteral("HALVANE_SIM_FRESH"), run == QLatin1String("prepare") ? QStringLiteral("1") : QString());
        env.insert(QStringLiteral("HALVANE_KILL_RUN"), run);
        env.insert(QStringLiteral("HALVANE_KILL_ROM"), kRom);
        env.insert(QStringLiteral("HALVANE_KILL_REPORT"), reportPath(home));
        for (const auto& [name, value] : extra)
            env.insert(name, value);
        QFile::remove(reportPath(home));
        const QString out = home.root + QStringLiteral("/%1.out").arg(run);
        QProcess p;
        p.setProgram(QStringLiteral(HALVANE_KILL_CHILD));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardOutputFile(out);
        p.start();
        Ended ended;
        if (!p.waitForStarted(20000) || !p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished(5000);
            ended.output = QStringLiteral("(did not end in time)\n");
        }
        ended.killed = p.exitStatus() == QProcess::CrashExit && p.exitCode() == SIGKILL;
        ended.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        ended.output += QString::fromUtf8(testsupport::bytesOf(out));
        return ended;
    }
    static QString reportPath(const Home& home) { return home.root + QStringLiteral("/report.json"); }
    static std::optional<Report> reportOf(const Home& home) {
        const QJsonDocument doc = QJsonDocument::fromJson(testsupport::bytesOf(reportPath(home)));
        if (!doc.isObject()) return std::nullopt;
        const QJsonObject o = doc.object();
        Report r;
        r.firmware = o.value(QStringLiteral("firmware")).toString();
        r.userId = o.value(QStringLiteral("userId")).toString();
        const QJsonObject values = o.value(QStringLiteral("values")).toObject();
        for (auto it = values.begin(); it != values.end(); ++it)
            r.values[it.key()] = it.value().toString();
        for (const QJsonValue& v : o.value(QStringLiteral("kept")).toArray())
            r.kept << v.toString();
        for (const QJsonValue& v : o.value(QStringLiteral("said")).toArray())
            r.said << v.toString();
        return r;
    }
    /// Copies every file of from into to (to made anew).
    static void copyTree(const QString& from, const QString& to) {
        QDir(to).removeRecursively();
        QDir().mkpath(to);
        QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = to + file.mid(from.size());
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(file, target);
        }
    }

    /// The program run once from the scenario's motors: Axis A renamed and its Tracking Error Limit
    /// changed, then ended. What it reported is what every later start must find.
    void prepare() {
        ASSERT_TRUE(m_dir.isValid());
        m_prepared.root = m_dir.filePath(QStringLiteral("prepared"));
        const Ended ended = runProgram(m_prepared, QStringLiteral("prepare"));
        ASSERT_EQ(ended.exitCode, 0) << ended.output.toStdString();
        const std::optional<Report> r = reportOf(m_prepared);
        ASSERT_TRUE(r) << ended.output.toStdString();
        m_before = *r;
        ASSERT_EQ(m_before.userId, QStringLiteral("Spindle"));
        ASSERT_EQ(m_before.values["23"], QStringLiteral("4000"));
        ASSERT_EQ(m_before.firmware, QStringLiteral("1.7.12"));
        ASSERT_GT(m_before.values.size(), 80u);
        QDir(m_prepared.root + QStringLiteral("/runtime")).removeRecursively();
        QFile::remove(m_prepared.root + QStringLiteral("/prepare.out"));
    }

    /// The update killed in a copy of the prepared folders as kill and writer say, then the program
    /// started again there. Returns the update's records on the disk right after the kill.
    QStringList killThenStart(const QString& name, const QString& kill, const QString& writer) {
        SCOPED_TRACE(name.toStdString());
        const Home home{m_dir.filePath(name)};
        copyTree(m_prepared.root, home.root);
        const Ended update = runProgram(home, QStringLiteral("update"),
                                        {{QStringLiteral("HALVANE_KILL_AT"), kill},
                                         {QStringLiteral("HALVANE_KILL_WRITER"), writer}});
        EXPECT_TRUE(update.killed) << update.output.toStdString();
        const QStringList recordsLeft = home.records();
        const Ended start = runProgram(home, QStringLiteral("check"));
        EXPECT_EQ(start.exitCode, 0) << start.output.toStdString();
        const std::optional<Report> after = reportOf(home);
        if (!after) {
            ADD_FAILURE() << "no report\n" << update.output.toStdString() << start.output.toStdString();
            return recordsLeft;
        }
        const QString told = after->said.join(QStringLiteral(" | "));
        EXPECT_EQ(after->firmware, QStringLiteral("1.7.20")) << told.toStdString();
        EXPECT_EQ(after->userId, m_before.userId) << told.toStdString();
        // Every writable value as before the update, but the motor's own measurement (P103).
        int differ = 0;
        for (const auto& [n, value] : m_before.values) {
            if (n == QLatin1String("103")) continue;
            const auto found = after->values.find(n);
            const QString now = found == after->values.end() ? QStringLiteral("(none)") : found->second;
            if (now != value && ++differ <= 5) ADD_FAILURE() << "P" << n.toStdString() << ": " << now.toStdString()
                                                             << " where it was " << value.toStdString();
        }
        EXPECT_EQ(differ, 0) << told.toStdString() << "\n" << update.output.toStdString() << start.output.toStdString();
        EXPECT_TRUE(after->kept.isEmpty()) << "left over: " << after->kept.join(u' ').toStdString();
        if (HasFailure()) QDir(home.root).rename(home.root, home.root + QStringLiteral("-failed"));
        else
            QDir(home.root).removeRecursively();
        return recordsLeft;
    }

    QTemporaryDir m_dir;
    Home m_prepared;
    Report m_before;
};

/// The simulated motors' memory: as it is, slow (each write of its file 100 ms longer), held (200 ms
/// from the restore of the configuration on).
const struct {
    const char* name;
    const char* env;
} kWriters[] = {{"as it is", ""}, {"slow", "slow:100"}, {"held", "held:200"}};

TEST_F(FlashKill, AtEveryStatusOfTheUpdateTheNextStartFinishesIt) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    const QStringList statuses = {QStringLiteral("Saving Configuration"),      QStringLiteral("Erasing"),
                                  QStringLiteral("Programming"),               QStringLiteral("Verifying"),
                                  QStringLiteral("Verified"),                  QStringLiteral("Resetting Config"),
                                  QStringLiteral("Restoring Original Config"), QStringLiteral("Completed 1 of 1"),
                                  QStringLiteral("Finalizing Reset")};
    for (const auto& w : kWriters) {
        for (const QString& status : statuses) {
            // The memory is held from the restore on: before it, held is as it is.
            if (QLatin1String(w.env).startsWith(QLatin1String("held")) &&
                statuses.indexOf(status) < statuses.indexOf(QStringLiteral("Restoring Original Config")))
                continue;
            const QString name = QStringLiteral("%1 %2").arg(QLatin1String(w.name), status).replace(u' ', u'-');
            killThenStart(name, QStringLiteral("status:") + status, QLatin1String(w.env));
        }
    }
}

TEST_F(FlashKill, AtEvery10MsAfterTheRestoreReadsBackTheNextStartHasTheConfiguration) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    for (const auto& w : kWriters) {
        // Until a kill comes after the record is gone from the disk.
        bool gone = false;
        int kills = 0;
        for (int ms = 0; ms <= 3000 && !gone; ms += 10, ++kills) {
            const QString name = QStringLiteral("%1-readback-%2").arg(QLatin1String(w.name)).arg(ms).replace(u' ', u'-');
            gone = killThenStart(name, QStringLiteral("readback:%1").arg(ms), QLatin1String(w.env)).isEmpty();
        }
        EXPECT_TRUE(gone) << w.name << ": the record was still there 3 s after the read-back";
        std::printf("%s: %d kills until the record was gone\n", w.name, kills);
    }
}

} // namespace
