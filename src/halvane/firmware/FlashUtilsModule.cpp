/*
 * Decides whether a firmware image may go into a motor, and brackets the flash itself: one call
 * brings the node into its boot loader, another takes a driver-run network back out of serial and
 * bypass mode. The entry picks its route from node type, adapter and running firmware version.
 * Only the driver route records a network and node address, and the exit uses that pair once and
 * clears it, so an exit without such an entry has nothing to undo. Checked driver calls report a
 * failure through a trace line and a flag, while errors thrown by node and network objects pass
 * through to the caller.
 */
#include "halvane/firmware/FlashUtilsModule.h"

#include "halvane/firmware/BootCodes.h"
#include "halvane/foundation/BootLoaderNode.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/ProductInfo.h"
#include "netlib/api/DriveInfoObj.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/Flasher.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ProgramWait.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QRegularExpression>
#include <algorithm>
#include <limits>

namespace halvane {

namespace {

constexpr std::int32_t OverflowError = 6;

/// A driver argument as the driver's 16-bit integer; raises the overflow error when it does not fit.
std::int16_t to16(std::int32_t v) {
    // The range is tested before the cast because narrowing would wrap silently: 40000 would
    // become -25536.
    if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
        throw netlib::OutsideError(OverflowError, QStringLiteral("FlashUtilsModule"), QStringLiteral("Overflow"));
    return static_cast<std::int16_t>(v);
}

// Since the reply is dropped, a refusal in its text goes unnoticed; only an exception from
// TextCommand reaches the caller.
void send(netlib::PhysDriveObj* node, const char* command, int timeoutMs) {
    QString reply; // not examined
    node->TextCommand(QString::fromLatin1(command), timeoutMs, 0, reply);
}

// A node without hardware information raises an error, but information that lacks the field counts
// as not platform one, so the version minimums in FlashFileFitsNode do not apply to it.
bool platformOne(const netlib::PhysDriveObj& node) {
    const netlib::DriveInfoObj* info = node.DriveInfo();
    if (!info || !info->HardwareInfo())
        throw netlib::OutsideError(netlib::NetErrors::NotAvailable,
                                   QStringLiteral("%1:DriveInfo").arg(node.typeName()),
                                   QStringLiteral("Node %1 reports no hardware information").arg(node.NodeNumber()));
    const netlib::FieldObj* field = info->HardwareInfo()->Field(QStringLiteral("Hardware Platform"));
    return field && field->FieldVal() == 1;
}

struct TypeRow {
    std::initializer_list<int> types;
    std::initializer_list<const char*> chips;
};

// A node type should stand in one row only, because the first row that holds it decides and later
// rows are not looked at.
const TypeRow kTypeTable[] = {
    {{5, 7, 9, 11}, {"DAL32FYK50", "DAL32FYK42"}},
    {{6}, {"DAL32FYK57", "DAL32FYK43"}},
    {{8, 10, 12}, {"DAL32FYK51"}},
    {{14, 15, 16}, {"DAL32FYK57"}},
    {{17, 18, 20, 25, 26, 27, 28}, {"DAL32FYK70"}},
    {{21, 23, 24, 29, 30, 31, 32, 33, 34, 35, 36}, {"DAL32FYK71"}},
};

} // namespace

std::int32_t NetFromAddress(std::int32_t address) {
    return address / 16; // truncates toward zero
}

FlashUtilsModule::FlashUtilsModule() : m_sleep([](int ms) { netlib::waitProgramMs(ms); }) {}

// An empty sleeper is allowed and means no waiting at all.
void FlashUtilsModule::pause(int ms) const {
    if (m_sleep) m_sleep(ms);
}

// Text that starts with a dot is joined straight to the module name, giving
// "FlashUtilsModule.FlashExitSerialMode: ..."; other text gets a space.
void FlashUtilsModule::FlashTrace(const QString& msg) {
    const QString sep = msg.startsWith(u'.') ? QString() : QStringLiteral(" ");
    DebuggingFlags::DebugTrace(QStringLiteral("FlashUtilsModule") + sep + msg, -1);
}

bool FlashUtilsModule::MatchesPattern(const QString& text, const QString& pattern) {
    QString rx;
    for (const QChar c : pattern) {
        // Everything but the two wildcards is escaped, so a dot or bracket in a pattern stays
        // literal. "DAL32FYK8#-*" matches "DAL32FYK81-A" but not "DAL32FYK8-A", because "#" needs
        // exactly one digit.
        if (c == u'#')
            rx += QStringLiteral("[0-9]");
        else if (c == u'*')
            rx += QStringLiteral(".*");
        else
            rx += QRegularExpression::escape(QString(c));
    }
    // Anchoring makes the pattern cover the whole text instead of a part of it, and the option
    // lets "*" run across line breaks too.
    const QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                                QRegularExpression::DotMatchesEverythingOption);
    return re.match(text).hasMatch();
}

