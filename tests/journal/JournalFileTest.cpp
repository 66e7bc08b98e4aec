// The motors' journals on the disk: a change reaches the record of changes before the call
// that made it returns and costs nothing more; the snapshot of everything held follows at
// most every MotorJournals::kSnapshotMs, serialised off the UI thread; what the files hold
// at any moment (a snapshot, records set aside, the current record, a last line cut short)
// reads as what was held; a file of an earlier program (version 1, no record) is taken in.

#include "PanelTestHost.h"
#include "support/JournalOnDisk.h"
#include "halvane/journal/JournalFile.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using halvane::JournalFile;
using halvane::MotorJournal;
using halvane::MotorJournals;
using testsupport::PanelTestHost;

/// What the live journals' files at path hold now, as testsupport::journalContents gives it.
QStringList onDisk(const QString& path) {
    return testsupport::journalContents(
        testsupport::copyJournalFiles(path, QFileInfo(path).dir().filePath(QStringLiteral("copy/"))));
}

/// The journals' files beside path, by name.
QStringList files(const QString& path) {
    const QFileInfo info(path);
    return info.dir().entryList({info.fileName() + u'*'}, QDir::Files, QDir::Name);
}

void write(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

class JournalOnDisk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.filePath(QStringLiteral("motor-journals.json")); }
    netlib::PhysDriveObj* node() const { return host.node(1); }
    netlib::ValueObj& param(int n) const { return *node()->Param(n); }

    QTemporaryDir dir;
    PanelTestHost host;
};

TEST_F(JournalOnDisk, AChangeIsInTheRecordWhenItsCallReturnsAndTheSnapshotFollowsAtMostEverySnapshotPeriod) {
    MotorJournals journals(path());
    MotorJournal& j = journals.of(*node());
    const long long atStart = journals.snapshots();
    const int gains[] = {1, 4, 5, 6, 10, 23, 49, 102, 295, 296, 297, 298};
    for (const int n : gains) {
        j.hold(param(n));
        // Before the procedure writes its test value: the change is on the disk.
        EXPECT_EQ(onDisk(path()).join(u'|'), testsupport::journalHolds(j).join(u'|')) << "after holding P" << n;
    }
    EXPECT_EQ(journals.snapshots(), atStart) << "no snapshot made for a change";
    EXPECT_TRUE(files(path()).contains(QStringLiteral("motor-journals.json.log.1")));

    // The snapshot comes once the period has passed, with everything held in it.
    host.advanceClock(MotorJournals::kSnapshotMs - 10);
    EXPECT_EQ(journals.snapshots(), atStart);
    host.advanceClock(20);
    EXPECT_EQ(journals.snapshots(), atStart + 1);
    journals.flush();
    // The records it holds are gone; the next records are made already, empty, so that neither the
    // next change (inside a tick) nor the next hand-over opens a file.
    const QStringList after = files(path());
    ASSERT_GE(after.size(), 2);
    EXPECT_EQ(after.first(), QStringLiteral("motor-journals.json"));
    EXPECT_FALSE(after.contains(QStringLiteral("motor-journals.json.log.1")));
    for (const QString& name : after.mid(1)) {
        EXPECT_TRUE(name.startsWith(QStringLiteral("motor-journals.json.log."))) << name.toStdString();
        EXPECT_EQ(QFileInfo(dir.filePath(name)).size(), 0) << name.toStdString();
    }
    EXPECT_EQ(onDisk(path()).join(u'|'), testsupport::journalHolds(j).join(u'|'));

    // A change in every tick for two seconds (a setting let go, held again): one snapshot per
    // period at most.
    for (int tick = 0; tick < 40; ++tick) {
        netlib::ValueObj& p = param(gains[tick / 2 % std::size(gains)]);
        if (tick % 2 == 0)
            j.letGoUnchanged({MotorJournal::keyOf(p)});
        else
            j.hold(p);
        EXPECT_EQ(onDisk(path()).join(u'|'), testsupport::journalHolds(j).join(u'|')) << "tick " << tick;
        host.advanceClock(50);
    }
    EXPECT_LE(journals.snapshots() - atStart - 1, 2000 / MotorJournals::kSnapshotMs + 1);
    EXPECT_GE(journals.snapshots() - atStart - 1, 2000 / MotorJournals::kSnapshotMs - 1);

    // The end: the values go back, and nothing is left on the disk.
    j.end(MotorJournal::End::Error);
    EXPECT_TRUE(onDisk(path()).isEmpty());
    journals.flush();
    EXPECT_TRUE(files(path()).isEmpty()) << files(path()).join(u' ').toStdString();
}

