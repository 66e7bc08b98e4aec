/*
 * Exercises the settings store twice over: through the XmlRegShimware functions, which work on
 * whichever store was last handed to SetSettingsStore, and directly on XmlRegStore for flushing,
 * recovery and write control. Most cases save values, replace the store object with a new one on
 * the same temporary folder, then read back, so what passes has gone through the file and not just
 * through memory. Other cases put damaged bytes in the file, or hook a SaveGate in at the moment a
 * new file would replace the old one. The fixture owns the folder, the store and the captured
 * debug lines, and it must detach the store and the debug sink before they are destroyed.
 */
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/XmlRegStore.h"
#include "platform/DebugOutput.h"
#include "platform/SaveGate.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace halvane;

using netlib::OutsideError;
using netlib::XmlRegStore;
using namespace XmlRegShimware;

namespace {

// Gives each test an empty folder, an open store registered as the current one, and a list of the
// debug lines written meanwhile.
class SettingsStore : public ::testing::Test {
protected:
    // The sink is set before the store opens, because recovery from a damaged file is reported
    // during Open. A failed ASSERT here skips the test body but TearDown still runs, so TearDown
    // must cope with a store that was never made.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        platform::DebugOutput::setSink([this](const QString& line) { m_debug << line; });
        reopen();
    }
    // All three settings are global to the process and would leak into the next test. The sink
    // captures this fixture and the shimware holds a bare pointer to its store, so both must be
    // cleared while the fixture still exists. The locale is put back because one test switches it
    // to German.
    void TearDown() override {
        SetSettingsStore(nullptr);
        platform::DebugOutput::setSink({});
        QLocale::setDefault(QLocale::c());
    }
    // A fresh store object on the same folder, as a later run of the program opens it.
    void reopen() {
        // The assignment destroys the previous store, which writes its waiting changes as it goes.
        // This has to happen before Open on the next line, or the new store would read a file
        // without them. Between here and SetSettingsStore the shimware still points at the
        // destroyed object, so no setting may be read or saved in between.
        m_store = std::make_unique<XmlRegStore>();
        m_store->Open(QStringLiteral("Halvane"), m_dir.path());
        SetSettingsStore(m_store.get());
    }
    /// The file once the store has written what waits.
    QByteArray fileBytes() const {
        // Changes are written behind the caller, so without the flush the file could be old or not
        // there yet. A file that cannot be opened gives empty bytes, not a test failure.
        m_store->Flush();
        QFile f(m_store->FilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Declared before the store on purpose: members are destroyed in reverse order, so the store
    // can still write its last changes before the folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<XmlRegStore> m_store;
    QStringList m_debug;
};

TEST_F(SettingsStore, ValuesSurviveAReopen) {
    // Line ends, a tab, markup characters and quotes must all come back unchanged. The control
    // character 1 is not allowed in XML 1.0 text, so it cannot simply be written as it is. The
    // blank after \x01 also ends the escape; a hex digit there would be taken into it.
    const QString odd = QStringLiteral("a\r\nb\tc <&> \"q\" \x01 end");
    XmlSaveSetting(QStringLiteral("VadezOro\\mru1"), QStringLiteral("/home/u/motor one.mtr"));
    XmlSaveSetting(QStringLiteral("FormLoc\\frmReport"), QStringLiteral("1200 2400 6000 4500 0"));
    // The key above now has both a value of its own and a sub-key, and neither may displace the
    // other.
    XmlSaveSetting(QStringLiteral("FormLoc\\frmReport\\1"), QStringLiteral("1 2 3 4 0"));
    XmlSaveSetting(QStringLiteral("TechSup\\1\\TechSup\\node"), QStringLiteral("3"));
    XmlSaveSetting(QStringLiteral("param filt"), QStringLiteral("-1"));
    XmlSaveSetting(QStringLiteral("script\\open"), odd);
    XmlSaveSetting(QStringLiteral("PortOverride"), QString());

    reopen();
    EXPECT_EQ(m_store->FilePath(), QDir(m_dir.path()).filePath(QStringLiteral("Halvane.xml")));
    EXPECT_EQ(XmlGetSetting(QStringLiteral("VadezOro\\mru1"), {}), QStringLiteral("/home/u/motor one.mtr"));
    EXPECT_EQ(XmlGetSetting(QStringLiteral("FormLoc\\frmReport"), {}),
              QStringLiteral("1200 2400 6000 4500 0"));
    EXPECT_EQ(XmlGetSetting(QStringLiteral("FormLoc\\frmReport\\1"), {}), QStringLiteral("1 2 3 4 0"));
    EXPECT_EQ(XmlGetSettingLng(QStringLiteral("TechSup\\1\\TechSup\\node"), 1), 3);
    EXPECT_EQ(XmlGetSettingLng(QStringLiteral("param filt"), 0), -1);
    EXPECT_EQ(XmlGetSetting(QStringLiteral("script\\open"), {}), odd);
    // The default differs from the stored text, which shows that a key saved with an empty text
    // counts as present and does not fall back to the default.
    EXPECT_EQ(XmlGetSetting(QStringLiteral("PortOverride"), QStringLiteral("x")), QString());
    // Keys are compared in their exact letter case.
    EXPECT_EQ(XmlGetSetting(QStringLiteral("vadezoro\\MRU1"), QStringLiteral("none")),
              QStringLiteral("none"));
}

TEST_F(SettingsStore, RemoveKeyTakesItsSubKeysAndIgnoresMissingKeys) {
    XmlSaveSetting(QStringLiteral("script\\MRU\\0"), QStringLiteral("a.gvb"));
    XmlSaveSetting(QStringLiteral("script\\MRU\\1"), QStringLiteral("b.gvb"));
    XmlSaveSetting(QStringLiteral("FormLoc\\frmX"), QStringLiteral("1 2 3 4 0"));
    XmlSaveSetting(QStringLiteral("FormLoc\\frmX\\2"), QStringLiteral("5 6 7 8 0"));

    // Only number 1 exists; deleting 2 to 9 must do nothing, and number 0 lies outside the loop
    // and must survive.
    for (int i = 1; i <= 9; ++i)
        XmlDeleteSetting(QStringLiteral("script\\MRU\\%1").arg(i));
    XmlDeleteSetting(QStringLiteral("FormLoc\\frmX"));
    XmlDeleteSetting(QStringLiteral("No\\Such\\Key"));

    reopen();
    EXPECT_EQ(XmlGetSetting(QStringLiteral("script\\MRU\\0"), {}), QStringLiteral("a.gvb"));
    EXPECT_EQ(XmlGetSetting(QStringLiteral("script\\MRU\\1"), QStringLiteral("gone")),
              QStringLiteral("gone"));
    EXPECT_EQ(XmlGetSetting(QStringLiteral("FormLoc\\frmX\\2"), QStringLiteral("gone")),
              QStringLiteral("gone"));
    EXPECT_FALSE(fileBytes().contains("FormLoc")); // emptied parents are pruned
}

TEST_F(SettingsStore, MissingKeysGiveTheReadersDefaults) {
    EXPECT_EQ(XmlGetSetting(QStringLiteral("VadezOro\\SWdev"), QStringLiteral("0")), QStringLiteral("0"));
    EXPECT_FALSE(toTruth(XmlGetSetting(QStringLiteral("VadezOro\\SWdev"), QStringLiteral("0"))));
    EXPECT_TRUE(toTruth(XmlGetSetting(QStringLiteral("techSupDisable"), QStringLiteral("True"))));
    EXPECT_DOUBLE_EQ(XmlGetSettingDbl(QStringLiteral("AutoTune\\Kv Detune Margin"), 1.0), 1.0);
    EXPECT_EQ(XmlGetSettingLng(QStringLiteral("VadezOro\\mruCnt"), 0), 0);
    EXPECT_TRUE(m_debug.isEmpty());
    EXPECT_FALSE(QFile::exists(m_store->FilePath())); // reading writes nothing
}

TEST_F(SettingsStore, NumbersFollowTheUsersNumberFormat) {
    // German writes a decimal comma and groups with dots. The default locale is changed before
    // numberText is called, since both writing and reading follow it: 0.006 is stored as "0,006",
    // and 1234567.25 gets no group separators.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString key = QStringLiteral("AutoTune\\Minimum Resonance Amplitude");
    XmlSaveSetting(key, numberText(0.006));
    XmlSaveSetting(QStringLiteral("AutoTune\\Big"), numberText(1234567.25));
    reopen();
    EXPECT_EQ(XmlGetSetting(key, {}), QStringLiteral("0,006"));
    EXPECT_DOUBLE_EQ(XmlGetSettingDbl(key, 0), 0.006);
    EXPECT_EQ(XmlGetSetting(QStringLiteral("AutoTune\\Big"), {}), QStringLiteral("1234567,25"));
    EXPECT_DOUBLE_EQ(XmlGetSettingDbl(QStringLiteral("AutoTune\\Big"), 0), 1234567.25);

    // A file written in the plain format still reads; a grouped text is no number.
    XmlSaveSetting(QStringLiteral("AutoTune\\Plain"), QStringLiteral("0.5"));
    XmlSaveSetting(QStringLiteral("AutoTune\\Grouped"), QStringLiteral("1.234,5"));
    EXPECT_DOUBLE_EQ(XmlGetSettingDbl(QStringLiteral("AutoTune\\Plain"), 0), 0.5);
    EXPECT_DOUBLE_EQ(XmlGetSettingDbl(QStringLiteral("AutoTune\\Grouped"), -7), -7);
}

TEST_F(SettingsStore, WholeNumbersRoundHalvesToEvenAndRejectWhatDoesNotFit) {
    struct Case {
        const char* text;
        qint32 expected;
    };
    // The default -9 is the result of no valid case, so seeing it means the text was refused. 3.5
    // goes up to 4 but 2.5 and -2.5 go to 2 and -2, the even neighbours. 2147483647 is the largest
    // qint32, so one more is refused instead of wrapping round. An empty stored text also gives
    // the default.
    const Case cases[] = {
        {"3.5", 4},         {"2.5", 2},  {"-2.5", -2}, {" 17 ", 17}, {"2147483647", 2147483647},
        {"2147483648", -9}, {"abc", -9}, {"", -9},     {"1e12", -9}};
    for (const Case& c : cases) {
        XmlSaveSetting(QStringLiteral("n"), QString::fromLatin1(c.text));
        EXPECT_EQ(XmlGetSettingLng(QStringLiteral("n"), -9), c.expected) << c.text;
    }
}

TEST(SettingsTruth, TextsConvertLikeTheProgramsTruthConversion) {
    struct Case {
        const char* text;
        bool expected;
    };
    // The words match in any letter case, and a number is true unless it is zero, with blanks
    // around it ignored.
    const Case cases[] = {{"True", true}, {"False", false}, {"true", true}, {"FALSE", false},
                          {"0", false},   {"-1", true},     {"2.5", true},  {" 0 ", false}};
    for (const Case& c : cases)
        EXPECT_EQ(toTruth(QString::fromLatin1(c.text)), c.expected) << c.text;
    // Unlike the number readers, toTruth has no default to fall back on: text that is neither word
    // nor number throws, and so does an empty text.
    for (const char* bad : {"yes", "", "Tru"}) {
        try {
            toTruth(QString::fromLatin1(bad));
            ADD_FAILURE() << "no error for " << bad;
        } catch (const OutsideError& e) {
            EXPECT_EQ(e.number(), 13);
        }
    }
    EXPECT_EQ(truthText(true), QStringLiteral("True"));
    EXPECT_EQ(truthText(false), QStringLiteral("False"));
}

TEST_F(SettingsStore, ADamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
    XmlSaveSetting(QStringLiteral("techSup"), QStringLiteral("True"));
    // Reading the bytes also flushes the store. With nothing left waiting, the old store does not
    // write over the damaged file when reopen destroys it.
    const QByteArray damaged = fileBytes().left(fileBytes().size() / 2); // cut off mid-way
    {
        QFile f(m_store->FilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
    }
    reopen();
    EXPECT_EQ(XmlGetSetting(QStringLiteral("techSup"), QStringLiteral("False")), QStringLiteral("False"));
    ASSERT_EQ(m_debug.size(), 1);
    EXPECT_TRUE(m_debug[0].contains(QStringLiteral("damaged"))) << m_debug[0].toStdString();
    EXPECT_EQ(m_store->RecoveryNote(), m_debug[0]);

    // The end of the name varies, hence the wildcard. Exactly one match, with the same bytes,
    // shows that nothing of the user's file was lost.
    const QStringList aside = QDir(m_dir.path()).entryList({QStringLiteral("Halvane.xml.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(m_dir.path()).filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);

    XmlSaveSetting(QStringLiteral("techSup"), QStringLiteral("False")); // the store works on
    reopen();
    EXPECT_EQ(XmlGetSetting(QStringLiteral("techSup"), {}), QStringLiteral("False"));
    // Still the one message from the first reopen: the file written since then is sound and opens
    // without recovery.
    EXPECT_EQ(m_debug.size(), 1);
}

TEST_F(SettingsStore, FilesThatAreNotSettingsCountAsDamaged) {
    // The last one nests keys 100,000 deep: it must be refused, not overflow the reader's stack.
    const QByteArray deep = "<settings application=\"H\" version=\"1\">" + QByteArray("<key name=\"a\">").repeated(100000) +
                            QByteArray("</key>").repeated(100000) + "</settings>";
    // In order: an empty file, text that is no XML, a wrong root element, an unknown version, a
    // value directly under the root, and the deep nesting.
    const QByteArray texts[] = {"", "not xml", "<other/>", "<settings version=\"9\"/>",
                                "<settings version=\"1\"><value/></settings>", deep};
    for (const QByteArray& text : texts) {
        {
            QFile f(m_store->FilePath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        }
        // Cleared in each round so that the count of one below belongs to this text alone.
        m_debug.clear();
        reopen();
        EXPECT_FALSE(m_store->RecoveryNote().isEmpty()) << text.left(60).constData();
        EXPECT_EQ(m_debug.size(), 1) << text.left(60).constData();
        // The bad file has been moved away, and a new one appears only once a setting is changed.
        EXPECT_FALSE(QFile::exists(m_store->FilePath())) << text.left(60).constData();
    }
}

TEST_F(SettingsStore, AnInterruptedWriteLeavesTheOldFileIntact) {
    XmlSaveSetting(QStringLiteral("PortOverride"), QStringLiteral("3"));
    const QByteArray before = fileBytes();
    // The program dies between writing the new file and replacing the old one.
    struct Crash : platform::SaveGate {
        // Refusing the replacement leaves the new content unused, as a crash at that point would.
        // The flag proves that the write got this far and did not fail earlier.
        bool mayReplace(const QString&) override {
            reached = true;
            return false;
        }
        bool reached = false;
    } crash;
    m_store->setSaveGate(&crash);
    XmlSaveSetting(QStringLiteral("PortOverride"), QStringLiteral("7")); // written behind
    // Reads are answered from memory, so the new value is seen although the file will not receive
    // it.
    EXPECT_EQ(XmlGetSetting(QStringLiteral("PortOverride"), {}), QStringLiteral("7"));
    EXPECT_FALSE(m_store->Flush()) << "the failed write was reported as success";
    EXPECT_TRUE(crash.reached);
    {
        QFile f(m_store->FilePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
    // The refused write must not leave its temporary file behind in the folder.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Halvane.xml")});
    // A second store on the same folder stands for the next start of the program and finds the old
    // value 3.
    XmlRegStore nextRun;
    nextRun.Open(QStringLiteral("Halvane"), m_dir.path());
    EXPECT_EQ(nextRun.GetValue(QStringLiteral("PortOverride"), {}), QStringLiteral("3"));
    // The gate is a local object that goes before the store does, so it must be taken off; it
    // would also block the write that follows.
    m_store->setSaveGate(nullptr);

    // Writing the same value again is not skipped: the file still lacks it.
    XmlSaveSetting(QStringLiteral("PortOverride"), QStringLiteral("7"));
    reopen();
    EXPECT_EQ(XmlGetSetting(QStringLiteral("PortOverride"), {}), QStringLiteral("7"));
}

// A click in the tree writes a few settings, a slider held down one with every tick: the caller
// reads each change back at once and never waits for the disk; the file is written on the store's
// worker, the changes of a burst together, and the last of them surely (Flush: the program's end).
TEST_F(SettingsStore, ChangesAreWrittenBehindTheCallerAFewAtATimeAndTheLastSurely) {
    // Lets each replacement through and notes the thread it ran on. The mutex is needed because
    // the store calls this from its worker.
    struct Writes : platform::SaveGate {
        bool mayReplace(const QString&) override {
            const std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(std::this_thread::get_id());
            return true;
        }
        std::mutex mutex;
        std::vector<std::thread::id> threads;
    } writes;
    XmlSaveSetting(QStringLiteral("Wizard\area"), QStringLiteral("0"));
    // Writes the starting value before the gate is set, so that this write is not counted.
    ASSERT_TRUE(m_store->Flush());
    m_store->setSaveGate(&writes);
    for (int i = 1; i <= 20; ++i) {
        XmlSaveSetting(QStringLiteral("Wizard\area"), QString::number(i));
        EXPECT_EQ(XmlGetSettingLng(QStringLiteral("Wizard\area"), -1), i) << "read back at once";
    }
    XmlDeleteSetting(QStringLiteral("Wizard\gone"));
    XmlSaveSetting(QStringLiteral("Wizard\last"), QStringLiteral("yes"));
    EXPECT_TRUE(m_store->Flush());
    m_store->setSaveGate(nullptr);
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_GE(writes.threads.size(), 1u);
    // Twenty saves in the loop, one delete and one last save make the twenty-two changes; at most
    // three file replacements may come of them.
    EXPECT_LE(writes.threads.size(), 3u) << "twenty-two changes in a burst, each written";
    // This holds for the write forced by Flush too: the caller waits there, but the worker does
    // the writing.
    for (const std::thread::id& t : writes.threads)
        EXPECT_NE(t, caller) << "the caller waited for the disk";
    reopen();
    EXPECT_EQ(XmlGetSettingLng(QStringLiteral("Wizard\area"), -1), 20);
    EXPECT_EQ(XmlGetSetting(QStringLiteral("Wizard\last"), {}), QStringLiteral("yes"));

    // A store that goes (the program's end) writes what still waits for its gap.
    XmlSaveSetting(QStringLiteral("Wizard\area"), QStringLiteral("21"));
    XmlSaveSetting(QStringLiteral("Wizard\area"), QStringLiteral("22"));
    reopen();
    EXPECT_EQ(XmlGetSettingLng(QStringLiteral("Wizard\area"), -1), 22);
}

TEST_F(SettingsStore, ErrorsReachTheCaller) {
    // With no current store the shimware must throw, not quietly return the default it was given.
    SetSettingsStore(nullptr);
    try {
        XmlGetSetting(QStringLiteral("techSup"), QStringLiteral("False"));
        ADD_FAILURE();
    } catch (const OutsideError& e) {
        EXPECT_EQ(e.number(), 91);
    }
    XmlRegStore closed;
    EXPECT_THROW(closed.GetValue(QStringLiteral("a"), {}), OutsideError);
    // The literal is two backslashes, a key made of separators with no name between them, and it
    // is refused even by an open store.
    EXPECT_THROW(m_store->SetValue(QStringLiteral("\\\\"), QStringLiteral("x")), OutsideError);
}

} // namespace
