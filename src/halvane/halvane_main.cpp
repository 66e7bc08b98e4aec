// The program's entry point: a Qt application around the start-up procedure.

#include "halvane/foundation/PROJECT.h"
#include "platform/gui/QtDialogs.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvane"));
    QApplication::setOrganizationName(QStringLiteral("Dalvor"));
    QApplication::setQuitOnLastWindowClosed(true);

    platform::QtDialogs dialogs;
    platform::Dialogs::setDefault(&dialogs);

    // The text after the program's name, as one command line.
    QStringList args = QApplication::arguments();
    args.removeFirst();
    if (!PROJECT::Main(args.join(QLatin1Char(' '))))
        return 0;
    const int rc = QApplication::exec();
    PROJECT::Shutdown();
    return rc;
}
