// Registry-editor files as the registry editor and other tools write them:
// every line form of the format, the file encodings, deletions, and how often
// an import writes the hive file.

#include "RegistryFixture.h"

#include "common/RegistryImportText.h"
#include "netlib/api/OutsideError.h"
#include "platform/SaveGate.h"

#include <QtCore/QDir>
#include <QtCore/QStringEncoder>

using namespace platform::winreg;
using namespace registry_test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString Sig = "Windows Registry Editor Version 5.00\r\n";
// What typedValue is expected to give as the type of a value that does not exist.
const DWORD Missing = 0xFFFFFFFFu;

// Takes ints because byte values above 0x7f in braces would be a narrowing error for a signed
// char.
QByteArray bytes(std::initializer_list<int> list) {
    QByteArray b;
    for (int v : list)
        b.append(static_cast<char>(v));
    return b;
}

QByteArray utf16File(const QString& text) {
    // The encoder writes no byte-order mark by default, so the mark FF FE is put in front by hand.
    QStringEncoder enc(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(enc.encode(text));
}

// Counts the file writes of the import it is given to; one that refuses makes them fail.
class WriteCounter : public platform::SaveGate {
public:
    explicit WriteCounter(bool succeed = true) : m_succeed(succeed) {}
    // The name is noted before the answer is given, so refused attempts are counted too.
    bool mayReplace(const QString& file) override {
        files << file;
        return m_succeed;
    }
    QStringList files;

private:
    bool m_succeed;
};

// The value lines of the sample's two keys, as the export writes them too.
const QString SampleTopValues =
    "@=\"Default text\"\r\n"
    "\"Path\"=\"C:\\\\Program Files\\\\Sample\\\\\"\r\n"
    "\"Quote\"=\"He said \\\"hi\\\"\"\r\n"
    "\"Count\"=dword:0000002a\r\n"
    "\"Blob\"=hex:00,01,02,ff\r\n"
    "\"Expand\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\\\r\n"
    "  00,25,00,5c,00,78,00,00,00\r\n"
    "\"Multi\"=hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00\r\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n";
// The first name holds an equal sign, so a name has to end at its closing quote and not at the
// first =. The umlauts make the three file encodings differ in their bytes.
const QString SampleSubValues = "\"Name with = sign\"=\"v\"\r\n"
                                "\"Gr\u00fc\u00dfe\"=\"\u00e4\u00f6\u00fc\"\r\n";

// A file as the registry editor writes one (made by hand for these tests).
const QString SampleFile = Sig +
                           "\r\n; Written by hand in the registry editor's layout\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Sample]\r\n" +
                           SampleTopValues +
                           "\"Stale\"=-\r\n"
                           "\r\n"
                           "[-HKEY_CURRENT_USER\\Software\\Sample\\Obsolete]\r\n"
                           "\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Sample\\Sub Key]\r\n" +
                           SampleSubValues + "\r\n";

// What the sample leaves in the registry, exported.
const QString SampleExport = Sig + "\r\n[HKEY_CURRENT_USER\\Software\\Sample]\r\n" + SampleTopValues +
                             "\r\n[HKEY_CURRENT_USER\\Software\\Sample\\Sub Key]\r\n" + SampleSubValues;

// A tree for the sample to change: a value it deletes, a key it deletes.
void seedSampleTree() {
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Software\\Sample", true);
    reg.WriteValue("Stale", "old");
    // Obsolete gets a subkey with a value of its own, so deleting it must take a whole branch and
    // not just an empty key.
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Software\\Sample\\Obsolete\\Deeper", true);
    reg.WriteValue("x", "1");
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Software\\Sample\\Obsolete", true);
    reg.WriteDWORD("y", 2);
}

} // namespace

using RegistryEditorFileTest = RegistryFixture;

