// A motor file the user loads while a procedure holds settings it changes is refused as the user's
// edit of those settings is: before anything is stopped, disabled or written, with the reason that
// names the procedure and the settings. Every way the user loads one: File > Open, a recent file
// (a motor file or a network file), and the library's own user loads.

#include "MotorFileFixture.h"
#include "common/StringTable.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "netlib/api/EditGuard.h"
#include "netlib/api/NetErrors.h"

#include <functional>

namespace {

class MotorFileHeld : public MotorFileFixture {
protected:
    void SetUp() override {
        MotorFileFixture::SetUp();
        lib->setEditPolicy(&journals);
    }
    void TearDown() override {
        lib->setEditPolicy(nullptr);
        MotorFileFixture::TearDown();
    }
    /// A network file of Axis A's motor file f.
    void networkFileOf(const QString& f, const QString& name) {
        QByteArray body = readAll(path(f));
        body = body.mid(body.indexOf("<motorFile"));
        writeAll(path(name),
                 "<?xml version=\"1.0\"?>\n<networkFile format=\"halvane-network-file\" version=\"1\">\n"
                 "<node number=\"" +
                     QByteArray::number(axisA->NodeNumber()) + "\">" + body + "</node>\n</networkFile>\n");
    }

    /// The journals kept nowhere, as the program's edit policy.
    MotorJournals journals{QString()};
    testsupport::ScriptedDialogs dialogs;
    MotorFileProcs procs{host};
};

TEST_F(MotorFileHeld, ALoadThatChangesWhatAProcedureHoldsIsRefusedBeforeAnythingChangesOnEveryPath) {
    // The user's gains in a file, then a procedure's test value of one of them.
    write(296, 2400);
    axisA->SaveConfigFile(path("axis-a.mtr"), false);
    networkFileOf(QStringLiteral("axis-a.mtr"), QStringLiteral("cell.mts"));
    MotorJournal& held = journals.of(*axisA);
    held.claim(QString::fromLatin1(MotorJournal::kTunerOwner),
               QString::fromLatin1(MotorJournal::kTunerEnding));
    held.holdAndWrite(*axisA->Param(296), 3100);
    axisA->setEnableReq(true);

    const struct {
        const char* way;
        std::function<void()> load;
        bool toldInABox; ///< the File commands tell it; the library raises it
    } ways[] = {
        {"File > Open",
         [this] {
             dialogs.answerFile(path("axis-a.mtr"));
             EXPECT_FALSE(procs.mnuFileOpen_Click());
         },
         true},
        {"a recent motor file",
         [this] {
             procs.AddMRUitem(path("axis-a.mtr"));
             procs.mnuFileMRU_Click(1);
         },
         true},
        {"a recent network file",
         [this] {
             procs.AddMRUitem(path("cell.mts"));
             procs.mnuFileMRU_Click(1);
         },
         true},
        {"the library's load of a motor file",
         [this] {
             const netlib::UserEdit user;
             EXPECT_THROW(axisA->LoadConfigFile(path("axis-a.mtr"), true, user), netlib::EditGuard::Refused);
         },
         false},
        {"the library's load of a network file",
         [this] {
             const netlib::UserEdit user;
             EXPECT_THROW(lib->LoadNetworkFile(path("cell.mts"), true, user), netlib::EditGuard::Refused);
         },
         false},
        {"the library's load without the user's mark",
         [this] { EXPECT_THROW(axisA->LoadConfigFile(path("axis-a.mtr"), false), netlib::EditGuard::Refused); },
         false},
        {"File > Reset Config File to Factory Defaults",
         [this] {
             dialogs.answer(platform::Msg::OK); // the reset's warning
             procs.driveClearMotorFileItem_Click();
             ASSERT_EQ(dialogs.shown.size(), 2u);
             EXPECT_TRUE(dialogs.shown[1].text.contains(
                 QStringLiteral("The factory defaults were not loaded: it changes settings a procedure holds "
                                "(Position Gain (Kp, P296)). The tuner holds Position Gain (Kp, P296) until it ends")))
                 << dialogs.shown[1].text.toStdString();
             dialogs.shown.clear(); // told in its own box
         },
         false},
        {"the library's reset to the factory defaults",
         [this] { EXPECT_THROW(axisA->ResetConfig(), netlib::EditGuard::Refused); }, false},
    };
    const QMap<int, double> before = configuration();
    EXPECT_TRUE(axisA->LoadConfigRefusal(path("axis-a.mtr"))
                    .startsWith(QStringLiteral("The file axis-a.mtr was not loaded: it changes settings a "
                                               "procedure holds (Position Gain (Kp, P296)). The tuner "
                                               "holds Position Gain (Kp, P296) until it ends")))
        << axisA->LoadConfigRefusal(path("axis-a.mtr")).toStdString();
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        dialogs.shown.clear();
        host.disables = 0;
        w.load();
        EXPECT_EQ(configuration(), before) << "nothing written";
        EXPECT_EQ(host.disables, 0) << "the motor was not disabled for it";
        EXPECT_TRUE(axisA->EnableReq());
        if (!w.toldInABox) {
            EXPECT_TRUE(dialogs.shown.empty());
            continue;
        }
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_TRUE(dialogs.shown[0].text.startsWith(common::LoadResString(4044)))
            << dialogs.shown[0].text.toStdString();
        EXPECT_TRUE(dialogs.shown[0].text.contains(
            QStringLiteral("it changes settings a procedure holds (Position Gain (Kp, P296)). The tuner "
                           "holds Position Gain (Kp, P296) until it ends, and its end would write its own "
                           "value over yours: end it first (Stop in the auto-tune monitor, or ESC or Cancel "
                           "in the tuning wizard)")))
            << dialogs.shown[0].text.toStdString();
    }

    // A file that changes nothing held loads as always; so does this one once the procedure has ended.
    axisA->setEnableReq(false);
    write(1, 1234);
    axisA->SaveConfigFile(path("same-kp.mtr"), false);
    write(1, 4321);
    dialogs.answerFile(path("same-kp.mtr"));
    EXPECT_TRUE(procs.mnuFileOpen_Click());
    EXPECT_EQ(value(1), 1234);
    held.end(MotorJournal::End::Error);
    EXPECT_EQ(value(296), 2400);
    write(296, 2500);
    dialogs.answerFile(path("axis-a.mtr"));
    EXPECT_TRUE(procs.mnuFileOpen_Click());
    EXPECT_EQ(value(296), 2400);
}

} // namespace
