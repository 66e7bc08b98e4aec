/*
 * Builds the what() text once, at construction, so that what() can return it without allocating or
 * throwing.
 */
#include "netlib/api/OutsideError.h"

namespace netlib {

OutsideError::OutsideError(std::int32_t number, QString source, QString description)
    : m_number(number), m_source(std::move(source)), m_description(std::move(description)) {
    // The unsigned cast keeps negative numbers at eight hex digits: -1 gives 0xffffffff.
    m_what = QStringLiteral("0x%1 %2: %3")
                 .arg(static_cast<std::uint32_t>(m_number), 8, 16, QLatin1Char('0'))
                 .arg(m_source, m_description)
                 .toStdString();
}

} // namespace netlib