TEST_F(JournalOnDisk, WhatTheFilesHoldAtAnyMomentReadsAsWhatWasHeld) {
    const QByteArray snapshot = R"j({"format":"halvane-motor-journal","version":1,"motors":[
        {"motor":"COM3 node 0","serial":1234,"name":"Axis A","items":[
         {"key":"P1","label":"Velocity Gain (Kv, P1)","value":100,"result":false,"returning":false,"kind":"parameter","number":1,"field":"","a":0,"b":0},
         {"key":"P296","label":"P296","value":6000,"result":true,"returning":false,"kind":"parameter","number":296,"field":"","a":0,"b":0}]}]})j";
    const auto hold = [](const char* motor, const char* key, int value) {
        return QStringLiteral(R"({"motor":"%1","serial":1234,"hold":{"key":"%2","label":"%2","value":%3,"result":false,"returning":false,"kind":"parameter","number":%4,"field":"","a":0,"b":0}})")
                   .arg(QLatin1String(motor), QLatin1String(key))
                   .arg(value)
                   .arg(QString::fromLatin1(key).mid(1))
                   .toUtf8() +
               '\n';
    };
    const auto drop = [](const char* motor, const char* key) {
        return QStringLiteral(R"({"motor":"%1","drop":["%2"]})").arg(QLatin1String(motor), QLatin1String(key)).toUtf8() +
               '\n';
    };
    const QByteArray since = drop("COM3 node 0", "P1") + hold("COM3 node 0", "P2", 7) + hold("COM3 node 1", "P1", 9) +
                             hold("COM3 node 0", "P1", 101);
    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    const QStringList afterAll = sorted({QStringLiteral("COM3 node 0 P1=101"), QStringLiteral("COM3 node 0 P2=7"),
                                         QStringLiteral("COM3 node 0 P296=6000"), QStringLiteral("COM3 node 1 P1=9")});
    const struct {
        const char* what;
        std::map<QString, QByteArray> files; ///< by name beside the snapshot
        QStringList held;
    } cases[] = {
        {"a snapshot alone (an earlier program's file)", {{"", snapshot}},
         sorted({QStringLiteral("COM3 node 0 P1=100"), QStringLiteral("COM3 node 0 P296=6000")})},
        {"a snapshot and the changes since", {{"", snapshot}, {".log", since}}, afterAll},
        {"the changes alone (killed before the first snapshot)", {{".log", hold("COM3 node 0", "P296", 6000) + since}},
         afterAll},
        {"records set aside, one of them already in the snapshot",
         {{"", snapshot}, {".log.3", hold("COM3 node 0", "P296", 5) + drop("COM3 node 0", "P3")},
          {".log.4", since.left(since.indexOf('\n') + 1)}, {".log", since.mid(since.indexOf('\n') + 1)}},
         afterAll},
        {"the last line cut short (killed while writing it)",
         {{"", snapshot}, {".log", since + hold("COM3 node 0", "P5", 3).left(40)}}, afterAll},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString at = folder.filePath(QStringLiteral("motor-journals.json"));
        for (const auto& [suffix, text] : c.files)
            write(at + suffix, text);
        QStringList notices;
        EXPECT_EQ(testsupport::journalContents(at, &notices).join(u'|'), c.held.join(u'|'));
        EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
    }

    // A line in the middle that is no change: the snapshot and the changes before it are used; the
    // record is set aside, and what it tells after the damage is named with its values.
    QTemporaryDir folder;
    const QString at = folder.filePath(QStringLiteral("motor-journals.json"));
    write(at, snapshot);
    write(at + QStringLiteral(".log.1"), hold("COM3 node 0", "P2", 7) + drop("COM3 node 0", "P1"));
    write(at + QStringLiteral(".log.2"), hold("COM3 node 0", "P4", 8) + "{\"motor\":\"COM3 node 0\"}\n" +
                                             drop("COM3 node 0", "P296") + hold("COM3 node 0", "P5", 33));
    write(at + QStringLiteral(".log.3"), hold("COM3 node 0", "P6", 44));
    QStringList notices;
    EXPECT_EQ(testsupport::journalContents(at, &notices).join(u'|'),
              sorted({QStringLiteral("COM3 node 0 P2=7"), QStringLiteral("COM3 node 0 P296=6000"),
                      QStringLiteral("COM3 node 0 P4=8")})
                  .join(u'|'));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("The motor journal %1 could not be used (line 2 is no change)")
                                               .arg(QDir::toNativeSeparators(at + QStringLiteral(".log.2")))))
        << notices.first().toStdString();
    EXPECT_TRUE(notices.first().contains(QStringLiteral("P5 = 33"))) << notices.first().toStdString();
    EXPECT_TRUE(notices.first().contains(QStringLiteral("P6 = 44"))) << notices.first().toStdString();
    const QStringList aside = files(at);
    EXPECT_EQ(aside.filter(QStringLiteral(".damaged-")).size(), 2) << aside.join(u' ').toStdString();
    EXPECT_TRUE(aside.contains(QStringLiteral("motor-journals.json"))) << "the snapshot is used, not set aside";

    // A record larger than any read before (some 6 MB) is read whole.
    QTemporaryDir large;
    const QString big = large.filePath(QStringLiteral("motor-journals.json"));
    QByteArray lines;
    for (int i = 0; lines.size() < 6 * 1024 * 1024; ++i)
        lines += hold("COM3 node 0", "P296", i);
    write(big + QStringLiteral(".log.1"), lines);
    EXPECT_EQ(testsupport::journalContents(big, &notices), QStringList{QStringLiteral("COM3 node 0 P296=0")});
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
}

