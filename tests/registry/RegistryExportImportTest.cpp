/*
 * Takes registry trees through export to text and import back, and checks that texts which cannot
 * be imported leave the hive unchanged. SaveRegistry turns the open key and its subkeys into text;
 * LoadRegistry parses such text and then writes the keys it names. Because parsing comes first and
 * the writing is undone on failure, the tests compare the hive file's bytes or a fresh export from
 * before and after. Small helpers store raw typed bytes and delete whole trees, so that an import
 * starts from nothing.
 */
#include "RegistryFixture.h"

#include "common/RegistryImportText.h"
#include "netlib/api/OutsideError.h"

#include <QtCore/QDir>
#include <map>

using namespace platform::winreg;
using namespace registry_test;

namespace {

const QString Sig = "Windows Registry Editor Version 5.00\r\n";

// Stores exactly these bytes under any type number, which WriteValue and WriteDWORD do not offer,
// and creates the key if needed. A failed ASSERT here returns from this helper alone; the calling
// test runs on, already marked as failed.
void setBytes(const char* path, const char* name, DWORD type, const QByteArray& data) {
    HKEY k = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(data.constData()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

// Every byte value once, then again: long enough to take several lines.
QByteArray allBytes() {
    QByteArray b;
    // Gives 0 to 255 and then 0 to 43 again, since 256 & 0xFF is 0.
    for (int i = 0; i < 300; ++i)
        b.append(static_cast<char>(i & 0xFF));
    return b;
}

// Builds a value name as the export writes it, with @ for the default value, so a test can look
// for its line in the text.
QString quotedName(const QString& name) {
    if (name.isEmpty()) return "@";
    QString q = name;
    // Backslashes must be doubled first. The other way round, the backslash put before a quote
    // would itself be doubled, and a"b would end up with two.
    q.replace("\\", "\\\\").replace("\"", "\\\"");
    return "\"" + q + "\"";
}

// Works from the leaves upward, because DeleteKey leaves a key alone while it has subkeys.
void deleteTreeKeys(const QString& path) {
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, path);
    // A missing key ends the call quietly, so deleting a tree that is not there does nothing.
    if (!reg.isOpen()) return;
    QStringList subs;
    std::int32_t n = 0;
    // All the names are collected before the first deletion, so the list does not shift while
    // children disappear.
    reg.EnumerateSections(subs, n);
    for (const QString& s : subs)
        deleteTreeKeys(path + "\\" + s);
    reg.DeleteKey();
}

// Deletes a key tree through common::CRegistry, the file written once.
void deleteTree(const QString& path) {
    // Must be open before the first deletion and closed with commit(), which joins all the
    // deletions into a single change.
    RegistryHive::Transaction batch;
    deleteTreeKeys(path);
    ASSERT_TRUE(batch.commit());
}

} // namespace

using RegistryExportImportTest = RegistryFixture;

TEST_F(RegistryExportImportTest, EmptyKeyExportsAsSignatureBlankLineAndHeader) {
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Software\\Empty", true);
    // A key without values still gets its header; otherwise an import of the text would not create
    // it again.
    EXPECT_EQ(reg.SaveRegistry(), Sig + "\r\n[HKEY_CURRENT_USER\\Software\\Empty]\r\n");
}

TEST_F(RegistryExportImportTest, ExportListsValuesThenSubkeysRecursively) {
    common::CRegistry reg;
    // The keys are created in the order B, A, Tree, so the expected text shows that the export
    // follows the tree and the names, not the order of creation.
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Tree\\B", true);
    // The stored text is C:\dir\\x with one and then two backslashes; the export doubles them to
    // two and four.
    reg.WriteValue("path", "C:\\dir\\\\x");
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Tree\\A\\Deep", true);
    reg.WriteValue("q", "say \"hi\"");
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Tree", true);
    reg.WriteValue("top", "1");
    // The order is a key's own values, then each subkey with everything below it: Tree, A, A\Deep,
    // then B. A is listed with its header although it has no values.
    EXPECT_EQ(reg.SaveRegistry(),
              Sig + "\r\n[HKEY_CURRENT_USER\\Tree]\r\n\"top\"=\"1\"\r\n"
                    "\r\n[HKEY_CURRENT_USER\\Tree\\A]\r\n"
                    "\r\n[HKEY_CURRENT_USER\\Tree\\A\\Deep]\r\n\"q\"=\"say \\\"hi\\\"\"\r\n"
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
    // Lengths are given wherever data holds a NUL, since a plain literal would be cut there:
    // "plain text" and its NUL make 11 bytes. Pairs such as a lone NUL against two, or a text with
    // and without terminator, look alike when read as text but differ in their bytes. Type numbers
    // outside the usual ones must come through unchanged too.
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
        {"back\\slash = \"name\"", REG_SZ, QByteArray("v")},
        {"", REG_SZ, QByteArray("the default\0", 12)},
        {"sz-line-break", REG_SZ, QByteArray("a\r\nb\0", 5)},
        {"sz-nul-inside", REG_SZ, QByteArray("a\0b\0", 4)},
        {"sz-two-nuls", REG_SZ, QByteArray("\0\0", 2)},
        {"expand-latin1", REG_EXPAND_SZ, QByteArray("Gr\xfc\xdf\0", 5)},
        {"multi-empty", REG_MULTI_SZ, QByteArray("\0\0", 2)},
        {"dword-short", REG_DWORD, QByteArray("\x34\x12", 2)},
        {"big-endian", 5, QByteArray("\x12\x34\x56\x78", 4)},
        {"qword", 0xb, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
        {"none", REG_NONE, QByteArray()},
        {"none-data", REG_NONE, QByteArray("\x01\x02", 2)},
        {"odd type", 0x80000001u, QByteArray("xy")},
        {"binary-empty", REG_BINARY, QByteArray()},
        {"binary-long", REG_BINARY, allBytes()},
    };
    for (const auto& c : cases)
        setBytes("Round\\Trip", c.name, c.type, c.data);
    // A key name with a blank and data made of backslash, NUL, backslash; inside a byte list
    // neither may be taken as an escape or a line continuation.
    setBytes("Round\\Trip\\Sub Key", "inner", REG_BINARY, QByteArray("\\\0\\", 3));
    setBytes("Round", "top", REG_SZ, "t");

    const QString first = exportOf(common::CRegistry::HKEY_CURRENT_USER, "Round");
    common::CRegistry reader;
    reader.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Round\\Trip");
    std::map<QString, QString> before;
    // The odd default tells a value that is missing from one that is empty, both now and after the
    // import.
    for (const auto& c : cases)
        before[c.name] = reader.ReadValue(c.name, "<missing>");
    // Closed before the tree goes, so that the reader does not keep a handle to a key that is
    // being deleted.
    reader.CloseKey();

    deleteTree("Round");
    common::CRegistry gone;
    gone.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Round");
    // If the tree were still there, the comparison after the import would prove nothing.
    ASSERT_FALSE(gone.isOpen());
    common::CRegistry loader;
    loader.LoadRegistry(first);
    // The same text a second time covers types, names, order and nesting at once.
    EXPECT_EQ(exportOf(common::CRegistry::HKEY_CURRENT_USER, "Round"), first);
    reader.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Round\\Trip");
    for (const auto& c : cases)
        EXPECT_EQ(reader.ReadValue(c.name, "<missing>"), before[c.name]) << c.name;
    // Every value keeps its type, and every value but a quoted text its bytes
    // (a quoted text is stored as common::CRegistry::WriteValue stores text).
    for (const auto& c : cases) {
        const auto [type, data] = typedValue("Round\\Trip", c.name);
        EXPECT_EQ(type, c.type) << c.name;
        // Quotes do not tell whether the stored text ended in a NUL: "sz" has one and "sz-bare"
        // has none, yet both are exported in quotes. Their bytes may therefore differ after the
        // import. Texts exported as hex(1) carry their exact bytes and are compared.
        if (!(c.type == REG_SZ && first.contains(quotedName(c.name) + "=\""))) {
            EXPECT_EQ(data, c.data) << c.name;
        }
    }

    // And it survives a restart of the program.
    reader.CloseKey();
    // Takes the hive from its file again, so the export below shows what was saved and not what
    // was in memory.
    RegistryHive::reload();
    EXPECT_EQ(exportOf(common::CRegistry::HKEY_CURRENT_USER, "Round"), first);
}

TEST_F(RegistryExportImportTest, BackslashesAreDoubledInTheTextAndSingleAfterImport) {
    // Three levels are at work here: four backslashes in this source are two in the text and one
    // in the registry. So "one" is stored as a\b, and "two" with two backslashes.
    const QString text =
        Sig + "\r\n[HKEY_CURRENT_USER\\Paths]\r\n\"one\"=\"a\\\\b\"\r\n\"two\"=\"a\\\\\\\\b\"\r\n";
    common::CRegistry loader;
    loader.LoadRegistry(text);
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Paths");
    EXPECT_EQ(reg.ReadValue("one"), "a\\b");
    EXPECT_EQ(reg.ReadValue("two"), "a\\\\b");
    // The export must give back the very text that was imported, so doubling and halving cancel
    // out.
    EXPECT_EQ(reg.SaveRegistry(), text);
}

TEST_F(RegistryExportImportTest, DefaultValueExportsWithTheAtSignAndLoadsBack) {
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Dflt", true);
    // An empty name stands for the key's default value.
    reg.WriteValue("", "default text");
    const QString text = reg.SaveRegistry();
    EXPECT_EQ(text, Sig + "\r\n[HKEY_CURRENT_USER\\Dflt]\r\n@=\"default text\"\r\n");
    // Removed first, so that the text read below can have come from the import alone.
    reg.DeleteValue("");
    reg.LoadRegistry(text);
    // The object can go on reading this key after the import without being opened again.
    EXPECT_EQ(reg.ReadValue("", "<missing>"), "default text");
    // The older form with an empty quoted name is the same value.
    reg.LoadRegistry(Sig + "\r\n[HKEY_CURRENT_USER\\Dflt]\r\n\"\"=\"other\"\r\n");
    EXPECT_EQ(reg.ReadValue("", "<missing>"), "other");
    // Both spellings can be read, but the export uses the at sign.
    EXPECT_EQ(reg.SaveRegistry(), Sig + "\r\n[HKEY_CURRENT_USER\\Dflt]\r\n@=\"other\"\r\n");
}

TEST_F(RegistryExportImportTest, UnrecognisedRootNameTakesTheLoadersOwnRoot) {
    // What counts is the root this sets. The path "Anything" plays no part: the imported keys are
    // found directly under the root, not below Anything.
    common::CRegistry loader;
    loader.OpenKey(common::CRegistry::HKEY_CURRENT_CONFIG, "Anything", true);
    // Root names are matched letter for letter: one in lower case is no root's either.
    loader.LoadRegistry(Sig + "\r\n[HKEY_SOMEWHERE\\Imported]\r\n\"v\"=\"1\"\r\n"
                              "[hkey_current_user\\Lower]\r\n\"w\"=\"2\"\r\n");
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_CONFIG, "Imported");
    EXPECT_EQ(reg.ReadValue("v"), "1");
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_CONFIG, "Lower");
    EXPECT_EQ(reg.ReadValue("w"), "2");
}

