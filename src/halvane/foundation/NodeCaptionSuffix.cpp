/*
 * Builds the node part of a window caption and tells a window when to build it again. The text is
 * read fresh from the node at each call, so a window calls NodeCaptionSuffix from its changed
 * callback.
 */
#include "halvane/foundation/NodeCaptionSuffix.h"

#include "common/StringTable.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/PhysDriveObj.h"

namespace halvane {

namespace PROJECT {

QString NodeCaptionSuffix(const netlib::PhysDriveObj* node) {
    if (!node) return {};
    QString suffix = QStringLiteral(" [Axis ") + QString::number(node->NodeNumber()) + QStringLiteral("]");
    const QString file = node->ConfigFileName();
    suffix += common::LoadResString(4048) + QStringLiteral("<") + (file.isEmpty() ? node->UserID() : file) +
              QStringLiteral(">");
    if (node->ConfigModified()) suffix += common::LoadResString(4047);
    return suffix;
}

QList<QMetaObject::Connection> FollowNodeCaption(netlib::DrvEvents* events, QObject* context,
                                                 const std::function<void(netlib::PhysDriveObj*)>& changed) {
    if (!events) return {};
    // Both signals hand their node to changed. Qt also ends the connections when context is
    // destroyed; the returned handles serve to end them earlier.
    return {QObject::connect(events, &netlib::DrvEvents::ConfigFileChanged, context, changed),
            QObject::connect(events, &netlib::DrvEvents::UserIDchanged, context, changed)};
}

} // namespace PROJECT

} // namespace halvane
