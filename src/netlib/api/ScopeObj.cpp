/*
 * Creates the three acquisitions a scope owns, has both references resend their samples before it
 * asks for a display refresh, and stops only the live one on release.
 */
#include "netlib/api/ScopeObj.h"

#include "netlib/api/DataAcq.h"

namespace netlib {

ScopeObj::ScopeObj(QObject* parent)
    : NetObject(parent), m_live(std::make_unique<DataAcq>()), m_ref0(std::make_unique<DataAcq>()),
      m_ref1(std::make_unique<DataAcq>()) {
}

ScopeObj::~ScopeObj() = default;

void ScopeObj::UpdateRefs() {
    m_ref0->resend();
    m_ref1->resend();
    emit RefreshDisplay();
}

void ScopeObj::Release() {
    m_live->StopAcq();
}

} // namespace netlib
