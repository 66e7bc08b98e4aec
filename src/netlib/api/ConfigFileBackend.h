#pragma once
// What a node's and a network's backend do with configuration files: the
// node members LoadConfigFile, SaveConfigFile and ResetConfig
// and the network's LoadNetworkFile reach the files only through these.

#include <QtCore/QString>

namespace netlib {

class UserEdit;

/// A load, and a reset to the factory defaults, ask the edit policy of the node's network for
/// every setting they change before they write anything (EditGuard), as every write of the node
/// does: a refusal writes nothing and raises EditGuard::Refused. user marks the user's load.
class ConfigFileBackend {
public:
    virtual ~ConfigFileBackend() = default;
    virtual void loadConfigFile(const QString& path, bool check, const UserEdit* user) = 0;
    /// Why a load of path would be refused now (see above); empty when it would not be, or
    /// when the file cannot be read (the load says why).
    virtual QString loadRefusal(const QString& path) = 0;
    /// Why a reset to the factory defaults would be refused now (see above); empty when it would not be.
    virtual QString resetRefusal() = 0;
    virtual void saveConfigFile(const QString& path, bool check) = 0;
    virtual void resetConfig() = 0;
};

class NetworkFileBackend {
public:
    virtual ~NetworkFileBackend() = default;
    virtual void loadNetworkFile(const QString& path, bool check, const UserEdit* user) = 0;
};

} // namespace netlib
