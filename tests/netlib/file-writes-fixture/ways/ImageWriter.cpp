// A writer outside the file layer that saves a picture of a window in place.
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

void save(QWidget& w, const QImage& image) {
    w.grab().save("window.png");
    image.save("plot.png", "PNG");
}
