/*
 * Builds the numbered, named list items and sets their reference to a ValueObj, which turns null
 * when that object is destroyed.
 */
#include "netlib/api/ValNumObj.h"

#include "netlib/api/ValueObj.h"

namespace netlib {

ValNumObj::ValNumObj(QObject* parent) : NetObject(parent) {
}

ValNumObj::ValNumObj(int number, const QString& name, QObject* parent)
    : NetObject(parent), m_number(number), m_name(name) {
}

void ValNumObj::setValueRef(ValueObj* v) {
    m_valueRef = v;
}

} // namespace netlib
