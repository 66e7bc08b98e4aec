/*
 * Reads and writes firmware files: a fixed little-endian header followed by the image bytes. read
 * loads a file and passes it to parse, which checks the header and the image before returning
 * them; serialize writes the same layout, so the offsets in parse and the order of the puts in
 * serialize must change together. Faults leave through bad as an OutsideError that names the file.
 */
#include "netlib/sim/FirmwareFile.h"

#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>
#include <array>

namespace netlib::sim::FirmwareFile {

namespace {

constexpr char Magic[4] = {'H', 'F', 'W', '1'};

[[noreturn]] void bad(const QString& origin, const QString& fault) {
    throw OutsideError(NetErrors::FirmwareFileBad, QStringLiteral("DalFlashLib:OpenFile"),
                       QStringLiteral("%1: %2").arg(origin, fault));
}

std::uint32_t u32(const QByteArray& b, int at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// The text ends at the first zero byte, or fills the whole field when there is none.
QString text(const QByteArray& b, int at, int size) {
    const QByteArray field = b.mid(at, size);
    const int end = field.indexOf('\0');
    return QString::fromLatin1(end < 0 ? field : field.left(end));
}

// Pads with zeros or cuts to exactly size bytes, so later fields keep their offsets: 5 characters
// in a field of 16 get 11 zeros, and 16 characters leave no terminator.
void putText(QByteArray& b, const QString& s, int size) {
    QByteArray field = s.toLatin1().left(size);
    field.append(QByteArray(size - field.size(), '\0'));
    b.append(field);
}

void putU32(QByteArray& b, std::uint32_t v) {
    char raw[4];
    qToLittleEndian<quint32>(v, raw);
    b.append(raw, 4);
}

} // namespace

// The common reflected CRC-32, as in zlib: the ASCII text 123456789 gives 0xCBF43926. The table is
// built once, on the first call.
std::uint32_t crc32(const QByteArray& data) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : data)
        crc = table[(crc ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

FirmwareImage parse(const QByteArray& bytes, const QString& origin) {
    if (bytes.isEmpty()) bad(origin, QStringLiteral("the file is empty"));
    // Tested before the header length, so a short file of another kind is reported as foreign and
    // not as truncated.
    if (bytes.size() < 4 || !bytes.startsWith(QByteArray(Magic, 4)))
        bad(origin, QStringLiteral("not a firmware file"));
    if (bytes.size() < HeaderSize) bad(origin, QStringLiteral("the file is truncated (incomplete header)"));
    const int format = qFromLittleEndian<quint16>(bytes.constData() + 4);
    if (format != FormatVersion) bad(origin, QStringLiteral("unknown firmware file format %1").arg(format));

    FirmwareImage image;
    image.chipId = text(bytes, 8, 16);
    image.version = u32(bytes, 24);
    image.versionText = text(bytes, 28, 16);
    image.imageCode = static_cast<std::int32_t>(u32(bytes, 44));
    const std::uint32_t length = u32(bytes, 48);
    const std::uint32_t crc = u32(bytes, 52);
    if (image.chipId.isEmpty()) bad(origin, QStringLiteral("the file names no chip"));
    // The header check above keeps the difference from being negative, so the cast to unsigned
    // cannot turn it into a huge number.
    if (static_cast<quint64>(bytes.size() - HeaderSize) < length)
        bad(origin, QStringLiteral("the file is truncated (%1 of %2 image bytes)")
                        .arg(bytes.size() - HeaderSize)
                        .arg(length));
    // An image that holds nothing, or bytes past the image the header declares, is as damaged as
    // one whose checksum fails: none of them is written.
    const auto damaged = [&](const QString& detail) {
        bad(origin, QStringLiteral("the firmware image is damaged (%1)").arg(detail));
    };
    // Needs its own test: the checksum of no bytes is 0, so an empty image with a stored 0 would
    // match.
    if (length == 0) damaged(QStringLiteral("it holds no image bytes"));
    if (static_cast<quint64>(bytes.size() - HeaderSize) > length)
        damaged(QStringLiteral("%1 bytes follow the image").arg(static_cast<quint64>(bytes.size() - HeaderSize) - length));
    // Here length equals the number of bytes behind the header, so the copy takes all of them.
    image.payload = bytes.mid(HeaderSize, static_cast<int>(length));
    if (crc32(image.payload) != crc) damaged(QStringLiteral("its checksum does not match"));
    return image;
}

FirmwareImage read(const QString& path) {
    // Messages carry the file name alone; the full path stands in when there is no name, as for a
    // path ending in a slash.
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        bad(name.isEmpty() ? path : name, QStringLiteral("cannot be read (%1)").arg(f.errorString()));
    return parse(f.readAll(), name);
}

// The fields before the payload add up to 56 bytes: 4 + 2 + 2 + 16 + 4 + 16 + 4 + 4 + 4. Length
// and checksum are computed from the payload here.
QByteArray serialize(const FirmwareImage& image) {
    QByteArray b(Magic, 4);
    b.append(char(FormatVersion & 0xFF));
    b.append(char(FormatVersion >> 8));
    b.append(2, '\0');
    putText(b, image.chipId, 16);
    putU32(b, image.version);
    putText(b, image.versionText, 16);
    putU32(b, static_cast<std::uint32_t>(image.imageCode));
    putU32(b, static_cast<std::uint32_t>(image.payload.size()));
    putU32(b, crc32(image.payload));
    b.append(image.payload);
    return b;
}

} // namespace netlib::sim::FirmwareFile
