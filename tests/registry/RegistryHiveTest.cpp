/*
 * Exercises the registry functions and the RegistryHive class behind them against a hive in a
 * temporary folder that the fixture sets up for each test. Most tests follow one path: create a
 * key, write values through its handle, close it, make the hive read its file again with reload,
 * then reopen the key and compare what comes back. The return code of a call and the later state
 * of the hive are checked separately, so a refused write must also leave the old data readable.
 * Handles are closed before a reload and opened anew after it. Tests that break the disk do so in
 * a subfolder, which keeps the fixture's own folder intact.
 */
#include "RegistryFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cstring>

using namespace platform::winreg;

namespace {

// Uses EXPECT_EQ because gtest's ASSERT macros only work in functions returning void. After a
// failure the test therefore runs on with whatever handle came back, 0 if the call left it alone.
// The caller owns the handle and must close it.
HKEY create(HKEY root, const char* path, DWORD* disposition = nullptr) {
    HKEY k = 0;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, disposition),
              ERROR_SUCCESS)
        << path;
    return k;
}

// Hands the result code back unjudged, since many callers expect a failure. The bytes go in
// exactly as given: a REG_SZ written from "x" is one byte long, with no terminator unless the
// caller puts one in the array.
LONG setBytes(HKEY k, const char* name, DWORD type, const QByteArray& data) {
    return RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(data.constData()),
                          static_cast<DWORD>(data.size()));
}

