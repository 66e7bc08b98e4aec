/*
 * Checks common::CRegistry against the test hive: opening and closing keys, reading and writing
 * text and numbers, enumerating, deleting, and the errors raised. Values are often written through
 * one object and then read through a second one or stored with plain Reg calls, so storage is
 * tested apart from the object that filled it. Errors come as netlib::OutsideError and are caught
 * into plain values, which lets a test compare number, source and text or assert that nothing was
 * raised. A test first creates its key by passing true to OpenKey; without that flag a missing key
 * stays missing.
 */
#include "RegistryFixture.h"

#include "common/CRegistry.h"
#include "netlib/api/OutsideError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <functional>

using namespace platform::winreg;

namespace {

// Keeps copies of the error's three fields so that they can be compared after the exception object
// is gone.
struct Raised {
    std::int32_t number = 0;
    QString source;
    QString description;
};

// Runs fn and turns an OutsideError into a value; an empty optional means fn finished normally.
// Exceptions of other types pass through to the test framework and fail the test there.
std::optional<Raised> raised(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const netlib::OutsideError& e) {
        return Raised{e.number(), e.source(), e.description()};
    }
    return std::nullopt;
}

// The cast is needed because error numbers are signed: 0x80040002 becomes -2147221502.
constexpr std::int32_t Err = static_cast<std::int32_t>(0x80040002u);

} // namespace

using CRegistryTest = RegistryFixture;

TEST_F(CRegistryTest, OpenKeyCleansThePathAndOpensTheSameKey) {
    common::CRegistry reg;
    QString path = "\\Software/Halvane/Scope";
    // The path is changed in the caller's variable as well: the leading backslash goes and the
    // forward slash becomes a backslash.
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, path, true);
    EXPECT_EQ(path, "Software\\Halvane\\Scope");
    EXPECT_EQ(reg.CurrentKey(), "Software\\Halvane\\Scope");
    reg.WriteValue("Gain", "12");

    // The first object still has its key open here, so a write must be visible to other objects at
    // once.
    common::CRegistry other;
    other.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Software\\Halvane\\Scope");
    EXPECT_EQ(other.ReadValue("Gain"), "12");
    other.CloseKey();
    EXPECT_EQ(other.CurrentKey(), "");
    // Closing clears the path but keeps the root of the last OpenKey.
    EXPECT_EQ(other.root(), common::CRegistry::HKEY_CURRENT_USER);

    // Without blnCreateNew a missing key leaves the object closed, silently.
    other.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Software\\Nowhere");
    EXPECT_FALSE(other.isOpen());
    EXPECT_EQ(other.CurrentKey(), "");
    // Reading through a closed object gives the caller's default, while writing or deleting
    // through one raises an error.
    EXPECT_EQ(other.ReadValue("x", "dflt"), "dflt");
    EXPECT_EQ(other.ReadDWORD("x", 42), 42);
}

TEST_F(CRegistryTest, TextValuesReadBackUnchanged) {
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "T", true);
    // The NUL cases matter because a terminating NUL is dropped on reading: a NUL that belongs to
    // the text must still come back. The last text has 9997 letters and a NUL, 9998 characters in
    // all.
    const QString texts[] = {"",
                             "x",
                             QString(QChar(0)),
                             "two words",
                             "back\\slash",
                             QString::fromUtf8("Gr\u00fc\u00dfe"),
                             QString("ends with nul") + QChar(0),
                             QString(9997, 'a') + QChar(0)};
    for (const QString& t : texts) {
        reg.WriteValue("v", t);
        // The default differs from all the texts, so a failed read cannot pass for the empty one.
        // The length is printed because some of the texts do not show on screen.
        EXPECT_EQ(reg.ReadValue("v", "default"), t) << t.size();
    }
    EXPECT_EQ(reg.ReadValue("missing", "default"), "default");
    // A value stored by others with its terminating NUL reads without it.
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "T", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    // The size 4 counts the three letters and the NUL, so here the terminator is part of the
    // stored data.
    RegSetValueExA(k, "z", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc\0"), 4);
    RegCloseKey(k);
    EXPECT_EQ(reg.ReadValue("z"), "abc");
}

TEST_F(CRegistryTest, NumbersAndTheirByteForms) {
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "N", true);
    // Zero, both signs and the two ends of the signed 32-bit range; none equals the default 99, so
    // a value that was not found would show.
    for (std::int32_t v : {0, 1, -1, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000u)}) {
        reg.WriteDWORD("n", v);
        EXPECT_EQ(reg.ReadDWORD("n", 99), v);
    }
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "N", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    // The low byte comes first and the absent upper bytes count as zero: 0x34 + 0x12 * 256 =
    // 0x1234.
    const BYTE two[] = {0x34, 0x12};
    RegSetValueExA(k, "two", 0, REG_BINARY, two, 2);
    RegCloseKey(k);
    EXPECT_EQ(reg.ReadDWORD("two"), 0x1234);
    EXPECT_EQ(reg.ReadDWORD("missing", 7), 7);
    reg.WriteValue("text", "abc");
    EXPECT_EQ(reg.ReadDWORD("text"), 0x636261); // the type is not checked
}

