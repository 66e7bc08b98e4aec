// Leftovers of atomic saves that a killed program never finished.

#include "platform/InterruptedSaves.h"
#include "platform/DebugOutput.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

TEST(InterruptedSaves, OnlyTheUnfinishedSavesOfTheGivenFilesAreRemoved) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        bool removed;
    } files[] = {
        {"Halvane.xml", false},
        {"Halvane.xml.AbC123", true},
        {"Halvane.xml.qWeRtY", true},
        {"registry-user.json.ZxCvBn", true}, // its first save never finished: no file yet
        {"Halvane.xml.AbC12", false},
        {"Halvane.xml.AbC1234", false},
        {"Halvane.xml.Ab-123", false},
        {"Halvane.xml.damaged-20261214-101010", false},
        {"Other.xml.AbCdEf", false}, // not one of the given files
        {"Halvane.xmlXAbCdEf", false},
    };
    for (const auto& f : files) {
        QFile file(dir.filePath(QString::fromLatin1(f.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QStringList traced;
    platform::DebugOutput::setSink([&](const QString& line) { traced << line; });
    const QStringList removed = platform::InterruptedSaves::removeFor(
        {dir.filePath(QStringLiteral("Halvane.xml")), dir.filePath(QStringLiteral("registry-user.json"))});
    platform::DebugOutput::setSink({});
    for (const auto& f : files)
        EXPECT_EQ(QFile::exists(dir.filePath(QString::fromLatin1(f.name))), !f.removed) << f.name;
    EXPECT_EQ(removed.size(), 3);
    EXPECT_EQ(traced.size(), 3);
}
