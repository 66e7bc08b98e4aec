// A writer outside the file layer that saves through QSaveFile: the check names it.
#include <QtCore/QSaveFile>

void save() {
    QSaveFile file("settings.xml");
}
