#include "RegistryFixture.h"

#include "common/CRegistry.h"
#include "common/RegistryImportText.h"
#include "netlib/api/OutsideError.h"

#include <QtCore/QDir>
#include <map>

using namespace platform::winreg;

namespace {

const QString Sig = "Windows Registry Editor Version 5.00\r\n";

void setBytes(const char* path, const char* name, DWORD type, const QByteArray& data) {
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(data.constData()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

QString exportOf(std::uint32_t root, const QString& path) {
    CRegistry reg;
    reg.OpenKey(root, path);
    EXPECT_TRUE(reg.isOpen()) << path.toStdString();
    return reg.SaveRegistry();
}

void deleteTree(const QString& path) {
    CRegistry reg;
    reg.OpenKey(CRegistry::HKEY_CURRENT_USER, path);
    if (!reg.isOpen()) return;
    QStringList subs;
    std::int32_t n = 0;
    reg.EnumerateSections(subs, n);
    for (const QString& s : subs)
        deleteTree(path + "\\" + s);
    reg.DeleteKey();
}

} // namespace

using RegistryExportImportTest = RegistryFixture;

TEST_F(RegistryExportImportTest, EmptyKeyExportsAsSignatureBlankLineAndHeader) {
    CRegistry reg;
    reg.OpenKey(CRegistry::HKEY_CURRENT_USER, "Software\\Empty", true);
    EXPECT_EQ(reg.SaveRegistry(), Sig + "\r\n[HKEY_CURRENT_USER\\Software\\Empty]\r\n");
}

TEST_F(RegistryExportImportTest, ExportListsValuesThenSubkeysRecursively) {
    CRegistry reg;
    reg.OpenKey(CRegistry::HKEY_CURRENT_USER, "Tree\\B", true);
    reg.WriteValue("path", "C:\\dir\\\\x");
    reg.OpenKey(CRegistry::HKEY_CURRENT_USER, "Tree\\A\\Deep", true);
    reg.WriteValue("q", "say \"hi\"");
    reg.OpenKey(CRegistry::HKEY_CURRENT_USER, "Tree", true);
    reg.WriteValue("top", "1");
    EXPECT_EQ(reg.SaveRegistry(),
              Sig + "\r\n[HKEY_CURRENT_USER\\Tree]\r\n\"top\"=\"1\"\r\n"
                    "\r\n[HKEY_CURRENT_USER\\Tree\\A]\r\n"
                    "\r\n[HKEY_CURRENT_USER\\Tree\\A\\Deep]\r\n\"q\"=\"say \"hi\"\"\r\n"
                    "\r\n[HKEY_CURRENT_USER\\Tree\\B]\r\n\"path\"=\"C:\\\\dir\\\\\\\\x\"\r\n");
}

// Every value type exported, imported into an emptied tree and exported again gives the
// same text, and each value reads back as the text the first export showed.
TEST_F(RegistryExportImportTest, RoundTripIsByteExactForEveryValueType) {
    struct Case {
        const char* name;
        DWORD type;
        QByteArray data;
    };
    const std::vector<Case> cases = {
        {"sz", REG_SZ, QByteArray("plain text\0", 11)},
        {"sz-bare", REG_SZ, QByteArray("no terminator")},
        {"sz-empty", REG_SZ, QByteArray()},
        {"sz-one", REG_SZ, QByteArray("x")},
        {"sz-lone-nul", REG_SZ, QByteArray("\0", 1)},
        {"expand", REG_EXPAND_SZ, QByteArray("%PATH%\\bin\0", 11)},
        {"multi", REG_MULTI_SZ, QByteArray("one\0two\0\0", 9)},
        {"dword-1", REG_DWORD, QByteArray("\x01\x00\x00\x00", 4)},
        {"dword-0", REG_DWORD, QByteArray("\x00\x00\x00\x00", 4)},
        {"dword-full", REG_DWORD, QByteArray("\xff\xfe\xfd\xfc", 4)},
        {"binary", REG_BINARY, QByteArray("\x00\x01\\\\\"=\xff\x0a\x0a\r\r\x80", 12)},
        {"name with \"quotes\"", REG_SZ, QByteArray("v")},
    };
    for (const auto& c : cases)
        setBytes("Round\\Trip", c.name, c.type, c.data);
    setBytes("Round\\Trip\\Sub Key", "inner", REG_BINARY, QByteArray("\\\0\\", 3));
    setBytes("Round", "top", REG_SZ, "t");

    const QString first = exportOf(CRegistry::HKEY_CURRENT_USER, "Round");
    CRegistry reader;
    reader.OpenKey(CRegistry::HKEY_CURRENT_USER, "Round\\Trip");
    std::map<QString, QString> before;
    for (const auto& c : cases)
        before[c.name] = reader.ReadValue(c.name, "<missing>");
    reader.CloseKey();

    deleteTree("Round");
    CRegistry gone;
    gone.OpenKey(CRegistry::HKEY_CURRENT_USER, "Round");
    ASSERT_FALSE(gone.isOpen());
    CRegistry loader;
    loader.LoadRegistry(first);
    EXPECT_EQ(exportOf(CRegistry::HKEY_CURRENT_USER, "Round"), first);
    reader.OpenKey(CRegistry::HKEY_CURRENT_USER, "Round\\Trip");
    for (const auto& c : cases)
        EXPECT_EQ(reader.ReadValue(c.name, "<missing>"), before[c.name]) << c.name;

    // And it survives a restart of the program.
    reader.CloseKey();
    RegistryHive::reload();
    EXPECT_EQ(exportOf(CRegistry::HKEY_CURRENT_USER, "Round"), first);
}

TEST_F(RegistryExportImportTest, BackslashesAreDoubledInTheTextAndSingleAfterImport) {
    const QString text =
        Sig + "\r\n[HKEY_CURRENT_USER\\Paths]\r\n\"one\"=\"a\\\\b\"\r\n\"two\"=\"a\\\\\\\\b\"\r\n";
    CRegistry loader;
    loader.LoadRegistry(text);
    CRegistry reg;
    reg.OpenKey(CRegistry::HKEY_CURRENT_USER, "Paths");
    EXPECT_EQ(reg.ReadValue("one"), "a\\b");
    EXPECT_EQ(reg.ReadValue("two"), "a\\\\b");
    EXPECT_EQ(reg.SaveRegistry(), text);
}

TEST_F(RegistryExportImportTest, DefaultValueExportsButCannotBeLoadedBack) {
    CRegistry reg;
    reg.OpenKey(CRegistry::HKEY_CURRENT_USER, "Dflt", true);
    reg.WriteValue("", "default text");
    const QString text = reg.SaveRegistry();
    EXPECT_TRUE(text.contains("\r\n\"\"=\"default text\"\r\n"));
    try {
        reg.LoadRegistry(text);
        FAIL() << "no error";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.number(), static_cast<std::int32_t>(0x80040005u));
        EXPECT_EQ(e.source(), "CRegistry::LoadRegistry");
        EXPECT_EQ(e.description(), "Format Error: no equal signs.  Line 3=>'\"\"=\"default text\"'");
    }
}

TEST_F(RegistryExportImportTest, UnrecognisedRootNameTakesTheLoadersOwnRoot) {
    CRegistry loader;
    loader.OpenKey(CRegistry::HKEY_CURRENT_CONFIG, "Anything", true);
    loader.LoadRegistry(Sig + "\r\n[HKEY_SOMEWHERE\\Imported]\r\n\"v\"=\"1\"\r\n");
    CRegistry reg;
    reg.OpenKey(CRegistry::HKEY_CURRENT_CONFIG, "Imported");
    EXPECT_EQ(reg.ReadValue("v"), "1");
}

TEST_F(RegistryExportImportTest, ExportRefusesWhatCannotBeWrittenFaithfully) {
    CRegistry reg;
    reg.OpenKey(CRegistry::HKEY_CURRENT_USER, "Bad", true);
    reg.WriteValue("broken", "line one\r\nline two");
    EXPECT_THROW(reg.SaveRegistry(), netlib::OutsideError);
    reg.DeleteValue("broken");
    reg.WriteValue("huge", QString(10000, 'h'));
    try {
        reg.SaveRegistry();
        FAIL() << "no error";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.source(), "CRegistry:SaveRegistry");
        EXPECT_EQ(e.number(), static_cast<std::int32_t>(0x80040002u));
    }
    CRegistry closed;
    EXPECT_THROW(closed.SaveRegistry(), netlib::OutsideError);
}

