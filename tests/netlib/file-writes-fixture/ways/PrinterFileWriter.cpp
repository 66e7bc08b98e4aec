// A writer outside the file layer that tells a printer to write a file itself: the printer writes
// it in place as it paints, on the painting thread.
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>

void print(QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName("report.pdf");
    QPainter painter(&printer);
    painter.drawText(0, 0, "page 1");
}