// A root name that is no root's stands for the loader's root; when that root cannot be
// written, the error names the root as the file writes it and the root it stood for.
TEST_F(RegistryExportImportTest, UnrecognisedRootNameUnderAReadOnlyRootIsNamedAsWritten) {
    // The installed key exists so that the loader can be opened under the read-only root, which it
    // then lends to unknown root names.
    ASSERT_TRUE(RegistryHive::installMachineValue("SOFTWARE\\Fixed", "v", REG_SZ, "machine"));
    common::CRegistry loader;
    loader.OpenKey(common::CRegistry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Fixed");
    ASSERT_TRUE(loader.isOpen());
    const QByteArray before = userFileBytes();
    try {
        // The first header is valid and could be written. It stands before the bad one to show
        // that the good part of a refused text is not kept either.
        loader.LoadRegistry(Sig + "\r\n[HKEY_CURRENT_USER\\Mine]\r\n\"a\"=\"1\"\r\n[HKCU\\Software\\X]\r\n\"v\"=\"1\"\r\n");
        FAIL() << "no error";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(static_cast<std::uint32_t>(e.number()), 0x8004000Bu);
        EXPECT_EQ(e.description(),
                  "The key HKCU\\Software\\X cannot be written: HKCU is not a root name, so it stands for the "
                  "importing key's root HKEY_LOCAL_MACHINE, which is read-only for this program; the root names are "
                  "HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_PERFORMANCE_DATA, "
                  "HKEY_CURRENT_CONFIG and HKEY_DYN_DATA.  Line 4=>'[HKCU\\Software\\X]'");
    }
    EXPECT_EQ(userFileBytes(), before);
}

TEST_F(RegistryExportImportTest, ExportRefusesWhatCannotBeWrittenFaithfully) {
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Bad", true);
    // Each value takes one line of text, so a name with a line break in it has no form that could
    // be read back.
    reg.WriteValue("broken\r\nname", "x");
    EXPECT_THROW(reg.SaveRegistry(), netlib::OutsideError);
    // The bad name goes first, so that the next failure can come from the large value alone.
    reg.DeleteValue("broken\r\nname");
    // Storing this many characters works; the refusal comes when the export has to read the value.
    reg.WriteValue("huge", QString(10000, 'h'));
    try {
        reg.SaveRegistry();
        FAIL() << "no error";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.source(), "CRegistry:SaveRegistry");
        EXPECT_EQ(e.number(), static_cast<std::int32_t>(0x80040002u));
    }
    common::CRegistry closed;
    // Without an open key there is no root or path for the header, so the call raises an error
    // instead of giving an empty text.
    EXPECT_THROW(closed.SaveRegistry(), netlib::OutsideError);
}

