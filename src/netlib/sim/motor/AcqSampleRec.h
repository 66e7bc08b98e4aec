#pragma once
// One record of a data acquisition buffer: 48 bytes, natural alignment. The
// scope, the strip chart and the tuner read the records by byte offset, so the
// layout is fixed (and checked where the record is defined). Here: the codes the
// engine writes into a record.

#include "netlib/api/AcqSampleRec.h"

namespace netlib::sim {

/// The record type is the network library's own (one definition for the engine and the API).
using AcqSampleRec = netlib::AcqSampleRec;

/// Bits of the input word carried in channel 1.
enum AcqInputBits : int {
    AcqInputEnable = 2,
    AcqInputA = 4,
    AcqInputB = 8,
    AcqInputSteps = 16,
};

/// Drive-state codes of a record.
enum AcqDriveState : int {
    DriveStateDisabled = 0,
    DriveStateOverspeed = 2,
    DriveStateTorqueAndVoltageSat = 3,
    DriveStateTorqueSat = 4,
    DriveStateOk = 5,
    DriveStateVoltageSat = 6,
    DriveStatePositiveLimit = 8,
    DriveStateNegativeLimit = 9,
    DriveStateShutdown = 13,
    DriveStateHardStopHome = 15,
};

/// Move-state codes of a record; add MoveStateNotInRange when the position is outside the in-range window.
enum AcqMoveState : int {
    MoveStateIdle = 0,
    MoveStateNegative = 1,
    MoveStateDone = 2,
    MoveStatePositive = 3,
    MoveStateNotInRange = 4,
};

} // namespace netlib::sim
