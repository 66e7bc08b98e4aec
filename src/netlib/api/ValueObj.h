#pragma once
// A parameter of a node (owned by the node, one object per number for the node's
// life) or a local value created on its own, possibly a working copy linked to a
// node parameter (CopyTo). Numeric views: Value (raw) and AltValue/DisplayValue/
// DisplayNumber (display units). Events are raised synchronously and only on a
// real change: ValueChanged, Changed, ContentChanged in that order, then UpdateView
// of each field whose value changed.

#include "netlib/api/EditGuard.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetList.h"
#include "netlib/api/NetObject.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace netlib {

class FieldObj;
class NetAdapter;
class NumberObj;
class ValNumObj;
class ValueBackend;

class ValueObj : public NetObject {
    Q_OBJECT
public:
    explicit ValueObj(QObject* parent = nullptr);
    ~ValueObj() override;
    QString typeName() const override { return QStringLiteral("ValueObj"); }

    // Numeric views.
    NumberObj* Value() const { return m_main.get(); }
    NumberObj* AltValue() const { return m_alt.get(); }
    NumberObj* DisplayValue() const { return m_alt.get(); }
    NumberObj* DisplayNumber() const { return m_alt.get(); }

    // Fields.
    /// The field of that name, or null.
    FieldObj* Field(const QString& name) const;
    const NetList<FieldObj>& Fields() const { return m_fieldList; }
    /// Adds a field (register layout); the value keeps the object.
    FieldObj* addField(const QString& name, int bitPosition, int bitWidth, const QString& explanation = {});

    // Reading back from the node.
    void Refresh();
    void RefreshValue() { Refresh(); }
    void RefreshViews();
    void Sync() { Refresh(); }
    bool BoolValue() const { return m_lastError == 0; }
    std::int32_t LastErrorCode() const { return m_lastError; }
    QString LastErrorText() const { return m_lastErrorText; }
    std::int32_t ValueErrCode() const { return m_lastError; }
    QString ValueErrText() const { return m_lastErrorText; }

    // Identity and description.
    int Number() const { return m_number; }
    void setNumber(int n) { m_number = n; }
    QString ParamName() const { return m_name; }
    void setParamName(const QString& s) { m_name = s; }
    int DriveParamNum() const { return m_driveParamNum; }
    void setDriveParamNum(int n) { m_driveParamNum = n; }
    int ParamGroup() const { return m_group; }
    void setParamGroup(int g) { m_group = g; }
    static QString GroupName(int group);
    /// A new list of the report groups (ValNumObj: NumVal, ItemName); owned by the caller.
    static std::vector<std::unique_ptr<ValNumObj>> ParamGroups();
    QString Description() const { return m_description; }
    void setDescription(const QString& s);
    QString Units() const { return m_units; }
    void setUnits(const QString& s);
    QString DisplayUnits() const { return m_displayUnits; }
    /// Display view = raw value × scale, with its own unit text.
    void setDisplayScale(double scale, const QString& units);
    double displayScale() const { return m_displayScale; }
    int ValueType() const { return m_valueType; }
    void setValueType(int t) { m_valueType = t; }

    bool IsVolatile() const { return m_volatile; }
    void setVolatile(bool on) { m_volatile = on; }
    bool IsReadOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool IsExcluded() const { return m_excluded; }
    void setExcluded(bool on) { m_excluded = on; }
    LockLevelObj* LockLevel() const { return m_lock.get(); }
    LockLevelObj* LockObj() const { return m_lock.get(); }
    bool TuningFlag() const { return m_tuningFlag; }
    void setTuningFlag(bool on) { m_tuningFlag = on; }
    bool RangeCheck() const { return m_rangeCheck; }
    void setRangeCheck(bool on) { m_rangeCheck = on; }
    bool GuardFlag() const { return m_guard; }
    void setGuardFlag(bool on) { m_guard = on; }
    bool LocalFlag() const { return m_localFlag; }
    void setLocalFlag(bool on) { m_localFlag = on; }
    void ValueStyle(int& style) const { style = m_valueStyle; }
    void setValueStyle(int s) { m_valueStyle = s; }
    int ValueFlags() const { return m_valueFlags; }
    void setValueFlags(int f) { m_valueFlags = f; }

    // Limits (raw units).
    double minValue() const { return m_min; }
    double maxValue() const { return m_max; }
    void setLimits(double min, double max);
    /// A value below the limits that the parameter also takes (its "off" setting,
    /// such as 0 for a safety limit that is switched off); none by default.
    bool hasOffValue() const { return m_hasOff; }
    double offValue() const { return m_off; }
    void setOffValue(double v) {
        m_hasOff = true;
        m_off = v;
    }
    /// Whether v (raw units) lies in the limits or is the off value.
    bool allows(double v) const { return (v >= m_min && v <= m_max) || (m_hasOff && v == m_off); }
    /// The register holds whole numbers only: a fraction in the raw units is refused
    /// (a write in display units that are scaled is rounded to the register).
    bool IsInteger() const { return m_integer; }
    void setInteger(bool on) { m_integer = on; }