// Texts that are refused: the error names the line, and nothing in the registry changes.
TEST_F(RegistryExportImportTest, MalformedTextsAreRefusedAndChangeNothing) {
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Keep\\Me", true);
    reg.WriteValue("v", "original");
    const QByteArray fileBefore = userFileBytes();
    const QString treeBefore = exportOf(common::CRegistry::HKEY_CURRENT_USER, "Keep");

    const QString head = Sig + "\r\n[HKEY_CURRENT_USER\\Keep\\Me]\r\n\"v\"=\"changed\"\r\n\"w\"=\"new\"\r\n";
    // An empty message means that the case checks the number and source but not the wording.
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
         head + "[HKEY_CURRENT_USER\\Keep\\" + QString(QChar(0)) + "ub]\r\n",
         0x80040006,
         {}},
        {"unclosed text", head + "\"n\"=\"abc\r\n", 0x80040007, {}},
        {"lone backslash", head + "\"n\"=\"a\\b\"\r\n", 0x80040007, {}},
        {"line 1 not blank", "Windows Registry Editor Version 5.00\r\nx\r\n[HKEY_CURRENT_USER\\Keep]\r\n",
         0x80040008, "Format Error: unrecognised line.  Line 1=>'x'"},
        {"deletion of a root key", head + "[-HKEY_CURRENT_USER\\]\r\n", 0x80040009,
         "Format Error: a root key cannot be deleted (HKEY_CURRENT_USER).  Line 5=>'[-HKEY_CURRENT_USER\\]'"},
        {"deletion of another root key", head + "[-HKEY_CLASSES_ROOT\\]\r\n", 0x80040009, {}},
        {"deletion without a path", head + "[-HKEY_CURRENT_USER]\r\n", 0x80040006, {}},
        {"machine-wide key", head + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\r\n\"v\"=\"x\"\r\n", 0x8004000B,
         "The key HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor cannot be written: HKEY_LOCAL_MACHINE is read-only for this "
         "program.  Line 5=>'[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]'"},
        // a loader that never opened a key has no root for a name that is not a root's
        {"abbreviated root name", head + "[HKCU\\Keep\\X]\r\n\"x\"=\"1\"\r\n", 0x8004000C,
         "Format Error: unknown root HKCU; the root names are HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, "
         "HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_PERFORMANCE_DATA, HKEY_CURRENT_CONFIG and HKEY_DYN_DATA, written in "
         "capitals.  Line 5=>'[HKCU\\Keep\\X]'"},
        {"root name in lower case", head + "[hkey_current_user\\Keep\\X]\r\n", 0x8004000C,
         "Format Error: unknown root hkey_current_user; the root names are HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, "
         "HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_PERFORMANCE_DATA, HKEY_CURRENT_CONFIG and HKEY_DYN_DATA, written in "
         "capitals.  Line 5=>'[hkey_current_user\\Keep\\X]'"},
        {"deletion under an unknown root", head + "[-HKCU\\Keep\\Me]\r\n", 0x8004000C, {}},
        {"text in an unknown line", head + "Version=5\r\n", 0x80040008,
         "Format Error: unrecognised line.  Line 5=>'Version=5'"},
        {"unknown escape in a text", head + "\"n\"=\"a\\tb\"\r\n", 0x80040007, {}},
        {"escaped quote ends no text", head + "\"n\"=\"abc\\\"\r\n", 0x80040007, {}},
        {"name not closed", head + "\"abc=x\r\n", 0x80040007, {}},
        {"no equal sign after the name", head + "\"n=\"x\r\n", 0x80040005, {}},
        {"name not closed, no equal sign", head + "\"abc\r\n", 0x80040005, {}},
        {"at sign without equal sign", head + "@\r\n", 0x80040005, {}},
        {"blank before the equal sign", head + "\"n\" =\"x\"\r\n", 0x80040007, {}},
        {"nothing after the equal sign", head + "\"n\"=\r\n", 0x80040007,
         "Format Error: value formatting.  Line 5=>'\"n\"='"},
        {"text followed by more", head + "\"n\"=\"x\" y\r\n", 0x80040007, {}},
        {"unknown data type", head + "\"n\"=qword:1\r\n", 0x80040007, {}},
        {"dword of nine digits", head + "\"n\"=dword:000000001\r\n", 0x80040007, {}},
        {"dword not hex", head + "\"n\"=dword:0000000g\r\n", 0x80040007, {}},
        {"dword empty", head + "\"n\"=dword:\r\n", 0x80040007, {}},
        {"byte of three digits", head + "\"n\"=hex:01,002\r\n", 0x80040007, {}},
        {"byte not hex", head + "\"n\"=hex:01,zz\r\n", 0x80040007, {}},
        {"empty byte", head + "\"n\"=hex:01,,02\r\n", 0x80040007, {}},
        {"list ends in a comma", head + "\"n\"=hex:01,02,\r\n", 0x80040007, {}},
        {"type not closed", head + "\"n\"=hex(2:01\r\n", 0x80040007, {}},
        {"type empty", head + "\"n\"=hex():01\r\n", 0x80040007, {}},
        {"type not hex", head + "\"n\"=hex(x):01\r\n", 0x80040007, {}},
        {"no colon after the type", head + "\"n\"=hex(2)01\r\n", 0x80040007, {}},
        {"continued at the end of the text", head + "\"n\"=hex:01,\\", 0x80040007,
         "Format Error: value formatting.  Line 5=>'\"n\"=hex:01,\\'"},
        {"continued by a blank line", head + "\"n\"=hex:01,\\\r\n\r\n", 0x80040007,
         "Format Error: value formatting.  Line 6=>''"},
        {"continuation not hex", head + "\"n\"=hex:01,\\\r\n  02,zz\r\n", 0x80040007,
         "Format Error: value formatting.  Line 6=>'  02,zz'"},
        {"continuation without a comma", head + "\"n\"=hex:01\\\r\n  02\r\n", 0x80040007, {}},
    };
    for (const auto& c : cases) {
        // A new loader for each case, without an opened key. The unknown-root cases depend on
        // that: a loader with a root would lend it to the name instead of refusing the text.
        common::CRegistry loader;
        try {
            loader.LoadRegistry(c.text);
            // Not a FAIL, so the remaining cases still run and the hive is still compared below.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const netlib::OutsideError& e) {
            EXPECT_EQ(static_cast<std::uint32_t>(e.number()), c.number) << c.what;
            EXPECT_EQ(e.source(), "CRegistry::LoadRegistry") << c.what;
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.description(), c.message) << c.what;
            }
        }
        // Checked after each case, so a change is pinned to the text that caused it. The bytes
        // cover the file, the export on the next line covers the registry in memory.
        EXPECT_EQ(userFileBytes(), fileBefore) << c.what;
        EXPECT_EQ(exportOf(common::CRegistry::HKEY_CURRENT_USER, "Keep"), treeBefore) << c.what;
    }
    // The same text without the bad line is accepted.
    common::CRegistry loader;
    // Guards the table above: if the shared head were itself refused, many of the cases could fail
    // for the wrong reason and look right.
    loader.LoadRegistry(head + "[HKEY_CURRENT_USER\\Keep\\Me\\Below]\r\n\"x\"=\"1\"\r\n");
    // The object opened at the start of the test sees the imported value without opening its key
    // again.
    EXPECT_EQ(reg.ReadValue("v"), "changed");
}

