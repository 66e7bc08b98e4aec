#pragma once
// The three-dimensional option button of the forms: an option button that
// reports its state as Value (1 selected, 0 not) and, when the user or the
// program selects it, raises Click with its index in the window's array and
// the new Value.

#include <QtWidgets/QRadioButton>

namespace controls {

class SSOption : public QRadioButton {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "SSOption")
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(int Value READ Value WRITE setValue)
    Q_PROPERTY(int Index READ Index WRITE setIndex)
public:
    explicit SSOption(QWidget* parent = nullptr);
    SSOption(const QString& caption, int index, QWidget* parent = nullptr);

    int Value() const { return isChecked() ? 1 : 0; }
    /// 1 selects the button (and clears the others of its group); 0 clears it.
    void setValue(int value);
    int Index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

signals:
    /// The button became selected (Value 1) or was cleared (Value 0).
    void Click(int index, int value);

private:
    int m_index = 0;
};

} // namespace controls
