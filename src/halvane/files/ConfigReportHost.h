#pragma once
// What the configuration report commands need from the window that hosts them
// (the node and the network they read come from an AttachedNode).

#include <QtCore/QStringList>

namespace halvane {

class ConfigReportHost {
public:
    virtual ~ConfigReportHost() = default;
    /// Version texts of the hosted panel controls.
    virtual QStringList ControlVersionReport() = 0;
};

} // namespace halvane
