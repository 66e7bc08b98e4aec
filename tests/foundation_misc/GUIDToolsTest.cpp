/*
 * Checks how the file registered for a type library GUID is looked up, and how the window hook
 * control gets installed and its files checked. The tests write registry keys into a hive kept in
 * a temporary folder, call GUIDTools, then compare the returned path, the dialogs shown, the
 * number of times the program would have ended and the registry handles still open. Registration
 * has to come before the lookup, since the subkeys under the GUID are what the version choice
 * works on. The hive folder is shared static state, so the fixture redirects it around each test.
 */
#include "halvane/foundation/GUIDTools.h"

#include "netlib/api/OutsideError.h"
#include "platform/Folders.h"
#include "platform/RegistryHive.h"
#include "support/ScriptedDialogs.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace halvane;

using namespace platform::winreg;

namespace {

const QString Guid = "{00000000-1111-2222-3333-444444444444}";
// Holds the same GUID as Guid. The two must change together, or lookups by Guid miss what the
// tests register here.
const QByteArray LibKey = "SOFTWARE\\Classes\\Typelib\\{00000000-1111-2222-3333-444444444444}";

struct ProgramEnded {};

class GUIDToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        RegistryHive::setFolder(m_dir.path());
    }
    // The hive's folder outlives the fixture, so it is moved to a subfolder without registrations
    // before m_dir is deleted.
    void TearDown() override {
        RegistryHive::setFolder(m_dir.path() + "/unused");
    }
    // Writes the default value of the version's 0\win32 subkey, with the terminating NUL as part
    // of the data. A failed ASSERT leaves only this helper, and the calling test carries on.
    static void registerVersion(const QByteArray& version, const QByteArray& file) {
        ASSERT_TRUE(RegistryHive::installMachineValue(LibKey + "\\" + version + "\\0\\win32", "", REG_SZ,
                                                      file + '\0'));
    }
    // Also checks the style and title of each dialog while collecting its text. EXPECT is used
    // because ASSERT cannot return from a function with a result.
    QStringList messages() const {
        QStringList texts;
        for (const auto& s : dialogs.shown) {
            EXPECT_EQ(s.style, platform::Msg::OKOnly);
            EXPECT_EQ(s.title, "");
            texts << s.text;
        }
        return texts;
    }

    testsupport::ScriptedDialogs dialogs;
    int ended = 0;
    /// Counts the ends of the program instead of ending it.
    const GUIDTools::EndProgram endProgram = [this] { ++ended; };
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(GUIDToolsTest, HighestVersionKeyReadsTheMajorPartAsHexadecimal) {
    struct Case {
        QList<QByteArray> versions;
        QString chosen;
    };
    // In the second case 10.0 beats 9.0, where a plain text comparison would pick 9.0. With 1.0
    // and 1.1 the major parts tie and 1.0 stays chosen, so the minor part does not decide. A name
    // without a point, such as 7, is accepted too.
    const std::vector<Case> cases = {
        {{"1.0", "2.1"}, "2.1"},    {{"9.0", "10.0"}, "10.0"},
        {{"C.0", "1.0"}, "1.0"},    {{"a.0", "2.0"}, "2.0"},
        {{"A.0", "B.3"}, "B.3"},    {{"1.0", "1.1"}, "1.0"},
        {{"1234.0", "3.0"}, "3.0"}, {{"7"}, "7"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A key of its own for each case, so that versions from earlier cases are not enumerated
        // with it.
        const QByteArray key = "SOFTWARE\\Case" + QByteArray::number(++n);
        for (const QByteArray& v : c.versions)
            ASSERT_TRUE(RegistryHive::installMachineValue(key + "\\" + v, "", REG_SZ, "x"));
        HKEY k = 0;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.constData(), 0, KEY_READ, &k), ERROR_SUCCESS);
        QString name;
        GUIDTools::HighestVersionKey(k, name);
        EXPECT_EQ(name, c.chosen) << c.versions.join(' ').constData();
        RegCloseKey(k);
    }
}

TEST_F(GUIDToolsTest, HighestVersionKeyWithoutViableSubkeyRaises) {
    ASSERT_TRUE(RegistryHive::installMachineValue("SOFTWARE\\None\\C.0", "", REG_SZ, "x"));
    HKEY k = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\None", 0, KEY_READ, &k), ERROR_SUCCESS);
    QString name = "unchanged";
    try {
        GUIDTools::HighestVersionKey(k, name);
        FAIL() << "no error";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.number(), -1);
        EXPECT_EQ(e.description(), "Failed to enumerate any viable subkeys.");
    }
    // The output argument must stay untouched when the error is raised.
    EXPECT_EQ(name, "unchanged");
    RegCloseKey(k);
}

