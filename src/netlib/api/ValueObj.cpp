/*
 * Keeps one value as a raw number, a text and, for registers wider than 8 bytes, a byte array, and
 * lets its bit fields be read and written in place. A program's write passes checkProgramWrite,
 * then applyNew stores it and raises the events, and last the backend, if there is one, hears of
 * it through valueWritten. Updates from the node go straight to applyNew, with no checks. A copy
 * made by CopyTo has no backend: plain writes stay in it, and only commitRaw carries a value on to
 * the linked node parameter.
 */
#include "netlib/api/ValueObj.h"

#include "netlib/api/EditGuard.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ProcedureWrites.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueBackend.h"

#include <QtCore/QLocale>

#include <cmath>

namespace netlib {

namespace {

// Gives a mask of the lowest width bits, so 4 gives 0xF. Shifting a 64-bit number by 64 is
// undefined in C++, hence the separate case.
std::uint64_t widthMask(int width) {
    return width >= 64 ? ~0ull : ((1ull << width) - 1);
}

// Rounds to the nearest whole number, halves away from zero, and goes through a signed type so
// that a negative value becomes two's complement: -1 gives 64 set bits.
std::uint64_t toBits(double v) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(std::llround(v)));
}

// The index is the group number, so the order must stay. "Reserved" stands at both 7 and 11, so a
// name alone does not identify a group.
const char* const kGroupNames[] = {"Drive Information",
                                   "Motor",
                                   "Tuning",
                                   "Foldback",
                                   "Safety",
                                   "Miscellaneous",
                                   "Not Displayed",
                                   "Reserved",
                                   "Monitor",
                                   "Logic Backup",
                                   "Factory",
                                   "Reserved",
                                   "Configuration",
                                   "Highlighted",
                                   "Status",
                                   "I/O",
                                   "Motion Constraints",
                                   "Jerk Limiting"};

} // namespace

ValueObj::ValueObj(QObject* parent)
    : NetObject(parent), m_main(std::make_unique<NumberObj>(this, false)),
      m_alt(std::make_unique<NumberObj>(this, true)), m_lock(std::make_unique<LockLevelObj>(0)) {
}

// Defined here because the header only forward-declares NumberObj and FieldObj, and unique_ptr
// needs the complete types to delete them.
ValueObj::~ValueObj() = default;

FieldObj* ValueObj::Field(const QString& name) const {
    return m_fieldList.Find(name);
}

// m_fields owns the field and m_fieldList finds it by name, so both must be filled together. The
// returned pointer is not the caller's to delete and ends when CopyTo rebuilds this value's
// layout.
FieldObj* ValueObj::addField(const QString& name, int bitPosition, int bitWidth, const QString& explanation) {
    auto field = std::make_unique<FieldObj>(this, name, bitPosition, bitWidth);
    field->setExplanation(explanation);
    FieldObj* raw = field.get();
    m_fields.push_back(std::move(field));
    m_fieldList.append(raw, name);
    return raw;
}

// Does nothing for a local value, whose last error stays as it was. A successful re-read clears
// the earlier error. The error is stored after reread returns, so handlers of events raised during
// the re-read still see the previous one.
void ValueObj::Refresh() {
    if (!m_backend) return;
    const std::int32_t err = m_backend->reread(*this);
    m_lastError = err;
    m_lastErrorText = err ? NetErrors::ErrorText(err) : QString();
}

void ValueObj::RefreshViews() {
    emit ViewsRefresh();
}

// A number outside the table still gets a usable text: 18 gives "Group 18".
QString ValueObj::GroupName(int group) {
    if (group < 0 || group >= static_cast<int>(std::size(kGroupNames)))
        return QStringLiteral("Group %1").arg(group);
    return QString::fromLatin1(kGroupNames[group]);
}

std::vector<std::unique_ptr<ValNumObj>> ValueObj::ParamGroups() {
    std::vector<std::unique_ptr<ValNumObj>> list;
    for (int g = 0; g < static_cast<int>(std::size(kGroupNames)); ++g) {
        auto item = std::make_unique<ValNumObj>(g, GroupName(g));
        // The sort key is padded to two digits so that sorting as text follows the numbers: "02"
        // comes before "10", where "2" would come after it.
        item->setStrVal(QStringLiteral("%1").arg(g, 2, 10, QLatin1Char('0')));
        list.push_back(std::move(item));
    }
    return list;
}

