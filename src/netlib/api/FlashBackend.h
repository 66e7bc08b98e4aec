#pragma once
// What the flasher (Flasher.h) asks of the networks behind the application object:
// reading a firmware file and writing its image into a node that runs its boot
// loader. The networks' NetworkBackend hands it out (null: no flashing).

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>
#include <functional>

namespace netlib {

class NodeBackend;

/// A firmware image as read from a file.
struct FirmwareImage {
    QString chipId;
    std::uint32_t version = 0;
    QString versionText;
    std::int32_t imageCode = 0;
    QByteArray payload;
};

class FlashBackend {
public:
    using ProgressFn = std::function<void(int percent, const QString& step)>;

    virtual ~FlashBackend() = default;

    /// Reads and checks a firmware file; raises OutsideError naming the fault (nothing is written).
    virtual FirmwareImage readImage(const QString& path) const = 0;
    /// Writes image into node, which must run its boot loader, reporting progress 0..100 with the
    /// step's text; blocks (program time) until done. Raises OutsideError when the write fails.
    virtual void writeImage(NodeBackend& node, const FirmwareImage& image, const ProgressFn& progress) = 0;
};

} // namespace netlib