// Registry-editor files name a root in every header: each key goes under its own
// root, wherever the first header was.
TEST_F(RegistryExportImportTest, EachHeaderIsImportedUnderItsOwnRoot) {
    common::CRegistry loader;
    // Four headers, two roots, and an empty value name under the second. The last header deletes a
    // key that does not exist, which is no error.
    loader.LoadRegistry(Sig + "\r\n[HKEY_CURRENT_USER\\Software\\Vendor\\App]\r\n\"a\"=\"1\"\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n\"b\"=\"2\"\r\n\r\n"
                              "[HKEY_CLASSES_ROOT\\.mtr]\r\n@=\"Halvane.MotorFile\"\r\n\r\n"
                              "[-HKEY_CURRENT_USER\\Software\\Old]\r\n");
    common::CRegistry read;
    read.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Software\\Vendor\\App");
    EXPECT_EQ(read.ReadValue("a"), "1");
    read.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Control Panel\\Desktop");
    EXPECT_EQ(read.ReadValue("b"), "2");
    read.OpenKey(common::CRegistry::HKEY_CLASSES_ROOT, ".mtr");
    EXPECT_EQ(read.ReadValue(""), "Halvane.MotorFile");

    // Deleting a root key is refused, and the hive keeps everything.
    const QByteArray before = userFileBytes();
    // A root name followed by a bare backslash leaves an empty path, which would mean the whole
    // root.
    EXPECT_THROW(loader.LoadRegistry(Sig + "\r\n[-HKEY_CURRENT_USER\\]\r\n"), netlib::OutsideError);
    EXPECT_EQ(userFileBytes(), before);
    // The file was unchanged; this shows that the keys are still there in memory too.
    read.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Software\\Vendor\\App");
    EXPECT_EQ(read.ReadValue("a"), "1");
}