// The tests go from general to specific: version bound, then node type, then hardware ID, and last
// whether the node runs only its boot loader. The first test that recognises the node gives the
// answer.
bool FlashUtilsModule::FlashFileFitsNode(const netlib::FlashFile& file, const netlib::PhysDriveObj& node) {
    // Read first although only two late branches use it, so a node without hardware information
    // raises its error whatever its type.
    const bool isPlatformOne = platformOne(node);
    // Version codes are unsigned: a code with the top bit set lies above every bound.
    const std::uint32_t bound = PROJECT::FirmwareVersionBound;
    // A bound of 0 switches the limit off; a file exactly at the bound still passes.
    if (bound != 0 && file.Version() > bound) return false;

    const QString chip = file.ChipID();
    const int type = node.NodeType();
    for (const TypeRow& row : kTypeTable) {
        if (std::find(row.types.begin(), row.types.end(), type) == row.types.end()) continue;
        for (const char* c : row.chips)
            if (chip == QLatin1String(c)) return true;
        // A listed type is settled by its row alone. Type 6 with a file for DAL32FYK50 is refused
        // here, without a look at the hardware ID.
        return false;
    }

    const QString hw = node.HardwareID();
    if (MatchesPattern(hw, QStringLiteral("DAL32FYK8#-*"))) return chip == QLatin1String("DAL32FYK80");
    if (MatchesPattern(hw, QStringLiteral("DAL32GWX##-*"))) return chip == QLatin1String("DAL32GWX10");
    if (MatchesPattern(hw, QStringLiteral("DAL32TDV##*"))) return chip == node.FirmwareVersionText();
    // The minimum 0x01060003 is version 1.6.3 and binds platform-one nodes only; the next branch
    // asks for 1.6.7 in the same way.
    if (MatchesPattern(hw, QStringLiteral("DAL32BRX##*")))
        return chip == node.FirmwareVersionText() && (!isPlatformOne || file.Version() >= 0x01060003u);
    if (MatchesPattern(hw, QStringLiteral("DAL32RJM##*")))
        return chip == node.FirmwareVersionText() && (!isPlatformOne || file.Version() >= 0x01060007u);
    return BootLoaderNode::RunsOnlyBootLoader(node);
}

bool FlashUtilsModule::FlashEnterBootLoader(netlib::PhysDriveObj* node, netlib::NetLib* net,
                                            netlib::Flasher* flasher) {
    // Each entry starts afresh: an exit acts only on a node this entry prepared through the driver.
    m_flashNet = -1;
    m_flashNode = -1;
    // A missing node or network counts as success with nothing prepared, not as a failed entry.
    if (!node || !net) return true;

    bool ok = true;
    bool switchChannel = false;
    const int type = node->NodeType();
    if (type >= 1 && type <= 6) {
        net->setEntrySwitch(false);
        net->PrepareBoot();
        send(node, BootCodes::LeadIn, BootCodes::LeadInTimeoutMs);
        send(node, BootCodes::BootCodeA, BootCodes::CodeTimeoutMs);
        // This route waits twice, here and at the common pause below, before the channel switch is
        // cleared.
        pause(200);
        switchChannel = true;
    } else if (type == 46 || type == 47 || type == 59) {
        net->PrepareBoot();
        net->setEntrySwitch(false);
        send(node, BootCodes::BootCodeB, BootCodes::CodeTimeoutMs);
        // The rate changes only after the boot code has been sent, so the command still goes out
        // at the rate the node was using.
        node->Channel()->setBaudRate(115200);
    } else {
        net->setEntrySwitch(false);
        if (BootLoaderNode::RunsOnlyBootLoader(*node)) return true; // nothing to switch, no pause
        netlib::NetAdapter* adapter = node->Adapter();
        if (adapter && adapter->UsesDriver()) {
            if (flasher) {
                flasher->setBootFlag(true);
                flasher->setBootSetting(14);
            }
            // Converted into a local first: if the address does not fit, the error leaves both
            // members at -1 and a later exit does nothing. Node address 35 gives network 2 and
            // node 35.
            const std::int16_t address = to16(node->NodeNumber());
            m_flashNet = to16(NetFromAddress(node->NodeNumber()));
            m_flashNode = address;
            std::int32_t r = 0;
            if (adapter->AdapterNodes().Count() > 1) {
                r = netlib::netEnterBypassMode(address);
                if (r != 0) FlashTrace(QStringLiteral(".FlashEnterBootLoader: bypass mode failed: %1").arg(r));
            }
            // Each step runs only while r is still 0, so a failed bypass also skips the
            // boot-loader start and the serial mode. The recorded pair stays set even then, and
            // the exit will act on it.
            if (r == 0) {
                r = netlib::netStartBootLoader(address);
                if (r != 0) FlashTrace(QStringLiteral(".FlashEnterBootLoader: boot-loader start failed: %1").arg(r));
            }
            if (r == 0) {
                std::int32_t port = adapter->PortNumber();
                net->PrepareBoot();
                netlib::infcEnterSerialMode(m_flashNet, port);
            } else {
                ok = false;
            }
        } else {
            net->setCommandSwitch(false);
            const std::uint32_t version = node->FirmwareVersion();
            if (version == 0) {
                // nothing to send
            } else if (version <= 0x04000000u) {
                send(node, BootCodes::BootCodeC, BootCodes::CodeTimeoutMs);
                switchChannel = true;
            } else {
                send(node, BootCodes::BootCodeB, BootCodes::CodeTimeoutMs);
                if (version >= 0x04000014u) node->Channel()->setBaudRate(115200);
            }
        }
    }
    pause(200);
    // Cleared only after the pause, and only on the two routes that asked for it.
    if (switchChannel) node->setChannelSwitch(false);
    return ok;
}

