/*
 * Offers C-style driver calls on the networks of one current NetLib, which setDriverNetLib has to
 * set first; until then the lookups find nothing. Each driver call first asks for a simulated
 * fault and returns it before looking at its arguments. It then finds a network by number or a
 * node by packed address and answers with 0 or an error code. Results go out through reference
 * parameters, which stay untouched when a call fails.
 */
#include "netlib/api/DriverLib.h"

#include "netlib/api/HubBackend.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NodeBackend.h"
#include "netlib/api/OutsideFaults.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ProgramWait.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSysInfo>

#include <cstring>

namespace netlib {

namespace {

/// How long yqnRestartNet waits for the restarted network (program time).
constexpr double RestartWaitMs = 5000;

// The guarded pointer turns null when the NetLib is destroyed, so later calls report a missing
// network or node instead of using a dead object.
QPointer<NetLib>& current() {
    static QPointer<NetLib> lib;
    return lib;
}

std::int32_t fault(const char* name) {
    return OutsideFaults::driverCallFault(QLatin1String(name));
}

// Driver numbers count from 0 and the list from 1, so network 0 is Item(1). A number out of range
// gives null.
NetAdapter* network(int number) {
    NetLib* lib = current();
    if (!lib || number < 0 || number >= lib->Networks().Count()) return nullptr;
    return lib->Networks().Item(number + 1);
}

// The low four bits of an address select the node and the bits above them the network: 0x13 means
// network 1, node 3. Only the low four bits of NodeNumber are compared, and the first match wins.
// A negative address gives a negative network number and so finds nothing.
PhysDriveObj* nodeAt(int address) {
    NetAdapter* a = network(address >> 4);
    if (!a) return nullptr;
    for (PhysDriveObj* n : a->NodeList())
        if ((n->NodeNumber() & 0xF) == (address & 0xF)) return n;
    return nullptr;
}

/// The driver-level register set of driver-run networks, kept apart from node parameters.
QHash<int, double>& driverRegisters(int address) {
    static QHash<int, QHash<int, double>> regs;
    // The first access to an address creates its empty set, which then lasts as long as the
    // process, even across a change of the current NetLib.
    return regs[address];
}

void copyText(const QString& text, char* buffer, std::int32_t size) {
    if (!buffer || size <= 0) return;
    const QByteArray bytes = text.toLocal8Bit();
    // One byte is kept back for the closing zero: with a size of 8, a text of 10 bytes is cut to 7
    // and the zero goes to index 7.
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(size) - 1, static_cast<std::size_t>(bytes.size()));
    std::memcpy(buffer, bytes.constData(), n);
    buffer[n] = '\0';
}

} // namespace

void setDriverNetLib(NetLib* lib) {
    current() = lib;
}

NetLib* driverNetLib() {
    return current();
}

std::int32_t infcErrCodeStrA(std::int32_t code, std::int32_t size, char* buffer) {
    if (const std::int32_t f = fault("infcErrCodeStrA")) return f;
    QString text;
    switch (code) {
    case DrvErrNoNetwork:
        text = QStringLiteral("No such network");
        break;
    case DrvErrNoNode:
        text = QStringLiteral("No such node");
        break;
    case DrvErrBadArgument:
        text = QStringLiteral("Invalid argument");
        break;
    case DrvErrFailed:
        text = QStringLiteral("Driver call failed");
        break;
    // Other codes get the library's own error text, so a caller can pass either kind of code here.
    default:
        text = NetErrors::ErrorText(code);
        break;
    }
    copyText(text, buffer, size);
    return 0;
}

std::int32_t infcBrakeControlSet(std::int16_t net, std::int16_t brake, std::int32_t mode) {
    if (const std::int32_t f = fault("infcBrakeControlSet")) return f;
    NetAdapter* a = network(net);
    if (!a || !a->hub()) return DrvErrNoNetwork;
    // Tested after the network, so a call with both a wrong network and a wrong brake reports
    // DrvErrNoNetwork. Valid are brakes 0 and 1 and modes 0 to 2.
    if (brake < 0 || brake > 1 || mode < 0 || mode > 2) return DrvErrBadArgument;
    a->hub()->setBrakeMode(brake, mode);
    return 0;
}

std::int32_t infcBrakeControlGet(std::int16_t net, std::int32_t brake, std::int32_t& mode) {
    if (const std::int32_t f = fault("infcBrakeControlGet")) return f;
    NetAdapter* a = network(net);
    if (!a || !a->hub()) return DrvErrNoNetwork;
    if (brake < 0 || brake > 1) return DrvErrBadArgument;
    mode = a->hub()->brakeMode(brake);
    return 0;
}

std::int32_t infcCommUnitPowered(std::int16_t net, std::int16_t& powered) {
    if (const std::int32_t f = fault("infcCommUnitPowered")) return f;
    NetAdapter* a = network(net);
    if (!a || !a->hub()) return DrvErrNoNetwork;
    powered = a->hub()->powered24V() ? 1 : 0;
    return 0;
}

