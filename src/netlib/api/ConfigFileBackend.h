#pragma once
// What a node's and a network's backend do with configuration files: the
// node members LoadConfigFile, SaveConfigFile and ResetConfig
// and the network's LoadNetworkFile reach the files only through these.

#include <QtCore/QString>

namespace netlib {

class ConfigFileBackend {
public:
    virtual ~ConfigFileBackend() = default;
    virtual void loadConfigFile(const QString& path, bool check) = 0;
    virtual void saveConfigFile(const QString& path, bool check) = 0;
    virtual void resetConfig() = 0;
};

class NetworkFileBackend {
public:
    virtual ~NetworkFileBackend() = default;
    virtual void loadNetworkFile(const QString& path, bool check) = 0;
};

} // namespace netlib
