/*
 * Hands out numbered values and lets the owner accept or refuse each change through signals. Item
 * creates a value, has the owner fill it and only then connects it to changed, so setting the
 * first value is not reported. m_previous holds the last accepted value of each number, which
 * changed restores after a refusal.
 */
#include "netlib/api/XmlValueWriter.h"

#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValueObj.h"

namespace netlib {

XmlValueWriter::XmlValueWriter(QObject* parent) : NetObject(parent) {
}

XmlValueWriter::~XmlValueWriter() = default;

ValueObj* XmlValueWriter::Item(int number) {
    if (ValueObj* v = m_items.value(number)) return v;
    auto* v = new ValueObj(this);
    v->setNumber(number);
    // Stored before the signal goes out, so a handler that asks for the same number gets this
    // object and not a second one.
    m_items.insert(number, v);
    bool processed = false;
    double initial = 0;
    try {
        emit InitializeValue(v, processed, initial);
    } catch (const OutsideError& e) {
        // the owner's failure stays with the owner: the value starts from what initial holds
        m_lastErrorCode = e.number();
        m_lastErrorText = e.description();
    }
    v->setInitialValue(initial);
    m_previous.insert(number, v->raw());
    connect(v, &ValueObj::ValueChanged, this,
            [this, v](double) { changed(v, m_previous.value(v->Number())); });
    return v;
}

void XmlValueWriter::changed(ValueObj* v, double oldValue) {
    if (m_reverting) return;
    bool processed = false;
    int errCode = 0;
    QString errMsg;
    try {
        emit BaseValueChanged1(v, processed, errCode, errMsg);
    } catch (const OutsideError& e) {
        // An error raised with number 0 still has to count as a refusal.
        errCode = e.number() != 0 ? e.number() : NetErrors::WriteFailed;
        errMsg = e.description();
    }
    if (errCode == 0) {
        m_previous.insert(v->Number(), v->raw());
        return;
    }
    m_lastErrorCode = errCode;
    m_lastErrorText = errMsg;
    m_reverting = true;
    v->setFromNode(oldValue);
    m_reverting = false;
}

} // namespace netlib