std::int32_t infcGetOnlineState(std::int16_t net, std::int16_t& online) {
    if (const std::int32_t f = fault("infcGetOnlineState")) return f;
    NetAdapter* a = network(net);
    if (!a) return DrvErrNoNetwork;
    // Online means that the network has live nodes; unlike the brake and power calls, this one
    // needs no hub.
    online = a->HasLiveNodes() ? 1 : 0;
    return 0;
}

std::int32_t infcOSversionA(char* buffer, std::int32_t size) {
    if (const std::int32_t f = fault("infcOSversionA")) return f;
    copyText(QSysInfo::prettyProductName(), buffer, size);
    return 0;
}

std::int32_t netEnterBypassMode(std::int16_t address) {
    if (const std::int32_t f = fault("netEnterBypassMode")) return f;
    return nodeAt(address) ? 0 : DrvErrNoNode;
}

std::int32_t netStartBootLoader(std::int16_t address) {
    if (const std::int32_t f = fault("netStartBootLoader")) return f;
    PhysDriveObj* n = nodeAt(address);
    if (!n) return DrvErrNoNode;
    return n->backend()->startBootLoader() ? 0 : DrvErrFailed;
}

std::int32_t infcEnterSerialMode(std::int16_t net, std::int32_t& port) {
    if (const std::int32_t f = fault("infcEnterSerialMode")) return f;
    NetAdapter* a = network(net);
    if (!a) return DrvErrNoNetwork;
    port = a->PortNumber();
    return 0;
}

std::int32_t infcExitSerialMode(std::int16_t net) {
    if (const std::int32_t f = fault("infcExitSerialMode")) return f;
    return network(net) ? 0 : DrvErrNoNetwork;
}

std::int32_t netExitBypassMode(std::int16_t net) {
    if (const std::int32_t f = fault("netExitBypassMode")) return f;
    return network(net) ? 0 : DrvErrNoNetwork;
}

std::int32_t infcGetNextNetChange(std::int32_t, std::int32_t& change) {
    if (const std::int32_t f = fault("infcGetNextNetChange")) return f;
    change = 0;
    return 0;
}

std::int32_t yqnRestartNet(std::int16_t net, std::int32_t) {
    if (const std::int32_t f = fault("yqnRestartNet")) return f;
    NetAdapter* a = network(net);
    if (!a || !a->hub()) return DrvErrNoNetwork;
    // Read before the restart, which may change it. A network that was not online has no earlier
    // state to come back to, so the call returns without waiting.
    const bool wasOnline = a->Ready() && a->HasLiveNodes();
    a->hub()->restart();
    if (!wasOnline) return 0;
    // The driver returns once the network is back (its nodes answer again), or fails after a while.
    QPointer<NetAdapter> adapter(a);
    // Checks first and then waits in steps of 50 ms, at most 100 times for the 5000 ms. The
    // adapter may be destroyed during a wait, so the guarded pointer is tested again on each round
    // before it is used.
    for (double waited = 0; waited < RestartWaitMs; waited += 50) {
        if (!adapter) return DrvErrNoNetwork;
        if (adapter->Ready() && adapter->HasLiveNodes()) return 0;
        waitProgramMs(50);
    }
    return DrvErrFailed;
}

std::int32_t netGetNodeAccessLvl(std::int16_t address, std::int32_t& level) {
    if (const std::int32_t f = fault("netGetNodeAccessLvl")) return f;
    PhysDriveObj* n = nodeAt(address);
    if (!n) return DrvErrNoNode;
    level = n->Adapter()->AccessLevel();
    return 0;
}

std::int32_t netSetNodeAccessLvl(std::int16_t address, std::int32_t level) {
    if (const std::int32_t f = fault("netSetNodeAccessLvl")) return f;
    PhysDriveObj* n = nodeAt(address);
    if (!n) return DrvErrNoNode;
    // The level belongs to the adapter, so setting it through one node changes it for every node
    // on that network.
    n->Adapter()->setAccessLevel(level);
    return 0;
}

std::int32_t ulxGetParameter(std::int16_t address, std::int32_t number, double& value) {
    if (const std::int32_t f = fault("ulxGetParameter")) return f;
    if (!nodeAt(address)) return DrvErrNoNode;
    // A register that was never set reads as 0.0, and the call still succeeds.
    value = driverRegisters(address).value(number, 0.0);
    return 0;
}

std::int32_t ulxSetParameter(std::int16_t address, std::int32_t number, double value) {
    if (const std::int32_t f = fault("ulxSetParameter")) return f;
    if (!nodeAt(address)) return DrvErrNoNode;
    driverRegisters(address).insert(number, value);
    return 0;
}

} // namespace netlib
