/*
 * Takes over a node's model data in one call; the hardware value is not owned and reads as null
 * once it is destroyed.
 */
#include "netlib/api/DriveInfoObj.h"

#include "netlib/api/ValueObj.h"

namespace netlib {

DriveInfoObj::DriveInfoObj(QObject* parent) : NetObject(parent) {
}

void DriveInfoObj::set(const QString& modelName, int powerOptions, int modelClass, int capabilities,
                       ValueObj* hwInfo) {
    m_modelName = modelName;
    m_powerOptions = powerOptions;
    m_modelClass = modelClass;
    m_capabilities = capabilities;
    m_hardwareInfo = hwInfo;
}

} // namespace netlib
