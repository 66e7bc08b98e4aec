/*
 * Runs the GUI tests under one QApplication: folders and environment are set up before it is
 * built, the tick handler and test listeners after it, then the tests run.
 */
#include "FreshJournals.h"
#include "PrivateFolders.h"
#include "WrittenLogs.h"
#include "platform/TickGuard.h"
#include "platform/gui/QtDialogs.h"
#include "platform/gui/WindowFonts.h"

#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const testsupport::PrivateFolders folders;
    // Qt chooses its platform plugin while QApplication is constructed, so this must come first; a
    // non-empty value from the caller, such as xcb, is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("HalvaneTest"));
    platform::WindowFonts::use();
    // A dialog opened while a network tick is on the stack fails the test that opened it.
    platform::TickGuard::setHandler([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
    platform::ModalShowWatch modalWatch;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::FreshJournals);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::WrittenLogs);
    return RUN_ALL_TESTS();
}
