#pragma once
// The meter of the tuning wizard's set-area pages: a bar that shows the stroke
// the user has shown on a compressed scale, with the marks "min" and "good"
// above it and "45 deg", "4 revs" and "50 revs" below it at 11.9 %, 57.4 % and
// 100 % of its length (where the supervision's scale puts those strokes).

#include <QtWidgets/QFrame>

class QLabel;

namespace controls {
class ARProgressBar;
}

namespace halvane {

class SetAreaMeter : public QFrame {
    Q_OBJECT
public:
    /// barName: the bar's object name ("setAreaProgBar0").
    SetAreaMeter(const QString& barName, QWidget* parent = nullptr);

    controls::ARProgressBar* bar() const { return m_bar; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    /// Where each mark stands on the bar, in percent of its length.
    static constexpr double kMinMark = 11.9;
    static constexpr double kGoodMark = 57.4;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void place();
    int barLeft() const;
    int barWidth() const;

    controls::ARProgressBar* m_bar;
    QLabel* m_min;
    QLabel* m_good;
    QLabel* m_45deg;
    QLabel* m_4revs;
    QLabel* m_50revs;
};

} // namespace halvane