TEST_F(RegistryExportImportTest, FailureWhileWritingPutsEverythingBack) {
    // A value line before any key header reaches the writer without an open key.
    const QString noKey = Sig + "\r\n\"v\"=\"x\"\r\n";
    common::CRegistry loader;
    try {
        loader.LoadRegistry(noKey);
        FAIL() << "no error";
    } catch (const netlib::OutsideError& e) {
        // This source belongs to the writing step. The line is well formed, so the parser lets it
        // pass, and the failure comes when no key is open to receive the value.
        EXPECT_EQ(e.source(), "CRegistry:WriteValue");
        EXPECT_EQ(e.description(), "No key is currently open.");
    }

    // Values under HKEY_LOCAL_MACHINE cannot be written: the import fails, the machine value stays.
    ASSERT_TRUE(RegistryHive::installMachineValue("SOFTWARE\\Fixed", "v", REG_SZ, "machine"));
    // The first header has no values under it; the second names a key that exists, so its value
    // would be overwritten if the write were let through.
    const QString machine = Sig + "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n" +
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Fixed]\r\n\"v\"=\"user\"\r\n";
    EXPECT_THROW(loader.LoadRegistry(machine), netlib::OutsideError);
    EXPECT_EQ(exportOf(common::CRegistry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Fixed"),
              Sig + "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Fixed]\r\n\"v\"=\"machine\"\r\n");

    // A file that cannot be written after a good parse leaves the hive as it was.
    common::CRegistry reg;
    // This object keeps its key open across the failed import and reads through it afterwards.
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Stay", true);
    reg.WriteValue("v", "old");
    QFile::remove(RegistryHive::userFile());
    // A directory at the file's own path cannot be replaced by a file, so the save fails although
    // all entries were good.
    ASSERT_TRUE(QDir().mkpath(RegistryHive::userFile())); // a folder where the file must go
    try {
        loader.LoadRegistry(
            Sig + "\r\n[HKEY_CURRENT_USER\\Stay]\r\n\"v\"=\"new\"\r\n[HKEY_CURRENT_USER\\Stay\\Sub]\r\n");
        FAIL() << "no error";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.source(), "CRegistry::LoadRegistry");
    }
    // With the hive file gone, this reads the state in memory, which must have been set back to
    // the old value.
    EXPECT_EQ(reg.ReadValue("v"), "old");
    common::CRegistry child;
    child.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Stay\\Sub");
    // The second header would have created this key, so created keys must be taken back as well as
    // changed values.
    EXPECT_FALSE(child.isOpen());
}

