#pragma once
// The pixels of a widget's picture dark enough to be text in the enabled colour: a
// disabled caption is drawn grey and counts (almost) none.

#include <QtGui/QImage>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QWidget>

namespace testsupport {

/// Dark pixels of w's picture inside region (in w's coordinates; empty: the whole widget).
inline int darkPixels(QWidget* w, const QRect& region = QRect()) {
    const QImage img = w->grab(region.isEmpty() ? QRect(QPoint(0, 0), QSize(-1, -1)) : region).toImage();
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            dark += qGray(img.pixel(x, y)) < 80;
    return dark;
}

/// Dark pixels of a frame's caption alone (its contents not counted).
inline int captionDarkPixels(QGroupBox* g) {
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.subControls = QStyle::SC_GroupBoxLabel;
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    return darkPixels(g, label);
}

} // namespace testsupport
