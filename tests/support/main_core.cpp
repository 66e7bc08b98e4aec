#include "FreshJournals.h"
#include "PrivateFolders.h"
#include "WrittenLogs.h"
#include "platform/TickGuard.h"

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const testsupport::PrivateFolders folders;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("HalvaneTest"));
    // A dialog opened while a network tick is on the stack fails the test that opened it.
    platform::TickGuard::setHandler([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::FreshJournals);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::WrittenLogs);
    return RUN_ALL_TESTS();
}
