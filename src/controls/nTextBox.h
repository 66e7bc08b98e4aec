#pragma once
// The numeric text box: the program sets the displayed value (formatted with the
// box's number format); the user types a number and confirms it with Enter (or
// by leaving the box after a change), which raises Change once. A value the
// program sets never raises Change. A refused entry (not a finite number, outside
// the box's limits) raises nothing: the box shows its value again with the
// reason as its tool tip. Esc puts the value back.

#include <QtWidgets/QLineEdit>
#include <limits>

namespace controls {

class nTextBox : public QLineEdit {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "nTextBox")
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE setDisplayFormat)
    Q_PROPERTY(double DisplayedValue READ EnteredValue WRITE setDisplayedValue)

public:
    explicit nTextBox(QWidget* parent = nullptr);

    /// Shows value (a program set: no Change).
    void setDisplayedValue(double value);
    /// The value last shown or confirmed.
    double EnteredValue() const { return m_value; }
    QString DisplayFormat() const { return m_format; }
    void setDisplayFormat(const QString& format);
    QString ToolTipText() const { return m_toolTip; }
    void setToolTipText(const QString& text);
    /// Entries outside [min, max] are refused (none by default).
    void setLimits(double min, double max);

signals:
    /// The user confirmed a new value.
    void Change();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void confirm();
    void showValue();

    double m_value = 0;
    QString m_format = QStringLiteral("0.###");
    QString m_toolTip;
    double m_min = -std::numeric_limits<double>::infinity();
    double m_max = std::numeric_limits<double>::infinity();
};

} // namespace controls
