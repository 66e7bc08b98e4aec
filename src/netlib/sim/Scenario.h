#pragma once
// A simulated motor network: hubs on COM ports and the nodes on each hub.
// The built-in default needs no file; others are JSON files (format in README.md),
// found by name in the resources (":/scenarios/<name>.json") or by path.

#include "netlib/api/NetworkBackendSource.h"
#include "netlib/sim/motor/MotorPlant.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <cstdint>
#include <optional>

namespace netlib::sim {

/// One entry of a node's list of Vmt levels.
struct VmtLevelSpec {
    int number = 0;
    QString name;
    bool available = true;
};

struct NodeSpec {
    QString className = QStringLiteral("nodeZORBMotor");
    int nodeType = 96;
    int address = 0;                     // position on the network, 0..15
    std::uint32_t firmware = 0x0107000C; // 1.7.12
    QString firmwareChip = QStringLiteral("DAL32BRX12");
    QString hardwareId = QStringLiteral("DAL32BRX12-A");
    QString modelText = QStringLiteral("VYQ-B23M-48V-A");
    QString userId;
    std::int32_t serial = 0;
    int hardwarePlatform = 0;
    int advancedModel = 1;
    int powerOptions = 1;
    int modelClass = 1;
    std::int32_t imageCode = -1; // the firmware's image code (P21); -1: the table's default
    // A node without firmware ("DriveVirgin") becomes this class and type once flashed.
    QString flashedClass = QStringLiteral("nodeZORBMotor");
    int flashedNodeType = 96;
    QMap<int, double> params; // parameter values that differ from the table's defaults
    QList<VmtLevelSpec> vmtLevels; // the node's Vmt levels (VmtLevels); none by default
    MotorPlant plant;         // the physics of a supported motor (type 96)
};

struct HubSpec {
    int port = 3;
    int linkType = 2; // 1 = the motor's own USB port, other = hub
    bool usesDriver = false;
    int accessLevel = 2;
    bool powered24V = true;
    int diagPortMode = 2;          // who holds the rear diagnostic port: 0, 1 or 2 (nobody)
    bool stimStatusByMode = false; // the generator's status is read from its run mode
    QList<NodeSpec> nodes;
};

struct Scenario : NetworkBackendSource {
    QString name;
    QList<HubSpec> hubs;

    /// One hub on COM3 with two supported motors "Axis A" and "Axis B".
    static Scenario builtIn();
    /// No hubs at all.
    static Scenario none();
    /// Parses a scenario file; raises OutsideError naming origin and the fault.
    static Scenario fromJson(const QByteArray& json, const QString& origin);
    /// "" = built-in, "off" = none, else a resource name or a file path.
    static Scenario load(const QString& nameOrPath);
    /// The firmware text of a version code ("1.7.12").
    static QString firmwareText(std::uint32_t code);
    /// Whether a scenario's node may be of that class.
    static bool isNodeClass(const QString& className);
    /// The version code of "major.minor.build" or "0x" and 8 hex digits; nullopt for other texts.
    static std::optional<std::uint32_t> firmwareCode(const QString& text);
    /// Whether the node runs the physical motor model (the supported motor, type 96).
    static bool hasMotorModel(const NodeSpec& node);

    /// The simulated network of this scenario, its hubs listed in the device list.
    std::unique_ptr<NetworkBackend> createBackend(NetLib& lib) const override;
};

} // namespace netlib::sim
