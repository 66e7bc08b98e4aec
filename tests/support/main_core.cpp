#include "FreshJournals.h"
#include "PrivateFolders.h"

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const testsupport::PrivateFolders folders;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("HalvaneTest"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::FreshJournals);
    return RUN_ALL_TESTS();
}
