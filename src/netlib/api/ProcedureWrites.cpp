#include "netlib/api/ProcedureWrites.h"

#include "netlib/api/EditGuard.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QThread>

namespace netlib {

namespace {

thread_local const ProcedureWrites* tInnermost = nullptr;

int eventLoopLevel() {
    const QThread* thread = QThread::currentThread();
    return thread ? thread->loopLevel() : 0;
}

} // namespace

ProcedureWrites::ProcedureWrites(QString owner)
    : m_owner(std::move(owner)), m_outer(tInnermost), m_loopLevel(eventLoopLevel()) {
    tInnermost = this;
}

ProcedureWrites::~ProcedureWrites() {
    tInnermost = m_outer;
}

const QString* ProcedureWrites::current() {
    // A message box or dialog the procedure opens runs an event loop of its own: what is written
    // from there (the user's edits, a script's statement) is no procedure's.
    if (!tInnermost || tInnermost->m_loopLevel != eventLoopLevel()) return nullptr;
    return &tInnermost->m_owner;
}

void vetNodeWrite(const ValueObj& v, double newValue) {
    EditGuard::check(v, newValue,
                     QStringLiteral("ValueObj:%1").arg(v.ParamName().isEmpty() ? QString::number(v.Number()) : v.ParamName()));
}

} // namespace netlib