void ValueObj::setDescription(const QString& s) {
    if (s == m_description) return;
    m_description = s;
    emit ContentChanged(m_value);
}

void ValueObj::setUnits(const QString& s) {
    if (s == m_units) return;
    m_units = s;
    emit ContentChanged(m_value);
}

// Only the display view changes, so ContentChanged is raised, with the unchanged raw value, and
// ValueChanged is not. A scale of 0 is stored as 1.
void ValueObj::setDisplayScale(double scale, const QString& units) {
    if (scale == m_displayScale && units == m_displayUnits) return;
    m_displayScale = scale == 0 ? 1.0 : scale;
    m_displayUnits = units;
    emit ContentChanged(m_value);
}

void ValueObj::setLimits(double min, double max) {
    m_min = min;
    m_max = max;
}

// Going wider than 8 bytes starts with a zeroed register, whatever bytes were there before; the
// number in m_value is left alone and no event is raised. Set the width before the contents.
void ValueObj::setByteWidth(int bytes) {
    m_byteWidth = bytes;
    if (bytes > 8)
        m_wide = QByteArray(bytes, '\0');
    else
        m_wide.clear();
}

// Lowest byte first: 513 in a 4-byte register gives 01 02 00 00, and -1 gives four bytes of FF.
QByteArray ValueObj::bytes() const {
    if (m_byteWidth > 8) return m_wide;
    QByteArray out(m_byteWidth, '\0');
    const std::uint64_t b = toBits(m_value);
    for (int i = 0; i < m_byteWidth; ++i)
        out[i] = static_cast<char>((b >> (8 * i)) & 0xFF);
    return out;
}

// Position 0 is the lowest bit of the first byte. In a wide register the field may cross bytes:
// bit 35 is bit 3 of byte 4. Bits past the end of the register read as 0, and at most 64 bits are
// returned.
std::uint64_t ValueObj::bits(int position, int width) const {
    if (m_byteWidth > 8) {
        std::uint64_t v = 0;
        for (int i = 0; i < width && i < 64; ++i) {
            const int bit = position + i;
            const int byte = bit / 8;
            if (byte < m_wide.size() && (static_cast<unsigned char>(m_wide[byte]) >> (bit % 8)) & 1)
                v |= 1ull << i;
        }
        return v;
    }
    // A shift by 64 or more would be undefined, so such a position reads as 0.
    if (position >= 64) return 0;
    return (toBits(m_value) >> position) & widthMask(width);
}

ValueObj::Snapshot ValueObj::snapshot() const {
    return {m_value, m_wide, m_text};
}

// The values follow the order of m_fields, which lets emitChanges compare them by index.
std::vector<std::int64_t> ValueObj::fieldValues() const {
    std::vector<std::int64_t> values;
    values.reserve(m_fields.size());
    for (const auto& f : m_fields)
        values.push_back(f->FieldVal());
    return values;
}

// Compares with the state before the change and raises the value's own events first, then
// UpdateView for the fields that differ. A change of text alone raises ValueChanged as well.
void ValueObj::emitChanges(const Snapshot& before, const std::vector<std::int64_t>& fieldsBefore) {
    const bool changed = before.value != m_value || before.bytes != m_wide || before.text != m_text;
    if (!changed) return;
    // Handlers run inside these calls and may write the value again; the copy makes all three
    // signals carry the same number.
    const double v = m_value;
    emit ValueChanged(v);
    emit Changed(v);
    emit ContentChanged(v);
    for (std::size_t i = 0; i < m_fields.size() && i < fieldsBefore.size(); ++i) {
        FieldObj* f = m_fields[i].get();
        if (f->FieldVal() != fieldsBefore[i]) emit f->UpdateView(f);
    }
}

// Every change of the number, the wide bytes or the text in use passes through here, so the events
// are raised in one place. Null wideBytes mean that the register bytes stay as they are.
void ValueObj::applyNew(double v, const QByteArray& wideBytes, const QString& text, bool) {
    // The same value again (a status register published on every tick) changes nothing and
    // tells no one: no copy of the fields to compare.
    const bool sameBytes = m_byteWidth <= 8 || wideBytes.isNull() || wideBytes == m_wide;
    // -0.0 equals 0.0, so the sign is compared too and a new sign is stored; emitChanges then sees
    // equal numbers and raises nothing. NaN never equals itself, so it counts as a change each
    // time.
    if (v == m_value && std::signbit(v) == std::signbit(m_value) && sameBytes && text == m_text) return;
    // Both copies must be taken before the members are overwritten, or there is nothing to compare
    // with.
    const Snapshot before = snapshot();
    const auto fieldsBefore = fieldValues();
    m_value = v;
    if (m_byteWidth > 8 && !wideBytes.isNull()) m_wide = wideBytes;
    m_text = text;
    emitChanges(before, fieldsBefore);
}

