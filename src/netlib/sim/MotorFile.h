#pragma once
// The simulated network's configuration files: the motor file (.mtr) and the
// network file (.mts, several motor files by node number). Motor files are versioned XML, read strictly: the whole file is
// parsed and checked against the node before the first value is written, and a
// write that fails part-way puts back what was already written. Files are
// written atomically. Format: src/netlib/sim/README.md.

#include <QtCore/QString>
#include <QtCore/QVector>
#include <cstdint>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace netlib {
class UserEdit;
class ValueObj;
}

namespace netlib::sim {

class SimNetwork;
class SimNode;

namespace MotorFile {

inline constexpr const char* kFormat = "halvane-motor-file";
inline constexpr const char* kNetworkFormat = "halvane-network-file";
inline constexpr int kVersion = 1;
/// Files larger than this are refused before they are read (a motor file holds a
/// few kilobytes, a network file of sixteen nodes about a hundred).
inline constexpr qint64 kMaxFileBytes = 1024 * 1024;

struct Entry {
    int number = 0;
    double value = 0;
    QString text; ///< the value of a text-valued parameter
    bool isText = false;
};

/// What a motor file holds.
struct Content {
    QString nodeClass;
    int nodeType = 0;
    QString model;
    QString chip;
    std::uint32_t firmware = 0;
    QString hardwareId;
    double serial = 0;
    QString userId;
    QVector<Entry> params;
};

/// Whether the parameter is part of the configuration a motor file holds: writable,
/// non-volatile and not one the node keeps for itself (its change counter, its enable request).
bool inFile(const ValueObj& v);

/// The node's configuration: every writable, non-volatile parameter. Numbers
/// whose read fails are left out and listed in unreadable (when given).
Content capture(SimNode& node, QVector<int>* unreadable = nullptr);

/// Parses a motor file; raises OutsideError naming the file and the fault.
Content read(const QString& path);
/// Writes content as a motor file (atomically); raises on failure.
void write(const QString& path, const Content& content);

/// The node members. A load, whoever makes it (user: the user's mark), is refused with nothing
/// written (EditGuard::Refused) while the network's edit policy refuses a change of a setting the
/// file changes, as every write of the node is (ValueBackend::vetWrite); that comes before the
/// questions (check). The factory defaults the same.
void load(SimNode& node, const QString& path, bool check, const UserEdit* user = nullptr);
/// Why a load of path into node would be refused now (asked before anything else is done for it); empty when it would not be, or when
/// the file does not fit the node (the load says why).
QString loadRefusal(SimNode& node, const QString& path);
void save(SimNode& node, const QString& path, bool check);
void resetToDefaults(SimNode& node);
/// Why a reset of node to the factory defaults would be refused now; empty when it would not be.
QString resetRefusal(SimNode& node);
/// The network member: every node's part is checked before anything is written.
void loadNetwork(SimNetwork& net, const QString& path, bool check, const UserEdit* user = nullptr);

/// The path without the extension of its file name ("D:/m/axis1.mtr" -> "D:/m/axis1").
QString withoutExtension(const QString& path);

} // namespace MotorFile

} // namespace netlib::sim
