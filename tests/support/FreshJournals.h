#pragma once
#include "platform/Folders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

namespace testsupport {

/// The file the motors' journals are kept in (halvane::MotorJournals::defaultPath()).
inline QString journalsFile() {
    return platform::Folders::commonAppDataFolder() + QStringLiteral("/Dalvor/Halvane/motor-journals.json");
}

/// Each test is a program started for the first time: no journal that a test before it left
/// (a test that ends with values waiting for a node it took away) puts values into its motors.
/// The snapshot and its records of changes go.
class FreshJournals : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        const QFileInfo file(journalsFile());
        for (const QFileInfo& f : file.dir().entryInfoList({file.fileName() + QStringLiteral("*")}, QDir::Files))
            QFile::remove(f.filePath());
    }
};

} // namespace testsupport
