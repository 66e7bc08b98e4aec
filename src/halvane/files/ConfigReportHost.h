#pragma once
// What the configuration report commands need from the window that hosts them.

#include <QtCore/QStringList>

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

class ConfigReportHost {
public:
    virtual ~ConfigReportHost() = default;
    /// The attached node, or null.
    virtual netlib::PhysDriveObj* reportNode() const = 0;
    virtual netlib::NetLib* reportNetwork() const = 0;
    /// Version texts of the hosted panel controls.
    virtual QStringList ControlVersionReport() = 0;
};

} // namespace halvane
