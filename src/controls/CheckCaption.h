#pragma once
// A word-wrapped caption for a check box whose text is too long for one line:
// it takes the box's (localised) text, shows it wrapped beside the box, toggles
// the box when clicked as the box's own text would, and follows the box's
// enabled state. The box keeps its caption as its accessible name.

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>

class QCheckBox;

namespace controls {

class CheckCaption : public QLabel {
    Q_OBJECT
public:
    /// Takes box's text now (call it after the captions were localised).
    explicit CheckCaption(QCheckBox* box, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QCheckBox> m_box;
    const QObject* m_boxObject;
};

} // namespace controls
