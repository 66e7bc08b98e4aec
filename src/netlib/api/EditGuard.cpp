#include "netlib/api/EditGuard.h"

#include "netlib/api/NetErrors.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QPointer>

namespace netlib {

namespace {

int g_userEdits = 0;

EditGuard::Refusal& installed() {
    static EditGuard::Refusal refusal;
    return refusal;
}

EditGuard::NodeRefusal& installedNode() {
    static EditGuard::NodeRefusal refusal;
    return refusal;
}

} // namespace

EditGuard::UserEdit::UserEdit() {
    ++g_userEdits;
}

EditGuard::UserEdit::~UserEdit() {
    --g_userEdits;
}

EditGuard::Refused::Refused(QString source, QString why, Recheck recheck)
    : OutsideError(NetErrors::AccessDenied, std::move(source), std::move(why)), m_recheck(std::move(recheck)) {}

void EditGuard::setRefusal(Refusal refusal) {
    installed() = std::move(refusal);
}

QString EditGuard::refusal(const ValueObj& p, double newValue) {
    if (g_userEdits == 0 || !installed()) return {};
    return installed()(p, newValue);
}

void EditGuard::setNodeRefusal(NodeRefusal refusal) {
    installedNode() = std::move(refusal);
}

void EditGuard::check(const NetObject& owner, NodeSetting setting, const QString& source) {
    if (g_userEdits == 0 || !installedNode()) return;
    if (QString why = installedNode()(owner, setting); !why.isEmpty())
        throw Refused(source, std::move(why),
                      [o = QPointer<NetObject>(const_cast<NetObject*>(&owner)), setting]() -> QString {
                          if (!o || !installedNode()) return {};
                          return installedNode()(*o, setting);
                      });
}

EditGuard::Recheck EditGuard::recheck(const ValueObj& p, double newValue) {
    return [value = QPointer<ValueObj>(const_cast<ValueObj*>(&p)), newValue]() -> QString {
        if (!value || !installed()) return {};
        return installed()(*value, newValue);
    };
}

} // namespace netlib
