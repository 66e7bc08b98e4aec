#pragma once
// What a node's and a network's backend do with configuration files: the
// node members LoadConfigFile, SaveConfigFile and ResetConfig
// and the network's LoadNetworkFile reach the files only through these.

#include <QtCore/QString>

namespace netlib {

class UserEdit;

/// A load made by the user (user given) asks the edit policy of the node's network for every
/// setting the file changes before it writes anything (EditGuard): a refusal writes nothing and
/// raises EditGuard::Refused. A load of the program's own (user null) is not asked.
class ConfigFileBackend {
public:
    virtual ~ConfigFileBackend() = default;
    virtual void loadConfigFile(const QString& path, bool check, const UserEdit* user) = 0;
    /// Why a user's load of path would be refused now (see above); empty when it would not be, or
    /// when the file cannot be read (the load says why).
    virtual QString loadRefusal(const QString& path) = 0;
    virtual void saveConfigFile(const QString& path, bool check) = 0;
    virtual void resetConfig() = 0;
};

class NetworkFileBackend {
public:
    virtual ~NetworkFileBackend() = default;
    virtual void loadNetworkFile(const QString& path, bool check, const UserEdit* user) = 0;
};

} // namespace netlib
