/*
 * Reads and writes a group of bits, either inside an owning ValueObj or, without an owner, in the
 * field's own number. Both setters end in write, which cuts the number to the field's width before
 * it is stored or handed to the owner. Names given to values serve both the text shown and the
 * list of choices.
 */
#include "netlib/api/FieldObj.h"

#include "netlib/api/OutsideError.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"

namespace netlib {

FieldObj::FieldObj(QObject* parent) : NetObject(parent) {
}

FieldObj::FieldObj(ValueObj* owner, const QString& name, int bitPosition, int bitWidth)
    : m_owner(owner), m_name(name), m_bitPosition(bitPosition), m_bitWidth(bitWidth) {
}

std::uint64_t FieldObj::mask() const {
    // A width of 4 gives 16 - 1 = 15. Width 64 needs its own case because shifting a 64-bit number
    // by 64 is undefined.
    return m_bitWidth >= 64 ? ~0ull : ((1ull << m_bitWidth) - 1);
}

std::int64_t FieldObj::FieldVal() const {
    if (m_owner) return static_cast<std::int64_t>(m_owner->bits(m_bitPosition, m_bitWidth));
    return m_ownValue;
}

void FieldObj::setFieldVal(std::int64_t v) {
    write(v, nullptr);
}

void FieldObj::setFieldVal(std::int64_t v, const UserEdit& user) {
    write(v, &user);
}

double FieldObj::rawWith(std::int64_t v) const {
    const std::uint64_t masked = static_cast<std::uint64_t>(v) & mask();
    return m_owner ? m_owner->rawWithBits(m_bitPosition, m_bitWidth, masked) : static_cast<double>(masked);
}

void FieldObj::write(std::int64_t v, const UserEdit* user) {
    // Bits beyond the width are dropped without an error: in a 4-bit field 18 becomes 2 and -1
    // becomes 15.
    const std::uint64_t masked = static_cast<std::uint64_t>(v) & mask();
    if (!m_owner) {
        // Compared after masking, so a number that cuts down to the present value raises no
        // UpdateView.
        if (static_cast<std::int64_t>(masked) == m_ownValue) return;
        m_ownValue = static_cast<std::int64_t>(masked);
        emit UpdateView(this);
        return;
    }
    try {
        if (user)
            m_owner->writeBits(m_bitPosition, m_bitWidth, masked, *user);
        else
            m_owner->writeBits(m_bitPosition, m_bitWidth, masked);
    } catch (const OutsideError& e) {
        // Listeners hear of the failure first, then the caller still gets the exception.
        emit UpdateError(e.number(), e.description());
        throw;
    }
}

QString FieldObj::FieldDescription() const {
    return m_explanation.isEmpty() ? m_name : m_name + QStringLiteral(" - ") + m_explanation;
}

QString FieldObj::ValueText() const {
    return ValueTextOf(FieldVal());
}

QString FieldObj::ValueTextOf(std::int64_t v) const {
    const auto it = m_names.constFind(v);
    return it == m_names.cend() ? QString::number(v) : it.value();
}

void FieldObj::addValueName(std::int64_t v, const QString& name, bool offered) {
    m_names.insert(v, name);
    // The field is the item's parent and so deletes it.
    auto* item = new ValNumObj(static_cast<int>(v), name, this);
    item->setOffered(offered);
    m_choices.append(item, name);
}

void FieldObj::RefreshField() {
    if (m_owner) m_owner->Refresh();
}

} // namespace netlib
