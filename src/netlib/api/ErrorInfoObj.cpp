#include "netlib/api/ErrorInfoObj.h"

#include "netlib/api/OutsideError.h"

namespace netlib {

ErrorInfoObj::ErrorInfoObj(QObject* parent) : NetObject(parent) {
}

void ErrorInfoObj::SetFromErr(const OutsideError& err) {
    m_code = err.number();
    m_text = err.description();
    m_caption = err.source();
}

} // namespace netlib