// Asks for the size first, then reads into a buffer of that size. A failure of the first call,
// whatever its code, becomes the text "<missing>", so callers that need to know why must call
// RegQueryValueExA themselves.
QByteArray query(HKEY k, const char* name, DWORD* type = nullptr) {
    DWORD size = 0;
    if (RegQueryValueExA(k, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return "<missing>";
    QByteArray data(static_cast<qsizetype>(size), '\0');
    EXPECT_EQ(RegQueryValueExA(k, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size),
              ERROR_SUCCESS);
    return data;
}

/// The folder disappears and a plain file takes its place: the hive can no longer write.
bool blockFolder(const QString& folder) {
    // Constructing the QFile only stores the path. The file is created by open, which runs only
    // once the folder is gone, and it stays on disk after the object closes it.
    QFile plain(folder);
    return QDir(folder).removeRecursively() && plain.open(QIODevice::WriteOnly);
}

} // namespace

using RegistryHiveTest = RegistryFixture;

TEST_F(RegistryHiveTest, ValuesOfEveryTypePersistAcrossReload) {
    struct Case {
        const char* name;
        DWORD type;
        QByteArray data;
    };
    // The lengths are spelled out because QByteArray would otherwise stop at the first zero byte:
    // "multi" is 6 bytes, a, 0, b, c, 0, 0. The set also covers an unexpanded %HOME%, quotes and
    // line breaks within binary data, the default value under an empty name, text without a
    // terminator and a value of no bytes.
    const std::vector<Case> cases = {
        {"text", REG_SZ, QByteArray("hello\0", 6)},
        {"expand", REG_EXPAND_SZ, QByteArray("%HOME%\\x\0", 9)},
        {"multi", REG_MULTI_SZ, QByteArray("a\0bc\0\0", 6)},
        {"number", REG_DWORD, QByteArray("\x78\x56\x34\x12", 4)},
        {"blob", REG_BINARY, QByteArray("\x00\xff\r\n\"\\", 6)},
        {"", REG_SZ, QByteArray("default")},
        {"empty", REG_BINARY, QByteArray()},
    };
    HKEY k = create(HKEY_CURRENT_USER, "Software\\Halvane Test\\Deep");
    for (const auto& c : cases)
        ASSERT_EQ(setBytes(k, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
    RegCloseKey(k);

    RegistryHive::reload(); // as after a restart
    // The path differs in case from the one used at creation, so this also shows that key lookup
    // ignores case after a reload.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\HALVANE TEST\\deep", 0, KEY_READ, &k),
              ERROR_SUCCESS);
    for (const auto& c : cases) {
        DWORD type = 0;
        EXPECT_EQ(query(k, c.name, &type), c.data) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    RegCloseKey(k);
    // Both handles opened here were closed, so a count other than 0 means that a handle leaked.
    EXPECT_EQ(RegistryHive::openHandles(), 0);
}

TEST_F(RegistryHiveTest, ErrorCodesOfTheRegistryFunctions) {
    HKEY k = create(HKEY_CURRENT_USER, "Software\\Codes");
    ASSERT_EQ(setBytes(k, "v", REG_BINARY, "12345"), ERROR_SUCCESS);
    HKEY other = 0;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Missing", 0, KEY_READ, &other),
              ERROR_FILE_NOT_FOUND);
    // The C literal holds two backslashes in a row, which makes an empty key name in the middle of
    // the path. That is a malformed path, not a missing key.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\\\Codes", 0, KEY_READ, &other),
              ERROR_INVALID_PARAMETER);
    // 0x1234 is neither a root nor a handle that was opened here.
    EXPECT_EQ(RegOpenKeyExA(0x1234, "x", 0, KEY_READ, &other), ERROR_INVALID_HANDLE);

    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(k, "nope", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    BYTE small[4];
    size = sizeof small;
    // The value holds 5 bytes and the buffer 4. The call fails but still sets size to 5, so a
    // caller can grow its buffer and try again.
    EXPECT_EQ(RegQueryValueExA(k, "v", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    char name[8];
    DWORD len = 1;
    // The name "v" needs two characters with its terminator, so a length of 1 is too small. The
    // length is both input and output, hence the reset before the next call.
    EXPECT_EQ(RegEnumValueA(k, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    len = sizeof name;
    // The key has one value, at index 0, so index 1 is already past the end.
    EXPECT_EQ(RegEnumValueA(k, 1, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKeyA(k, 0, name, sizeof name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegDeleteValueA(k, "nope"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Missing"), ERROR_FILE_NOT_FOUND);
    // A key that still has subkeys is not deleted.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software"), ERROR_ACCESS_DENIED);

    // A handle of a deleted key fails; closing it still works.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Codes"), ERROR_SUCCESS);
    // The handle outlives its key: reading through it gives ERROR_KEY_DELETED rather than
    // ERROR_INVALID_HANDLE, which is kept for handles already closed, as the second close below
    // shows.
    EXPECT_EQ(RegQueryValueExA(k, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);

    // A read handle cannot write.
    k = create(HKEY_CURRENT_USER, "Software\\Codes");
    // The handle from create has full access, so it is exchanged for one opened with KEY_READ.
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Codes", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(setBytes(k, "w", REG_SZ, "x"), ERROR_ACCESS_DENIED);
    RegCloseKey(k);
}

// Each limit is tried at or just past its edge: a key name of exactly MaxKeyNameLength is
// accepted, and one character more is refused.
TEST_F(RegistryHiveTest, LimitsOfNamesAndPaths) {
    const QByteArray longest(MaxKeyNameLength, 'k');
    const QByteArray tooLong(MaxKeyNameLength + 1, 'k');
    HKEY k = create(HKEY_CURRENT_USER, ("L\\" + longest).constData());
    RegCloseKey(k);
    HKEY bad = 0;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("L\\" + tooLong).constData(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &bad, nullptr),
              ERROR_INVALID_PARAMETER);
    QByteArray deep = "D";
    // Starts at 1 because deep already holds one name, so the finished path has exactly
    // MaxKeyDepth levels.
    for (int i = 1; i < MaxKeyDepth; ++i)
        deep += "\\D";
    k = create(HKEY_CURRENT_USER, deep.constData());
    // The path passed here is a single name, yet it is refused: depth counts from the root through
    // the handle's own key, not just within the given path.
    EXPECT_EQ(RegCreateKeyExA(k, "one-more", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &bad, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(setBytes(k, QByteArray(MaxValueNameLength + 1, 'n').constData(), REG_SZ, "x"),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(setBytes(k, "big", REG_BINARY, QByteArray(MaxValueDataSize + 1, 'x')), ERROR_INVALID_PARAMETER);
    RegCloseKey(k);

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "L", 0, KEY_READ, &k), ERROR_SUCCESS);
    char name[MaxKeyNameLength + 1];
    // The buffer size must include the terminator. With MaxKeyNameLength there is no room for it
    // after the longest name; one more character is enough.
    EXPECT_EQ(RegEnumKeyA(k, 0, name, MaxKeyNameLength), ERROR_MORE_DATA);
    ASSERT_EQ(RegEnumKeyA(k, 0, name, sizeof name), ERROR_SUCCESS);
    EXPECT_EQ(QByteArray(name), longest);
    RegCloseKey(k);
}

// Created as beta, Alpha, gamma, the subkeys come back as Alpha, beta, gamma, while the values z,
// a, M keep the order in which they were set.
TEST_F(RegistryHiveTest, SubkeysEnumerateByNameValuesByCreation) {
    HKEY k = create(HKEY_CURRENT_USER, "Order");
    for (const char* n : {"beta", "Alpha", "gamma"})
        RegCloseKey(create(k, n));
    for (const char* n : {"z", "a", "M"})
        ASSERT_EQ(setBytes(k, n, REG_SZ, n), ERROR_SUCCESS);
    QStringList keys, values;
    char buf[16];
    for (DWORD i = 0; RegEnumKeyA(k, i, buf, sizeof buf) == ERROR_SUCCESS; ++i)
        keys << buf;
    for (DWORD i = 0;; ++i) {
        // Reset on every pass, because the call overwrites it with the length of the name it
        // returned.
        DWORD len = sizeof buf;
        if (RegEnumValueA(k, i, buf, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        values << buf;
    }
    EXPECT_EQ(keys, QStringList({"Alpha", "beta", "gamma"}));
    EXPECT_EQ(values, QStringList({"z", "a", "M"}));
    DWORD disposition = 0;
    // Creating a key whose name differs only in case opens the existing one, and the disposition
    // tells the caller which of the two happened.
    RegCloseKey(create(k, "ALPHA", &disposition));
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(k);
}

// The program's own calls cannot change this root, so the test data goes in through
// installMachineValue.
TEST_F(RegistryHiveTest, LocalMachineIsReadOnlyForTheProgram) {
    ASSERT_TRUE(RegistryHive::installMachineValue("SOFTWARE\\Vendor\\Tool", "Version", REG_SZ,
                                                  QByteArray("1.2\0", 4)));
    HKEY k = 0;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Tool", 0, KEY_ALL_ACCESS, &k),
              ERROR_ACCESS_DENIED);
    // Asking only for KEY_READ does not help, since creating the key would itself change the root.
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr),
        ERROR_ACCESS_DENIED);
    EXPECT_EQ(setBytes(HKEY_LOCAL_MACHINE, "x", REG_SZ, "y"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Tool"), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Tool", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(setBytes(k, "x", REG_SZ, "y"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(k, "Version"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(query(k, "Version"), QByteArray("1.2\0", 4));
    RegCloseKey(k);

    // The machine file is separate from the user's and survives a reload.
    RegistryHive::reload();
    EXPECT_TRUE(RegistryHive::machineKeyExists("software\\vendor\\tool"));
    // Nothing was written under HKEY_CURRENT_USER in this test, so no user file may have appeared.
    EXPECT_FALSE(QFile::exists(RegistryHive::userFile()));
    char text[16];
    LONG size = sizeof text;
    ASSERT_EQ(RegQueryValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", text, &size), ERROR_SUCCESS);
    // The key exists only as the parent of Tool and has no default value. The call still succeeds,
    // and the size of 1 is the terminator alone.
    EXPECT_EQ(size, 1); // the unset default value reads as an empty text
}

// A user file that cannot be read is kept aside under a name of its own (a damaged file kept
// earlier stays), the hive starts empty, and the user is told once where the file went.
TEST_F(RegistryHiveTest, DamagedUserFileIsKeptAsideAndTheHiveStartsEmpty) {
    // Has the same pattern as the names the hive gives to damaged files, so the search below finds
    // it next to the new one.
    const QString damagedBefore = RegistryHive::userFile() + ".damaged-20261201-080000";
    // The first text is no JSON at all; the second parses but carries a format the hive does not
    // accept. Both must be handled alike.
    for (const char* text : {"{ not json", "{ \"format\": 3 }"}) {
        SCOPED_TRACE(text);
        // Writes a good user file first. The key also serves as a marker: if it can still be
        // opened after the reload, the hive did not start empty.
        HKEY k = create(HKEY_CURRENT_USER, "Kept");
        RegCloseKey(k);
        {
            QFile f(damagedBefore);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("kept aside earlier");
        }
        {
            // Overwrites the file behind the hive's back. The inner block closes it, so the text
            // is on disk before reload reads it.
            QFile f(RegistryHive::userFile());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        }
        RegistryHive::reload();
        const QString told = RegistryHive::takeDamagedMessage();
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Kept", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
        const QStringList aside = QDir(QFileInfo(RegistryHive::userFile()).absolutePath())
                                      .entryList({QFileInfo(RegistryHive::userFile()).fileName() + ".damaged-*"});
        // Two files are expected: the one planted earlier and the one just set aside. A count of 1
        // would mean that one replaced the other.
        ASSERT_EQ(aside.size(), 2) << aside.join(' ').toStdString();
        QString kept;
        for (const QString& name : aside)
            if (!damagedBefore.endsWith(name)) kept = QFileInfo(RegistryHive::userFile()).absoluteDir().filePath(name);
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray(text));
        QFile before(damagedBefore);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        EXPECT_EQ(before.readAll(), QByteArray("kept aside earlier"));
        EXPECT_TRUE(told.contains(QDir::toNativeSeparators(kept))) << told.toStdString();
        EXPECT_TRUE(told.contains("could not be read")) << told.toStdString();
        EXPECT_EQ(RegistryHive::takeDamagedMessage(), QString()) << "told once";
        // Removed so that the next pass again finds exactly two files.
        QFile::remove(kept);
    }
}

TEST_F(RegistryHiveTest, FailedFileWriteLeavesTheHiveUnchanged) {
    // The folder is about to be replaced by a plain file, so the hive moves to a subfolder and the
    // fixture's temporary folder survives.
    const QString sub = folder() + "/hive";
    RegistryHive::setFolder(sub);
    HKEY k = create(HKEY_CURRENT_USER, "Stable");
    ASSERT_EQ(setBytes(k, "v", REG_SZ, "old"), ERROR_SUCCESS);
    ASSERT_TRUE(blockFolder(sub));
    // Outside write-behind and transactions a write reaches the disk before it returns, so the
    // failure shows in its result. The hive in memory must then still match the last good file,
    // which the reads below check for a set, a create and a delete.
    EXPECT_EQ(setBytes(k, "v", REG_SZ, "new"), ERROR_CANTWRITE);
    EXPECT_EQ(query(k, "v"), QByteArray("old"));
    HKEY child = 0;
    EXPECT_EQ(RegCreateKeyExA(k, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_CANTWRITE);
    EXPECT_EQ(RegOpenKeyExA(k, "Sub", 0, KEY_READ, &child), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(k, "v"), ERROR_CANTWRITE);
    EXPECT_EQ(query(k, "v"), QByteArray("old"));
    RegCloseKey(k);
}

TEST_F(RegistryHiveTest, WriteBehindReadsAtOnceAndLandsOnDiskInOrder) {
    HKEY k = create(HKEY_CURRENT_USER, "Scope");
    {
        RegistryHive::WriteBehind behind;
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(setBytes(k, "AcqMode", REG_SZ, QByteArray::number(i)), ERROR_SUCCESS);
            ASSERT_EQ(query(k, "AcqMode"), QByteArray::number(i)); // a read sees the write at once
        }
        // A key name, unlike the values, can be searched for below as "name": "3" without matching
        // one of the numbers written in the loop.
        RegCloseKey(create(k, "3"));
    }
    RegistryHive::flush();
    EXPECT_TRUE(userFileBytes().contains("\"name\": \"3\"")) << "on disk after flush";
    // A write made outside write-behind waits for what was handed over: the file never goes back.
    {
        RegistryHive::WriteBehind behind;
        ASSERT_EQ(setBytes(k, "behind", REG_SZ, "b"), ERROR_SUCCESS);
    }
    ASSERT_EQ(setBytes(k, "outside", REG_SZ, "o"), ERROR_SUCCESS);
    RegCloseKey(k);
    RegistryHive::reload(); // the hive read again from its file
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Scope", 0, KEY_READ, &k), ERROR_SUCCESS);
    // The loop writes 0 to 39, so anything but 39 means that an older state reached the file last.
    EXPECT_EQ(query(k, "AcqMode"), QByteArray("39"));
    EXPECT_EQ(query(k, "behind"), QByteArray("b"));
    EXPECT_EQ(query(k, "outside"), QByteArray("o"));
    RegCloseKey(k);
}

TEST_F(RegistryHiveTest, AFailedWriteBehindKeepsTheChangeForTheNextWrite) {
    const QString sub = folder() + "/hive";
    RegistryHive::setFolder(sub);
    HKEY k = create(HKEY_CURRENT_USER, "Scope");
    ASSERT_EQ(setBytes(k, "AcqMode", REG_SZ, "0"), ERROR_SUCCESS);
    ASSERT_TRUE(blockFolder(sub));
    {
        // The caller (a network tick) neither waits for the disk nor hears of it.
        RegistryHive::WriteBehind behind;
        // Succeeds although the folder is blocked, where the same write outside write-behind would
        // return ERROR_CANTWRITE.
        EXPECT_EQ(setBytes(k, "AcqMode", REG_SZ, "3"), ERROR_SUCCESS);
    }
    EXPECT_EQ(query(k, "AcqMode"), QByteArray("3"));
    // Waits until the write has been tried and has failed. Without this the block could be lifted
    // first, and the write would simply succeed.
    RegistryHive::flush();
    ASSERT_TRUE(QFile::remove(sub));
    {
        // Only trigSrc is set here, yet the file must end up with AcqMode 3 as well: the next
        // write carries the change that failed earlier.
        RegistryHive::WriteBehind behind;
        EXPECT_EQ(setBytes(k, "trigSrc", REG_SZ, "7"), ERROR_SUCCESS);
    }
    RegCloseKey(k);
    RegistryHive::reload();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Scope", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(query(k, "AcqMode"), QByteArray("3"));
    EXPECT_EQ(query(k, "trigSrc"), QByteArray("7"));
    RegCloseKey(k);
}

TEST_F(RegistryHiveTest, TransactionWithoutCommitPutsTheHiveBack) {
    HKEY k = create(HKEY_CURRENT_USER, "Tx");
    ASSERT_EQ(setBytes(k, "v", REG_SZ, "before"), ERROR_SUCCESS);
    // Taken after "before" is written, so it is the exact content that must stay on disk during
    // the transaction.
    const QByteArray file = userFileBytes();
    {
        // Leaving the block without commit undoes both the value and the new key. The handle k was
        // opened before the transaction and stays usable after the rollback.
        RegistryHive::Transaction tx;
        ASSERT_EQ(setBytes(k, "v", REG_SZ, "during"), ERROR_SUCCESS);
        RegCloseKey(create(k, "Child"));
        EXPECT_EQ(userFileBytes(), file); // nothing written while the transaction runs
    }
    EXPECT_EQ(query(k, "v"), QByteArray("before"));
    HKEY child = 0;
    EXPECT_EQ(RegOpenKeyExA(k, "Child", 0, KEY_READ, &child), ERROR_FILE_NOT_FOUND);
    {
        RegistryHive::Transaction tx;
        ASSERT_EQ(setBytes(k, "v", REG_SZ, "after"), ERROR_SUCCESS);
        // Only commit writes the file, and its result says whether that worked. The reload below
        // proves that the value came from disk.
        EXPECT_TRUE(tx.commit());
    }
    RegCloseKey(k);
    RegistryHive::reload();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Tx", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(query(k, "v"), QByteArray("after"));
    RegCloseKey(k);
}

TEST_F(RegistryHiveTest, DeleteTreeRemovesAKeyWithEverythingBelowIt) {
    HKEY top = create(HKEY_CURRENT_USER, "Tree");
    ASSERT_EQ(setBytes(top, "keep", REG_SZ, "k"), ERROR_SUCCESS);
    // One call creates all three levels and returns a handle to the lowest, which is kept open
    // while the branch above it is deleted.
    HKEY deep = create(top, "Branch\\Twig\\Leaf");
    ASSERT_EQ(setBytes(deep, "v", REG_SZ, "x"), ERROR_SUCCESS);
    RegCloseKey(create(top, "Other"));

    EXPECT_EQ(RegDeleteTreeA(top, "Missing"), ERROR_FILE_NOT_FOUND);
    // The name matches in any case, and neither the subkeys nor the open handle to Leaf prevent
    // the deletion, whereas RegDeleteKeyA refuses a key with subkeys.
    EXPECT_EQ(RegDeleteTreeA(top, "branch"), ERROR_SUCCESS);
    HKEY k = 0;
    EXPECT_EQ(RegOpenKeyExA(top, "Branch", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(query(deep, "v"), "<missing>"); // the handle of a deleted key no longer reads
    EXPECT_EQ(query(top, "keep"), "k");
    RegCloseKey(deep);

    // Without a subkey it empties the key itself, which stays.
    EXPECT_EQ(RegDeleteTreeA(top, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(query(top, "keep"), "<missing>");
    EXPECT_EQ(RegOpenKeyExA(top, "Other", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    RegCloseKey(top);
    RegistryHive::reload();
    // The emptied key must also be in the file, not just in memory.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Tree", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);

    // Read-only roots and read handles cannot delete.
    ASSERT_TRUE(RegistryHive::installMachineValue("SOFTWARE\\Vendor\\Tool", "v", REG_SZ, "1"));
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(RegistryHive::machineKeyExists("SOFTWARE\\Vendor\\Tool"));
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Tree", 0, KEY_READ, &k), ERROR_SUCCESS);
    // The key lies under the writable root, so it is the KEY_READ handle that causes the refusal
    // here.
    EXPECT_EQ(RegDeleteTreeA(k, nullptr), ERROR_ACCESS_DENIED);
    RegCloseKey(k);
}

// A plain TEST without the fixture, since these conversions need no hive folder.
TEST(RegistryConversions, FileTimeAndAnsiText) {
    // A leap day with a fraction of a second: FILETIME counts steps of 100 nanoseconds, so the 250
    // ms are 2,500,000 steps and must survive the way there and back.
    const QDateTime t(QDate(2024, 2, 29), QTime(13, 45, 7, 250), Qt::UTC);
    const FILETIME ft = fileTimeFromDateTime(t);
    EXPECT_EQ(dateTimeFromFileTime(ft), t);
    // A FILETIME of zero is the start of its count, 1 January 1601 UTC, and not an invalid date.
    EXPECT_EQ(dateTimeFromFileTime(FILETIME{}), QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC));
    // The umlaut and the sharp s become one byte each, and the euro sign turns into a question
    // mark, so that conversion loses text. The e is written as \x65 because a plain e after \xdf
    // would be read as another hex digit.
    EXPECT_EQ(toAnsi(QString::fromUtf8("Grüße €")), QByteArray("Gr\xfc\xdf\x65 ?"));
    EXPECT_EQ(fromAnsi("Gr\xfc\xdf\x65"), QString::fromUtf8("Grüße"));
}
