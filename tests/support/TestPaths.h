#pragma once
#include <QtCore/QString>

namespace testsupport {
/// Folder for pictures of windows (build/screens), created on demand.
QString screensDir();
/// Saves a picture of a widget as <screens>/<name>.png; returns the path.
QString screenPath(const QString& name);
} // namespace testsupport
