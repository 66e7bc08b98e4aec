#pragma once
// Firmware-update helpers: whether a firmware file fits a node, putting a node
// into its boot loader when the flasher asks for it, and bringing a driver-run
// network back to normal operation after the flash.
//
// One object serves one update run. The node prepared through the driver is
// remembered by FlashEnterBootLoader and forgotten at the next entry, so an exit
// after a command-path entry never acts on a node of an earlier entry. Every pause
// goes through the sleeper (the program clock by default).

#include <QtCore/QString>
#include <cstdint>
#include <functional>

namespace netlib {
class FlashFile;
class Flasher;
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

/// The network number of a node address (the address divided by 16).
std::int32_t NetFromAddress(std::int32_t address);

class FlashUtilsModule {
public:
    using Sleeper = std::function<void(int ms)>;

    FlashUtilsModule();
    /// Replaces the pauses (tests record them).
    void setSleeper(Sleeper sleeper) { m_sleep = std::move(sleeper); }

    /// True when file may be written into node. Raises netlib::OutsideError when the node has no
    /// identity information.
    static bool FlashFileFitsNode(const netlib::FlashFile& file, const netlib::PhysDriveObj& node);
    /// Whether text matches pattern: "#" one decimal digit, "*" any run of characters, every other
    /// character itself (case-sensitive).
    static bool MatchesPattern(const QString& text, const QString& pattern);

    /// Prepares node for the flasher. Returns false when a driver call of the entry failed (the
    /// flasher must then be told the entry failed); errors of the node and network objects propagate.
    bool FlashEnterBootLoader(netlib::PhysDriveObj* node, netlib::NetLib* net, netlib::Flasher* flasher);
    /// Leaves serial and bypass mode of the network prepared by this run's driver-path entry and
    /// restarts it. failed: a step failed; false when all succeeded or nothing was to be done.
    void FlashExitSerialMode(netlib::NetLib* net, netlib::PhysDriveObj*& channel, bool& failed);

    /// The network and node address of the last driver-path entry (-1 when none since the last entry).
    std::int16_t flashNet() const { return m_flashNet; }
    std::int16_t flashNode() const { return m_flashNode; }

private:
    static void FlashTrace(const QString& msg);
    void pause(int ms) const;

    Sleeper m_sleep;
    std::int16_t m_flashNet = -1;
    std::int16_t m_flashNode = -1;
};

} // namespace halvane
