// The program's entry point: a Qt application around the start-up procedure.

#include "halvane/PROJECT.h"
#include "halvane/foundation/CommandLineOptions.h"
#include "netlib/api/NetLib.h"
#include "platform/FileCalls.h"
#include "platform/gui/QtDialogs.h"
#include "platform/gui/WindowFonts.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv) {
    // A file-size limit makes a write fail (EFBIG), told as a full disk is, instead of ending the program.
    platform::ignoreFileSizeSignal();
    // The program's own arguments, before QApplication takes its options out of argv.
    const QString commandLine = halvane::PROJECT::commandLineText(argc, argv);
    // The simulated motors' logs of every read and write are the tests': the program keeps none.
    netlib::NetLib::setNodeLogsKept(false);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvane"));
    QApplication::setOrganizationName(QStringLiteral("Dalvor"));
    QApplication::setQuitOnLastWindowClosed(true);
    platform::WindowFonts::use();

    platform::QtDialogs dialogs;
    platform::Dialogs::setDefault(&dialogs);

    if (!halvane::PROJECT::Main(commandLine))
        return 0;
    const int rc = QApplication::exec();
    halvane::PROJECT::Shutdown();
    return rc;
}
