#pragma once
// Small pieces the motor panels share: the rectangle shape and the image of
// their layouts, geometry in twips, and the Enabled/TabStop of a control as the
// enabling rules set and read them.

#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <functional>

namespace panels {

/// A rectangle with a coloured border that takes no input (type name "Shape").
class ShapeBox : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "Shape")
public:
    explicit ShapeBox(QWidget* parent = nullptr);
    QColor BorderColor() const { return m_border; }
    void setBorderColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_border{Qt::red};
};

/// A picture with a tool tip (type name "Image").
class ImageBox : public QLabel {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "Image")
    Q_PROPERTY(QString ToolTipText READ toolTip WRITE setToolTip)
public:
    explicit ImageBox(QWidget* parent = nullptr);
};

/// The yellow warning triangle of the software-limits warning, drawn at size.
QPixmap warningTrianglePicture(const QSize& size);

/// Pixels of a rectangle given in twips.
QRect twipsRect(int left, int top, int width, int height);

/// A control's own Enabled (not whether its container is enabled).
bool ctlEnabled(const QWidget* w);
/// Sets Enabled; a parameter editor's field follows.
void setCtlEnabled(QWidget* w, bool on);
/// TabStop: whether the Tab key stops on the control (a parameter editor: its field). A control
/// made deliberate (uitools/DeliberateControl.h) is never given one.
void setTabStop(QWidget* w, bool on);
bool tabStop(const QWidget* w);

} // namespace panels
