// A writer outside the file layer that saves through QSaveFile.
#include <QtCore/QSaveFile>

void save() {
    QSaveFile file("settings.xml");
}
