// The simulated node's motor files, drive-state export, factory reset and
// network files, through the node and network members the program calls.

#include "MotorFileFixture.h"

#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"
#include "netlib/sim/MotorFile.h"
#include "netlib/sim/ParamTable.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QXmlStreamReader>
#include <unistd.h>

using netlib::OutsideError;
namespace NetErrors = netlib::NetErrors;

namespace {

/// The code of the error fn raises (0 when none).
template <typename Fn>
std::int32_t codeOf(Fn&& fn, QString* text = nullptr) {
    // Only OutsideError is caught, so an exception of another type still fails the test. When
    // nothing is raised, text keeps what it held before.
    try {
        fn();
    } catch (const OutsideError& e) {
        if (text) *text = e.description();
        return e.number();
    }
    return 0;
}

} // namespace

// Calls the node and the network directly, without MotorFileProcs and its dialogs, so a question
// or a failure arrives as the code of an error, which codeOf returns.
class MotorFileFormat : public MotorFileFixture {
protected:
    /// A saved motor file of Axis A, with replace applied to its text.
    QString savedWith(const QString& name, const QByteArray& from, const QByteArray& to) {
        const QString p = path(name);
        // Saves without the check, so an existing file is overwritten unasked. The save also sets
        // the node's file name and clears its modified flag, which a caller has to allow for.
        axisA->SaveConfigFile(p, false);
        QByteArray data = readAll(p);
        // An empty from leaves the file as saved. Otherwise the text must occur, or a case would
        // go on to test an undamaged file.
        if (!from.isEmpty()) {
            EXPECT_TRUE(data.contains(from)) << from.constData();
            data.replace(from, to);
        }
        writeAll(p, data);
        return p;
    }
};

// The values pass through a save, a reset and a load. The reset in between matters: without it the
// load could do nothing and the values would still match.
TEST_F(MotorFileFormat, SaveResetLoadRestoresEveryWritableValueAndFollowsTheFileName) {
    write(1, 12345);
    write(7, 1500);
    write(8, 150);
    EXPECT_TRUE(axisA->ConfigModified());
    const QMap<int, double> saved = configuration();
    const QString file = path("axis-a.mtr");

    axisA->SaveConfigFile(file, true);
    EXPECT_EQ(axisA->ConfigFileName(), path("axis-a"));
    EXPECT_FALSE(axisA->ConfigModified());

    // Besides the defaults, the reset clears the file name, as the node no longer matches any
    // file.
    axisA->ResetConfig();
    EXPECT_EQ(value(1), 26000);
    EXPECT_EQ(value(7), 1000);
    EXPECT_EQ(value(8), 100);
    EXPECT_TRUE(axisA->ConfigFileName().isEmpty());
    // Reset commits: a node reset does not bring the old values back.
    EXPECT_EQ(sim()->committed(1), 26000);

    axisA->LoadConfigFile(file, true);
    const QMap<int, double> loaded = configuration();
    // Parameter 58 is left out of the comparison because a save does not write it, which
    // AFileSavedWhileEnabledNeverEnablesTheDrive checks.
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        if (it.key() != 58) EXPECT_EQ(loaded.value(it.key()), it.value()) << "parameter " << it.key();
    // The load commits as well, so 1500 would survive a reset of the node.
    EXPECT_EQ(sim()->committed(7), 1500);
    EXPECT_EQ(axisA->ConfigFileName(), path("axis-a"));
    EXPECT_FALSE(axisA->ConfigModified());

    write(7, 1600);
    EXPECT_TRUE(axisA->ConfigModified());
}