// One value line of each form under one key: the type and bytes it stores.
TEST_F(RegistryEditorFileTest, EveryValueFormStoresItsTypeAndBytes) {
    // The lines field may hold several lines of text, all placed under one key header; data is the
    // byte form expected in the hive.
    struct Case {
        const char* what;
        QString lines;
        QString name;
        DWORD type;
        QByteArray data;
    };
    // Texts given as byte lists are UTF-16 in the file but one byte per character in the hive:
    // e4,00,ac,20,00,00 becomes E4, a question mark for the euro sign, which has no Latin-1 byte,
    // and NUL. Numbers are stored low byte first, so DWORD:FfE gives fe 0f 00 00. A byte list is
    // kept at its given length even for a number type, as with hex(4):01,02. A trailing backslash
    // joins the next line to the list, whatever blanks stand around it.
    const std::vector<Case> cases = {
        {"text", "\"n\"=\"plain\"", "n", REG_SZ, "plain"},
        {"empty text", "\"n\"=\"\"", "n", REG_SZ, ""},
        {"escaped quote and backslash", "\"n\"=\"a\\\"b\\\\c\"", "n", REG_SZ, "a\"b\\c"},
        {"text holding = and ;", "\"n\"=\"x=1; y\"", "n", REG_SZ, "x=1; y"},
        {"escapes in the name", "\"a\\\\b \\\"c\\\"\"=\"v\"", "a\\b \"c\"", REG_SZ, "v"},
        {"name holding =", "\"a=b\"=\"v\"", "a=b", REG_SZ, "v"},
        {"default value", "@=\"dflt\"", "", REG_SZ, "dflt"},
        {"default value, empty name", "\"\"=\"dflt\"", "", REG_SZ, "dflt"},
        {"dword", "\"n\"=dword:0000002a", "n", REG_DWORD, bytes({0x2a, 0, 0, 0})},
        {"dword, capitals, short", "\"n\"=DWORD:FfE", "n", REG_DWORD, bytes({0xfe, 0x0f, 0, 0})},
        {"dword, all bits", "\"n\"=dword:ffffffff", "n", REG_DWORD, bytes({0xff, 0xff, 0xff, 0xff})},
        {"binary", "\"n\"=hex:00,7f,80,ff", "n", REG_BINARY, bytes({0, 0x7f, 0x80, 0xff})},
        {"binary, empty", "\"n\"=hex:", "n", REG_BINARY, ""},
        {"binary, one digit bytes and blanks", "\"n\"=hex: 1, a ,FF", "n", REG_BINARY, bytes({1, 0xa, 0xff})},
        {"binary over three lines", "\"n\"=hex:01,02,\\\r\n  03,04,\\\r\n\t05", "n", REG_BINARY,
         bytes({1, 2, 3, 4, 5})},
        {"continuation after a blank", "\"n\"=hex:01,02, \\ \r\n  03", "n", REG_BINARY, bytes({1, 2, 3})},
        {"continuation from an empty list", "\"n\"=hex:\\\r\n  03", "n", REG_BINARY, bytes({3})},
        {"expandable text in UTF-16", "\"n\"=hex(2):25,00,41,00,25,00,00,00", "n", REG_EXPAND_SZ,
         "%A%\0"_qba},
        {"multi-text in UTF-16", "\"n\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00", "n", REG_MULTI_SZ,
         "a\0bc\0\0"_qba},
        {"text as bytes in UTF-16", "\"n\"=hex(1):e4,00,ac,20,00,00", "n", REG_SZ, "\xe4?\0"_qba},
        {"dword as bytes", "\"n\"=hex(4):01,02", "n", REG_DWORD, bytes({1, 2})},
        {"qword", "\"n\"=hex(b):01,00,00,00,00,00,00,80", "n", 0xb, bytes({1, 0, 0, 0, 0, 0, 0, 0x80})},
        {"no type", "\"n\"=hex(0):", "n", REG_NONE, ""},
        {"type of eight digits", "\"n\"=hex(80000001):aa", "n", 0x80000001u, bytes({0xaa})},
        {"indented, blanks after", "  \"n\"=\"v\"  \t", "n", REG_SZ, "v"},
        {"comment and blank lines around", "; one\r\n\r\n   \r\n\t; two\r\n\"n\"=\"v\"", "n", REG_SZ, "v"},
    };
    for (const auto& c : cases) {
        // The loader has opened no key; the root and path come from the header in the text.
        common::CRegistry loader;
        try {
            loader.LoadRegistry(Sig + "\r\n[HKEY_CURRENT_USER\\Fmt]\r\n" + c.lines + "\r\n");
        } catch (const netlib::OutsideError& e) {
            // Records the failure and goes on, so one refused form does not hide the results of
            // the others.
            ADD_FAILURE() << c.what << ": " << e.what();
            continue;
        }
        const auto [type, data] = typedValue("Fmt", c.name);
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(data, c.data) << c.what;
        // Most cases use the name "n", so without this a later case could find the value of an
        // earlier one.
        RegDeleteTreeA(HKEY_CURRENT_USER, "Fmt");
    }
}

