// A writer outside the file layer that adds to a QFile.
#include <QtCore/QFile>

void add() {
    QFile file("log.txt");
    if (file.open(QFile::Append)) file.write("line\n");
}
