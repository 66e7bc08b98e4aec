#pragma once
// Creation of the outside libraries' creatable objects by class name, as the
// start-up library check does: "CTimerMM", "ValueObj", "ISerialChannel",
// "DalFlashLib", "NetLib" (a new application object, without networks behind its ports,
// so it leaves the running one alone) and "Scripting.FileSystemObject".
// Unknown names, and names made to fail (OutsideFaults::failCreate),
// raise OutsideError.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <memory>

namespace netlib {

std::unique_ptr<QObject> CreateObject(const QString& className);

} // namespace netlib