// Texts that are refused: the error names the line, and nothing in the registry changes.
TEST_F(RegistryExportImportTest, MalformedTextsAreRefusedAndChangeNothing) {
    CRegistry reg;
    reg.OpenKey(CRegistry::HKEY_CURRENT_USER, "Keep\\Me", true);
    reg.WriteValue("v", "original");
    const QByteArray fileBefore = userFileBytes();
    const QString treeBefore = exportOf(CRegistry::HKEY_CURRENT_USER, "Keep");

    const QString head = Sig + "\r\n[HKEY_CURRENT_USER\\Keep\\Me]\r\n\"v\"=\"changed\"\r\n\"w\"=\"new\"\r\n";
    struct Case {
        const char* what;
        QString text;
        std::uint32_t number;
        QString message;
    };
    const std::vector<Case> cases = {
        {"empty", "", 0x80040003, "Format Error: too short"},
        {"line feeds only", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Keep]\n", 0x80040003,
         "Format Error: too short"},
        {"signature", "Windows Registry Editor Version 4.00\r\n\r\n[HKEY_CURRENT_USER\\Keep]\r\n", 0x80040004,
         "Format Error: signature missing"},
        {"no equal sign", head + "\"novalue\"\r\n", 0x80040005,
         "Format Error: no equal signs.  Line 5=>'\"novalue\"'"},
        {"header without backslash", head + "[HKEY_CURRENT_USER]\r\n", 0x80040006,
         "Format Error: registry section formatting.  Line 5=>'[HKEY_CURRENT_USER]'"},
        {"header not closed", head + "[HKEY_CURRENT_USER\\Keep\\X\r\n", 0x80040006,
         "Format Error: registry section formatting.  Line 5=>'[HKEY_CURRENT_USER\\Keep\\X'"},
        {"empty path level", head + "[HKEY_CURRENT_USER\\Keep\\\\X]\r\n", 0x80040006,
         "Format Error: registry section formatting.  Line 5=>'[HKEY_CURRENT_USER\\Keep\\\\X]'"},
        {"key name too long",
         head + "[HKEY_CURRENT_USER\\Keep\\" + QString(256, 'k') + "]\r\n",
         0x80040006,
         {}},
        {"control character in a key name",
         head + "[HKEY_CURRENT_USER\\Keep\\" + QString(QChar(0)) + "ub]\r\n", 0x80040006, {}},
        {"typed value", head + "\"n\"=dword:00000001\r\n", 0x80040007,
         "Format Error: value formatting.  Line 5=>'\"n\"=dword:00000001'"},
        {"unclosed text", head + "\"n\"=\"abc\r\n", 0x80040007, {}},
        {"lone backslash", head + "\"n\"=\"a\\b\"\r\n", 0x80040007, {}},
        {"name with equal sign", head + "\"ab=c\"=\"d\"\r\n", 0x80040007, {}},
        {"at-sign default", head + "@=\"x\"\r\n", 0x80040008,
         "Format Error: unrecognised line.  Line 5=>'@=\"x\"'"},
        {"comment", head + "; note\r\n", 0x80040008, {}},
        {"line 1 not blank", "Windows Registry Editor Version 5.00\r\nx\r\n[HKEY_CURRENT_USER\\Keep]\r\n",
         0x80040008, "Format Error: unrecognised line.  Line 1=>'x'"},
        {"other tree", head + "[HKEY_CURRENT_USER\\Elsewhere]\r\n\"v\"=\"x\"\r\n", 0x80040009,
         "Format Error: key outside the imported tree.  Line 5=>'[HKEY_CURRENT_USER\\Elsewhere]'"},
        {"sibling with common prefix", head + "[HKEY_CURRENT_USER\\Keep\\Meter]\r\n", 0x80040009, {}},
        {"other root", head + "[HKEY_CLASSES_ROOT\\Keep\\Me\\X]\r\n", 0x80040009, {}},
    };
    for (const auto& c : cases) {
        CRegistry loader;
        try {
            loader.LoadRegistry(c.text);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const netlib::OutsideError& e) {
            EXPECT_EQ(static_cast<std::uint32_t>(e.number()), c.number) << c.what;
            EXPECT_EQ(e.source(), "CRegistry::LoadRegistry") << c.what;
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.description(), c.message) << c.what;
            }
        }
        EXPECT_EQ(userFileBytes(), fileBefore) << c.what;
        EXPECT_EQ(exportOf(CRegistry::HKEY_CURRENT_USER, "Keep"), treeBefore) << c.what;
    }
    // The same text without the bad line is accepted.
    CRegistry loader;
    loader.LoadRegistry(head + "[HKEY_CURRENT_USER\\Keep\\Me\\Below]\r\n\"x\"=\"1\"\r\n");
    EXPECT_EQ(reg.ReadValue("v"), "changed");
}

