/*
 * Turns a class name into a new object that the caller owns, by a chain of exact, case-sensitive
 * comparisons. A name that matches nothing raises the same error code as a creation made to fail;
 * only the text differs.
 */
#include "netlib/api/CreateObject.h"

#include "netlib/api/CTimerMM.h"
#include "netlib/api/FileSystemObject.h"
#include "netlib/api/Flasher.h"
#include "netlib/api/ISerialChannel.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/OutsideFaults.h"
#include "netlib/api/ValueObj.h"

namespace netlib {

std::unique_ptr<QObject> CreateObject(const QString& className) {
    // Asked before the comparisons, so a known class can be made to fail as well, and without its
    // constructor having run.
    if (OutsideFaults::createFails(className))
        throw OutsideError(NetErrors::CreateFailed, QStringLiteral("CreateObject"),
                           QStringLiteral("Class %1 could not be created").arg(className));
    if (className == QStringLiteral("CTimerMM")) return std::make_unique<CTimerMM>();
    if (className == QStringLiteral("ValueObj")) return std::make_unique<ValueObj>();
    if (className == QStringLiteral("ISerialChannel")) return std::make_unique<ISerialChannel>();
    if (className == QStringLiteral("DalFlashLib")) return std::make_unique<Flasher>();
    if (className == QStringLiteral("NetLib")) return std::make_unique<NetLib>();
    if (className == QStringLiteral("Scripting.FileSystemObject"))
        return std::make_unique<FileSystemObject>();
    throw OutsideError(NetErrors::CreateFailed, QStringLiteral("CreateObject"),
                       QStringLiteral("Class %1 is not registered").arg(className));
}

} // namespace netlib
