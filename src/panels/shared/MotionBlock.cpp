/*
 * Decides whether a node's alert bytes hold motion back. IsMotionBlocked takes the register's raw
 * bytes and, where the node has parameter 462, builds a lookup of its named fields;
 * AlertBytesBlockMotion then walks the bytes until one blocks. AlertRegisterOf fetches the
 * register for a caller that keeps none.
 */
#include "panels/shared/MotionBlock.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

namespace panels {

namespace {
constexpr int kAlertRegister = 175;
constexpr int kPowerAlerts = 462;
} // namespace

bool AlertBytesBlockMotion(const QByteArray& bytes, const PowerAlertField& powerField) {
    for (int i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0) continue;
        switch (i) {
        case 5:
            // 249 is every bit but 1 and 2, so a byte of 6 passes while 7 blocks through bit 0.
            if (b & 249) return true;
            break;
        case 6:
            if (!powerField) break;
            if ((b & 16) && powerField(QStringLiteral("AC Power Lost")) != 0) return true;
            if ((b & 32) && powerField(QStringLiteral("AC Wiring Error")) != 0) return true;
            break;
        case 11:
            if (!powerField) break;
            if ((b & 1) && powerField(QStringLiteral("Bus Below Operating Voltage")) != 0) return true;
            break;
        default:
            return true;
        }
    }
    return false;
}

bool IsMotionBlocked(netlib::PhysDriveObj* node, netlib::ValueObj* alertReg) {
    if (!node || !alertReg) return false;
    const QByteArray bytes = alertReg->Value()->RawBytes();
    PowerAlertField power;
    if (node->ParamExists(kPowerAlerts)) {
        netlib::ValueObj* p462 = node->Param(kPowerAlerts);
        // A null value or a missing field reads as 0, which leaves the matching power bit without
        // effect.
        power = [p462](const QString& name) -> long long {
            netlib::FieldObj* f = p462 ? p462->Field(name) : nullptr;
            return f ? f->FieldVal() : 0;
        };
    }
    return AlertBytesBlockMotion(bytes, power);
}

netlib::ValueObj* AlertRegisterOf(netlib::PhysDriveObj* node) {
    if (!node || !node->ParamExists(kAlertRegister)) return nullptr;
    return node->Param(kAlertRegister);
}

} // namespace panels