TEST_F(RegistryExportImportTest, FailureWhileWritingPutsEverythingBack) {
    // A value line before any key header reaches the writer without an open key.
    const QString noKey = Sig + "\r\n\"v\"=\"x\"\r\n";
    CRegistry loader;
    try {
        loader.LoadRegistry(noKey);
        FAIL() << "no error";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.source(), "CRegistry:WriteValue");
        EXPECT_EQ(e.description(), "No key is currently open.");
    }

    // Values under HKEY_LOCAL_MACHINE cannot be written: the import fails, the machine value stays.
    ASSERT_TRUE(RegistryHive::installMachineValue("SOFTWARE\\Fixed", "v", REG_SZ, "machine"));
    const QString machine = Sig + "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n" +
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Fixed]\r\n\"v\"=\"user\"\r\n";
    EXPECT_THROW(loader.LoadRegistry(machine), netlib::OutsideError);
    EXPECT_EQ(exportOf(CRegistry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Fixed"),
              Sig + "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Fixed]\r\n\"v\"=\"machine\"\r\n");

    // A file that cannot be written after a good parse leaves the hive as it was.
    CRegistry reg;
    reg.OpenKey(CRegistry::HKEY_CURRENT_USER, "Stay", true);
    reg.WriteValue("v", "old");
    QFile::remove(RegistryHive::userFile());
    ASSERT_TRUE(QDir().mkpath(RegistryHive::userFile())); // a folder where the file must go
    try {
        loader.LoadRegistry(
            Sig + "\r\n[HKEY_CURRENT_USER\\Stay]\r\n\"v\"=\"new\"\r\n[HKEY_CURRENT_USER\\Stay\\Sub]\r\n");
        FAIL() << "no error";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.source(), "CRegistry::LoadRegistry");
    }
    EXPECT_EQ(reg.ReadValue("v"), "old");
    CRegistry child;
    child.OpenKey(CRegistry::HKEY_CURRENT_USER, "Stay\\Sub");
    EXPECT_FALSE(child.isOpen());
}

