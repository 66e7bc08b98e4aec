#pragma once
// Points the registry hive at a fresh temporary folder for each test.

#include "platform/RegistryHive.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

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
