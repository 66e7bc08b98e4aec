#pragma once
// Driver events: per-node notifications, raised synchronously on the UI thread.

#include "netlib/api/NetObject.h"

#include <QtCore/QPointer>
#include <cstdint>

namespace netlib {

class PhysDriveObj;

class DrvEvents : public NetObject {
    Q_OBJECT
public:
    explicit DrvEvents(QObject* parent = nullptr);
    QString typeName() const override { return QStringLiteral("DrvEvents"); }

    /// Tells the source which node a panel watches (kept, no other effect).
    void WatchNode(PhysDriveObj* node) { m_watched = node; }
    PhysDriveObj* watchedNode() const { return m_watched; }

signals:
    void CommError(netlib::PhysDriveObj* node, std::int32_t code, std::int32_t extra);
    void CommErrorMsg(netlib::PhysDriveObj* node, const QString& msg);
    void DriveStateChange(netlib::PhysDriveObj* node);
    void EnableChanged(netlib::PhysDriveObj* node, bool newState);
    void MotionDetected(netlib::PhysDriveObj* node, int how);
    void UserIDchanged(netlib::PhysDriveObj* node);
    /// The node's configuration file (ConfigFileName) or its modified mark (ConfigModified) changed.
    void ConfigFileChanged(netlib::PhysDriveObj* node);

private:
    QPointer<PhysDriveObj> m_watched;
};

} // namespace netlib