TEST_F(RegistryEditorFileTest, ValueAndKeyDeletionsInsideTheTree) {
    seedSampleTree();
    common::CRegistry loader;
    // Deleting what is not there is no error: the default value, "never there" and the key Never
    // There\Below do not exist.
    loader.LoadRegistry(Sig + "\r\n[HKEY_CURRENT_USER\\Software\\Sample]\r\n\"Stale\"=-\r\n@=-\r\n"
                              "\"never there\"=-\r\n"
                              "[-HKEY_CURRENT_USER\\Software\\Sample\\Obsolete]\r\n"
                              "[-HKEY_CURRENT_USER\\Software\\Sample\\Never There\\Below]\r\n");
    EXPECT_EQ(typedValue("Software\\Sample", "Stale").first, Missing);
    // The key itself remains with no values, since value deletions do not remove the key that held
    // them.
    EXPECT_EQ(exportOf(common::CRegistry::HKEY_CURRENT_USER, "Software\\Sample"),
              Sig + "\r\n[HKEY_CURRENT_USER\\Software\\Sample]\r\n");

    // The whole tree replaced: deleted, then written anew.
    seedSampleTree();
    // The entries are carried out in text order: the deletion takes the old tree first, then the
    // same path is created again with the new value alone.
    loader.LoadRegistry(Sig + "\r\n[-HKEY_CURRENT_USER\\Software\\Sample]\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Sample]\r\n\"New\"=dword:00000001\r\n");
    EXPECT_EQ(exportOf(common::CRegistry::HKEY_CURRENT_USER, "Software\\Sample"),
              Sig + "\r\n[HKEY_CURRENT_USER\\Software\\Sample]\r\n\"New\"=dword:00000001\r\n");

    // A value line after a deletion has no key to go to: nothing of the text is kept.
    seedSampleTree();
    // Taken after the tree is seeded again, so the comparison at the end covers Stale and the
    // Obsolete branch as well.
    const QString before = exportOf(common::CRegistry::HKEY_CURRENT_USER, "Software\\Sample");
    try {
        loader.LoadRegistry(Sig + "\r\n[HKEY_CURRENT_USER\\Software\\Sample]\r\n\"a\"=\"1\"\r\n"
                                  "[-HKEY_CURRENT_USER\\Software\\Sample\\Obsolete]\r\n\"b\"=\"2\"\r\n");
        // FAIL returns from the test instead of throwing, so the handler below sees errors of the
        // import alone.
        FAIL() << "accepted";
    } catch (const netlib::OutsideError& e) {
        // The text is well formed, so the parser accepts it and the error comes from the writing
        // step under that step's own source. By then "a" had come before the bad line, and it must
        // be undone.
        EXPECT_EQ(e.source(), "CRegistry:WriteValue");
        EXPECT_EQ(e.description(), "No key is currently open.");
    }
    EXPECT_EQ(exportOf(common::CRegistry::HKEY_CURRENT_USER, "Software\\Sample"), before);

    // Keys under HKEY_LOCAL_MACHINE cannot be deleted: the import says so and keeps them.
    ASSERT_TRUE(RegistryHive::installMachineValue("SOFTWARE\\Fixed\\Inner", "v", REG_SZ, "machine"));
    try {
        loader.LoadRegistry(Sig + "\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Fixed]\r\n");
        FAIL() << "accepted";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.source(), "CRegistry::LoadRegistry");
        EXPECT_EQ(e.description(), "Failed to delete key HKEY_LOCAL_MACHINE\\SOFTWARE\\Fixed from Registry.  "
                                   "Line 2=>'[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Fixed]'");
    }
    // Looks at the inner key because a deletion that works from the bottom up would remove it
    // before failing on the outer one.
    EXPECT_TRUE(RegistryHive::machineKeyExists("SOFTWARE\\Fixed\\Inner"));
}