    /// Writes v (raw units) to the node (or to the local value).
    void PutValue(double v);
    /// Copies number, value, field layout and values, description, limits,
    /// volatility and a link to this parameter into target (a local value).
    void CopyTo(ValueObj* target, const QVariant& option = {}) const;
    void FinishCopy() {}
    /// The node parameter a working copy was made from, or null.
    ValueObj* linkedSource() const { return m_link; }
    bool isNodeValue() const { return m_backend != nullptr; }
    /// The network of the node whose parameter this is (null for a local value).
    NetAdapter* network() const override;

    // Raw access used by the views and fields.
    double raw() const { return m_value; }
    /// Register width in bytes (4 unless set wider, e.g. 12 for an alert register).
    int byteWidth() const { return m_byteWidth; }
    void setByteWidth(int bytes);
    QByteArray bytes() const;
    std::uint64_t bits(int position, int width) const;
    /// The raw value a write of fieldValue into the bits at position gives (what writeBits writes).
    double rawWithBits(int position, int width, std::uint64_t fieldValue) const;
    bool isTextValue() const { return m_isText; }
    void setTextValue(bool on) { m_isText = on; }
    QString textValue() const { return m_text; }

    /// Writes through the checks (lock, the edit policy, range, the node's) and raises events.
    void writeRaw(double v);
    void writeBits(int position, int width, std::uint64_t fieldValue);
    void writeText(const QString& text);
    /// The user's write: the same checks (EditGuard: refused, with nothing written, while the
    /// policy refuses it; a value of the stimulus generator asks as its generator).
    void writeRaw(double v, const UserEdit& user);
    void writeBits(int position, int width, std::uint64_t fieldValue, const UserEdit& user);
    void writeText(const QString& text, const UserEdit& user);
    /// Commits v (raw units) as the non-volatile value.
    void commitRaw(double v);
    /// What the node keeps of this value over a power cycle (raw units), when it tells it; none for a
    /// local value (ValueBackend::keptValue).
    std::optional<double> KeptValue() const;

    // Node side (no checks, events on real change): the node's own updates.
    void bindBackend(ValueBackend* backend) { m_backend = backend; }
    void setFromNode(double v);
    void setBytesFromNode(const QByteArray& bytes);
    void setTextFromNode(const QString& text);
    void setBitsFromNode(int position, int width, std::uint64_t fieldValue);
    void setInitialValue(double v);
    /// A value of a node's setting that is no parameter (a value of the stimulus generator, owner):
    /// a user's write that changes it is checked as setting of owner (EditGuard::check).
    void guardAs(const NetObject* owner, EditGuard::NodeSetting setting) {
        m_guardOwner = owner;
        m_guardSetting = setting;
    }

signals:
    void ValueChanged(double newVal);
    void Changed(double newVal);
    void ContentChanged(double newVal);
    /// Every editor bound to this value should redisplay it.
    void ViewsRefresh();

private:
    struct Snapshot {
        double value;
        QByteArray bytes;
        QString text;
    };
    Snapshot snapshot() const;
    void applyNew(double v, const QByteArray& wideBytes, const QString& text, bool fromProgram);
    void emitChanges(const Snapshot& before, const std::vector<std::int64_t>& fieldsBefore);
    std::vector<std::int64_t> fieldValues() const;
    /// The checks of every write of newValue (user: the user's mark; the checks are the same).
    void checkProgramWrite(double newValue, const UserEdit* user) const;
    void write(double v, const UserEdit* user);
    void writeField(int position, int width, std::uint64_t fieldValue, const UserEdit* user);
    struct Bits {
        double value;
        QByteArray wide; ///< the register's bytes when wider than 8, else null
    };
    Bits withBits(int position, int width, std::uint64_t fieldValue) const;
    void writeTextAs(const QString& text, const UserEdit* user);

    std::unique_ptr<NumberObj> m_main;
    std::unique_ptr<NumberObj> m_alt;
    std::unique_ptr<LockLevelObj> m_lock;
    std::vector<std::unique_ptr<FieldObj>> m_fields;
    NetList<FieldObj> m_fieldList;

    ValueBackend* m_backend = nullptr;
    const NetObject* m_guardOwner = nullptr;
    EditGuard::NodeSetting m_guardSetting = EditGuard::NodeSetting::Generator;
    QPointer<ValueObj> m_link;

    int m_number = 0;
    QString m_name;
    QString m_description;
    QString m_units;
    QString m_displayUnits;
    double m_displayScale = 1.0;
    int m_driveParamNum = -1;
    int m_group = 5;
    int m_valueType = 0;
    double m_value = 0;
    double m_min = -2147483648.0;
    double m_max = 2147483647.0;
    bool m_hasOff = false;
    double m_off = 0;
    bool m_integer = false;
    int m_byteWidth = 4;
    QByteArray m_wide; // register bytes when wider than 8
    bool m_isText = false;
    QString m_text;
    bool m_volatile = false;
    bool m_readOnly = false;
    bool m_excluded = false;
    bool m_tuningFlag = false;
    bool m_rangeCheck = true;
    bool m_guard = false;
    bool m_localFlag = false;
    int m_valueStyle = 0;
    int m_valueFlags = 0;
    std::int32_t m_lastError = 0;
    QString m_lastErrorText;
};

} // namespace netlib