NetAdapter* ValueObj::network() const {
    return m_backend ? m_backend->adapter() : nullptr;
}

// Throws at the first check that refuses and changes nothing itself, so callers must run it before
// applyNew. A local value skips the read-only, lock level and backend checks but is still held to
// its range.
void ValueObj::checkProgramWrite(double newValue, const UserEdit* user) const {
    const QString source =
        QStringLiteral("ValueObj:%1").arg(m_name.isEmpty() ? QString::number(m_number) : m_name);
    if (m_backend) {
        if (m_readOnly)
            throw OutsideError(NetErrors::ReadOnly, source, NetErrors::ErrorText(NetErrors::ReadOnly));
        // The access level must be at least the lock level: a value locked at 2 is refused at
        // level 1 and accepted at 2.
        if (m_lock->Level() > m_backend->accessLevel())
            throw OutsideError(NetErrors::AccessDenied, source,
                               NetErrors::ErrorText(NetErrors::AccessDenied));
        // A setting a procedure holds, whoever writes it (see EditGuard).
        vetNodeWrite(*this, newValue);
    }
    // A value of a node's setting that is no parameter (the stimulus generator's), whoever writes it.
    if (m_guardOwner && newValue != m_value) EditGuard::check(*m_guardOwner, m_guardSetting, source);
    // The off value passes although it lies outside the limits: with limits 10 to 100 and off
    // value 0, 0 is accepted and 5 is refused. Text values have no numeric range to check.
    if (m_rangeCheck && !m_isText && (!allows(newValue) || std::isnan(newValue)))
        throw OutsideError(NetErrors::ValueOutOfRange, source,
                           m_hasOff ? QStringLiteral("Value out of range (%1, or %2 to %3)").arg(m_off).arg(m_min).arg(m_max)
                                    : QStringLiteral("Value out of range (%1 to %2)").arg(m_min).arg(m_max));
    // A fraction is refused, not rounded: 2.5 throws while 3.0 passes.
    if (m_rangeCheck && !m_isText && m_integer && newValue != std::trunc(newValue))
        throw OutsideError(NetErrors::ValueOutOfRange, source,
                           QStringLiteral("Not a whole number: %1 (the setting takes whole numbers only)")
                               .arg(QString::number(newValue, 'g', QLocale::FloatingPointShortest)));
    // The node is asked last, so it judges only values that passed the checks above.
    if (m_backend) m_backend->checkWrite(*this, newValue);
}

std::optional<double> ValueObj::KeptValue() const {
    if (!m_backend) return std::nullopt;
    return m_backend->keptValue(*this);
}

std::optional<double> ValueBackend::keptValue(const ValueObj&) const {
    return std::nullopt;
}

void ValueObj::writeRaw(double v) {
    write(v, nullptr);
}

void ValueObj::writeRaw(double v, const UserEdit& user) {
    write(v, &user);
}

// The backend hears of the write after the events were raised, and also when the value was the
// same and applyNew raised none. If a check throws, neither happens.
void ValueObj::write(double v, const UserEdit* user) {
    // In a 12-byte register this replaces bytes 0 to 3 and keeps bytes 4 to 11.
    if (m_byteWidth > 8) {
        // A wide register written as a number: its low 32 bits.
        writeField(0, 32, toBits(v), user);
        return;
    }
    checkProgramWrite(v, user);
    const double old = m_value;
    applyNew(v, {}, m_text, true);
    if (m_backend) m_backend->valueWritten(*this, old);
}

void ValueObj::writeBits(int position, int width, std::uint64_t fieldValue) {
    writeField(position, width, fieldValue, nullptr);
}

void ValueObj::writeBits(int position, int width, std::uint64_t fieldValue, const UserEdit& user) {
    writeField(position, width, fieldValue, &user);
}

