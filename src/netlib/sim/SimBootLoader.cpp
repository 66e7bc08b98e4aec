/*
 * Writes a firmware image into a simulated node as a series of timed steps, and stops with an
 * OutsideError at the first fault. Nothing on the live node object changes its class or version
 * here. The write only stores the setup that SimHub::restart later takes to build a replacement
 * node, first one without firmware and, after the verify, one running the image.
 */
#include "netlib/sim/SimBootLoader.h"

#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ProgramWait.h"
#include "netlib/sim/FirmwareFile.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"

namespace netlib::sim {

namespace {

[[noreturn]] void fail(const QString& text) {
    throw OutsideError(NetErrors::FlashFailed, QStringLiteral("DalFlashLib:FlashNode"), text);
}

/// Why the boot loader cannot reach node now, or empty.
QString linkFault(const SimNode& node) {
    // The first match wins, so a pulled cable is reported even when the node is also without
    // power.
    if (node.hub()->cablePulled()) return QStringLiteral("the network cable was disconnected");
    if (node.poweredOff()) return QStringLiteral("the node lost power");
    if (!node.hub()->isOpen()) return QStringLiteral("the network was closed");
    return {};
}

NodeSpec withoutFirmware(const NodeSpec& running) {
    NodeSpec setup = running;
    // A node that is already blank keeps the class and type it was given to become. Copying
    // className here would make it come back as DriveVirgin after a good flash.
    if (running.className != QLatin1String("DriveVirgin")) {
        setup.flashedClass = running.className;
        setup.flashedNodeType = running.nodeType;
    }
    setup.className = QStringLiteral("DriveVirgin");
    setup.nodeType = 0;
    setup.firmware = 0;
    setup.imageCode = 0;
    setup.userId.clear();
    setup.params.clear();
    return setup;
}

// Starts from the blank setup, so the user id and the parameter values cleared there stay cleared
// after the flash, while serial, address and plant carry over.
NodeSpec running(const NodeSpec& virgin, const FirmwareImage& image) {
    NodeSpec setup = virgin;
    setup.className = virgin.flashedClass;
    setup.nodeType = virgin.flashedNodeType;
    setup.firmware = image.version;
    setup.firmwareChip = image.chipId;
    setup.imageCode = image.imageCode;
    return setup;
}

} // namespace

FirmwareImage SimBootLoader::readImage(const QString& path) const {
    return FirmwareFile::read(path);
}

void SimBootLoader::writeImage(NodeBackend& target, const FirmwareImage& image, const ProgressFn& progress) {
    // These three refusals come before any progress report or stored setup, so a refused image
    // leaves the node as it was.
    auto* node = dynamic_cast<SimNode*>(&target);
    if (!node) fail(QStringLiteral("The node has no boot loader"));
    if (!node->inBootLoader()) fail(QStringLiteral("The node is not in its boot loader"));
    const QString chip = node->setup().firmwareChip;
    if (image.chipId != chip)
        fail(QStringLiteral("The boot loader refused an image for chip %1 (the node's chip is %2)")
                 .arg(image.chipId, chip));
    const auto check = [&](int percent) {
        const QString fault = linkFault(*node);
        if (!fault.isEmpty()) fail(QStringLiteral("Connection to the node lost at %1%: %2").arg(percent).arg(fault));
    };

    progress(0, QStringLiteral("Erasing"));
    check(0);
    const NodeSpec virgin = withoutFirmware(node->setup());
    // Stored before the erase wait, so that a fault in any later step leaves the blank setup for
    // the next restart.
    node->setNextSetup(virgin); // from here on the old firmware is gone
    waitProgramMs(EraseMs);
    check(5);
    progress(10, QStringLiteral("Programming"));
    for (int block = 1; block <= Blocks; ++block) {
        waitProgramMs(BlockMs);
        // Maps the blocks onto 10 to 90 percent: with 80 blocks, block 1 gives 11 and block 80
        // gives 90. Multiplying before dividing keeps the integer division from dropping the
        // fraction early.
        const int percent = 10 + 80 * block / Blocks;
        check(percent);
        progress(percent, QStringLiteral("Programming"));
    }
    progress(90, QStringLiteral("Verifying"));
    waitProgramMs(VerifyMs);
    check(90);
    if (node->flashVerifyFails()) fail(QStringLiteral("Verify failed: the image read back does not match the file"));
    node->setNextSetup(running(virgin, image));
    progress(100, QStringLiteral("Verified"));
}

} // namespace netlib::sim
