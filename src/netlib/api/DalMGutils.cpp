/*
 * Builds the report from a fixed version number and a path in the program's folder, with the
 * platform's separators.
 */
#include "netlib/api/DalMGutils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

namespace netlib::DalMGutils {

QByteArray GenVersionStr() {
    const QString file = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/DalMGutils"));
    return QStringLiteral("1.0.0\r\n%1").arg(file).toLocal8Bit();
}

} // namespace netlib::DalMGutils