// The same file in each encoding the tools write gives the same registry.
TEST_F(RegistryEditorFileTest, SampleFileInEveryEncoding) {
    struct Case {
        const char* what;
        QByteArray file;
    };
    // The last case has no mark at all, so it must be recognised as UTF-8 from its bytes.
    const std::vector<Case> cases = {
        {"UTF-16 LE with byte-order mark", utf16File(SampleFile)},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + SampleFile.toUtf8()},
        {"UTF-8", SampleFile.toUtf8()},
    };
    for (const auto& c : cases) {
        // Each round needs the tree again, because the import deletes parts of it and the round
        // ends by removing the rest.
        seedSampleTree();
        common::CRegistry loader;
        try {
            loader.LoadRegistry(common::RegistryImportText::decode(c.file));
        } catch (const netlib::OutsideError& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }
        EXPECT_EQ(exportOf(common::CRegistry::HKEY_CURRENT_USER, "Software\\Sample"), SampleExport) << c.what;
        // The length is given because the data ends in a NUL: 12 characters of %SystemRoot%, a
        // backslash, an x and the NUL make 15. This checks the stored one-byte form, which the
        // export text shows as UTF-16.
        EXPECT_EQ(typedValue("Software\\Sample", "Expand"),
                  std::make_pair(DWORD(REG_EXPAND_SZ), QByteArray("%SystemRoot%\\x\0", 15)))
            << c.what;
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Sample");
    }
    // A byte-order mark left in the text is skipped too.
    common::CRegistry loader;
    // No tree was seeded this time, so the sample's deletions find nothing and the result must
    // still be the same.
    loader.LoadRegistry(QChar(0xFEFF) + SampleFile);
    EXPECT_EQ(exportOf(common::CRegistry::HKEY_CURRENT_USER, "Software\\Sample"), SampleExport);
}

TEST_F(RegistryEditorFileTest, BytesThatAreNoTextAreRefusedNamingTheLine) {
    struct Case {
        const char* what;
        QByteArray file;
        QString message;
    };
    const std::vector<Case> cases = {
        {"UTF-16 cut in half a character", utf16File(Sig + "\r\n[HKEY_CURRENT_USER\\X]\r\n").append('\0'),
         "Format Error: text encoding, UTF-16 ends in half a character.  Line 3=>''"},
        {"Latin-1 bytes in a UTF-8 file",
         Sig.toUtf8() + "\r\n[HKEY_CURRENT_USER\\X]\r\n\"n\"=\"Gr\xfc\xdf\"\r\n",
         "Format Error: text encoding, neither UTF-16 nor UTF-8.  Line 3=>'\"n\"=\"Gr\uFFFD\uFFFD\"'"},
    };
    for (const auto& c : cases) {
        try {
            // decode raises by itself, before any parsing, so the result is not needed.
            common::RegistryImportText::decode(c.file);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const netlib::OutsideError& e) {
            // Error numbers are signed; the cast lets them be compared with the unsigned constant.
            EXPECT_EQ(static_cast<std::uint32_t>(e.number()), 0x8004000Au) << c.what;
            EXPECT_EQ(e.source(), "CRegistry::LoadRegistry") << c.what;
            EXPECT_EQ(e.description(), c.message) << c.what;
        }
    }
}

