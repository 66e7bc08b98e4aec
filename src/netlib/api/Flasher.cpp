#include "netlib/api/Flasher.h"

#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"

namespace netlib {

QString Flasher::LibVersion() const {
    return QStringLiteral("1.0.0");
}

FlashFile* Flasher::OpenFile(const QString&) {
    throw OutsideError(NetErrors::NotAvailable, QStringLiteral("DalFlashLib:OpenFile"),
                       QStringLiteral("Firmware files are not available"));
}

void Flasher::FlashNode(const QString&, PhysDriveObj*&, bool&) {
    throw OutsideError(NetErrors::NotAvailable, QStringLiteral("DalFlashLib:FlashNode"),
                       QStringLiteral("Flashing is not available"));
}

} // namespace netlib