// Loads one damaged file after another and expects the same three things: the code ReadFailed, a
// message with the reason and the file name, and a configuration that is equal before and after.
TEST_F(MotorFileFormat, DamagedOrForeignFilesAreRefusedWithTheirReasonAndChangeNothing) {
    // A read-only parameter that the node has.
    int readOnly = 0;
    for (const auto& d : netlib::sim::ParamTable::forClass(axisA->typeName()))
        if (d.readOnly && axisA->ParamExists(d.number)) {
            readOnly = d.number;
            break;
        }
    // Without such a parameter the read-only case would aim at number 0 and test something else.
    ASSERT_NE(readOnly, 0);
    // Exactly the text a save writes for parameter 1 at 20000, so the cases below can find and
    // replace it.
    const QByteArray p1 = R"(<param number="1" value="20000"/>)";

    struct Case {
        const char* name;
        QByteArray from;
        QByteArray to;
        const char* reason;
    };
    // The values sit just where a rule breaks: 70000 is above 65535, 12.75 is no whole number, and
    // 50 lies in the gap between 0 and 2000 that parameter 23 does not allow.
    const Case cases[] = {
        {"empty", "*", "", "empty"},
        {"not xml", "*", "P1=5\n", "not a motor file"},
        {"other root", "*", "<settings/>", "not a motor file"},
        {"other format", "halvane-motor-file", "something-else", "not a motor file"},
        {"newer version", R"(version="1")", R"(version="2")", "version \"2\" is not supported"},
        {"truncated", "truncate", "", "line"},
        {"missing value", p1, R"(<param number="1"/>)", "parameter 1 has no value"},
        {"value not a number", p1, R"(<param number="1" value="fast"/>)", "value of parameter 1 is not a number"},
        {"value out of range", p1, R"(<param number="1" value="70000"/>)", "outside 0 to 65535"},
        {"fraction for a whole-number register", p1, R"(<param number="1" value="12.75"/>)",
         "the value 12.75 of parameter 1 (Velocity Gain (Kv)) is not a whole number"},
        {"tracking limit below its least", R"(<param number="23" value="8000"/>)",
         R"(<param number="23" value="50"/>)", "outside 0, or 2000 to 2147483647"},
        {"number the node lacks", p1, R"(<param number="9999" value="1"/>)", "no parameter 9999"},
        {"read-only number", p1,
         QStringLiteral(R"(<param number="%1" value="0"/>)").arg(readOnly).toUtf8(), "cannot be written"},
        {"number twice", p1, p1 + p1, "given twice"},
        {"unknown entry", p1, p1 + "<gain/>", "unknown entry <gain>"},
        {"no node entry", "<node ", "<!--", "the node entry is missing"},
    };
    // Makes the saved files contain the text of p1. With another value the replacements would not
    // find it.
    write(1, 20000);
    const QMap<int, double> before = configuration();
    const QString fileBefore = axisA->ConfigFileName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a freshly saved, valid file, so the damage of one case does not reach the
        // next.
        QString p = savedWith(QStringLiteral("damaged.mtr"), {}, {});
        QByteArray data = readAll(p);
        // Three values of from are markers and not text to find: "*" replaces the whole file,
        // "truncate" keeps the first half, and "<node " cuts from that tag to the end of its "/>",
        // which is two characters long.
        if (c.from == "*")
            data = c.to;
        else if (c.from == "truncate")
            data = data.left(data.size() / 2);
        else if (c.from == "<node ")
            data.replace(data.indexOf("<node "), data.indexOf("/>", data.indexOf("<node ")) + 2 - data.indexOf("<node "),
                         "");
        else {
            ASSERT_TRUE(data.contains(c.from));
            data.replace(c.from, c.to);
        }
        writeAll(p, data);
        write(1, 20000); // the save above cleared the modified flag; the values stay
        const QMap<int, double> ref = configuration();
        QString text;
        EXPECT_EQ(codeOf([&] { axisA->LoadConfigFile(p, false); }, &text), NetErrors::ReadFailed);
        EXPECT_TRUE(text.contains(QLatin1String(c.reason))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("damaged.mtr"))) << text.toStdString();
        // Most of a damaged file is still valid, so equal maps show that the whole file is checked
        // before the first value is written.
        EXPECT_EQ(configuration(), ref);
    }
    Q_UNUSED(before);
    Q_UNUSED(fileBefore);

    struct PathCase {
        const char* name;
        QString path;
        const char* reason;
    };
    const PathCase paths[] = {{"a folder", dir.path(), "folder"}, {"missing", path("gone.mtr"), "does not exist"}};
    // Far larger than any motor file: refused before it is read.
    {
        QFile big(path("huge.mtr"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // 100 * 1024 * 1024 is 104857600, the size the message has to name.
        ASSERT_TRUE(big.resize(100 * 1024 * 1024)); // sparse: costs no disk
    }
    QString text;
    EXPECT_EQ(codeOf([&] { axisA->LoadConfigFile(path("huge.mtr"), false); }, &text), NetErrors::ReadFailed);
    EXPECT_TRUE(text.contains(QStringLiteral("104857600 bytes"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("huge.mtr"))) << text.toStdString();
    QFile::remove(path("huge.mtr"));
    for (const PathCase& c : paths) {
        SCOPED_TRACE(c.name);
        QString text;
        EXPECT_EQ(codeOf([&] { axisA->LoadConfigFile(c.path, false); }, &text), NetErrors::ReadFailed);
        EXPECT_TRUE(text.contains(QLatin1String(c.reason))) << text.toStdString();
    }
}

TEST_F(MotorFileFormat, UnreadableFileIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const QString p = path("locked.mtr");
    axisA->SaveConfigFile(p, false);
    // Leaves the owner write access alone, so opening the file for reading fails, except for root,
    // who is skipped above.
    QFile::setPermissions(p, QFileDevice::WriteOwner);
    write(1, 20000);
    const QMap<int, double> before = configuration();
    EXPECT_EQ(codeOf([&] { axisA->LoadConfigFile(p, false); }), NetErrors::ReadFailed);
    EXPECT_EQ(configuration(), before);
}

// Loads the same file twice: with the check it must raise the question's code and write nothing,
// and without the check it must load.
TEST_F(MotorFileFormat, LoadQuestionsComeOnlyWithTheCheckAndStopBeforeAnyWrite) {
    struct Case {
        const char* name;
        QByteArray from;
        QByteArray to;
        bool enable;
        std::int32_t code;
    };
    // The firmware case needs the simulated node to report 0x0107000C; if that changes, savedWith
    // reports that the text is not in the file.
    const Case cases[] = {
        {"drive enabled", {}, {}, true, NetErrors::LoadWhileEnabled},
        {"other model", "model=\"", "model=\"Other ", false, NetErrors::LoadOtherModel},
        {"other firmware", "firmware=\"0x0107000C\"", "firmware=\"0x01060003\"", false, NetErrors::LoadOtherFirmware},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 11111 goes into the file and 22222 into the node, so the value afterwards tells which of
        // the two loads wrote.
        write(1, 11111);
        const QString p = savedWith(QStringLiteral("q.mtr"), c.from, c.to);
        write(1, 22222);
        axisA->setEnableReq(c.enable);
        EXPECT_EQ(codeOf([&] { axisA->LoadConfigFile(p, true); }), c.code);
        EXPECT_EQ(value(1), 22222);
        // Without the check even an enabled drive is loaded, so it is up to the caller to have
        // asked first.
        EXPECT_EQ(codeOf([&] { axisA->LoadConfigFile(p, false); }), 0);
        EXPECT_EQ(value(1), 11111);
        // Otherwise the next case would start enabled.
        axisA->setEnableReq(false);
    }
}

TEST_F(MotorFileFormat, SaveOverAnotherMotorsFileAsksAndAnUnreadableParameterIsLeftOutWithAWarning) {
    // Axis B's file at the path Axis A saves to.
    netlib::PhysDriveObj* axisB = lib->Nodes().Item(2);
    const QString p = path("shared.mtr");
    axisB->SaveConfigFile(p, false);
    const QByteArray bFile = readAll(p);
    // The question depends on the two nodes differing in parameter 59. If they do not, just this
    // part is left out and the rest still runs.
    if (axisB->Param(59)->raw() != axisA->Param(59)->raw()) {
        EXPECT_EQ(codeOf([&] { axisA->SaveConfigFile(p, true); }), NetErrors::SaveFileExists);
        EXPECT_EQ(readAll(p), bFile);
    }
    EXPECT_EQ(codeOf([&] { axisA->SaveConfigFile(p, false); }), 0);
    EXPECT_EQ(netlib::sim::MotorFile::read(p).userId, QStringLiteral("Axis A"));
    // Its own file again: no question.
    EXPECT_EQ(codeOf([&] { axisA->SaveConfigFile(p, true); }), 0);

    sim()->failRead(7, NetErrors::ReadFailed);
    QString text;
    // The code is a warning and not a failure: the file is written all the same, and reading it
    // back below shows that 7 is missing while 8 is there.
    EXPECT_EQ(codeOf([&] { axisA->SaveConfigFile(p, true); }, &text), NetErrors::SaveIncomplete);
    EXPECT_TRUE(text.contains(QStringLiteral("7 (Current Gain (Kip))"))) << text.toStdString();
    const auto saved = netlib::sim::MotorFile::read(p);
    bool has7 = false, has8 = false;
    for (const auto& e : saved.params) {
        has7 |= e.number == 7;
        has8 |= e.number == 8;
    }
    EXPECT_FALSE(has7);
    EXPECT_TRUE(has8);
    // Parameter 7 still cannot be read, but a save without the check does not report it.
    EXPECT_EQ(codeOf([&] { axisA->SaveConfigFile(p, false); }), 0);
}

// A motor file must not be able to switch a drive on, so the save leaves the enable parameters out
// and the load refuses a file that has one added.
TEST_F(MotorFileFormat, AFileSavedWhileEnabledNeverEnablesTheDrive) {
    axisA->setEnableReq(true);
    const QString p = path("enabled.mtr");
    axisA->SaveConfigFile(p, false);
    const QByteArray data = readAll(p);
    for (const char* n : {"\"58\"", "\"265\"", "\"407\""})
        EXPECT_FALSE(data.contains(QByteArray("number=") + n)) << n;
    axisA->setEnableReq(false);
    axisA->LoadConfigFile(p, false);
    EXPECT_FALSE(axisA->EnableReq());
    // A file edited to carry the enable request is refused.
    QByteArray edited = data;
    // Goes in front of the first parameter, so the file stays well formed and is refused for its
    // content.
    edited.insert(edited.indexOf("<param "), "<param number=\"407\" value=\"1\"/>\n");
    writeAll(p, edited);
    QString text;
    EXPECT_EQ(codeOf([&] { axisA->LoadConfigFile(p, false); }, &text), NetErrors::ReadFailed);
    EXPECT_TRUE(text.contains(QStringLiteral("parameter 407 (Software Enable) cannot be written"))) << text.toStdString();
    EXPECT_FALSE(axisA->EnableReq());
}

// A load is all or nothing: after a failure the values, the file name and the modified flag must
// be as they were.
TEST_F(MotorFileFormat, AFailedWriteOrAPulledCableLeavesTheNodeAsItWas) {
    write(1, 11111);
    write(7, 1111);
    write(8, 111);
    const QString p = path("good.mtr");
    axisA->SaveConfigFile(p, false);
    // The node now differs from the file in all three parameters, so any value of the file left
    // behind would show.
    write(1, 22222);
    write(7, 2222);
    write(8, 222);
    const QMap<int, double> before = configuration();
    const QString nameBefore = axisA->ConfigFileName();
    const bool modifiedBefore = axisA->ConfigModified();

    // The node's refusal names the file, the parameter and the value, and keeps the node's code.
    sim()->failWrite(8, NetErrors::WriteFailed);
    QString refusal;
    EXPECT_EQ(codeOf([&] { axisA->LoadConfigFile(p, false); }, &refusal), NetErrors::WriteFailed);
    EXPECT_TRUE(refusal.contains(QStringLiteral("good.mtr"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("the value 111 of parameter 8 (Current Integral (Kii))"))) << refusal.toStdString();
    EXPECT_EQ(configuration(), before);
    EXPECT_EQ(axisA->ConfigFileName(), nameBefore);
    EXPECT_EQ(axisA->ConfigModified(), modifiedBefore);
    // Removes the refusal, so the next part fails because of the lost connection and nothing else.
    sim()->clearFaults();

    sim()->setCommLost(true);
    EXPECT_EQ(codeOf([&] { axisA->LoadConfigFile(p, false); }), NetErrors::NodeNotResponding);
    EXPECT_EQ(codeOf([&] { axisA->SaveConfigFile(path("new.mtr"), false); }), NetErrors::NodeNotResponding);
    // A save that cannot read the node must not leave an empty or partial file behind.
    EXPECT_FALSE(QFileInfo::exists(path("new.mtr")));
    EXPECT_EQ(codeOf([&] { axisA->ResetConfig(); }), NetErrors::NodeNotResponding);
    // The connection has to be back before the values can be compared.
    sim()->setCommLost(false);
    EXPECT_EQ(configuration(), before);
}

TEST_F(MotorFileFormat, SaveIntoAFolderThatCannotBeWrittenFailsAndKeepsTheOldFile) {
    const QString p = path("keep.mtr");
    axisA->SaveConfigFile(p, false);
    const QByteArray old = readAll(p);
    QString text;
    // The path given is the folder itself, which cannot be written as a file.
    EXPECT_EQ(codeOf([&] { axisA->SaveConfigFile(dir.path(), false); }, &text), NetErrors::WriteFailed);
    EXPECT_TRUE(text.contains(QStringLiteral("folder")));
    if (::geteuid() != 0) {
        // Locks the folder and not the file, so the refusal shows that a save needs to create an
        // entry beside the old file. Root ignores such permissions and is left out.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        write(1, 33333);
        EXPECT_EQ(codeOf([&] { axisA->SaveConfigFile(p, false); }), NetErrors::WriteFailed);
        // Gives the rights back before the checks, so that the temporary folder can be removed
        // even when one fails.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(readAll(p), old);
        // A failed save must not clear the flag, since the change to 33333 is in no file yet.
        EXPECT_TRUE(axisA->ConfigModified());
    }
}

TEST_F(MotorFileFormat, ExportWritesEveryParameterWithNameUnitValueAndFields) {
    const QString p = path("state.xml");
    axisA->ExportStateXML(p);
    QXmlStreamReader xml(readAll(p));
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QLatin1String("DriveState"));
    EXPECT_EQ(xml.attributes().value(QStringLiteral("node")).toInt(), axisA->NodeNumber());
    QMap<int, QString> values;
    int fields = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("Param")) {
            const auto a = xml.attributes();
            EXPECT_TRUE(a.hasAttribute(QStringLiteral("name")) && a.hasAttribute(QStringLiteral("unit")));
            // Collected by number, so a parameter written twice counts once and the size below
            // would not match if another were missing.
            values.insert(a.value(QStringLiteral("number")).toInt(), a.value(QStringLiteral("value")).toString());
        } else if (xml.name() == QLatin1String("Field")) {
            ++fields;
        }
    }
    // The loop also ends when the XML is damaged, so the end alone does not prove that the file
    // was read through.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(values.size(), axisA->ParamsByName().Count()); // read-only ones too
    // 17 significant digits are enough to write a double and read back the same value.
    EXPECT_EQ(values.value(1), QString::number(value(1), 'g', 17));
    EXPECT_GT(fields, 0);
}

