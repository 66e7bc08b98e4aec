#pragma once
// The firmware file format (".rom") of the simulated motors' flash library.
//
// All numbers little-endian; a 56-byte header, then the payload:
//
// | offset | size | field |
// |---|---|---|
// | 0  | 4  | magic "HFW1" |
// | 4  | 2  | format version, 1 |
// | 6  | 2  | reserved, 0 |
// | 8  | 16 | chip identifier (`ChipID`, "DAL32BRX12"), ASCII, NUL-padded |
// | 24 | 4  | firmware version code (`Version`: major << 24 | minor << 16 | build) |
// | 28 | 16 | version text (`VersionText`, "1.7.20"), ASCII, NUL-padded |
// | 44 | 4  | image code (`ImageCode`, signed; the node reports it as parameter 21) |
// | 48 | 4  | payload length in bytes (at least 1; the file ends with the payload) |
// | 52 | 4  | CRC-32 (IEEE, as zlib's crc32) of the payload |
//
// A file whose payload is empty, that carries bytes after its payload or whose checksum fails
// is refused as a damaged image.
//
// The program ships test files in its Firmware folder (resources/firmware/).

#include "netlib/api/FlashBackend.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>

namespace netlib::sim::FirmwareFile {

inline constexpr int HeaderSize = 56;
inline constexpr int FormatVersion = 1;

/// Parses file bytes; raises OutsideError (NetErrors::FirmwareFileBad) naming origin and the fault.
FirmwareImage parse(const QByteArray& bytes, const QString& origin);
/// Reads and parses the file at path (a file that cannot be read raises as well).
FirmwareImage read(const QString& path);
/// The file bytes of image (the checksum computed from the payload).
QByteArray serialize(const FirmwareImage& image);
/// CRC-32 (IEEE 802.3, reflected, as zlib's crc32).
std::uint32_t crc32(const QByteArray& data);

} // namespace netlib::sim::FirmwareFile
