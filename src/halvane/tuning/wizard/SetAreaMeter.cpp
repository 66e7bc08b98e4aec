/*
 * Shows a progress bar with text marks above and below it and small ticks beside it. The bar and
 * labels are child widgets without a layout, so place() positions them at each resize, while
 * paintEvent() adds the ticks. Both take their scale from barLeft() and barWidth(), which keeps
 * ticks and marks aligned.
 */
#include "halvane/tuning/wizard/SetAreaMeter.h"

#include "controls/Indicators.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

namespace halvane {

namespace {

// Sized to its text at once, because the bar's margins and the centring are computed from the
// labels' widths.
QLabel* mark(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("mark"));
    l->adjustSize();
    return l;
}

/// Height of the bar itself, in pixels.
constexpr int kBarHeight = 22;

} // namespace

SetAreaMeter::SetAreaMeter(const QString& barName, QWidget* parent)
    : QFrame(parent), m_bar(new controls::ARProgressBar(this)), m_min(mark(QStringLiteral("min"), this)),
      m_good(mark(QStringLiteral("good"), this)), m_45deg(mark(QStringLiteral("45 deg"), this)),
      m_4revs(mark(QStringLiteral("4 revs"), this)), m_50revs(mark(QStringLiteral("50 revs"), this)) {
    m_bar->setObjectName(barName);
    m_bar->setTextVisible(false);
    m_bar->setForeColor(QColor(0xC0, 0xC0, 0xC0));
    setFrameShape(QFrame::NoFrame);
}

QSize SetAreaMeter::sizeHint() const {
    const int line = fontMetrics().height();
    return {fontMetrics().horizontalAdvance(QStringLiteral("45 deg")) * 8, line + 4 + kBarHeight + 4 + line};
}

int SetAreaMeter::barLeft() const {
    // Room for half of the first mark's text on the left.
    return m_45deg->width() / 2;
}

// Leaves half of the last mark's width free on the right; the floor of 10 keeps the width positive
// in a very narrow frame.
int SetAreaMeter::barWidth() const {
    return qMax(10, width() - barLeft() - m_50revs->width() / 2);
}

void SetAreaMeter::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    place();
}

void SetAreaMeter::place() {
    const int line = fontMetrics().height();
    const int left = barLeft();
    const int w = barWidth();
    const int barTop = line + 4;
    m_bar->setGeometry(left, barTop, w, kBarHeight);
    // Percent to pixels, fraction dropped: with left 20 and w 200, 11.9 gives 20 + 23 = 43.
    const auto at = [&](double pct) { return left + static_cast<int>(w * pct / 100.0); };
    const auto centre = [&](QLabel* l, double pct, int top) { l->move(at(pct) - l->width() / 2, top); };
    centre(m_min, kMinMark, 0);
    centre(m_good, kGoodMark, 0);
    const int below = barTop + kBarHeight + 4;
    centre(m_45deg, kMinMark, below);
    centre(m_4revs, kGoodMark, below);
    m_50revs->move(left + w - m_50revs->width(), below);
}

void SetAreaMeter::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    // Tick marks at the three strokes, above and below the bar.
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const int line = fontMetrics().height();
    const int top = line + 4;
    for (double pct : {kMinMark, kGoodMark, 100.0}) {
        // At 100 % the tick steps back one pixel onto the bar's last column: left 20 and width 200
        // end at 219, not 220.
        const int x = barLeft() + static_cast<int>(barWidth() * pct / 100.0) - (pct >= 100.0 ? 1 : 0);
        p.drawLine(x, top - 3, x, top - 1);
        p.drawLine(x, top + kBarHeight + 1, x, top + kBarHeight + 3);
    }
}

} // namespace halvane
