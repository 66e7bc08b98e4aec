#pragma once
// The pixels of a widget's picture dark enough to be text in the enabled colour: a
// disabled caption is drawn grey and counts (almost) none.

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

namespace testsupport {

inline int darkPixels(QWidget* w) {
    const QImage img = w->grab().toImage();
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            dark += qGray(img.pixel(x, y)) < 80;
    return dark;
}

} // namespace testsupport