// Works out the register with one field replaced and changes nothing, so the result can be checked
// before it is stored. Bits of fieldValue beyond width are dropped, or they would spill into the
// neighbouring field. With 0x0F stored, writing 0xA at position 4, width 4, gives 0xAF, or 175.
ValueObj::Bits ValueObj::withBits(int position, int width, std::uint64_t fieldValue) const {
    const std::uint64_t mask = widthMask(width);
    fieldValue &= mask;
    if (m_byteWidth > 8) {
        QByteArray next = m_wide;
        for (int i = 0; i < width; ++i) {
            const int bit = position + i;
            const int byte = bit / 8;
            if (byte >= next.size()) break;
            unsigned char c = static_cast<unsigned char>(next[byte]);
            if ((fieldValue >> i) & 1)
                c |= static_cast<unsigned char>(1u << (bit % 8));
            else
                c &= static_cast<unsigned char>(~(1u << (bit % 8)));
            next[byte] = static_cast<char>(c);
        }
        // The number that stands for a wide register is its first four bytes, lowest first and
        // unsigned.
        std::uint32_t low = 0;
        for (int i = 0; i < 4; ++i)
            low |= static_cast<std::uint32_t>(static_cast<unsigned char>(next[i])) << (8 * i);
        return {static_cast<double>(low), next};
    }
    std::uint64_t b = toBits(m_value);
    b = (b & ~(mask << position)) | (fieldValue << position);
    // A negative value comes out of toBits with its upper bits set; cutting to the register width
    // removes them, so -1 in 4 bytes becomes 0xFFFFFFFF.
    if (m_byteWidth < 8) b &= widthMask(8 * m_byteWidth);
    // A minimum below 0 marks the register as signed. For 4 bytes, 0xFFFFFFFF is then read as -1;
    // left as 4294967295 it would fail the default limits.
    const bool signedRange = m_min < 0;
    double next = static_cast<double>(b);
    if (signedRange && m_byteWidth == 4)
        next = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(b)));
    return {next, {}};
}

double ValueObj::rawWithBits(int position, int width, std::uint64_t fieldValue) const {
    return withBits(position, width, fieldValue).value;
}

// The checks see the whole register's new number, not the field's, so limits and whole-number
// rules apply to the combined value.
void ValueObj::writeField(int position, int width, std::uint64_t fieldValue, const UserEdit* user) {
    const Bits next = withBits(position, width, fieldValue);
    checkProgramWrite(next.value, user);
    const double old = m_value;
    applyNew(next.value, next.wide, m_text, true);
    if (m_backend) m_backend->valueWritten(*this, old);
}

void ValueObj::writeText(const QString& text) {
    writeTextAs(text, nullptr);
}

void ValueObj::writeText(const QString& text, const UserEdit& user) {
    writeTextAs(text, &user);
}

// The number goes through the checks unchanged and stays as it is; only the text is replaced.
void ValueObj::writeTextAs(const QString& text, const UserEdit* user) {
    checkProgramWrite(m_value, user);
    const double old = m_value;
    applyNew(m_value, {}, text, true);
    if (m_backend) m_backend->valueWritten(*this, old);
}

void ValueObj::PutValue(double v) {
    writeRaw(v);
}

// For a node parameter the checked write comes first, so a refused write throws before anything is
// committed.
void ValueObj::commitRaw(double v) {
    if (m_backend) {
        writeRaw(v);
        m_backend->commit(*this, v);
        return;
    }
    // The node parameter goes first: if it refuses, the exception leaves this copy at its old
    // value. The copy itself then takes the value without checks of its own.
    if (m_link) m_link->commitRaw(v);
    applyNew(v, {}, m_text, true);
}

void ValueObj::setFromNode(double v) {
    applyNew(v, {}, m_text, false);
}

// Input that is too long is cut to the register width and input that is too short is filled with
// zero bytes. The number is taken from the first four bytes, lowest first: 01 02 00 00 gives 513.
void ValueObj::setBytesFromNode(const QByteArray& b) {
    QByteArray next = b.left(m_byteWidth);
    if (next.size() < m_byteWidth) next.append(QByteArray(m_byteWidth - next.size(), '\0'));
    std::uint32_t low = 0;
    for (int i = 0; i < 4 && i < next.size(); ++i)
        low |= static_cast<std::uint32_t>(static_cast<unsigned char>(next[i])) << (8 * i);
    applyNew(low, next, m_text, false);
}

