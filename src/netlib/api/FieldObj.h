#pragma once
// A named bit field of a register value. FieldVal reads the owning value; a write
// masks to the field width and writes the owning value at once. UpdateView is
// raised on every real change of the field's value. A FieldObj created on its own
// holds its own value (0 at first).

#include "netlib/api/NetList.h"
#include "netlib/api/NetObject.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <cstdint>

namespace netlib {

class UserEdit;
class ValueObj;
class ValNumObj;

class FieldObj : public NetObject {
    Q_OBJECT
public:
    explicit FieldObj(QObject* parent = nullptr);
    FieldObj(ValueObj* owner, const QString& name, int bitPosition, int bitWidth);
    QString typeName() const override { return QStringLiteral("FieldObj"); }

    ValueObj* owner() const { return m_owner; }

    std::int64_t FieldVal() const;
    void setFieldVal(std::int64_t v);
    /// The user's write of v (EditGuard: refused while the node's edit policy refuses it).
    void setFieldVal(std::int64_t v, const UserEdit& user);
    /// The owning value's raw value once v is written into the field (v itself without an owner).
    double rawWith(std::int64_t v) const;

    QString FieldName() const { return m_name; }
    /// "Name - explanation".
    QString FieldDescription() const;
    void setExplanation(const QString& text) { m_explanation = text; }
    int FieldNumber() const { return m_bitPosition; }
    int BitPosition() const { return m_bitPosition; }
    int BitOffset() const { return m_bitPosition; }
    int BitWidth() const { return m_bitWidth; }
    bool Highlight() const { return m_highlight; }
    void setHighlight(bool on) { m_highlight = on; }

    /// Name of the present value; the number as text when it has no name.
    QString ValueText() const;
    QString ValueTextOf(std::int64_t v) const;
    QString ValueName(std::int64_t i) const { return ValueTextOf(i); }
    /// Adds a named value; it is also offered as a choice.
    void addValueName(std::int64_t v, const QString& name, bool offered = true);
    const NetList<ValNumObj>& ValueChoices() const { return m_choices; }
    const NetList<ValNumObj>& FieldChoices() const { return m_choices; }

    void RefreshField();
    void Refresh() { RefreshField(); }

    /// Mask of the field width.
    std::uint64_t mask() const;

signals:
    void UpdateView(netlib::FieldObj* field);
    void UpdateError(std::int32_t code, const QString& description);

private:
    friend class ValueObj;
    void setOwner(ValueObj* owner) { m_owner = owner; }
    void write(std::int64_t v, const UserEdit* user);

    ValueObj* m_owner = nullptr;
    QString m_name;
    QString m_explanation;
    int m_bitPosition = 0;
    int m_bitWidth = 1;
    bool m_highlight = false;
    std::int64_t m_ownValue = 0;
    QMap<std::int64_t, QString> m_names;
    NetList<ValNumObj> m_choices;
};

} // namespace netlib