TEST_F(CRegistryTest, ErrorsCarryNumberSourceAndText) {
    common::CRegistry closed;
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "E", true);
    // One character more than the read buffer holds. The write itself succeeds; the size is met on
    // reading.
    reg.WriteValue("big", QString(common::CRegistry::ValueBufferSize + 1, 'b'));
    // Five bytes, one more than a DWORD can take.
    reg.WriteValue("five", "12345");
    common::CRegistry machine;
    // Keys under this root open for reading but cannot be written through CRegistry, so the value
    // is installed through the hive itself.
    ASSERT_TRUE(RegistryHive::installMachineValue("SOFTWARE\\M", "v", REG_SZ, "x"));
    machine.OpenKey(common::CRegistry::HKEY_LOCAL_MACHINE, "SOFTWARE\\M");
    ASSERT_TRUE(machine.isOpen());

    // The actions capture the objects above by reference and run later in the loop, so those
    // objects must live as long as the table.
    struct Case {
        const char* what;
        std::function<void()> action;
        QString source;
        QString message;
    };
    // The DWORD methods report under the source names of the text methods, ReadValue and
    // WriteValue; the message alone tells them apart.
    const std::vector<Case> cases = {
        {"read too big", [&] { reg.ReadValue("big"); }, "CRegistry:ReadValue",
         "Failed to read value big from Registry. Buffer too small."},
        {"dword too big", [&] { reg.ReadDWORD("five"); }, "CRegistry:ReadValue",
         "Failed to read DWORD value 'five' from Registry. Buffer too small."},
        {"write closed", [&] { closed.WriteValue("a", "b"); }, "CRegistry:WriteValue",
         "No key is currently open."},
        {"write machine", [&] { machine.WriteValue("a", "b"); }, "CRegistry:WriteValue",
         "Failed to write new value to a from Registry."},
        {"dword closed", [&] { closed.WriteDWORD("a", 1); }, "CRegistry:WriteValue",
         "No key is currently open."},
        {"dword machine", [&] { machine.WriteDWORD("a", 1); }, "CRegistry:WriteValue",
         "Failed to write new DWORD value to key 'a' from Registry."},
        {"delete closed", [&] { closed.DeleteValue("a"); }, "CRegistry:DeleteValue",
         "No key is currently open."},
        {"delete machine", [&] { machine.DeleteValue("v"); }, "CRegistry:DeleteValue",
         "Failed to delete value v from Registry."},
        {"info closed", [&] { closed.NumOfValues(); }, "CRegistry:RefreshKeyInfo",
         "Failed to retrieve key information."},
        {"class closed", [&] { closed.KeyClass(); }, "CRegistry:RefreshKeyInfo",
         "Failed to retrieve key information."},
        {"enum closed",
         [&] {
             QStringList n, v;
             std::int32_t c = 0;
             closed.EnumerateValues(n, v, c);
         },
         "CRegistry:EnumerateValues", "No key is currently open."},
    };
    for (const auto& c : cases) {
        const auto r = raised(c.action);
        // An assertion, not an expectation, because the next lines read the optional and it must
        // not be empty.
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->number, Err) << c.what;
        EXPECT_EQ(r->source, c.source) << c.what;
        EXPECT_EQ(r->description, c.message) << c.what;
    }
    // Deleting a value that is not there is no error; reading machine values is.
    EXPECT_FALSE(raised([&] { reg.DeleteValue("never there"); }));
    EXPECT_EQ(machine.ReadValue("v"), "x");
    // Unlike NumOfValues and KeyClass, LastWriteTime does not raise on a closed object.
    EXPECT_FALSE(raised([&] { closed.LastWriteTime(); }));
}

TEST_F(CRegistryTest, EnumerateSectionsWithoutKeyRaisesItsOwnNumber) {
    common::CRegistry reg;
    // Old contents in both output arguments show that they are reset before the error is raised.
    QStringList names{"stale"};
    std::int32_t count = 5;
    const auto r = raised([&] { reg.EnumerateSections(names, count); });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->number, static_cast<std::int32_t>(0x800469AAu));
    // The source begins with the running program's file name without its last extension, so it is
    // worked out here and not spelled out.
    EXPECT_EQ(r->source,
              QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".cRegistry");
    EXPECT_EQ(r->description, "No key is currently open.");
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(names.isEmpty());
}

