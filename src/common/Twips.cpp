/*
 * Converts lengths between twips and pixels, each axis by its own factor, and reads or sets window
 * geometry in twips. The factors are worked out from the screen's dpi on each call, so nothing is
 * cached here. The getters measure the window with its frame; each setter changes one coordinate
 * and hands the other back as it stands.
 */
#include "common/Twips.h"

#include <QtCore/QRect>

#include "platform/gui/Screens.h"

#include <QtWidgets/QWidget>
#include <cmath>

namespace common::Twips {

double perPixelX() {
    return 1440.0 / platform::Screens::logicalDpiX();
}
double perPixelY() {
    return 1440.0 / platform::Screens::logicalDpiY();
}

int toPixelsX(double twips) {
    return static_cast<int>(std::nearbyint(twips / perPixelX()));
}
int toPixelsY(double twips) {
    return static_cast<int>(std::nearbyint(twips / perPixelY()));
}

QRect toPixelsRect(double left, double top, double width, double height) {
    // Each number is rounded by itself: at 96 dpi, left 7 and width 7 both give 0, though their
    // sum of 14 twips would give 1 pixel.
    return QRect(toPixelsX(left), toPixelsY(top), toPixelsX(width), toPixelsY(height));
}
void placeChild(QWidget* w, double left, double top, double width, double height) {
    if (w) w->setGeometry(toPixelsRect(left, top, width, height));
}
double fromPixelsX(double pixels) {
    return pixels * perPixelX();
}
double fromPixelsY(double pixels) {
    return pixels * perPixelY();
}

double screenWidth() {
    return platform::Screens::primaryScreenSize().width() * perPixelX();
}
double screenHeight() {
    return platform::Screens::primaryScreenSize().height() * perPixelY();
}

double formLeft(const QWidget* w) {
    return fromPixelsX(w->frameGeometry().x());
}
double formTop(const QWidget* w) {
    return fromPixelsY(w->frameGeometry().y());
}
double formWidth(const QWidget* w) {
    return fromPixelsX(w->frameGeometry().width());
}
double formHeight(const QWidget* w) {
    return fromPixelsY(w->frameGeometry().height());
}

void setFormLeft(QWidget* w, double twips) {
    w->move(toPixelsX(twips), w->frameGeometry().y());
}
void setFormTop(QWidget* w, double twips) {
    w->move(w->frameGeometry().x(), toPixelsY(twips));
}

void setFormWidth(QWidget* w, double twips) {
    // resize() takes the size without the frame, so the frame is deducted: at 96 dpi, 3000 twips
    // with a 16 pixel frame give 200 - 16 = 184.
    const int frame = w->frameGeometry().width() - w->width();
    w->resize(std::max(0, toPixelsX(twips) - frame), w->height());
}

void setFormHeight(QWidget* w, double twips) {
    const int frame = w->frameGeometry().height() - w->height();
    w->resize(w->width(), std::max(0, toPixelsY(twips) - frame));
}

} // namespace common::Twips
