/*
 * Answers from the bound node whether the drive is not ready or alerted, and whether a user stop
 * is among its alerts; it keeps no state of its own, so the answers follow the binding.
 */
#include "halvane/tuner/DriveStatus.h"

#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

DriveStatus::DriveStatus(TunerBinding& binding) : m_binding(binding) {
}

// Also true when there is no NotReady field. A nonzero field is refreshed for the next call, while
// this one still answers true.
bool DriveStatus::CheckDriveStatus() const {
    netlib::FieldObj* notReady = m_binding.field(TunerField::NotReady);
    if (!notReady) return true;
    if (notReady->FieldVal() != 0) {
        notReady->RefreshField();
        return true;
    }
    return IsAlertPresent();
}

bool DriveStatus::IsAlertPresent() const {
    if (netlib::FieldObj* alert = m_binding.field(TunerField::AlertPresent)) {
        alert->RefreshField();
        return alert->FieldVal() != 0;
    }
    netlib::PhysDriveObj* node = m_binding.node();
    return node && node->AlertPresent();
}

// No node, no alert register or no such field leaves the answer at false.
bool DriveStatus::stoppedByUser() const {
    bool stopped = false;
    netlib::skipFailure([&] {
        netlib::PhysDriveObj* node = m_binding.node();
        if (!node || !node->ParamExists(TuningParam::Alerts)) return;
        netlib::ValueObj* alerts = node->Param(TuningParam::Alerts);
        alerts->Refresh();
        if (netlib::FieldObj* f = alerts->Field(QStringLiteral("User Stop"))) stopped = f->FieldVal() != 0;
    });
    return stopped;
}

} // namespace halvane
