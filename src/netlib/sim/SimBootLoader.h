#pragma once
// The simulated motors' boot loader as the flasher sees it (api/FlashBackend.h):
// reads firmware files (FirmwareFile.h) and writes an image into a node that runs
// its boot loader, in three steps on the program clock: "Erasing", "Programming"
// (block by block), "Verifying". Once erasing began the node has no firmware; once
// verified it runs the image after its network restarts (SimNode::setNextSetup).
// A pulled cable, a node powered off or an injected verify fault ends the write
// with an error and leaves the node in its boot loader.

#include "netlib/api/FlashBackend.h"

namespace netlib::sim {

class SimBootLoader : public FlashBackend {
public:
    /// Program time of the steps.
    static constexpr double EraseMs = 1000;
    static constexpr int Blocks = 80;
    static constexpr double BlockMs = 100;
    static constexpr double VerifyMs = 500;

    FirmwareImage readImage(const QString& path) const override;
    void writeImage(NodeBackend& node, const FirmwareImage& image, const ProgressFn& progress) override;
};

} // namespace netlib::sim
