#pragma once
// Editors of one named bit field of a bound value: DalFieldEditor shows the
// field's name as its caption and the field's offered values in a drop-down
// list, FieldRadioGrpEditor as a row of
// option buttons in a captioned frame. Both show the field's present value and
// follow its UpdateView; a choice the user makes writes FieldVal. A missing field
// (or no value) shows nothing and writes nothing; a value arriving from the node
// is only shown, never written back. A choice refused because a procedure holds
// the field goes back to the motor's and the reason is shown (controls::UserWrite).

#include "netlib/api/FieldObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <cstdint>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;

namespace netlib {
class FieldObj;
class ValueObj;
} // namespace netlib

namespace controls {

class FieldEditorBase : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Parameter READ Parameter WRITE setParameter)
    Q_PROPERTY(QString FieldKey READ FieldKey WRITE setFieldKey)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEditorEnabled)

public:
    int Parameter() const { return m_parameter; }
    void setParameter(int number) { m_parameter = number; }
    /// The name of the field edited.
    QString FieldKey() const { return m_fieldKey; }
    void setFieldKey(const QString& key);
    netlib::ValueObj* ValueRef() const { return m_value.data(); }
    /// Binds the editor to value (null unbinds).
    void setValueRef(netlib::ValueObj* value);
    void setValueObjRef(netlib::ValueObj* value) { setValueRef(value); }
    bool Enabled() const { return m_enabled; }
    void setEditorEnabled(bool on);
    /// The bound field, or null when unbound or the value has no such field.
    netlib::FieldObj* field() const;

signals:
    /// A choice of the user was written.
    void Change();
    void Error(int code, const QString& text);

protected:
    explicit FieldEditorBase(QWidget* parent);
    /// Rebuilds the choices (none when field is null) and marks the present value.
    virtual void showChoices(netlib::FieldObj* field) = 0;
    virtual void showCurrent(std::int64_t value) = 0;
    virtual void enableChoices(bool on) = 0;
    /// The user chose value: written when bound, the field exists and it differs.
    void choose(std::int64_t value);
    void refresh();

private:
    QPointer<netlib::ValueObj> m_value;
    int m_parameter = 0;
    QString m_fieldKey;
    bool m_enabled = true;
};

class DalFieldEditor : public FieldEditorBase {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "DalFieldEditor")
    Q_PROPERTY(QString UserDescription READ UserDescription WRITE setUserDescription)
public:
    explicit DalFieldEditor(QWidget* parent = nullptr);
    QComboBox* list() const { return m_list; }
    /// The caption shown before the list; empty = the field's own name.
    QString UserDescription() const { return m_userDescription; }
    void setUserDescription(const QString& text);
    /// The caption as shown.
    QString descriptionText() const;

protected:
    void showChoices(netlib::FieldObj* field) override;
    void showCurrent(std::int64_t value) override;
    void enableChoices(bool on) override;

private:
    QLabel* m_description;
    QComboBox* m_list;
    QString m_userDescription;
};

class FieldRadioGrpEditor : public FieldEditorBase {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "FieldRadioGrpEditor")
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
public:
    explicit FieldRadioGrpEditor(QWidget* parent = nullptr);
    QString Caption() const;
    void setCaption(const QString& text);
    QButtonGroup* buttons() const { return m_buttons; }

protected:
    void showChoices(netlib::FieldObj* field) override;
    void showCurrent(std::int64_t value) override;
    void enableChoices(bool on) override;

private:
    QGroupBox* m_frame;
    QHBoxLayout* m_row;
    QButtonGroup* m_buttons;
};

} // namespace controls
