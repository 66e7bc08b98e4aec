#pragma once
// Putting a motor's configuration back after its firmware was written, and checking that it is
// back: what the update run does at "Restoring Original Config", and what the program offers when
// it finds a motor that runs its new firmware while its configuration is still kept (an update
// that was stopped between the flash and the end of the restore).
//
// The kept configuration (FlashRecoveryStore) is dropped only once it is the motor's own: the motor
// reads back equal to it (every value of the kept motor file, the user ID, the motor file name and
// parameter 58) and then says that it keeps it over a power cycle (its non-volatile write and
// read-back, asked and waited for). Until then a program killed, or a motor whose power goes, still
// finds the record and finishes the restore.

#include "halvane/firmware/FlashRecoveryStore.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane::FlashRestore {

/// Writes into node (which runs firmware) the kept motor file at backup, then the motor file
/// name, the user ID and parameter 58 of record. Errors of the network library reach the caller.
void putBack(netlib::PhysDriveObj& node, const QString& backup, const FlashRecoveryStore::Record& record);

/// What of the kept configuration node does not read back (the first difference, as a sentence
/// part); empty when every value, the user ID, the motor file name and parameter 58 are as kept.
QString readBackFault(netlib::PhysDriveObj& node, const QString& backup, const FlashRecoveryStore::Record& record);

/// How long a motor is given to say that it keeps its configuration (real time, ms).
constexpr double KeptWaitMs = 10000;

/// Whether node keeps what it holds over a power cycle: it is asked (netlib::PhysDriveObj::
/// WaitCommittedKept, at most KeptWaitMs) and its answer waited for, the event loop serving ticks and
/// keys. Empty when it keeps it, else why not (as a sentence part).
QString keptFault(netlib::PhysDriveObj& node);

/// What store keeps of node's motor goes once it is the motor's own: node reads back equal to it
/// (readBackFault) and keeps it over a power cycle (keptFault, asked only after the read-back).
/// recorded: the motor's record goes with its motor file at backup (else the motor file alone).
/// Returns the first fault (empty: handed over for removal), traced; readsBack (when given) tells
/// whether node read back equal.
QString forgetOnceKept(netlib::PhysDriveObj& node, const FlashRecoveryStore& store, const QString& backup,
                       const FlashRecoveryStore::Record& record, bool recorded, bool* readsBack = nullptr);

/// A motor that runs firmware while an earlier update still keeps its configuration.
struct Pending {
    netlib::PhysDriveObj* node = nullptr;
    FlashRecoveryStore::Record record;
    QString backup;
};
/// The nodes of net that run firmware (not only their boot loader) and whose configuration store
/// keeps, whole, from an update that did not put it back. A record of such a node left without its
/// motor file (its removal cut off) goes on the way.
QList<Pending> pendingRestores(netlib::NetLib& net, const FlashRecoveryStore& store);

/// Puts back what store keeps of p's motor: resets its configuration, putBack, and drops what is
/// kept once it is the motor's own (forgetOnceKept). Returns the fault (empty: restored and dropped).
/// A motor whose drive is enabled is not touched (its motor file cannot be loaded then).
QString restore(const Pending& p, const FlashRecoveryStore& store);

/// "Node 2 (Axis B)" (the name left out when empty).
QString nodeLabel(const netlib::PhysDriveObj& node);

} // namespace halvane::FlashRestore
