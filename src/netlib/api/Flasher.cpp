/*
 * Reads firmware files and writes them into nodes through the flashing backend of the library
 * object's networks. FlashNode reads the image first, has the StartBooter listeners switch the
 * node over, checks that the boot loader runs, and only then writes. Failures after the file is
 * read are gathered into one text, so that Finished is raised before the exception.
 */
#include "netlib/api/Flasher.h"

#include "netlib/api/ProgramWait.h"

#include "netlib/api/DriverLib.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetworkBackend.h"
#include "netlib/api/NodeBackend.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"

namespace netlib {

namespace {

[[noreturn]] void fail(const char* member, std::int32_t code, const QString& text) {
    throw OutsideError(code, QStringLiteral("DalFlashLib:%1").arg(QLatin1String(member)), text);
}

} // namespace

// The application object is taken once, here; a later setDriverNetLib does not change this
// flasher.
Flasher::Flasher(QObject* parent) : NetObject(parent), m_lib(driverNetLib()) {}

Flasher::Flasher(NetLib* lib, QObject* parent) : NetObject(parent), m_lib(lib) {}

Flasher::~Flasher() = default;

QString Flasher::LibVersion() const {
    return QStringLiteral("1.0.0");
}

FlashBackend& Flasher::backend() const {
    // Looked up on each use, since the weak pointer turns null when the library object is
    // destroyed.
    FlashBackend* b = m_lib && m_lib->backend() ? m_lib->backend()->flashing() : nullptr;
    if (!b) fail("Flasher", NetErrors::NotAvailable, QStringLiteral("Flashing is not available on these networks"));
    return *b;
}

FlashFile* Flasher::OpenFile(const QString& path) {
    FirmwareImage image = backend().readImage(path);
    // Replaces the previous FlashFile only after the read succeeded; a failed read leaves the old
    // one valid.
    m_file = std::make_unique<FlashFile>(std::move(image));
    return m_file.get();
}

void Flasher::FlashNode(const QString& path, PhysDriveObj*& channel, bool& isVirgin) {
    if (!channel) fail("FlashNode", NetErrors::InvalidArgument, QStringLiteral("No node to flash"));
    // The boot loader's exchange with the node, its progress shown (and the event loop run) between
    // its steps: nothing else is sent to the network meanwhile.
    const NetTransaction exchange;
    FlashBackend& flash = backend();
    const FirmwareImage image = flash.readImage(path); // a bad file ends here, nothing written

    bool failed = false;
    // The listener answers through the failed reference, so it must run before emit returns: a
    // queued connection would answer too late.
    emit StartBooter(channel, failed, isVirgin ? 1 : 0);
    QString error;
    if (failed) {
        error = QStringLiteral("The node's boot loader could not be started");
    } else if (!channel->backend()->inBootLoader()) {
        // A listener that reports no failure is not enough: without one connected, failed stays
        // false, and the node itself must confirm the boot loader.
        error = QStringLiteral("The node did not start its boot loader");
    } else {
        try {
            flash.writeImage(*channel->backend(), image,
                             [this](int percent, const QString& step) { emit Progress(percent, step); });
        } catch (const OutsideError& e) {
            // Kept instead of passed on at once, so that Finished is still raised.
            error = e.description();
        }
    }
    if (!error.isEmpty()) {
        emit Finished(QStringLiteral("Flash failed: %1").arg(error));
        fail("FlashNode", NetErrors::FlashFailed, error);
    }
    emit Finished(QStringLiteral("Flash complete: %1 %2").arg(image.chipId, image.versionText));
}

} // namespace netlib