TEST_F(JournalOnDisk, AFileTheProgramWroteBeforeTheRecordOfChangesIsTakenInAndEveryItemGoesBack) {
    // Written by the program before this one, during a procedure on Axis A (every kind of item).
    const QString from = QStringLiteral(HALVANE_JOURNAL_TEST_DATA "/motor-journals-v1.json");
    ASSERT_TRUE(QFile::copy(from, path()));
    std::vector<JournalFile::Entry> items;
    {
        QStringList notices;
        const std::vector<JournalFile::Motor> motors = JournalFile(path()).read(notices);
        ASSERT_EQ(motors.size(), 1u);
        EXPECT_EQ(motors[0].key, MotorJournals::keyOf(*node()));
        items = motors[0].items;
    }
    ASSERT_GE(items.size(), 9u);
    // What the procedure left in the motor.
    for (const JournalFile::Entry& e : items)
        if (e.recipe.kind == halvane::JournalRecipe::Kind::Param)
            param(e.recipe.number).Value()->setDblValue(e.value + 1);

    MotorJournals journals(path());
    journals.meet({node()});
    for (int i = 0; i < 20 && journals.waitingMotors() > 0; ++i) {
        host.ticks(1);
        journals.tick();
    }
    EXPECT_EQ(journals.waitingMotors(), 0u) << journals.notBack().join(u'\n').toStdString();
    for (const JournalFile::Entry& e : items) {
        if (e.recipe.kind != halvane::JournalRecipe::Kind::Param) continue;
        EXPECT_EQ(param(e.recipe.number).Value()->DblValue(), e.value) << e.key.toStdString();
    }
    const QStringList notices = journals.takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("The program ended during a procedure on %1 (%2)")
                                               .arg(node()->UserID(), MotorJournals::keyOf(*node()))))
        << notices.first().toStdString();
    journals.flush();
    EXPECT_TRUE(files(path()).isEmpty());
}

TEST_F(JournalOnDisk, TextsAndNumbersReadBackAsTheyWereWrittenInTheRecordAndTheSnapshot) {
    // The files' text is made by hand: what JSON must escape, texts beyond ASCII and numbers of
    // every kind read back the same, from a line of the record and from a snapshot.
    using Kind = halvane::JournalRecipe::Kind;
    const QString odd = QStringLiteral("Quote \" back\\slash / tab\t line\nend \u00b0C \u00e9 \u65e5 \U0001F600 \x01\x1f\x7f");
    JournalFile::Motor motor{QStringLiteral("COM3 node 0"), 1700101, odd, QStringLiteral("an auto-tune run"), {}};
    motor.items = {
        {QStringLiteral("P1"), QStringLiteral("Velocity Gain (Kv, P1)"), 26000, false, false, {Kind::Param, 1, {}, 0, 0}},
        {odd, odd, -0.000123456789012345, true, true, {Kind::Field, 65535, odd, 0, 0}},
        {QStringLiteral("Stimulus generator"), QString(), 1e300, false, false, {Kind::Generator, 0, {}, -1e-300, 0.1}},
        {QStringLiteral("Move settings"), QStringLiteral("the move settings"), 9007199254740993.0, false, false,
         {Kind::MoveSettings, 0, {}, -9007199254740992.0, 123456789.125}},
    };
    const auto same = [&](const std::vector<JournalFile::Motor>& read) {
        ASSERT_EQ(read.size(), 1u);
        const JournalFile::Motor& m = read.front();
        EXPECT_EQ(m.key, motor.key);
        EXPECT_EQ(m.serial, motor.serial);
        EXPECT_EQ(m.name, motor.name);
        EXPECT_EQ(m.procedure, motor.procedure);
        ASSERT_EQ(m.items.size(), motor.items.size());
        for (std::size_t k = 0; k < m.items.size(); ++k) {
            const JournalFile::Entry &a = m.items[k], &b = motor.items[k];
            SCOPED_TRACE(b.key.toStdString());
            EXPECT_EQ(a.key, b.key);
            EXPECT_EQ(a.label, b.label);
            EXPECT_EQ(a.value, b.value);
            EXPECT_EQ(a.recipe.kind, b.recipe.kind);
            EXPECT_EQ(a.recipe.number, b.recipe.number);
            EXPECT_EQ(a.recipe.field, b.recipe.field);
            EXPECT_EQ(a.recipe.a, b.recipe.a);
            EXPECT_EQ(a.recipe.b, b.recipe.b);
        }
    };
    QStringList notices;
    {
        JournalFile file(path());
        for (const JournalFile::Entry& e : motor.items)
            file.held(motor.key, motor.serial, motor.name, motor.procedure, e);
        file.append();
        SCOPED_TRACE("the record of changes");
        same(JournalFile(testsupport::copyJournalFiles(path(), dir.filePath(QStringLiteral("record/")))).read(notices));
        file.snapshot({motor});
        file.flush();
    }
    EXPECT_TRUE(files(path()).contains(QStringLiteral("motor-journals.json")));
    QFile::remove(path() + QStringLiteral(".log")); // the snapshot alone
    SCOPED_TRACE("the snapshot");
    same(JournalFile(path()).read(notices));
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
}

} // namespace
