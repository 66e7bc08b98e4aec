// The file layer itself writes files: none of this is named.
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <cstdio>
#include <fcntl.h>
#include <fstream>

void layer() {
    QSaveFile saved("settings.xml");
    std::ofstream out("report.txt");
    QFile file("log.txt");
    file.open(QIODevice::WriteOnly);
    FILE* f = std::fopen("trace.txt", "w");
    ::open("state.bin", O_WRONLY | O_CREAT, 0644);
}
