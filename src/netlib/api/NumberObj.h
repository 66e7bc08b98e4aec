#pragma once
// One numeric view of a ValueObj: the main view (raw units, e.g. counts) or the
// display view (AltValue = DisplayValue = DisplayNumber, in display units).
// Writing DblValue writes the owning value at once (on a node parameter: the node).

#include "netlib/api/NetObject.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

namespace netlib {

class UserEdit;
class ValueObj;

class NumberObj : public NetObject {
    Q_OBJECT
public:
    NumberObj(ValueObj* owner, bool displayView);
    QString typeName() const override { return QStringLiteral("NumberObj"); }

    ValueObj* owner() const { return m_owner; }
    bool isDisplayView() const { return m_display; }

    double DblValue() const;
    void setDblValue(double v);
    /// The user's write of v (EditGuard: refused while the node's edit policy refuses it).
    void setDblValue(double v, const UserEdit& user);
    void StoreDbl(double v) { setDblValue(v); }
    void StoreDouble(double v) { setDblValue(v); }
    void SetDbl(double v) { setDblValue(v); }

    /// Formatted value (DisplayFormat); the text of a text-valued parameter.
    QString Text() const;
    /// The text this view shows when the owning value's main view holds mainValue (a value
    /// noted earlier, shown as the windows show the present one); a text-valued parameter's
    /// text as it is.
    QString TextOf(double mainValue) const;
    /// TextOf(mainValue) with the unit after it ("0.392 A"), as messages name a value.
    QString TextWithUnitOf(double mainValue) const;
    void SetText(const QString& text);
    /// The user's write of text (EditGuard).
    void SetText(const QString& text, const UserEdit& user);
    QString UnitText(int style = 0) const;
    /// The value's name as the user reads it (its description; the short key when it has none).
    QString LabelText() const;
    QString CaptionText() const;
    double RawValue() const;
    /// Register bytes, index 0 = lowest byte.
    QByteArray RawBytes() const;
    QByteArray ValueBytes() const { return RawBytes(); }

    /// Sets the value and writes it to the node (through a working copy's link).
    void WriteValue(double v);
    /// Writes v as the parameter's committed (non-volatile) value.
    void CommitValue(double v);
    /// Re-reads the owning value from the node.
    void Reread();

    double MaxValue() const;
    double MinValue() const;

    QString DisplayFormat() const { return m_format; }
    void setDisplayFormat(const QString& f);

    QVariant ViewOption() const { return m_viewOption; }
    void setViewOption(const QVariant& v) { m_viewOption = v; }
    int StyleOption() const { return m_styleOption; }
    void setStyleOption(int v) { m_styleOption = v; }
    bool BoolOption() const { return m_boolOption; }
    void setBoolOption(bool v) { m_boolOption = v; }

    void setInitValue(double v);
    /// Name of the present value for enumerated values (the first field's value text).
    QString ValueName() const;

    QObject* ViewLink() const { return m_viewLink; }
    void setViewLink(QObject* o) { m_viewLink = o; }
    int ViewSetting() const { return m_viewSetting; }
    void setViewSetting(int v) { m_viewSetting = v; }

private:
    /// The raw value a write of v in this view's units gives.
    double rawOf(double v) const;
    void setText(const QString& text, const UserEdit* user);

    ValueObj* m_owner;
    bool m_display;
    QString m_format;
    QVariant m_viewOption;
    int m_styleOption = 0;
    bool m_boolOption = false;
    QPointer<QObject> m_viewLink;
    int m_viewSetting = 0;
};

} // namespace netlib
