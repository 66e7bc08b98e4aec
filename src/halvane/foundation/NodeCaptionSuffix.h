#pragma once
// The text window captions append to name the node they show (a procedure of the
// module PROJECT).

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QString>

#include <functional>

class QObject;

namespace netlib {
class DrvEvents;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

namespace PROJECT {

/// "" for no node; otherwise " [Axis <NodeNumber>]", string 4048, "<" the node's
/// configuration file (its user ID when it has none) ">", and string 4047 when
/// the node's configuration was changed since. Errors of the node reach the caller.
QString NodeCaptionSuffix(const netlib::PhysDriveObj* node);

/// Calls changed (in context) with the node whenever what NodeCaptionSuffix shows of a node may
/// have changed: its configuration file, its modified mark (set by a change, cleared by a save)
/// or its user ID. A window whose caption names its node follows the node through it; the
/// connections are the window's to drop when it lets the node go.
QList<QMetaObject::Connection> FollowNodeCaption(netlib::DrvEvents* events, QObject* context,
                                                 const std::function<void(netlib::PhysDriveObj*)>& changed);

} // namespace PROJECT

} // namespace halvane
