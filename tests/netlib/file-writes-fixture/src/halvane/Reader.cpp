// Reading is no writing: none of these is named.
#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPdfWriter>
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
    QBuffer bytes; // a PDF painted in memory
    bytes.open(QBuffer::WriteOnly);
    QPdfWriter pdf(&bytes);
    const QString name = printer.outputFileName();
}
