#pragma once
// The three-dimensional check box of the forms: a check box that reports its
// state as Value (1 ticked, 0 clear) and raises Click with its index in the
// window's array and the new Value whenever the state changes.

#include <QtWidgets/QCheckBox>

namespace controls {

class SSCheck : public QCheckBox {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "SSCheck")
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(int Value READ Value WRITE setValue)
    Q_PROPERTY(int Index READ Index WRITE setIndex)
public:
    explicit SSCheck(QWidget* parent = nullptr);
    SSCheck(const QString& caption, int index, QWidget* parent = nullptr);

    int Value() const { return isChecked() ? 1 : 0; }
    void setValue(int value);
    int Index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

signals:
    void Click(int index, int value);

private:
    int m_index = 0;
};

} // namespace controls
