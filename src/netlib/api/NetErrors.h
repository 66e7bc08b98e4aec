#pragma once
// Error numbers raised by the network library and their texts. The texts are
// shared by NetAdapter::ErrorText, NetLib::CommErrorText and infcErrCodeStrA.

#include <QtCore/QString>
#include <cstdint>

namespace netlib::NetErrors {

constexpr std::int32_t code(std::uint32_t hresult) {
    return static_cast<std::int32_t>(hresult);
}

// Refused moves, reported in NetworkError records.
inline constexpr std::int32_t MoveBufferFull = code(0x80040106);
inline constexpr std::int32_t InvalidMove = code(0x80040107);
inline constexpr std::int32_t MoveWhenEStopped = code(0x80040108);
inline constexpr std::int32_t MoveOutOfRange = code(0x80040109);
inline constexpr std::int32_t MoveWhenNotEnabled = code(0x8004010A);

// Parameters and values.
inline constexpr std::int32_t ParamMissing = code(0x80040200);
inline constexpr std::int32_t ValueOutOfRange = code(0x80040201);
inline constexpr std::int32_t NodeNotResponding = code(0x80040202);
inline constexpr std::int32_t FieldWriteRefused = code(0x80040203);
inline constexpr std::int32_t AccessDenied = code(0x80040204);
inline constexpr std::int32_t ReadOnly = code(0x80040205);
inline constexpr std::int32_t NotAvailable = code(0x80040206);
inline constexpr std::int32_t InvalidArgument = code(0x80040207);
inline constexpr std::int32_t CreateFailed = code(0x80040208);
inline constexpr std::int32_t DriverCallFailed = code(0x80040209);
inline constexpr std::int32_t ReadFailed = code(0x8004020A);
inline constexpr std::int32_t WriteFailed = code(0x8004020B);
inline constexpr std::int32_t PortUnavailable = code(0x8004020C);
// Raw text commands and firmware flashing.
inline constexpr std::int32_t CommandUnknown = code(0x8004020D);
inline constexpr std::int32_t CommandTimeout = code(0x8004020E);
inline constexpr std::int32_t FirmwareFileBad = code(0x8004020F);
inline constexpr std::int32_t FlashFailed = code(0x80040210);

// Motor files.
inline constexpr std::int32_t LoadWhileEnabled = code(0x8004189E);
inline constexpr std::int32_t LoadOtherModel = code(0x8004189F);
inline constexpr std::int32_t LoadOtherFirmware = code(0x800418A8);
inline constexpr std::int32_t SaveFileExists = code(0x8004189C);
inline constexpr std::int32_t SaveIncomplete = code(0x800418A2);

// Communication error codes of DrvEvents::CommError.
inline constexpr std::int32_t CommPortError = 1517;
inline constexpr std::int32_t CommNodeError = 1529;

/// Text of a code; "Error 0x........" for a code without a text of its own.
QString ErrorText(std::int32_t code);

} // namespace netlib::NetErrors
