#pragma once
// The driver library's plain functions. Each returns 0 on success or an error
// code (texts through infcErrCodeStrA). Network numbers are indices into
// NetLib::Networks minus 1 of the application object made by createNetLib()
// (the one registered with setDriverNetLib); addresses are node addresses
// (low 4 bits node, higher bits network).

#include <QtCore/QByteArray>
#include <cstdint>

namespace netlib {

class NetLib;

/// The application object the driver functions act on (not owned; null = none).
void setDriverNetLib(NetLib* lib);
NetLib* driverNetLib();

// Error codes of the driver functions.
inline constexpr std::int32_t DrvErrNoNetwork = 0x2001;
inline constexpr std::int32_t DrvErrNoNode = 0x2002;
inline constexpr std::int32_t DrvErrBadArgument = 0x2003;
inline constexpr std::int32_t DrvErrFailed = 0x2004;

/// NUL-terminated text of code into buffer (at most size bytes).
std::int32_t infcErrCodeStrA(std::int32_t code, std::int32_t size, char* buffer);
/// Brake output of a hub: mode 0 automatic, 1 engaged, 2 released.
std::int32_t infcBrakeControlSet(std::int16_t network, std::int16_t brake, std::int32_t mode);
/// mode 0 automatic, 1 or 4 engaged, 2 or 3 released.
std::int32_t infcBrakeControlGet(std::int16_t network, std::int32_t brake, std::int32_t& mode);
/// powered != 0: the hub has its 24 V supply.
std::int32_t infcCommUnitPowered(std::int16_t network, std::int16_t& powered);
/// online != 0: the network is online.
std::int32_t infcGetOnlineState(std::int16_t network, std::int16_t& online);
/// Operating-system text, NUL-terminated.
std::int32_t infcOSversionA(char* buffer, std::int32_t size);

std::int32_t netEnterBypassMode(std::int16_t address);
std::int32_t netStartBootLoader(std::int16_t address);
std::int32_t infcEnterSerialMode(std::int16_t network, std::int32_t& port);
std::int32_t infcExitSerialMode(std::int16_t network);
std::int32_t netExitBypassMode(std::int16_t network);
std::int32_t infcGetNextNetChange(std::int32_t index, std::int32_t& change);
/// Restarts the network and returns once it is back on line (DrvErrFailed when it does not come back).
std::int32_t yqnRestartNet(std::int16_t network, std::int32_t flags);
std::int32_t netGetNodeAccessLvl(std::int16_t address, std::int32_t& level);
std::int32_t netSetNodeAccessLvl(std::int16_t address, std::int32_t level);
std::int32_t ulxGetParameter(std::int16_t address, std::int32_t number, double& value);
std::int32_t ulxSetParameter(std::int16_t address, std::int32_t number, double value);

} // namespace netlib
