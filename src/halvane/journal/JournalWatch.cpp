/*
 * Latches whether a setting showed anything but the value held: each ValueChanged compares again,
 * and the first difference, or a read that throws, sets the flag for good and disconnects.
 */
#include "halvane/journal/JournalWatch.h"

#include "netlib/api/ValueObj.h"

#include <exception>

namespace halvane {

std::shared_ptr<JournalWatch> JournalWatch::of(netlib::ValueObj& p, Read read, double held) {
    return std::shared_ptr<JournalWatch>(new JournalWatch(p, std::move(read), held));
}

JournalWatch::JournalWatch(netlib::ValueObj& p, Read read, double held)
    : m_source(&p), m_read(std::move(read)), m_held(held) {
    seen();
    if (!m_changed) m_connection = QObject::connect(&p, &netlib::ValueObj::ValueChanged, [this](double) { seen(); });
}

JournalWatch::~JournalWatch() {
    QObject::disconnect(m_connection);
}

void JournalWatch::seen() {
    bool same = false;
    try {
        same = m_read() == m_held;
    } catch (const std::exception&) {
        // Not readable now: what the motor keeps is not known.
    }
    if (same) return;
    m_changed = true;
    QObject::disconnect(m_connection);
}

bool JournalWatch::changed(const netlib::ValueObj* p) const {
    // The QPointer turns null when its object is deleted, so a new object at the same address is
    // not taken for the one watched.
    return m_changed || !m_source || m_source.data() != p;
}

} // namespace halvane