TEST(RegistryImportText, ParsesHeadersAndValuesInOrder) {
    const auto entries = RegistryImportText::parse(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\A/B]\r\n\"n\"=\"x\\\\y\"\r\n\r\n"
        "[HKEY_USERS\\A\\B\\C]\r\n\"\"\"=\"\"\"\r\n",
        0);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].kind, RegistryImportText::Entry::Key);
    EXPECT_EQ(entries[0].root, 0x80000003u);
    EXPECT_EQ(entries[0].path, "A\\B");
    EXPECT_EQ(entries[1].name, "n");
    EXPECT_EQ(entries[1].text, "x\\y");
    EXPECT_EQ(entries[2].path, "A\\B\\C");
    EXPECT_EQ(entries[3].name, "\"");
    EXPECT_EQ(entries[3].text, "\"");
    EXPECT_EQ(entries[3].line, 6);
    EXPECT_EQ(RegistryImportText::rootName(7), "7");
}

TEST_F(RegistryExportImportTest, TheDeepestKeyTreeExportsAndImportsBack) {
    // Keys nest up to 512 levels; export and import must not run out of stack.
    QString path = "Deep";
    for (int level = 1; level < 500; ++level)
        path += "\\k";
    {
        CRegistry reg;
        reg.OpenKey(CRegistry::HKEY_CURRENT_USER, path, true);
        ASSERT_TRUE(reg.isOpen());
        reg.WriteValue("leaf", "bottom");
    }
    const QString text = exportOf(CRegistry::HKEY_CURRENT_USER, "Deep");
    EXPECT_EQ(text.count("\r\n[HKEY_CURRENT_USER\\Deep"), 500);
    deleteTree("Deep");
    CRegistry loader;
    loader.OpenKey(CRegistry::HKEY_CURRENT_USER, "Software", true);
    loader.LoadRegistry(text);
    EXPECT_EQ(exportOf(CRegistry::HKEY_CURRENT_USER, "Deep"), text);
}
