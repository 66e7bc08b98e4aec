#pragma once
// The text window captions append to name the node they show (a procedure of the
// module PROJECT).

#include <QtCore/QString>

namespace netlib {
class PhysDriveObj;
}

namespace halvane {

namespace PROJECT {

/// "" for no node; otherwise " [Axis <NodeNumber>]", string 4048, "<" the node's
/// configuration file (its user ID when it has none) ">", and string 4047 when
/// the node's configuration was changed since. Errors of the node reach the caller.
QString NodeCaptionSuffix(const netlib::PhysDriveObj* node);

} // namespace PROJECT

} // namespace halvane
