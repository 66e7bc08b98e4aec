#pragma once
// Points the registry hive at a fresh temporary folder for each test; helpers
// that read the hive as the tests check it.

#include "common/CRegistry.h"
#include "platform/RegistryHive.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

//
namespace registry_test {
using namespace platform::winreg;

// The type and bytes of a value under HKEY_CURRENT_USER; type 0xFFFFFFFF when missing.
inline std::pair<platform::winreg::DWORD, QByteArray> typedValue(const QString& path, const QString& name) {
    HKEY k = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, toAnsi(path).constData(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return {0xFFFFFFFFu, {}};
    DWORD type = 0, size = 0;
    const QByteArray n = toAnsi(name);
    QByteArray data;
    if (RegQueryValueExA(k, n.constData(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        RegCloseKey(k);
        return {0xFFFFFFFFu, {}};
    }
    data.resize(size);
    RegQueryValueExA(k, n.constData(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    RegCloseKey(k);
    return {type, data};
}

// The export text of a key (the test fails when the key cannot be opened).
inline QString exportOf(std::uint32_t root, const QString& path) {
    common::CRegistry reg;
    reg.OpenKey(root, path);
    EXPECT_TRUE(reg.isOpen()) << path.toStdString();
    return reg.SaveRegistry();
}

} // namespace registry_test

class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        platform::winreg::RegistryHive::setFolder(m_dir.path());
    }
    void TearDown() override { platform::winreg::RegistryHive::setFolder(m_dir.path() + "/unused"); }

    QString folder() const { return m_dir.path(); }
    static QByteArray userFileBytes() {
        QFile f(platform::winreg::RegistryHive::userFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
};
