#pragma once
// The parameter editor: a description, an edit field with the bound value's
// display view and its unit. Unbound (no value, or the value was destroyed with
// its node) it shows the initial text. A typed entry is written on Enter or when
// the field loses focus, only when it changed, is a finite number and lies in the
// value's limits (a whole number where the register holds whole numbers, or the
// value's "off" setting); Ctrl+Z puts the node's value back, as Esc does (and only
// with nothing to put back does Esc go on to the window; in the program Esc is
// also the E-stop of every motor, Ctrl+Z stops nothing). A refused entry writes
// nothing and stays in the field, marked as refused with the reason as its tool
// tip, until the user types another, drops it or the editor is bound anew;
// Refused() and RefusedReason() tell a window so that it can show the reason and
// keep OK from going on. An entry refused because a procedure holds the setting
// (netlib::EditGuard) is not kept: the field shows the motor's value again at once
// and the reason is shown as controls::UserWrite shows it (the window's message
// area, else a message after the edit), and Error tells it. A value arriving from
// the node is only shown, never written back.
// The display mode chooses the view: the application view (the display view in
// display units, the default), the configuration-file view (the value in the
// parameter's own units, as a configuration file holds it) or the drive view (the
// 32-bit register as the drive holds it, in hexadecimal; entries in hexadecimal
// "0x…" or decimal).

#include "netlib/api/ValueObj.h"
#include "platform/TickGuard.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QLabel;
class QLineEdit;

namespace netlib {
class ValueObj;
}

namespace controls {

class ParamEditor : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "ParamEditor")
    Q_PROPERTY(int Parameter READ Parameter WRITE setParameter)
    Q_PROPERTY(QString ParamKey READ ParamKey WRITE setParamKey)
    Q_PROPERTY(QString UserDescription READ UserDescription WRITE setUserDescription)
    Q_PROPERTY(QString UserUnit READ UserUnit WRITE setUserUnit)
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)
    Q_PROPERTY(QString InitialText READ InitialText WRITE setInitialText)
    Q_PROPERTY(int EditorWidth READ EditorWidth WRITE setEditorWidth)
    Q_PROPERTY(bool UseLimits READ UseLimits WRITE setUseLimits)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEditorEnabled)
    Q_PROPERTY(int Index READ Index WRITE setIndex)
    Q_PROPERTY(bool Active READ Active WRITE setActive)
    Q_PROPERTY(int SignLock READ SignLock WRITE setSignLock)
    Q_PROPERTY(int DisplayMode READ DisplayMode WRITE setDisplayMode)
    Q_PROPERTY(int UnitsFontScale READ UnitsFontScale WRITE setUnitsFontScale)

public:
    /// The views of DisplayMode.
    enum : int { ApplicationView = 0, ConfigFileView = 1, DriveView = 2 };

    explicit ParamEditor(QWidget* parent = nullptr);
    ~ParamEditor() override;

    // Design time.
    int Parameter() const { return m_parameter; }
    void setParameter(int number) { m_parameter = number; }
    QString ParamKey() const { return m_paramKey; }
    void setParamKey(const QString& key) { m_paramKey = key; }
    /// The description shown before the field; empty = the bound value's own.
    QString UserDescription() const { return m_userDescription; }
    void setUserDescription(const QString& text);
    /// The unit shown after the field; empty = the display view's unit.
    QString UserUnit() const { return m_userUnit; }
    void setUserUnit(const QString& text);
    QString ToolTipText() const { return m_toolTip; }
    void setToolTipText(const QString& text);
    /// Shown while unbound (the string table's "N/A" at first).
    QString InitialText() const { return m_initialText; }
    void setInitialText(const QString& text);
    /// Size of the unit's font in percent of the editor's font (100 by default).
    int UnitsFontScale() const { return m_unitsFontScale; }
    void setUnitsFontScale(int percent);
    /// Width of the edit field in pixels.
    int EditorWidth() const;
    void setEditorWidth(int pixels);
    /// Entries outside the value's limits are refused (on by default).
    bool UseLimits() const { return m_useLimits; }
    void setUseLimits(bool on) { m_useLimits = on; }

    /// The editor takes part in its window's binding (on by default); a window
    /// leaves an inactive editor unbound.
    bool Active() const { return m_active; }
    void setActive(bool on) { m_active = on; }
    /// Sign lock: 0 any sign, 1 refuses negative entries, -1 refuses positive ones.
    int SignLock() const { return m_signLock; }
    void setSignLock(int lock) { m_signLock = lock < 0 ? -1 : (lock > 0 ? 1 : 0); }

    /// The view shown and edited (ApplicationView, ConfigFileView, DriveView); another
    /// number is ignored. Unconfirmed typing is dropped.
    int DisplayMode() const { return m_displayMode; }
    void setDisplayMode(int mode);

    /// The editor's index in its panel's array of editors (given with Change).
    int Index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

    // Run time.
    netlib::ValueObj* ValueObjRef() const { return m_value.data(); }
    /// Binds the editor to value (null unbinds and shows the initial text).
    void setValueObjRef(netlib::ValueObj* value);
    bool Enabled() const { return m_enabled; }
    void setEditorEnabled(bool on);
    /// Shows the bound value again (the node is not read).
    void RefreshValue();

    /// The edit field's text, the unit and the description as shown.
    QString text() const;
    QString unitText() const;
    QString descriptionText() const;
    QLineEdit* editor() const { return m_edit; }

    /// Confirms typing not yet confirmed, as Enter does (nothing without any).
    void ConfirmEntry();
    /// The last confirmed entry was refused and is still shown.
    bool Refused() const { return m_refused; }
    /// Why it was refused (empty when nothing is refused).
    QString RefusedReason() const { return m_refused ? m_refusedReason : QString(); }
    /// The description as shown, or the parameter number when there is none.
    QString displayName() const;

signals:
    /// A confirmed entry was written (index: Index()).
    void Change(int index);
    /// A confirmed entry was refused (the node's or the library's code and text; 0 when
    /// the entry itself was not a number or out of limits).
    void Error(int code, const QString& text);
    /// A refused entry was shown or is gone again.
    void RefusedChanged(bool refused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateReadOnly();
    void confirm();
    void refuse(int code, const QString& reason);
    /// Drops typing or a refused entry and shows the node's value; true when there was one.
    bool dropEntry();
    void clearRefused();
    void showValue();
    /// The value changed: shown at once outside the network's tick, once the tick has returned
    /// inside it (one showing for all of the tick's changes).
    void valueChanged();

    QLabel* m_description;
    QLineEdit* m_edit;
    QLabel* m_unit;
    QPointer<netlib::ValueObj> m_value;
    int m_parameter = 0;
    QString m_paramKey;
    QString m_userDescription;
    QString m_userUnit;
    QString m_toolTip;
    QString m_initialText;
    bool m_useLimits = true;
    bool m_enabled = true;
    bool m_active = true;
    int m_signLock = 0;
    int m_displayMode = ApplicationView;
    int m_index = 0;
    bool m_refused = false;
    QString m_refusedReason;
    int m_unitsFontScale = 100;
    platform::AfterTickOnce m_showAfterTick; ///< a showing waits for the network's tick to return

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyUnitsFont();
};

} // namespace controls