void ValueObj::setTextFromNode(const QString& text) {
    applyNew(m_value, {}, text, false);
}

void ValueObj::setBitsFromNode(int position, int width, std::uint64_t fieldValue) {
    const std::uint64_t mask = widthMask(width);
    fieldValue &= mask;
    if (m_byteWidth > 8) {
        // The field already holds it (a status register published on every tick): no copy.
        if (width <= 64 && bits(position, width) == fieldValue) return;
        QByteArray next = m_wide;
        for (int i = 0; i < width; ++i) {
            const int bit = position + i;
            if (bit / 8 >= next.size()) break;
            unsigned char c = static_cast<unsigned char>(next[bit / 8]);
            c = ((fieldValue >> i) & 1) ? (c | (1u << (bit % 8))) : (c & ~(1u << (bit % 8)));
            next[bit / 8] = static_cast<char>(c);
        }
        // Goes through the byte setter so that the number is worked out again from the new bytes.
        setBytesFromNode(next);
        return;
    }
    std::uint64_t b = toBits(m_value);
    b = (b & ~(mask << position)) | (fieldValue << position);
    applyNew(static_cast<double>(b), {}, m_text, false);
}

void ValueObj::setInitialValue(double v) {
    applyNew(v, {}, m_text, false);
}

// The target becomes a local value: its backend is dropped, so it must not be a parameter that a
// node still serves. The descriptive members are set without events; only the final applyNew
// raises them. The range-check switch and the guard set by guardAs are not copied.
void ValueObj::CopyTo(ValueObj* target, const QVariant&) const {
    if (!target || target == this) return;
    target->m_number = m_number;
    target->m_name = m_name;
    target->m_description = m_description;
    target->m_units = m_units;
    target->m_displayUnits = m_displayUnits;
    target->m_displayScale = m_displayScale;
    target->m_driveParamNum = m_driveParamNum;
    target->m_group = m_group;
    target->m_valueType = m_valueType;
    target->m_min = m_min;
    target->m_max = m_max;
    target->m_hasOff = m_hasOff;
    target->m_off = m_off;
    target->m_integer = m_integer;
    target->m_volatile = m_volatile;
    target->m_readOnly = m_readOnly;
    target->m_excluded = m_excluded;
    target->m_isText = m_isText;
    target->m_lock->setLevel(m_lock->Level());
    target->m_main->setDisplayFormat(m_main->DisplayFormat());
    target->m_alt->setDisplayFormat(m_alt->DisplayFormat());
    target->m_backend = nullptr;
    // A copy of a node parameter links to it. A copy of a copy takes over the same link, so
    // commitRaw still reaches the node parameter and not the copy in between.
    target->m_link = m_backend ? const_cast<ValueObj*>(this) : m_link.data();

    // Field layout: keep the target's field objects when the layout is the same.
    bool sameLayout = target->m_fields.size() == m_fields.size();
    // The layout counts as the same only if name, position and width agree field by field, in the
    // same order. Keeping the objects leaves pointers to them valid.
    for (std::size_t i = 0; sameLayout && i < m_fields.size(); ++i) {
        const FieldObj* a = m_fields[i].get();
        const FieldObj* b = target->m_fields[i].get();
        sameLayout = a->FieldName() == b->FieldName() && a->BitPosition() == b->BitPosition() &&
                     a->BitWidth() == b->BitWidth();
    }
    if (!sameLayout) {
        // The list holds plain pointers to the fields, so it is emptied before their owner
        // destroys them.
        target->m_fieldList.clear();
        target->m_fields.clear();
        for (const auto& f : m_fields) {
            FieldObj* nf =
                target->addField(f->FieldName(), f->BitPosition(), f->BitWidth(), f->m_explanation);
            nf->setHighlight(f->Highlight());
            for (auto it = f->m_names.cbegin(); it != f->m_names.cend(); ++it) {
                const ValNumObj* choice = f->m_choices.Find(it.value());
                nf->addValueName(it.key(), it.value(), choice ? choice->Offered() : true);
            }
        }
    }
    // Only when the width differs, since setting it clears the wide bytes that applyNew compares
    // with. It must come before applyNew, which takes wide bytes only when the target is already
    // wider than 8.
    if (target->m_byteWidth != m_byteWidth) target->setByteWidth(m_byteWidth);
    target->applyNew(m_value, m_wide, m_text, false);
}

} // namespace netlib