// A plain TEST without the fixture, since parsing turns text into a list and touches no registry.
TEST(RegistryImportText, ParsesHeadersAndValuesInOrder) {
    const auto entries = common::RegistryImportText::parse(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_USERS\\A/B]\r\n\"n\"=\"x\\\\y\"\r\n\r\n"
        "[HKEY_USERS\\A\\B\\C]\r\n\"\\\"\"=\"\\\"\"\r\n",
        0);
    // Two headers and two values; the signature and the blank lines give no entries.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].kind, common::RegistryImportText::Entry::Key);
    EXPECT_EQ(entries[0].root, 0x80000003u);
    // The header says A/B: the forward slash is turned into a backslash, as OpenKey does with its
    // paths.
    EXPECT_EQ(entries[0].path, "A\\B");
    EXPECT_EQ(entries[1].name, "n");
    EXPECT_EQ(entries[1].text, "x\\y");
    EXPECT_EQ(entries[2].path, "A\\B\\C");
    // The text holds an escaped quote between quotes, for name and data alike, and each comes out
    // as a single quote character.
    EXPECT_EQ(entries[3].name, "\"");
    EXPECT_EQ(entries[3].text, "\"");
    // Counted from 0 with blank lines included: signature 0, blank 1, header 2, value 3, blank 4,
    // header 5, value 6.
    EXPECT_EQ(entries[3].line, 6);
    // A number that is no root's comes back as its decimal digits.
    EXPECT_EQ(common::RegistryImportText::rootName(7), "7");
}

TEST_F(RegistryExportImportTest, TheDeepestKeyTreeExportsAndImportsBack) {
    // Keys nest up to 512 levels; export and import must not run out of stack.
    QString path = "Deep";
    // Adds 499 levels below "Deep", 500 keys in all, which stays under the limit of 512.
    for (int level = 1; level < 500; ++level)
        path += "\\k";
    {
        common::CRegistry reg;
        // One call creates the whole chain; the block then closes the handle before the tree is
        // deleted below.
        reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, path, true);
        ASSERT_TRUE(reg.isOpen());
        reg.WriteValue("leaf", "bottom");
    }
    const QString text = exportOf(common::CRegistry::HKEY_CURRENT_USER, "Deep");
    // Each key has one header, so the count shows that no level was left out on the way down.
    EXPECT_EQ(text.count("\r\n[HKEY_CURRENT_USER\\Deep"), 500);
    deleteTree("Deep");
    common::CRegistry loader;
    // The loader stands on another key of the same root. Header paths are taken from the root, so
    // the tree must not end up below Software.
    loader.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Software", true);
    loader.LoadRegistry(text);
    EXPECT_EQ(exportOf(common::CRegistry::HKEY_CURRENT_USER, "Deep"), text);
}
