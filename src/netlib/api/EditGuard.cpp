/*
 * Decides whether a setting may be written by finding the edit policy through the network's
 * library object and asking it for a reason. An empty reason lets the write pass, also where there
 * is no network, library object or policy; check turns any other into a Refused that carries a
 * function for asking again.
 */
#include "netlib/api/EditGuard.h"

#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetObject.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QPointer>

namespace netlib {

EditGuard::Policy::~Policy() {
    // A library object already destroyed reads as null here and is skipped. One that has since
    // been given another policy keeps it, as only a pointer to this policy is cleared.
    for (const QPointer<QObject>& o : m_guarded)
        if (auto* lib = qobject_cast<NetLib*>(o.data()); lib && lib->editPolicy() == this) lib->setEditPolicy(nullptr);
}

EditGuard::Refused::Refused(QString source, QString why, Recheck recheck)
    : OutsideError(NetErrors::AccessDenied, std::move(source), std::move(why)), m_recheck(std::move(recheck)) {}

const EditGuard::Policy* EditGuard::policyOf(const NetAdapter* network) {
    const NetLib* lib = network ? network->lib() : nullptr;
    return lib ? lib->editPolicy() : nullptr;
}

QString EditGuard::refusal(const ValueObj& p, double newValue) {
    const Policy* policy = policyOf(p.network());
    return policy ? policy->refusal(p, newValue) : QString();
}

QString EditGuard::refusal(const NetObject& owner, NodeSetting setting) {
    const Policy* policy = policyOf(owner.network());
    return policy ? policy->refusal(owner, setting) : QString();
}

void EditGuard::check(const ValueObj& p, double newValue, const QString& source) {
    if (QString why = refusal(p, newValue); !why.isEmpty()) throw Refused(source, std::move(why), recheck(p, newValue));
}

void EditGuard::check(const NetObject& owner, NodeSetting setting, const QString& source) {
    if (QString why = refusal(owner, setting); !why.isEmpty())
        throw Refused(source, std::move(why), recheck(owner, setting));
}

EditGuard::Recheck EditGuard::recheck(const ValueObj& p, double newValue) {
    // The weak pointer lets the function outlive the value: once that is gone the reason is empty.
    // The policy is looked up at each call, so the answer follows the present state.
    return [value = QPointer<ValueObj>(const_cast<ValueObj*>(&p)), newValue]() -> QString {
        return value ? refusal(*value, newValue) : QString();
    };
}

EditGuard::Recheck EditGuard::recheck(const NetObject& owner, NodeSetting setting) {
    return [o = QPointer<NetObject>(const_cast<NetObject*>(&owner)), setting]() -> QString {
        return o ? refusal(*o, setting) : QString();
    };
}

} // namespace netlib
