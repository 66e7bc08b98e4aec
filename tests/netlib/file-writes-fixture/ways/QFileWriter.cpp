// A writer outside the file layer that opens a QFile for writing.
#include <QtCore/QFile>

void save() {
    QFile file("log.txt");
    file.open(QIODevice::WriteOnly | QIODevice::Text);
    file.write("text");
}
