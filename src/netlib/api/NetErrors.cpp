/*
 * Maps a library error number to a fixed English text through one switch. A number without a case
 * falls to a hexadecimal form, so the result is never empty. Two cases with equal values do not
 * compile, so a new constant needs a number of its own.
 */
#include "netlib/api/NetErrors.h"

namespace netlib::NetErrors {

QString ErrorText(std::int32_t c) {
    // The 0x8004.... constants are negative as std::int32_t. A label has to use the named constant
    // or code(), because the bare unsigned literal would be a narrowing conversion and not
    // compile.
    switch (c) {
    case MoveBufferFull:
        return QStringLiteral("Move Buffer Full");
    case InvalidMove:
        return QStringLiteral("Invalid Move Attempted");
    case MoveWhenEStopped:
        return QStringLiteral("Move Attempted When E-Stopped");
    case MoveOutOfRange:
        return QStringLiteral("Move Out Of Range");
    case MoveWhenNotEnabled:
        return QStringLiteral("Move When Not Enabled");
    case ParamMissing:
        return QStringLiteral("Parameter not supported");
    case ValueOutOfRange:
        return QStringLiteral("Value out of range");
    case NodeNotResponding:
        return QStringLiteral("Node not responding");
    case FieldWriteRefused:
        return QStringLiteral("Mode change refused while enabled");
    case AccessDenied:
        return QStringLiteral("Access level too low");
    case ReadOnly:
        return QStringLiteral("Parameter is read-only");
    case NotAvailable:
        return QStringLiteral("Function not available");
    case InvalidArgument:
        return QStringLiteral("Invalid argument");
    case CreateFailed:
        return QStringLiteral("Object could not be created");
    case CommandUnknown:
        return QStringLiteral("Unknown command");
    case CommandTimeout:
        return QStringLiteral("No reply from node");
    case FirmwareFileBad:
        return QStringLiteral("Not a usable firmware file");
    case FlashFailed:
        return QStringLiteral("Firmware write failed");
    case DriverCallFailed:
        return QStringLiteral("Driver call failed");
    case ReadFailed:
        return QStringLiteral("Parameter read failed");
    case WriteFailed:
        return QStringLiteral("Parameter write failed");
    case PortUnavailable:
        return QStringLiteral("Port unavailable or in use");
    // The motor file texts from here on are whole sentences, three of them questions, so they can
    // serve as prompts, unlike the short labels above.
    case LoadWhileEnabled:
        return QStringLiteral("The motor must be disabled before loading a configuration file.");
    case LoadOtherModel:
        return QStringLiteral("The file was saved from another motor model. Load it anyway?");
    case LoadOtherFirmware:
        return QStringLiteral("The file was saved with other firmware. Load it anyway?");
    case SaveFileExists:
        return QStringLiteral("The file exists. Replace it?");
    case SaveIncomplete:
        return QStringLiteral("Some values could not be read and were not saved.");
    // These two are small positive numbers, 1517 and 1529. They share the switch because
    // NetLib::CommErrorText uses this same lookup.
    case CommPortError:
        return QStringLiteral("Port failed");
    case CommNodeError:
        return QStringLiteral("Node reported a communication fault");
    // Without this case, success would read "Error 0x00000000".
    case 0:
        return QStringLiteral("OK");
    default:
        // The unsigned cast keeps the bit pattern and the zeros fill eight digits: 1530 gives
        // "Error 0x000005fa".
        return QStringLiteral("Error 0x%1").arg(static_cast<std::uint32_t>(c), 8, 16, QLatin1Char('0'));
    }
}

} // namespace netlib::NetErrors