// The export's value lines: quoted texts where they read back unchanged,
// dword for 4-byte numbers, byte lists (UTF-16 for texts) broken after 76
// characters with two blanks before each continuation.
TEST_F(RegistryEditorFileTest, ExportWritesEachTypeInTheEditorsForm) {
    struct Case {
        const char* what;
        QString name;
        DWORD type;
        QByteArray data;
        QString lines;
    };
    // A lone NUL or a line break would not survive in quotes, so such texts go out as hex(1). A
    // DWORD that is not 4 bytes long goes out as hex(4) to keep its length. In the long list, the
    // 11 characters of "Data"=hex: and 22 bytes of three characters each make 77 with the last
    // comma; the next line has two blanks and 25 bytes, again 77; the last 3 bytes complete the
    // 50.
    const std::vector<Case> cases = {
        {"text without NUL", "n", REG_SZ, "a\"b\\c", "\"n\"=\"a\\\"b\\\\c\"\r\n"},
        {"text with its NUL", "n", REG_SZ, "abc\0"_qba, "\"n\"=\"abc\"\r\n"},
        {"lone NUL", "n", REG_SZ, "\0"_qba, "\"n\"=hex(1):00,00\r\n"},
        {"text with a line break", "n", REG_SZ, "a\nb", "\"n\"=hex(1):61,00,0a,00,62,00\r\n"},
        {"default value", "", REG_SZ, "d", "@=\"d\"\r\n"},
        {"name with escapes", "a\\\"b", REG_SZ, "v", "\"a\\\\\\\"b\"=\"v\"\r\n"},
        {"dword", "n", REG_DWORD, bytes({0x0a, 0, 0, 0}), "\"n\"=dword:0000000a\r\n"},
        {"dword of two bytes", "n", REG_DWORD, bytes({1, 2}), "\"n\"=hex(4):01,02\r\n"},
        {"binary", "n", REG_BINARY, bytes({0, 0xab}), "\"n\"=hex:00,ab\r\n"},
        {"empty binary", "n", REG_BINARY, "", "\"n\"=hex:\r\n"},
        {"qword", "n", 0xb, bytes({1, 0, 0, 0, 0, 0, 0, 0}), "\"n\"=hex(b):01,00,00,00,00,00,00,00\r\n"},
        {"no type", "n", REG_NONE, "", "\"n\"=hex(0):\r\n"},
        {"expandable text", "n", REG_EXPAND_SZ, "%A%\0"_qba, "\"n\"=hex(2):25,00,41,00,25,00,00,00\r\n"},
        {"long binary", "Data", REG_BINARY, QByteArray(50, '\x11'),
         "\"Data\"=hex:" + QString("11,").repeated(22) + "\\\r\n  " + QString("11,").repeated(25) +
             "\\\r\n  11,11,11\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(common::RegistryImportText::valueLines(c.name, c.type, c.data), c.lines) << c.what;
}

// An import is one change of the hive: the file is written once, however many
// keys and values it holds.
TEST_F(RegistryEditorFileTest, AnImportOfManyKeysWritesTheFileOnce) {
    seedSampleTree();
    QString text = Sig + "\r\n[HKEY_CURRENT_USER\\Software\\Sample]\r\n\"Stale\"=-\r\n";
    text += "[-HKEY_CURRENT_USER\\Software\\Sample\\Obsolete]\r\n";
    // Both %1 take the decimal number and %2 the same number as eight hex digits, so key 10 holds
    // dword:0000000a and the text "10".
    for (int k = 0; k < 300; ++k)
        text +=
            QString("\r\n[HKEY_CURRENT_USER\\Software\\Sample\\Key %1]\r\n\"n\"=dword:%2\r\n\"t\"=\"%1\"\r\n")
                .arg(k)
                .arg(k, 8, 16, QChar('0'));
    // Declared before the loader, which is handed a plain pointer to it, so the counter outlives
    // the loader.
    WriteCounter writes;
    common::CRegistry loader;
    loader.setSaveGate(&writes);
    loader.LoadRegistry(text);
    // The list must hold exactly one name: a write per key or per value would add more entries.
    EXPECT_EQ(writes.files, QStringList{RegistryHive::userFile()});

    // Without reading the file again, the checks below would pass on the state in memory alone.
    RegistryHive::reload(); // what reached the file
    EXPECT_EQ(typedValue("Software\\Sample\\Key 299", "t"), std::make_pair(DWORD(REG_SZ), QByteArray("299")));
    EXPECT_EQ(typedValue("Software\\Sample\\Key 0", "n").first, DWORD(REG_DWORD));
    EXPECT_EQ(typedValue("Software\\Sample", "Stale").first, Missing);
    common::CRegistry gone;
    gone.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Software\\Sample\\Obsolete");
    EXPECT_FALSE(gone.isOpen());
}

// The file cannot be replaced at the end of an import: the error says so, and
// neither the registry nor its file holds any part of the import.
TEST_F(RegistryEditorFileTest, AnImportWhoseFileWriteFailsLeavesEverythingAsItWas) {
    seedSampleTree();
    // The file's bytes and the exported tree are both kept, because either could change without
    // the other.
    const QByteArray fileBefore = userFileBytes();
    const QString treeBefore = exportOf(common::CRegistry::HKEY_CURRENT_USER, "Software\\Sample");
    {
        WriteCounter failing(false);
        common::CRegistry loader;
        loader.setSaveGate(&failing);
        try {
            loader.LoadRegistry(SampleFile);
            FAIL() << "accepted";
        } catch (const netlib::OutsideError& e) {
            EXPECT_EQ(e.source(), "CRegistry::LoadRegistry");
            // The message names no line, since the whole text was accepted and the failure comes
            // at the final save.
            EXPECT_EQ(e.description(), "Failed to save the imported keys to the registry.");
        }
        // One refusal ends the import; the save is not tried again.
        EXPECT_EQ(failing.files.size(), 1);
    }
    EXPECT_EQ(userFileBytes(), fileBefore);
    EXPECT_EQ(exportOf(common::CRegistry::HKEY_CURRENT_USER, "Software\\Sample"), treeBefore);
    // The hive file must be the one file in the folder, so a temporary file left by the failed
    // save would show here.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"registry-user.json"});
    // The tree matched in memory just before; reading the file again shows that a restart would
    // find the same.
    RegistryHive::reload();
    EXPECT_EQ(exportOf(common::CRegistry::HKEY_CURRENT_USER, "Software\\Sample"), treeBefore);
}
