// Reading is no writing: none of these is named.
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <cstdio>
#include <fcntl.h>
#include <fstream>

void read(QImage& image) {
    QFile file("settings.xml");
    file.open(QIODevice::ReadOnly);
    std::ifstream in("report.txt");
    FILE* f = std::fopen("trace.txt", "r");
    std::fclose(f);
    const int fd = ::open("state.bin", O_RDONLY);
    image.load("plot.png");
    m_store.save("Flush"); // a method named save that is not an image's
}