void FlashUtilsModule::FlashExitSerialMode(netlib::NetLib* net, netlib::PhysDriveObj*& channel, bool& failed) {
    // failed is left as the caller set it here, so the caller must initialise it.
    if (!net || !channel) return;
    if (m_flashNet < 0) {
        failed = false; // no node of this run went through the driver
        return;
    }
    const std::int16_t flashNet = m_flashNet;
    const std::int16_t flashNode = m_flashNode;
    // Forgotten before the first driver call, so a step that fails and returns early cannot make a
    // second exit repeat the sequence.
    m_flashNet = -1;
    m_flashNode = -1;
    // Networks are numbered from 0 but Item counts from 1, so network 0 is Item(1); a number past
    // the end gives no adapter.
    netlib::NetAdapter* adapter =
        flashNet + 1 <= net->Networks().Count() ? net->Networks().Item(flashNet + 1) : nullptr;
    if (!adapter || !adapter->UsesDriver()) {
        failed = false;
        return;
    }
    const auto errText = [&](std::int32_t code) {
        QString text;
        adapter->DriverErrText(code, text);
        return text;
    };

    FlashTrace(QStringLiteral("FlashExitSerialMode exiting serial"));
    std::int32_t r = netlib::infcExitSerialMode(flashNet);
    if (r != 0) {
        FlashTrace(QStringLiteral(".FlashExitSerialMode: failed serial exit: ") + errText(r));
        failed = true;
        return;
    }
    pause(500);
    r = netlib::netExitBypassMode(flashNet);
    if (r != 0) {
        FlashTrace(QStringLiteral(".FlashExitSerialMode: failed bypass exit: ") + errText(r));
        failed = true;
        return;
    }
    std::int32_t counter = 0;
    for (netlib::NetAdapter* a : net->Networks()) {
        if (!a->UsesDriver()) continue;
        std::int32_t change = 0;
        int guard = 0; // a driver that never empties its queue must not hang the program
        // The changes read are thrown away; at most 10000 calls are made for each driver-run
        // network.
        while (netlib::infcGetNextNetChange(counter, change) != 0 && ++guard < 10000) {
        }
        ++counter;
    }
    FlashTrace(QStringLiteral("FlashExitSerialMode Restart Net"));
    r = netlib::yqnRestartNet(flashNet, 0);
    if (r != 0) {
        FlashTrace(QStringLiteral(".FlashExitSerialMode: restart net failed: ") + errText(r));
        failed = true;
        return;
    }
    // This step is optional: neither a failed read of the level nor a failed write of it sets
    // failed, and the sequence goes on.
    std::int32_t level = 0;
    if (netlib::netGetNodeAccessLvl(flashNode, level) == 0 && (level & 3) != 0) {
        FlashTrace(QStringLiteral("FlashFinished Access Level to Full"));
        netlib::netSetNodeAccessLvl(flashNode, 40);
    }
    // The value of parameter 7 is copied into parameter 6. A failed read returns before the write,
    // so the initial 0 is not written in its place.
    double value = 0;
    if (netlib::ulxGetParameter(flashNode, 7, value) != 0) {
        FlashTrace(QStringLiteral(".FlashExitSerialMode: reading parameter 7 failed"));
        failed = true;
        return;
    }
    failed = netlib::ulxSetParameter(flashNode, 6, value) != 0;
    if (failed) FlashTrace(QStringLiteral(".FlashExitSerialMode: writing parameter 6 failed"));
}

} // namespace halvane