// A network file holds one motor file for each node. The damaged copy is tried first, while both
// nodes hold 1 and 2, so a write by either half would show.
TEST_F(MotorFileFormat, NetworkFileLoadsEveryListedNodeOrNone) {
    netlib::PhysDriveObj* axisB = lib->Nodes().Item(2);
    write(1, 11111);
    axisB->Param(1)->writeRaw(22222);
    axisA->SaveConfigFile(path("a.mtr"), false);
    axisB->SaveConfigFile(path("b.mtr"), false);
    // Cuts off the XML declaration, which may stand only at the start of a document and not inside
    // a node entry.
    const auto body = [&](const QString& p) {
        QByteArray d = readAll(p);
        return d.mid(d.indexOf("<motorFile"));
    };
    const QByteArray network = "<?xml version=\"1.0\"?>\n<networkFile format=\"halvane-network-file\" version=\"1\">\n"
                               "<node number=\"" + QByteArray::number(axisA->NodeNumber()) + "\">" + body(path("a.mtr")) +
                               "</node>\n<node number=\"" + QByteArray::number(axisB->NodeNumber()) + "\">" +
                               body(path("b.mtr")) + "</node>\n</networkFile>\n";
    writeAll(path("cell.mts"), network);
    write(1, 1);
    axisB->Param(1)->writeRaw(2);

    QByteArray damaged = network;
    // The text replaced is 33 characters long. lastIndexOf picks the entry in Axis B's part, which
    // comes second, so the fault lies behind a valid first node.
    damaged.replace(damaged.lastIndexOf("<param number=\"1\" value=\"22222\"/>"), 33, "<param number=\"1\" value=\"-5\"/>");
    writeAll(path("bad.mts"), damaged);
    EXPECT_EQ(codeOf([&] { lib->LoadNetworkFile(path("bad.mts"), false); }), NetErrors::ReadFailed);
    EXPECT_EQ(value(1), 1); // the good part of the file was not written either
    EXPECT_EQ(axisB->Param(1)->raw(), 2);

    // Both parts come from the nodes they are loaded into and neither drive is enabled, so the
    // check raises no question.
    lib->LoadNetworkFile(path("cell.mts"), true);
    EXPECT_EQ(value(1), 11111);
    EXPECT_EQ(axisB->Param(1)->raw(), 22222);
    // The node takes the name of the network file without its extension, not that of the motor
    // file it was built from.
    EXPECT_EQ(axisA->ConfigFileName(), path("cell"));
}