TEST_F(GUIDToolsTest, FolderOfTheRegisteredFile) {
    registerVersion("1.0", "C:\\Program Files\\Vendor\\ctl.ocx");
    QString path = "caller";
    std::int32_t length = 0;
    GUIDTools::GetPathnameForGUID(Guid, path, length, endProgram);
    EXPECT_EQ(path, "C:\\Program Files\\Vendor\\");
    // The size covers the whole registered file name, 31 characters plus the NUL, although path
    // holds only the 24 characters of the folder.
    EXPECT_EQ(length, 32); // the returned size, terminating NUL included
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(RegistryHive::openHandles(), 0);

    // A second version: warning, then the higher one.
    registerVersion("2.0", "D:\\Two\\ctl.ocx");
    GUIDTools::GetPathnameForGUID(Guid, path, length, endProgram);
    EXPECT_EQ(path, "D:\\Two\\");
    EXPECT_EQ(messages(),
              QStringList{"Warning! There are multiple objects registered for this GUID: " + Guid});
}

TEST_F(GUIDToolsTest, FailuresShowTheirMessageAndSomeEndTheProgram) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
        QString message;
        bool ends;
        QString path; // expected path afterwards
    };
    const QString lib = QString::fromLatin1(LibKey);
    const QString prog = platform::Folders::programName();
    // What path holds when a version was found but a key beneath it cannot be opened: 255 NUL
    // characters, not an empty string. QString compares them by length, so the count matters.
    const QString nuls(255, QChar(0));
    // Errors raised while choosing the version leave path as the caller set it and arrive as one
    // message with the procedure's name and source around the description. An unregistered GUID is
    // the one failure here that shows a message without ending the program. A file name without a
    // folder is no failure: path becomes empty and nothing is shown.
    const std::vector<Case> cases = {
        {"not registered", [] {}, "Unable to open reg key: " + lib, false, "caller"},
        {"no key 0",
         [] { ASSERT_TRUE(RegistryHive::installMachineValue(LibKey + "\\1.0\\9", "", REG_SZ, "x")); },
         "Unable to open key " + lib + "\\1.0\\0", true, nuls},
        {"no win32",
         [] { ASSERT_TRUE(RegistryHive::installMachineValue(LibKey + "\\1.0\\0\\win64", "", REG_SZ, "x")); },
         "Unable to open key " + lib + "\\1.0\\0\\win32", true, nuls},
        {"no viable version",
         [] { ASSERT_TRUE(RegistryHive::installMachineValue(LibKey + "\\C.0\\0\\win32", "", REG_SZ, "x")); },
         "GetPathnameForGUID =Failed to enumerate any viable subkeys., src=" + prog, true, "caller"},
        {"version name begins with a point",
         [] { ASSERT_TRUE(RegistryHive::installMachineValue(LibKey + "\\.1\\0\\win32", "", REG_SZ, "x")); },
         "GetPathnameForGUID =Type mismatch, src=" + prog, true, "caller"},
        {"file without folder", [] { registerVersion("1.0", "ctl.ocx"); }, {}, false, ""},
    };
    for (const auto& c : cases) {
        // A separate hive folder per case keeps the keys of earlier cases out; otherwise "not
        // registered" would be the only one starting clean.
        RegistryHive::setFolder(m_dir.filePath(c.what));
        c.setUp();
        dialogs.shown.clear();
        ended = 0;
        QString path = "caller";
        std::int32_t length = 0;
        GUIDTools::GetPathnameForGUID(Guid, path, length, endProgram);
        EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.what;
        EXPECT_EQ(ended, c.ends ? 1 : 0) << c.what;
        EXPECT_EQ(path, c.path) << c.what;
        EXPECT_EQ(RegistryHive::openHandles(), 0) << c.what;
    }
}

TEST_F(GUIDToolsTest, WindowHookControlIsInstalledAtFirstStartAndItsFilesChecked) {
    EXPECT_FALSE(GUIDTools::WindowHookControlRegistered());
    // With no registration present, this call installs the control and then finds its files.
    EXPECT_TRUE(GUIDTools::WindowHookFilesPresent(endProgram));
    EXPECT_TRUE(GUIDTools::WindowHookControlRegistered());
    const QDir folder(GUIDTools::WindowHookFolder());
    EXPECT_TRUE(QFile::exists(folder.filePath("dwshk80.ocx")));
    EXPECT_TRUE(QFile::exists(folder.filePath("dwshengine80.dll")));
    EXPECT_TRUE(dialogs.shown.empty());

    // A file removed later is reported, and not silently put back.
    ASSERT_TRUE(QFile::remove(folder.filePath("dwshengine80.dll")));
    RegistryHive::reload();
    // The registration still exists, so the missing file gives false instead of a new
    // installation.
    EXPECT_FALSE(GUIDTools::WindowHookFilesPresent(endProgram));
    EXPECT_FALSE(QFile::exists(folder.filePath("dwshengine80.dll")));

    // Removing the machine registration installs the control again.
    ASSERT_TRUE(QFile::remove(RegistryHive::machineFile()));
    RegistryHive::reload();
    // True again only because the installation also restored the engine file deleted above.
    EXPECT_TRUE(GUIDTools::WindowHookFilesPresent(endProgram));
    EXPECT_EQ(ended, 0);
}
