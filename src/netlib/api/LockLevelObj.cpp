/*
 * Stores the new level before raising Changed(), so a slot that reads Level() sees it.
 */
#include "netlib/api/LockLevelObj.h"

namespace netlib {

LockLevelObj::LockLevelObj(int level, QObject* parent) : NetObject(parent), m_level(level) {
}

void LockLevelObj::setLevel(int level) {
    if (level == m_level) return;
    m_level = level;
    emit Changed();
}

} // namespace netlib
