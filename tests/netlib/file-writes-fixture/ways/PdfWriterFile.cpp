// A writer outside the file layer that makes a PDF writer on a file name: the writer writes the
// file as it paints.
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

void print() {
    QPdfWriter pdf(QStringLiteral("report.pdf"));
    QPainter painter(&pdf);
    painter.drawText(0, 0, "page 1");
}
