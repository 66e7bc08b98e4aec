/*
 * Probes the outside libraries by creating objects from them, and creates the network object for
 * start-up. Both functions turn exceptions and null results into text for the caller:
 * CheckLibraries returns it, CreateNetworkObject puts it in message.
 */
#include "halvane/foundation/DalLibraryChecker.h"

#include "common/StringTable.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "netlib/api/CreateObject.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/SkipFailure.h"

namespace halvane::DalLibraryChecker {

QString CheckLibraries() {
    struct Library {
        const char* className;
        const char* description;
    };
    static const Library kLibraries[] = {
        {"CTimerMM", "CTimerMM, Form-less Timer"},
        {"ValueObj", "ValueObj, Node Value Manipulation Library"},
        {"ISerialChannel", "ISerialChannel, Serial Port Driver"},
        {"DalFlashLib", "DalFlashLib"},
        {"NetLib", "NetLib, Virtual Networking Interface"},
        {"Scripting.FileSystemObject", "Scripting Runtime"},
    };
    // The order decides which failure is reported, as the first one returns. Each object lives for
    // one pass only.
    for (const Library& lib : kLibraries) {
        const QString description = QString::fromLatin1(lib.description);
        try {
            auto object = netlib::CreateObject(QString::fromLatin1(lib.className));
            if (!object)
                return description + QStringLiteral("\r\nErr=") + QStringLiteral("Object not created");
        } catch (const netlib::OutsideError& e) {
            return description + QStringLiteral("\r\nErr=") + e.description();
        } catch (const std::exception& e) {
            return description + QStringLiteral("\r\nErr=") + QString::fromLocal8Bit(e.what());
        }
    }
    return {};
}

std::unique_ptr<netlib::NetLib> CreateNetworkObject(const QString& product, QString& message) {
    // Cleared first, so message is empty on success whatever the caller passed in.
    message.clear();
    try {
        if (auto net = netlib::createNetLib()) return net;
    } catch (const netlib::OutsideError& e) {
        message = product + QStringLiteral(": ") + e.description();
        return nullptr;
    } catch (const std::exception& e) {
        // A mask of -1 has every bit set and GetDebugFlags() always has bit 0, so this line is
        // traced whatever flags are set.
        DebuggingFlags::DebugTrace(QStringLiteral("CreateNetworkObject err=") + netlib::failureDescription(e), -1);
    }
    // Reached after a null result as well as after the traced exception above.
    message = product + QLatin1Char(' ') + common::LoadResString(4078);
    return nullptr;
}

} // namespace halvane::DalLibraryChecker