TEST_F(CRegistryTest, EnumerationsAndKeyInformation) {
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Info", true);
    QStringList names{"x"}, values{"y"};
    std::int32_t count = 9;
    EXPECT_TRUE(reg.EnumerateValues(names, values, count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(names.isEmpty() && values.isEmpty());

    reg.WriteValue("first", "1");
    reg.WriteValue("a much longer name", "22");
    // Stored low byte first as 43 42 41 00, which the enumeration below shows as the text "CBA".
    reg.WriteDWORD("n", 0x00414243);
    HKEY parent = 0, child = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Info", 0, KEY_ALL_ACCESS, &parent), ERROR_SUCCESS);
    // Created with the plain call because it takes a class name, which is read back below through
    // KeyClass.
    ASSERT_EQ(RegCreateKeyExA(parent, "Sub1", 0, "SomeClass", 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(child);
    ASSERT_EQ(RegCreateKeyExA(parent, "S2", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(child);
    RegCloseKey(parent);

    EXPECT_TRUE(reg.EnumerateValues(names, values, count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(names, QStringList({"first", "a much longer name", "n"}));
    EXPECT_EQ(values, QStringList({"1", "22", QString("CBA")}));
    EXPECT_TRUE(reg.EnumerateSections(names, count));
    EXPECT_EQ(count, 2);
    // Sub1 was created first, yet S2 is listed first: subkeys come by name, whereas the values
    // above come in the order they were written.
    EXPECT_EQ(names, QStringList({"S2", "Sub1"}));

    EXPECT_EQ(reg.NumOfSubKeys(), 2);
    EXPECT_EQ(reg.NumOfValues(), 3);
    // The lengths count characters without a terminator: "Sub1" 4, "SomeClass" 9, "a much longer
    // name" 18. The longest value is the DWORD with its 4 bytes.
    EXPECT_EQ(reg.MaxSubkeyNameLength(), 4);
    EXPECT_EQ(reg.MaxClassNameLength(), 9);
    EXPECT_EQ(reg.MaxValueNameLength(), 18);
    EXPECT_EQ(reg.MaxValueLength(), 4);
    EXPECT_EQ(reg.SecurityDescriptor(), 0);
    EXPECT_EQ(reg.KeyClass(), "");
    common::CRegistry sub;
    sub.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Info\\Sub1");
    EXPECT_EQ(sub.KeyClass(), "SomeClass");

    // The write time has whole seconds, so a write at 5.7 s reads as 5 s, earlier than a start
    // taken at 5.6 s. Two seconds of slack on each side absorb that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    reg.WriteValue("touch", "t");
    const QDateTime written = reg.LastWriteTime();
    EXPECT_GE(written, before);
    EXPECT_LE(written, QDateTime::currentDateTime().addSecs(2));
    EXPECT_EQ(written.time().msec(), 0);
}

TEST_F(CRegistryTest, EnumerateValuesStopsAfterAnUnreadableValue) {
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Huge", true);
    reg.WriteValue("a", "1");
    reg.WriteValue("huge", QString(20000, 'h'));
    reg.WriteValue("c", "3");
    QStringList names, values;
    std::int32_t count = 0;
    EXPECT_TRUE(reg.EnumerateValues(names, values, count));
    // The value that could not be read is still counted and named, but "c" after it is not
    // reached. The call returns true all the same, so the result does not tell a caller that the
    // list is short.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(names, QStringList({"a", "huge"}));
}

TEST_F(CRegistryTest, DeleteKeyOnlyWithoutSubkeys) {
    common::CRegistry reg;
    // Creating the child creates the missing parent on the way.
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Parent\\Child", true);
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Parent");
    // The object is closed even though the key stays, so it has to be opened again before the next
    // check.
    reg.DeleteKey();
    EXPECT_FALSE(reg.isOpen());
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Parent");
    EXPECT_TRUE(reg.isOpen()) << "a key with subkeys stays";

    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Parent\\Child");
    reg.DeleteKey();
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Parent\\Child");
    EXPECT_FALSE(reg.isOpen());
    common::CRegistry never;
    never.DeleteKey(); // no root, no key: nothing happens
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Parent");
    EXPECT_TRUE(reg.isOpen());
}

TEST_F(CRegistryTest, DestroyingTheObjectClosesItsKey) {
    {
        common::CRegistry reg;
        reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Handles", true);
        // Opening again on the same object gives back the earlier handle; otherwise the second
        // count would be 2.
        EXPECT_EQ(RegistryHive::openHandles(), 1);
        reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Handles");
        EXPECT_EQ(RegistryHive::openHandles(), 1);
    }
    EXPECT_EQ(RegistryHive::openHandles(), 0);
}

TEST_F(CRegistryTest, EnumerateSectionsListsKeyNamesOfTheLongestLength) {
    // 255 characters is the longest key name Windows allows, so a name buffer needs room for 256
    // with the terminator.
    const QString longest(255, 'k');
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Long\\" + longest, true);
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Long\\z", true);
    reg.OpenKey(common::CRegistry::HKEY_CURRENT_USER, "Long");
    QStringList names;
    std::int32_t count = 0;
    EXPECT_TRUE(reg.EnumerateSections(names, count));
    EXPECT_EQ(names, QStringList({longest, "z"}));
}
